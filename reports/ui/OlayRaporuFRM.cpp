#include "reports/ui/OlayRaporuFRM.h"

#include "base/AppContext.h"
#include "reports/ReportDescriptor.h"
#include "reports/ScratchStore.h"
#include "store/DataModule.h"

#include <QComboBox>

OlayRaporuFRM::OlayRaporuFRM(AppContext& ctx, EventReport::Kind kind, QWidget* parent)
    : ReportParameterWindow(ctx, Kind::of(EventReport::descriptor(kind), Names::Patrollers,
                                          NameListRefill::WhenNoCurrentItem),
                            parent),
      kind_(kind)
{
}

void OlayRaporuFRM::runReport()
{
    applyDefaultSelection();
    // The event window shows its progress before converting the texts, the impact window after;
    // either way nothing is deleted or written before both are converted.
    if (kind_ == EventReport::Kind::Events)
        showProgress(true);
    const ReportRange range = convertRange();
    showProgress(true);
    ReportResult result;
    try {
        result = EventReport::run(ctx(), kind_, request(range), progress());
    } catch (const ScratchStore::MissingTemplateError& e) {
        // Said in the window's language; offset 12 follows the controls' texts.
        throw ReportError(windowText(12, QStringLiteral("Rapor şablonu bulunamadı:")) + QLatin1Char(' ') + e.path());
    }
    lastRows_ = result.rows;
    showProgress(false);
    present(result.document);
}
