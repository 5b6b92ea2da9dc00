/*
 * Finds one window's section in the language file and hands out its lines by offset, falling back
 * to the designed text, and opens help pages from the program folder in the desktop's browser.
 */
#include "definitions/ui/WindowTexts.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

WindowTexts::WindowTexts(AppContext& ctx, const QString& windowName) : ctx_(ctx)
{
    found_ = ctx.useSection(windowName) > 0
        || (ctx.language.size() > 0 && ctx.language.lines().value(0).trimmed()
                == QStringLiteral("***%1***").arg(windowName));
}

QString WindowTexts::at(int offset, const QString& designed) const
{
    if (!found_)
        return designed;
    try {
        const QString t = ctx_.text(offset);
        // An empty line counts as missing, just as a thrown lookup does, and the designed text is
        // returned.
        return t.isEmpty() ? designed : t;
    } catch (const std::exception&) {
        return designed;
    }
}

void openHelpPage(AppContext& ctx, const QString& page)
{
    const QString path = ctx.path(QStringLiteral("Help_Turkish/") + page);
    // The path is stored in the context before the existence check, so it is recorded even when
    // the page is missing.
    ctx.helpPage = path;
    if (!QFileInfo::exists(path)) {
        if (ctx.ui)
            ctx.ui->message(QStringLiteral("Yardım sayfası bulunamadı:\n%1").arg(path), QStringLiteral("Yardım"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)) && ctx.ui)
        ctx.ui->message(QStringLiteral("Yardım sayfası açılamadı:\n%1").arg(path), QStringLiteral("Yardım"));
}
