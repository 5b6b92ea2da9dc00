/*
 * Shows a ReportDocument in Qt's print preview dialog on A4, with the orientation taken from the
 * document's template, and adds a toolbar action that saves the document as PDF. The dialog keeps
 * its own ReportDocument member, built from the document passed in, and prints it again whenever
 * the preview asks for pages. show() builds the dialog on the stack and runs it through
 * ModalRunner.
 */
#include "reports/ui/ReportPreview.h"

#include "base/BuiltInTexts.h"
#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "reports/ui/ModalRunner.h"

#include <QAction>
#include <QPrintPreviewWidget>
#include <QToolBar>

ReportPreview::ReportPreview(AppContext& ctx, const ReportDocument& doc, QWidget* parent)
    : QPrintPreviewDialog(parent), ctx_(ctx), doc_(doc)
{
    const QString title = doc_.reportTemplate().title();
    // An empty template title falls back to the built-in "Önizleme".
    setWindowTitle(title.isEmpty() ? ctx_.builtIn("Önizleme") : title);
    printer()->setDocName(title);
    // Margins are 12 mm left and right and 10 mm top and bottom.
    printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                       doc_.reportTemplate().landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(12, 10, 12, 10), QPageLayout::Millimeter));
    auto* widget = findChild<QPrintPreviewWidget*>();
    // Emitted each time the preview needs its pages, for example after a page set-up change; the
    // document is then printed on that printer.
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { doc_.print(p); });
    // The PDF action is added only when the dialog's toolbar is found.
    if (auto* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* pdf = bar->addAction(ctx_.builtIn("PDF olarak kaydet"));
        pdf->setObjectName(QStringLiteral("savePdf"));
        pdf->setToolTip(ctx_.builtIn("Raporu PDF dosyası olarak kaydet"));
        connect(pdf, &QAction::triggered, this, &ReportPreview::savePdf);
    }
    if (widget)
        widget->setZoomFactor(1.0);
    resize(1000, 800);
}

void ReportPreview::savePdf()
{
    QString name = doc_.reportTemplate().title();
    // Without a template title the suggested file name is "Rapor.pdf".
    if (name.isEmpty())
        name = QStringLiteral("Rapor");
    const QString path = ctx_.ui->saveFileName(ctx_.builtIn("PDF olarak kaydet"), name + QStringLiteral(".pdf"),
                                               ctx_.builtIn("PDF dosyaları (*.pdf)"));
    // A cancelled file dialog gives an empty path and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    if (!doc_.writePdf(path, &error))
        ctx_.ui->showError(error);
}

void ReportPreview::show(AppContext& ctx, const ReportDocument& doc, QWidget* parent)
{
    // Lives on the stack for the duration of the modal run.
    ReportPreview preview(ctx, doc, parent);
    ModalRunner::exec(ctx, preview);
}
