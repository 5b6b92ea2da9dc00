#pragma once
#include "reports/ui/ReportParameterWindow.h"

// The checkpoint report window: the checkpoint list (refilled on every entry), the run of the
// checkpoint report and its output through NoktaRaporu / "Nokta Raporu.xlsx".
class NoktaRaporuFRM : public ReportParameterWindow {
    Q_OBJECT
public:
    explicit NoktaRaporuFRM(AppContext& ctx, QWidget* parent = nullptr);
    int lastRowCount() const { return lastRows_; }

protected:
    void runReport() override;

private:
    int lastRows_ = 0;
};
