#include "app/ui/StartupWindows.h"

#include "base/AppContext.h"
#include "definitions/ui/SirketFRM.h"
#include "store/ui/ConnectionFRM.h"

StartupHooks windowStartupHooks(AppContext& ctx, QWidget* parent)
{
    StartupHooks h;
    h.chooseConnection = [&ctx, parent](const QList<ConnectionEntry>& entries) {
        ConnectionFRM chooser(ctx, entries, parent);
        chooser.exec();
        return chooser.chosen();
    };
    h.askCompany = [&ctx, parent]() {
        SirketFRM company(ctx, parent);
        company.exec();
    };
    return h;
}
