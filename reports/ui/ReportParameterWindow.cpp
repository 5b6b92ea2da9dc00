/*
 * Builds the dialog that all report windows share: two masked date-time fields with an Excel
 * switch, an editable pen combo with its hint, a checkable name list, OK and İptal, and a progress
 * bar that starts hidden. The constructor fills the masks with ReportRange::defaultTexts and the
 * pen combo from the data module, then applies the language texts. The name list is held twice.
 * names_ holds the items and their checks, syncCombo copies names_ into the combo after each fill,
 * and each toggle in the combo flows back into names_. OK runs the derived window's runReport
 * under a wait cursor, shows any date, report or database error, and hides the progress bar
 * afterwards.
 */
#include "reports/ui/ReportParameterWindow.h"
#include "base/BuiltInTexts.h"


#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
#include "base/ui/WindowTexts.h"
#include "reports/ReportDescriptor.h"
#include "reports/ReportOutput.h"
#include "reports/ui/CheckComboBox.h"
#include "reports/ui/ReportPreview.h"
#include "store/DataModule.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The progress bar of the window; repaints at most every 50 ms so a long scan stays fast.
class BarProgress : public ProgressSink {
public:
    // The bar belongs to the window as a child widget; the sink only points to it.
    explicit BarProgress(QProgressBar* bar) : bar_(bar) {}
    void start(int maximum, const QString& = QString()) override
    {
        // A negative maximum is clamped to 0, so the bar gets an empty range instead of an
        // inverted one.
        bar_->setRange(0, qMax(0, maximum));
        bar_->setValue(0);
        clock_.start();
        // Lets pending paint events run so the reset bar is drawn before the scan starts; user
        // input stays queued, so no click reaches the window during the scan.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void step(int position) override
    {
        // Skips the repaint when less than 50 ms have passed since the last one, unless the
        // position is the end of the range. For example, with maximum 1000 and a step every 10 ms,
        // roughly every fifth step is drawn, but step(1000) always is.
        if (clock_.elapsed() < 50 && position != bar_->maximum())
            return;
        bar_->setValue(position);
        clock_.restart();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Jumps to the end, so the bar ends full even if the throttle skipped the last position.
    void finish() override { bar_->setValue(bar_->maximum()); }

private:
    QProgressBar* bar_;
    QElapsedTimer clock_;
};
}

// The window name is read as Latin-1 and the caption as UTF-8; namesOffset, okOffset, cancelOffset
// and penStartsAtZero keep their defaults of 9, 10, 11 and false.
ReportParameterWindow::Kind ReportParameterWindow::Kind::of(const ReportDescriptor& report, Names names,
                                                            NameListRefill refill)
{
    Kind k{QString::fromLatin1(report.windowName), QString::fromUtf8(report.title), names, refill};
    k.report = &report;
    return k;
}

ReportParameterWindow::ReportParameterWindow(AppContext& ctx, Kind kind, QWidget* parent)
    : QDialog(parent), ctx_(ctx), kind_(std::move(kind))
{
    setObjectName(kind_.windowName);
    setWindowTitle(kind_.caption);

    // Range.
    dateGroup_ = new QGroupBox(this);
    dateGroup_->setObjectName(QStringLiteral("cxGroupBox_Tarih"));
    auto* dateForm = new QFormLayout(dateGroup_);
    startLabel_ = new QLabel(this);
    startLabel_->setObjectName(QStringLiteral("Label_Baslangic"));
    endLabel_ = new QLabel(this);
    endLabel_->setObjectName(QStringLiteral("Label_Bitis"));
    mask1_ = new QLineEdit(this);
    mask1_->setObjectName(QStringLiteral("cxMaskEdit1"));
    mask2_ = new QLineEdit(this);
    mask2_->setObjectName(QStringLiteral("cxMaskEdit2"));
    for (QLineEdit* m : {mask1_, mask2_}) {
        // Day, month, four-digit year, hour and minute; blanks shown as spaces, so an
        // empty mask reads "  .  .       :  ".
        m->setInputMask(QStringLiteral("99.99.9999 99:99; "));
        m->setMinimumWidth(150);
    }
    dateForm->addRow(startLabel_, mask1_);
    dateForm->addRow(endLabel_, mask2_);
    excel_ = new QCheckBox(this);
    excel_->setObjectName(QStringLiteral("cxCheckBox_Excel"));
    // The Excel switch sits unlabeled in the date group, under the two masks.
    dateForm->addRow(QString(), excel_);

    // Pen and its hint.
    penGroup_ = new QGroupBox(this);
    penGroup_->setObjectName(QStringLiteral("cxGroupBox_Kalem"));
    auto* penLay = new QHBoxLayout(penGroup_);
    pen_ = new QComboBox(this);
    pen_->setObjectName(QStringLiteral("cxSpinEdit1"));
    // Editable with NoInsert: a typed text becomes the current text but is never added to the
    // list.
    pen_->setEditable(true);
    pen_->setInsertPolicy(QComboBox::NoInsert);
    pen_->setMinimumContentsLength(8);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    info1_ = new QLabel(this);
    info1_->setObjectName(QStringLiteral("Label_Info1"));
    info2_ = new QLabel(this);
    info2_->setObjectName(QStringLiteral("Label_Info2"));
    auto* hint = new QVBoxLayout;
    hint->addWidget(info1_);
    hint->addWidget(info2_);
    penLay->addWidget(pen_);
    penLay->addSpacing(8);
    penLay->addWidget(icon);
    penLay->addLayout(hint, 1);

    // Name list.
    namesGroup_ = new QGroupBox(this);
    // The group's object name follows the kind's name list, so both kinds of window keep their own
    // control names.
    namesGroup_->setObjectName(kind_.names == Names::Checkpoints ? QStringLiteral("cxGroupBox_Nokta")
                                                                 : QStringLiteral("cxGroupBox_Devriye"));
    auto* namesLay = new QVBoxLayout(namesGroup_);
    combo_ = new CheckComboBox(this);
    combo_->setObjectName(QStringLiteral("cxCheckComboBox2"));
    namesLay->addWidget(combo_);
    // The list is filled lazily: the focus triggers nameListEntered, which fills names_ and then
    // the combo.
    connect(combo_, &CheckComboBox::focusEntered, this, &ReportParameterWindow::nameListEntered);
    // Makes the toggled item current. From then on a WhenNoCurrentItem refill and
    // applyDefaultSelection both leave the list alone.
    connect(combo_, &CheckComboBox::itemToggled, this, [this](int i, bool on) {
        names_.setChecked(i, on);
        names_.setCurrent(i);
    });

    // Created without a parent and handed to the main layout below, where derived windows add
    // their own controls.
    extra_ = new QVBoxLayout;

    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("AdvGlassButton_Ok"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("AdvGlassButton_Iptal"));
    connect(ok_, &QPushButton::clicked, this, &ReportParameterWindow::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("AdvProgressBar1"));
    progress_->setVisible(false);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(dateGroup_);
    lay->addWidget(penGroup_);
    lay->addWidget(namesGroup_);
    lay->addLayout(extra_);
    lay->addLayout(buttons);
    lay->addWidget(progress_);

    // Defaults (FormCreate).
    const auto texts = ReportRange::defaultTexts(CalendarTime::localNow());
    // Both masks get the default range for the local time at which the window opens.
    mask1_->setText(texts.first);
    mask2_->setText(texts.second);
    // On a database error the message is shown and the window still opens, with the pen list empty
    // or its current text unset.
    try {
        pen_->addItems(penTexts(*ctx_.data));
        // penStartsAtZero selects "0", which means every pen; otherwise the default pen text from
        // the data is used.
        pen_->setCurrentText(kind_.penStartsAtZero ? QStringLiteral("0") : defaultPenText(*ctx_.data));
    } catch (const DbError& e) {
        ctx_.ui->showError(QString::fromStdString(e.what()));
    }
    // The name list starts empty until the combo first receives the focus.
    combo_->setItems({}, {});
    applyTexts();
}

QString ReportParameterWindow::windowText(int offset, const QString& fallback)
{
    // Builds a new WindowTexts on each call; derived windows use it for the texts of their own
    // controls.
    return WindowTexts(ctx_, kind_.windowName).at(offset, fallback);
}

void ReportParameterWindow::applyTexts()
{
    WindowTexts t(ctx_, kind_.windowName);
    // Each offset falls back to the built-in text when the language section has no entry; the name
    // group, OK and İptal use the kind's offsets.
    setWindowTitle(t.at(1, kind_.caption));
    dateGroup_->setTitle(t.at(2, tr("Tarih")));
    startLabel_->setText(t.at(3, tr("Başlangıç :")));
    endLabel_->setText(t.at(4, tr("Bitiş :")));
    excel_->setText(t.at(5, tr("Excel")));
    penGroup_->setTitle(t.at(6, tr("Kalem")));
    info1_->setText(t.at(7, tr("Tüm Kalemleri Raporlamak")));
    info2_->setText(t.at(8, tr("İstiyorsanız Kaleme Sıfır Yazılmalıdır")));
    namesGroup_->setTitle(t.at(kind_.namesOffset, kind_.names == Names::Checkpoints ? tr("Nokta") : tr("Devriye")));
    ok_->setText(t.at(kind_.okOffset, tr("OK")));
    cancel_->setText(t.at(kind_.cancelOffset, tr("İptal")));
}

QStringList ReportParameterWindow::sourceNames()
{
    return kind_.names == Names::Checkpoints ? checkpointNames(*ctx_.data) : patrollerNames(*ctx_.data);
}

void ReportParameterWindow::syncCombo()
{
    QStringList texts;
    QList<bool> checked;
    for (const NameList::Item& i : names_.items()) {
        texts << i.text;
        checked << i.checked;
    }
    combo_->setItems(texts, checked);
}

void ReportParameterWindow::nameListEntered()
{
    // With WhenNoCurrentItem, a list that already has a current item is left as it is; with
    // Always, each focus refills it from the database.
    if (kind_.refill == NameListRefill::WhenNoCurrentItem && names_.current() >= 0)
        return;
    try {
        names_.fill(sourceNames());
    } catch (const DbError& e) {
        ctx_.ui->showError(QString::fromStdString(e.what()));
        // On a database error names_ and the combo keep what they showed before.
        return;
    }
    syncCombo();
}

void ReportParameterWindow::applyDefaultSelection()
{
    // Skipped once an item is current, so a choice the user made in the list is not overridden.
    if (names_.current() >= 0)
        return;
    names_.applyDefaultSelection(sourceNames());
    syncCombo();
}

ReportRange ReportParameterWindow::convertRange() const
{
    // Uses displayText rather than text because it keeps the mask's blanks, so an empty field
    // reaches convert as "  .  .       :  " and convert decides what that means.
    return ReportRange::convert(mask1_->displayText(), mask2_->displayText());
}

ReportRequest ReportParameterWindow::request(const ReportRange& range)
{
    ReportRequest q;
    q.range = range;
    q.penText = penBox()->currentText();
    // The pen is always marked as given and passed as typed, "" included.
    q.penGiven = true;
    q.names = nameList();
    // The time is taken when the request is built, not when the window opened.
    q.now = CalendarTime::localNow();
    return q;
}

ProgressSink& ReportParameterWindow::progress()
{
    // Created on the first run and reused by every later run of the same window.
    if (!sink_)
        sink_ = std::make_unique<BarProgress>(progress_);
    return *sink_;
}

void ReportParameterWindow::showProgress(bool on)
{
    progress_->setVisible(on);
    if (on)
        progress_->setValue(0);
}

void ReportParameterWindow::present(const ReportDocument& doc)
{
    // With Excel checked, writes the workbook named by kind_.report and opens it; if the desktop
    // cannot open it, the path is shown in a message instead. kind_.report must be set, as
    // Kind::of does.
    if (excel_->isChecked()) {
        lastWorkbook_ = ReportOutput::writeWorkbook(ctx_, doc, QString::fromUtf8(kind_.report->workbook));
        if (!ReportOutput::openWithDesktop(lastWorkbook_))
            ctx_.ui->message(ctx_.builtIn("Çalışma kitabı yazıldı: %1").arg(lastWorkbook_));
        return;
    }
    // Otherwise the document is shown in the modal preview, which returns when the user closes it.
    ReportPreview::show(ctx_, doc, this);
}

void ReportParameterWindow::okClicked()
{
    setCursor(Qt::WaitCursor);
    try {
        runReport();
    } catch (const DateTimeTextError& e) {
        ctx_.ui->showError(e.localized(ctx_));
    } catch (const ReportError& e) {
        ctx_.ui->showError(e.text());
    } catch (const DbError& e) {
        ctx_.ui->showError(QString::fromStdString(e.what()));
    }
    // Runs after a successful run and after a caught error alike.
    showProgress(false);
    unsetCursor();
}
