#include "reports/ui/NoktaRaporuFRM.h"

#include "base/AppContext.h"
#include "reports/CheckpointReport.h"
#include "reports/ReportDescriptor.h"
#include "reports/ScratchStore.h"
#include "store/DataModule.h"

#include <QComboBox>

NoktaRaporuFRM::NoktaRaporuFRM(AppContext& ctx, QWidget* parent)
    : ReportParameterWindow(ctx, Kind::of(CheckpointReport::descriptor(), Names::Checkpoints, NameListRefill::Always),
                            parent)
{
}

void NoktaRaporuFRM::runReport()
{
    applyDefaultSelection();
    // The texts are converted before anything is deleted or written.
    const ReportRange range = convertRange();
    showProgress(true);
    ReportResult result;
    try {
        result = CheckpointReport::run(ctx(), request(range), progress());
    } catch (const ScratchStore::MissingTemplateError& e) {
        // Said in the window's language; offset 12 follows the controls' texts.
        throw ReportError(windowText(12, QStringLiteral("Rapor şablonu bulunamadı:")) + QLatin1Char(' ') + e.path());
    }
    lastRows_ = result.rows;
    showProgress(false);
    present(result.document);
}
