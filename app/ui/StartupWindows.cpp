#include "app/ui/StartupWindows.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "definitions/ui/SirketFRM.h"
#include "store/DataModule.h"
#include "store/LegacyImport.h"
#include "store/ui/ConnectionFRM.h"
#include "store/ui/EkleConnectionFRM.h"
#include "store/ui/UpdateFRM.h"

StartupHooks windowStartupHooks(AppContext& ctx, QWidget* parent)
{
    StartupHooks h;
    h.chooseConnection = [&ctx, parent](const QList<ConnectionEntry>& entries) {
        ConnectionFRM chooser(ctx, entries, parent);
        chooser.exec();
        return chooser.chosen();
    };
    h.editConnections = [&ctx, parent]() {
        EkleConnectionFRM editor(ctx, parent);
        return editor.exec() == QDialog::Accepted;
    };
    // GcData was just created and the older edition is there: its tables are imported, in the
    // import window. Tables of an older installation that did not take part in transactions
    // were converted; the user is told which.
    h.afterBootstrap = [&ctx, parent](const BootstrapReport& r) {
        if (r.legacyImportDue) {
            UpdateFRM update(ctx, LegacyImport::dataFolder(ctx.settings.legacyFolder()), parent);
            update.exec();
        }
        if (r.tablesMadeInnoDB.isEmpty() || !ctx.ui)
            return;
        QString text = QStringLiteral("Şu tablolar InnoDB depolama motoruna dönüştürüldü:");
        const TextSection data = ctx.language.section(QStringLiteral("DataFRM"));
        try {
            if (data.found() && !data.text(9).trimmed().isEmpty())
                text = data.text(9);
        } catch (const LanguageError&) {
        }
        ctx.ui->message(text + QLatin1Char(' ') + r.tablesMadeInnoDB.join(QStringLiteral(", ")));
    };
    h.askCompany = [&ctx, parent]() {
        SirketFRM company(ctx, parent);
        company.exec();
    };
    return h;
}
