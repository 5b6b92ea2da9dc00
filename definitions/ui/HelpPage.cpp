#include "definitions/ui/HelpPage.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void openHelpPage(AppContext& ctx, const QString& page)
{
    const QString path = ctx.path(QStringLiteral("Help_Turkish/") + page);
    ctx.helpPage = path;
    if (!QFileInfo::exists(path)) {
        if (ctx.ui)
            ctx.ui->message(QStringLiteral("Yardım sayfası bulunamadı:\n%1").arg(path), QStringLiteral("Yardım"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)) && ctx.ui)
        ctx.ui->message(QStringLiteral("Yardım sayfası açılamadı:\n%1").arg(path), QStringLiteral("Yardım"));
}
