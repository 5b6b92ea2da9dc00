#pragma once
#include "reports/ui/ReportParameterWindow.h"

// The patrol report window: the patrol list (refilled on every entry), the run of the
// patrol report and its output through DevriyeRaporu / "Devriye Raporu.xlsx".
class DevriyeRaporuFRM : public ReportParameterWindow {
    Q_OBJECT
public:
    explicit DevriyeRaporuFRM(AppContext& ctx, QWidget* parent = nullptr);
    int lastRowCount() const { return lastRows_; }

protected:
    void runReport() override;
    void done(int r) override;

private:
    int lastRows_ = 0;
};
