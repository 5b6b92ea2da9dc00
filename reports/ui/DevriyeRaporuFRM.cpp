/*
 * A report parameter window for the patrol report. runReport shows progress, applies the default
 * selection, converts the range, runs PatrolReport, keeps the row count, hides progress and
 * presents the document. Closing the window, by any result, first closes the report's listing
 * dataset and then lets the base class finish.
 */
#include "reports/ui/DevriyeRaporuFRM.h"

#include "base/AppContext.h"
#include "reports/PatrolReport.h"
#include "reports/ReportDescriptor.h"
#include "store/DataModule.h"

#include <QComboBox>
#include <QSpinBox>

DevriyeRaporuFRM::DevriyeRaporuFRM(AppContext& ctx, QWidget* parent)
    : ReportParameterWindow(ctx, Kind::of(PatrolReport::descriptor(), Names::Patrollers, NameListRefill::Always), parent)
{
}

void DevriyeRaporuFRM::runReport()
{
    showProgress(true);
    applyDefaultSelection();
    // The texts are converted before anything is deleted or written.
    const ReportRange range = convertRange();
    const ReportResult result = PatrolReport::run(ctx(), request(range), progress());
    // Kept so that lastRowCount reports the most recent run.
    lastRows_ = result.rows;
    showProgress(false);
    present(result.document);
}

void DevriyeRaporuFRM::done(int r)
{
    // The dataset is found by the descriptor's listing name and closed on every end of the dialog,
    // whatever its result.
    ctx().data->ds(QString::fromLatin1(PatrolReport::descriptor().listingDataset)).close();
    ReportParameterWindow::done(r);
}
