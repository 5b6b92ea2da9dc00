#include "reports/ui/DevriyeRaporuFRM.h"

#include "base/AppContext.h"
#include "reports/PatrolReport.h"
#include "store/DataModule.h"

#include <QSpinBox>

DevriyeRaporuFRM::DevriyeRaporuFRM(AppContext& ctx, QWidget* parent)
    : ReportParameterWindow(ctx, {QStringLiteral("DevriyeRaporuFRM"), tr("Devriye Raporu"), Names::Patrollers,
                                  NameListRefill::Always},
                            parent)
{
}

void DevriyeRaporuFRM::runReport()
{
    showProgress(true);
    applyDefaultSelection();
    // The texts are converted before anything is deleted or written.
    const ReportRange range = convertRange();
    DataModule& dm = *ctx().data;
    lastRows_ = PatrolReport::run(dm, range, penSpin()->text(), nameList(), progress());
    showProgress(false);
    present(PatrolReport::document(ctx(), dm, range), QString::fromLatin1(PatrolReport::kWorkbook));
}

void DevriyeRaporuFRM::done(int r)
{
    ctx().data->ds(QStringLiteral("DevriyeRaporuQ")).close();
    ReportParameterWindow::done(r);
}
