#pragma once
#include "reports/MovementList.h"

#include <QDialog>
#include <functional>

struct AppContext;
struct ReportDescriptor;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class MovementListModel;
class QTreeView;
class QWidget;

// The reports window: the movement list with its filters, print and workbook, the buttons
// of the report windows with their designer menus, the first-point scan and the impact
// warning.
class RaporlarFRM : public QDialog {
    Q_OBJECT
public:
    // `impactReportOffered`: the "Darbe Raporu" button is shown (the main window shows its
    // shock group).
    explicit RaporlarFRM(AppContext& ctx, QWidget* parent = nullptr, bool impactReportOffered = true);

    // Opens the window modally, filling the screen, after the impact check.
    static void open(AppContext& ctx, QWidget* parent, bool impactReportOffered = true);

    // One report button of Panel7 and the window behind it. A report of the program names its
    // descriptor (caption, template and dataset of its "Dizayn" menu); a report that is not
    // part of the program yet names them itself.
    struct ReportButton {
        const char* objectName;    // AdvGlowButton_...
        int captionOffset;         // in the RaporlarFRM section; 0: the caption is fixed
        const ReportDescriptor* report;   // null while the report is not part of the program yet
        const char* caption;       // without a language file (report: its title)
        const char* designTemplate;   // template of its "Dizayn" menu, or null (report: its template)
        const char* designDataset;    // dataset the template reads (report: its template dataset)
        // Creates the window; null while that window is not part of the program yet.
        std::function<QDialog*(AppContext&, QWidget*)> create;
    };

    // Controls.
    QLineEdit* nameFilter() const { return filters_[0]; }       // cxTextEdit1
    QLineEdit* surnameFilter() const { return filters_[1]; }    // cxTextEdit2
    QLineEdit* cardFilter() const { return filters_[2]; }       // cxTextEdit3
    QLineEdit* checkpointFilter() const { return filters_[3]; } // cxTextEdit4
    QDateEdit* fromDate() const { return from_; }               // cxDateEdit1
    QDateEdit* toDate() const { return to_; }                   // cxDateEdit2
    QTreeView* list() const { return view_; }                   // cxGrid1
    MovementListModel* listModel() const { return model_; }
    QPushButton* button(const QString& objectName) const;

    // Handlers.
    void refresh();                 // AcClick and every filter change
    bool impactCheck();             // true when the warning was shown
    void printClicked();            // AdvGlassButton_YazClick
    void excelClicked();            // AdvGlassButton_ExcelClick
    void firstPointScanClicked();   // System1Click
    void openReport(int index);     // a button of Panel7
    void openDesigner(const QString& templateBase, const QString& datasetName);
    void helpClicked();

    QString lastWorkbook() const { return lastWorkbook_; }

private:
    void buildModel();
    void applyTexts();
    QString text(int offset, const QString& fallback);

    AppContext& ctx_;
    bool fast_ = false;
    bool refreshFailed_ = false;   // the last refresh failed and said so
    QLineEdit* filters_[4];
    QLabel* filterLabels_[6];
    QDateEdit *from_, *to_;
    QGroupBox* panel_;
    QPushButton *excel_, *yaz_;
    QList<QPushButton*> reportButtons_;
    QTreeView* view_;
    MovementListModel* model_;
    QWidget* panel3_;
    QProgressBar* scanProgress_;
    QMenu* listMenu_;
    QString lastWorkbook_;
};
