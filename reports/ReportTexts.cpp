/*
 * Looks up a window's language text by offset, falling back when the section is missing or the
 * lookup throws.
 */
#include "reports/ReportTexts.h"

#include "base/AppContext.h"

QString sectionText(AppContext& ctx, const QString& windowName, int offset, const QString& fallback)
{
    const int section = ctx.useSection(windowName);
    if (section <= 0)
        return fallback;
    try {
        return ctx.language.text(section, offset);
    } catch (const LanguageError&) {
        return fallback;
    }
}
