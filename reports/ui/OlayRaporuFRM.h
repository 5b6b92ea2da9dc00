#pragma once
#include "reports/EventReport.h"
#include "reports/ui/ReportParameterWindow.h"

// The event report window (OlayRaporuFRM) and the impact report window (DarbeRaporuFRM): the
// patrol list (filled on entry until an item was chosen, so the marks stay), the run of the
// report and its output through OlayRaporu, to "Olay Raporu.xlsx" or "Darbe Raporu.xlsx".
class OlayRaporuFRM : public ReportParameterWindow {
    Q_OBJECT
public:
    explicit OlayRaporuFRM(AppContext& ctx, QWidget* parent = nullptr)
        : OlayRaporuFRM(ctx, EventReport::Kind::Events, parent)
    {
    }
    int lastRowCount() const { return lastRows_; }

protected:
    OlayRaporuFRM(AppContext& ctx, EventReport::Kind kind, QWidget* parent);
    void runReport() override;

private:
    EventReport::Kind kind_;
    int lastRows_ = 0;
};

class DarbeRaporuFRM : public OlayRaporuFRM {
    Q_OBJECT
public:
    explicit DarbeRaporuFRM(AppContext& ctx, QWidget* parent = nullptr)
        : OlayRaporuFRM(ctx, EventReport::Kind::Impacts, parent)
    {
    }
};
