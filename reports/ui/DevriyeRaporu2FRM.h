#pragma once
#include "reports/HorizontalReport.h"
#include "reports/ui/ReportParameterWindow.h"

class QMenu;
class QTableWidget;

// The horizontal patrol report window: the range and the pen (no name list, no Excel switch),
// and the grid osAdvDbGrid1 of the rounds. The grid's columns are built from the checkpoint
// table every time the window becomes active; OK fills its lines. The grid's menu previews,
// prints and exports (PDF, .xlsx, CSV) what it shows.
class DevriyeRaporu2FRM : public ReportParameterWindow {
    Q_OBJECT
public:
    explicit DevriyeRaporu2FRM(AppContext& ctx, QWidget* parent = nullptr);

    QTableWidget* grid() const { return grid_; }   // osAdvDbGrid1
    QMenu* gridMenu() const { return menu_; }       // "Preview...", "Print...", "Export..."
    const HorizontalReport::Grid& lastGrid() const { return last_; }

    // The columns from the checkpoint table (on every activation of the window).
    void buildColumns();
    // The grid's menu.
    void previewGrid();
    void printGrid();
    void exportGrid();

protected:
    void runReport() override;
    void changeEvent(QEvent* e) override;

private:
    ReportDocument gridDocument();
    void applyOwnTexts();

    QTableWidget* grid_;
    QMenu* menu_;
    QStringList checkpoints_;       // the checkpoints the columns were built from
    HorizontalReport::Grid last_;   // the grid's last fill
    ReportRange lastRange_;
};
