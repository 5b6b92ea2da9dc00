#pragma once
#include "reports/ReportRun.h"
#include "reports/ReportDocument.h"
#include "reports/ReportParameters.h"
#include "base/UserInterface.h"

#include <memory>

#include <QDialog>

struct AppContext;
struct ReportDescriptor;
class CheckComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QComboBox;
class QSpinBox;
class QVBoxLayout;

// The common kind of report window: the range masks, the pen number with its hint, the
// checkable name list, the Excel switch, OK and İptal, and the progress bar of the scan.
// A report window derives from it and implements runReport(); the window's defaults,
// texts, name list rules, progress and output are shared here.
class ReportParameterWindow : public QDialog {
    Q_OBJECT
public:
    enum class Names { Patrollers, Checkpoints };

    struct Kind {
        QString windowName;      // "DevriyeRaporuFRM": control names, language section
        QString caption;         // window title without a language file
        Names names = Names::Patrollers;
        NameListRefill refill = NameListRefill::Always;
        // Offsets of the name list group, OK and İptal in the language section (the tour
        // windows put "Tur" at 10 and move the buttons).
        int namesOffset = 9, okOffset = 10, cancelOffset = 11;
        const ReportDescriptor* report = nullptr;   // the report it runs (its workbook)
        // The pen starts at "0" (every pen) instead of the first terminal's text, and the
        // terminal dataset is left where it is (the horizontal report's window).
        bool penStartsAtZero = false;

        // The window of a report: name, caption and workbook from the report's descriptor.
        static Kind of(const ReportDescriptor& report, Names names, NameListRefill refill);
    };

    ReportParameterWindow(AppContext& ctx, Kind kind, QWidget* parent = nullptr);

    // Controls, by their names on every window of this kind.
    QLineEdit* startMask() const { return mask1_; }         // cxMaskEdit1
    QLineEdit* endMask() const { return mask2_; }           // cxMaskEdit2
    // cxSpinEdit1: the pen text, typed or picked among "0" and the terminals' texts; used as
    // typed ("00" and "" are texts of their own).
    QComboBox* penBox() const { return pen_; }
    CheckComboBox* nameCombo() const { return combo_; }     // cxCheckComboBox2
    QCheckBox* excelBox() const { return excel_; }          // cxCheckBox_Excel
    QPushButton* okButton() const { return ok_; }           // AdvGlassButton_Ok
    QPushButton* cancelButton() const { return cancel_; }   // AdvGlassButton_Iptal
    QProgressBar* progressBar() const { return progress_; } // AdvProgressBar1

    NameList& nameList() { return names_; }
    // What the name list shows after receiving the focus (cxCheckComboBox2Enter).
    void nameListEntered();
    // The OK button: one run; errors are shown and end the run.
    void okClicked();

    // The last output: a workbook path (Excel switch on) or the previewed document.
    QString lastWorkbook() const { return lastWorkbook_; }

protected:
    virtual void runReport() = 0;

    AppContext& ctx() { return ctx_; }
    // Extra controls of a report (the tour combo) go here, under the name list.
    QVBoxLayout* extraArea() const { return extra_; }
    QString windowText(int offset, const QString& fallback);

    // The default selection of a run, the texts converted (throws ReportError), the
    // progress of the scan, and the output: preview, or workbook opened on the desktop.
    void applyDefaultSelection();
    ReportRange convertRange() const;
    // The request of a run over the converted range: the pen box's text and the name list.
    ReportRequest request(const ReportRange& range);
    ProgressSink& progress();
    // The workbook is the report's Excel/<workbook>.xlsx.
    void present(const ReportDocument& doc);
    void showProgress(bool on);

private:
    QStringList sourceNames();
    void syncCombo();
    void applyTexts();

    AppContext& ctx_;
    Kind kind_;
    NameList names_;
    QLineEdit *mask1_, *mask2_;
    QComboBox* pen_;
    CheckComboBox* combo_;
    QCheckBox* excel_;
    QPushButton *ok_, *cancel_;
    QProgressBar* progress_;
    QGroupBox *dateGroup_, *penGroup_, *namesGroup_;
    QLabel *startLabel_, *endLabel_, *info1_, *info2_;
    QVBoxLayout* extra_;
    std::unique_ptr<ProgressSink> sink_;
    QString lastWorkbook_;
};
