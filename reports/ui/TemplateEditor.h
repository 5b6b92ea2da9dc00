#pragma once
#include "reports/ReportDocument.h"

#include <QDialog>

struct AppContext;
class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QTimer;

// The report designer ("Dizayn"): the template's XHTML on the left, the pages as they print
// on the right, redrawn shortly after every change, with the rows the report last had.
// "Kaydet" writes the template back to its file under Rapor/.
class TemplateEditor : public QDialog {
    Q_OBJECT
public:
    TemplateEditor(AppContext& ctx, const QString& templateBase, const QString& datasetName, ReportTable sample,
                   QWidget* parent = nullptr);

    QString path() const { return path_; }
    QPlainTextEdit* sourceEdit() const { return edit_; }
    QString statusText() const;
    bool isModified() const { return modified_; }
    bool save();
    void refreshPreview();   // re-parses now (the timer does it after typing)

    // Opens the designer for a template modally.
    static void open(AppContext& ctx, const QString& templateBase, const QString& datasetName, ReportTable sample,
                     QWidget* parent);

protected:
    void reject() override;

private:
    AppContext& ctx_;
    QString path_;
    QString datasetName_;
    ReportDocument doc_;
    QPlainTextEdit* edit_;
    QPrintPreviewWidget* preview_;
    QLabel* status_;
    QTimer* timer_;
    bool modified_ = false;
};
