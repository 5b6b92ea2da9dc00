/*
 * Opens a help page from the Help_Turkish folder of the program folder through the desktop's
 * handler for its file URL; a missing file or a failed open is reported only when a user interface
 * exists.
 */
#include "definitions/ui/HelpPage.h"
#include "base/BuiltInTexts.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void openHelpPage(AppContext& ctx, const QString& page)
{
    const QString path = ctx.path(QStringLiteral("Help_Turkish/") + page);
    if (!QFileInfo::exists(path)) {
        if (ctx.ui)
            ctx.ui->message(ctx.builtIn("Yardım sayfası bulunamadı:\n%1").arg(path), ctx.builtIn("Yardım"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)) && ctx.ui)
        ctx.ui->message(ctx.builtIn("Yardım sayfası açılamadı:\n%1").arg(path), ctx.builtIn("Yardım"));
}
