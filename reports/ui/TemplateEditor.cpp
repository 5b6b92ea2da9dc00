/*
 * A two-pane editor for a report template: the source text on the left and, on the right, a live
 * print preview that renders a sample table through the edited template. Each edit marks the
 * editor modified and restarts a 400 ms single-shot timer, so the preview is rebuilt only once
 * typing pauses. A source that fails to parse leaves the last good pages in view and shows the
 * error in red on the status line. Saving writes the source to the template's path after asking if
 * it does not parse, and closing with unsaved changes offers to save first.
 */
#include "reports/ui/TemplateEditor.h"
#include "base/BuiltInTexts.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "reports/ReportOutput.h"
#include "reports/ui/ModalRunner.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

TemplateEditor::TemplateEditor(AppContext& ctx, const QString& templateBase, const QString& datasetName,
                               ReportTable sample, QWidget* parent)
    : QDialog(parent), ctx_(ctx), path_(ReportOutput::templatePath(ctx, templateBase)), datasetName_(datasetName)
{
    setWindowTitle(tr("Dizayn - %1").arg(templateBase));
    // The sample rows are stored under the template's dataset name, so the preview has data to
    // print.
    doc_.setTable(datasetName, std::move(sample));

    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("source"));
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFile f(path_);
    // If the template file cannot be opened, the editor starts empty.
    if (f.open(QIODevice::ReadOnly))
        edit_->setPlainText(QString::fromUtf8(f.readAll()));

    preview_ = new QPrintPreviewWidget(this);
    preview_->setObjectName(QStringLiteral("preview"));
    // Each updatePreview prints doc_ again with its current template.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { doc_.print(p); });

    auto* split = new QSplitter(this);
    split->addWidget(edit_);
    split->addWidget(preview_);
    split->setSizes({520, 520});

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* saveButton = buttons->addButton(tr("Kaydet"), QDialogButtonBox::AcceptRole);
    QPushButton* closeButton = buttons->addButton(tr("Kapat"), QDialogButtonBox::RejectRole);
    saveButton->setObjectName(QStringLiteral("Kaydet"));
    // Wrapped in a lambda because save returns a bool that the button does not use.
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(closeButton, &QPushButton::clicked, this, &TemplateEditor::reject);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(split, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(buttons);
    lay->addLayout(bottom);

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    // The preview is rebuilt 400 ms after the last keystroke, not after each one.
    timer_->setInterval(400);
    connect(timer_, &QTimer::timeout, this, &TemplateEditor::refreshPreview);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        modified_ = true;
        timer_->start();
    });
    // Builds the first preview immediately, without the timer, and the editor starts unmodified.
    refreshPreview();
    modified_ = false;
    resize(1200, 800);
}

QString TemplateEditor::statusText() const
{
    return status_->text();
}

void TemplateEditor::refreshPreview()
{
    // Parses into a new template, so a failed parse leaves doc_'s template untouched.
    ReportTemplate t;
    QString error;
    if (!t.setSource(edit_->toPlainText(), &error)) {
        status_->setText(ctx_.builtIn("Şablon hatası: %1").arg(error));
        status_->setStyleSheet(QStringLiteral("color: #b00020;"));
        return;   // the last good pages stay in view
    }
    const ReportTable* rows = doc_.table(datasetName_);
    // With no table under the dataset name the row count shows 0, for example "3 sütun, 0 satır,
    // nesneler: ...".
    status_->setText(ctx_.builtIn("%1 sütun, %2 satır, nesneler: %3")
                         .arg(t.columns().size())
                         .arg(rows ? rows->rowCount() : 0)
                         .arg(t.memoNames().join(QStringLiteral(", "))));
    status_->setStyleSheet(QString());
    // Only a template that parsed replaces the one the preview prints.
    doc_.reportTemplate() = t;
    preview_->updatePreview();
}

bool TemplateEditor::save()
{
    ReportTemplate t;
    QString error;
    // Parses the current text again, since the preview may still be waiting on the timer.
    if (!t.setSource(edit_->toPlainText(), &error)) {
        // A template with a syntax error would print nothing: say so, but let the user keep it.
        if (!ctx_.ui->question(ctx_.builtIn("Şablonda hata var (%1). Yine de kaydedilsin mi?").arg(error), windowTitle()))
            return false;
    }
    // A write error is shown and the editor stays modified.
    if (!t.save(path_, &error)) {
        ctx_.ui->showError(error);
        return false;
    }
    modified_ = false;
    return true;
}

void TemplateEditor::reject()
{
    // Kapat and Escape both come here. Answering no closes without saving; answering yes saves,
    // and if that save fails or is declined the window stays open.
    if (modified_ && ctx_.ui->question(ctx_.builtIn("Değişiklikler kaydedilsin mi?"), windowTitle()) && !save())
        return;
    QDialog::reject();
}

void TemplateEditor::open(AppContext& ctx, const QString& templateBase, const QString& datasetName, ReportTable sample,
                          QWidget* parent)
{
    // Lives on the stack for the duration of the modal run.
    TemplateEditor editor(ctx, templateBase, datasetName, std::move(sample), parent);
    ModalRunner::exec(ctx, editor);
}
