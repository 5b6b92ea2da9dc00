/*
 * A modal dialog that edits 24 bell times held in the first row of the ZillerQ dataset. It moves
 * those times, and the bell duration, to and from the reader through BellSchedule over the serial
 * link it is given. Construction builds the widgets, sets the captions, then puts the row into
 * edit mode. From then on every typed time, every slot read from the reader and the Save button
 * write into that editing row. Save posts the row and Cancel discards it. The reader buttons talk
 * to the device only through BellSchedule.
 */
#include "device/ui/ZillerFRM.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "base/ui/WindowTexts.h"
#include "device/BellSchedule.h"
#include "store/DataModule.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Field names Zil1 to Zil24 of the dataset.
QString zil(int n) { return QStringLiteral("Zil%1").arg(n); }
// A slot counts as on when its text is neither empty nor kBellOff.
bool isOn(const QString& text) { return !text.isEmpty() && text != kBellOff; }
}

ZillerFRM::ZillerFRM(AppContext& ctx, SerialLink& link, QWidget* parent)
    : QDialog(parent), ctx_(ctx), link_(link)
{
    setObjectName(QStringLiteral("ZillerFRM"));
    setModal(true);

    slotsBox_ = new QGroupBox(this);
    auto* slotsBox = slotsBox_;
    auto* grid = new QGridLayout(slotsBox);
    for (int n = 1; n <= kBellSlots; ++n) {
        // Captions are two-digit slot numbers, 01 to 24.
        auto* check = new QCheckBox(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')), slotsBox);
        check->setObjectName(QStringLiteral("CheckBox%1").arg(n));
        auto* time = new QLineEdit(slotsBox);
        time->setObjectName(QStringLiteral("MaskEdit%1").arg(n));
        // Hours and minutes with underscores for blanks; displayText(), used below, keeps those
        // underscores.
        time->setInputMask(QStringLiteral("99:99;_"));
        time->setMaxLength(5);
        time->setFixedWidth(time->fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 12);
        // Each keystroke copies the slot's shown time into the editing row, so the row follows the
        // boxes before Save.
        connect(time, &QLineEdit::textEdited, this, [this, n] {
            Dataset& q = ctx_.data->ZillerQ();
            if (q.isEditing())
                q.setValue(zil(n), times_[n - 1]->displayText());
        });
        // Two columns of twelve: slot 13 goes to row 0, column 2, and its time box to column 3.
        const int row = (n - 1) % 12, col = (n - 1) / 12 * 2;
        grid->addWidget(check, row, col);
        grid->addWidget(time, row, col + 1);
        checks_[n - 1] = check;
        times_[n - 1] = time;
    }

    kuruluAlarm_ = new QPushButton(this);
    alarmiKur_ = new QPushButton(this);
    alarmSure_ = new QPushButton(this);
    alarmSureKur_ = new QPushButton(this);
    kaydet_ = new QPushButton(this);
    iptal_ = new QPushButton(this);
    duration_ = new QLineEdit(this);
    duration_->setObjectName(QStringLiteral("cxMaskEdit_Sure"));
    duration_->setInputMask(QStringLiteral("999;_"));
    duration_->setFixedWidth(duration_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    saniye_ = new QLabel(this);

    auto* device = new QVBoxLayout;
    device->addWidget(kuruluAlarm_);
    device->addWidget(alarmiKur_);
    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(duration_);
    durationRow->addWidget(saniye_);
    durationRow->addStretch();
    device->addLayout(durationRow);
    device->addWidget(alarmSure_);
    device->addWidget(alarmSureKur_);
    device->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(slotsBox);
    top->addLayout(device);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(kaydet_);
    bottom->addWidget(iptal_);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(bottom);

    connect(kuruluAlarm_, &QPushButton::clicked, this, &ZillerFRM::AdvGlassButton_KuruluAlarmClick);
    connect(alarmiKur_, &QPushButton::clicked, this, &ZillerFRM::AdvGlassButton_AlarmiKurClick);
    connect(alarmSure_, &QPushButton::clicked, this, &ZillerFRM::AdvGlassButton_AlarmSureClick);
    connect(alarmSureKur_, &QPushButton::clicked, this, &ZillerFRM::AdvGlassButton_AlarmSureKurClick);
    connect(kaydet_, &QPushButton::clicked, this, &ZillerFRM::AdvGlassButton_KaydetClick);
    connect(iptal_, &QPushButton::clicked, this, &ZillerFRM::AdvGlassButton_IptalClick);

    FormShow();   // captions are there even before the first show
    FormCreate();
}

void ZillerFRM::FormCreate()
{
    // The dialog works on the first row only.
    Dataset& q = ctx_.data->openInitial(QStringLiteral("ZillerQ"));
    q.first();
    q.edit();   // a new row when the table is empty
    for (int n = 1; n <= kBellSlots; ++n) {
        const QString text = q.text(zil(n));
        times_[n - 1]->setText(text);
        // The on state is derived from the stored text; no separate flag is kept.
        checks_[n - 1]->setChecked(isOn(text));
    }
}

void ZillerFRM::FormShow()
{
    // The bell commands take their messages from this window's own section.
    section_ = BellSchedule::findSection(ctx_);
    WindowTexts texts(ctx_, QStringLiteral("ZillerFRM"));
    // The built-in texts (section -1) are the designed captions.
    const auto t = [&](int offset) { return texts.at(offset, BellSchedule::text(ctx_, -1, offset)); };
    setWindowTitle(t(1));
    slotsBox_->setTitle(t(9));
    kuruluAlarm_->setText(t(2));
    alarmiKur_->setText(t(3));
    alarmSure_->setText(t(4));
    alarmSureKur_->setText(t(5));
    saniye_->setText(t(6));
    kaydet_->setText(t(7));
    iptal_->setText(t(8));
}

void ZillerFRM::showEvent(QShowEvent* e)
{
    // Captions and the message section are looked up again each time the dialog is shown.
    FormShow();
    QDialog::showEvent(e);
}

void ZillerFRM::setBell(int n, bool on, const QString& text)
{
    // setText does not emit textEdited, so the row is updated here directly while editing.
    checks_[n - 1]->setChecked(on);
    times_[n - 1]->setText(text);
    Dataset& q = ctx_.data->ZillerQ();
    if (q.isEditing())
        q.setValue(zil(n), text);
}

void ZillerFRM::AdvGlassButton_KuruluAlarmClick()
{
    QVector<BellSlot> read;
    BellSchedule::readSlots(ctx_, link_, section_, read);
    // Every box was emptied first; the slots read before a failure keep what was read.
    for (int n = 1; n <= kBellSlots; ++n)
        setBell(n, read[n - 1].on, read[n - 1].text);
}

void ZillerFRM::AdvGlassButton_AlarmiKurClick()
{
    // The checkbox decides on or off; the time goes out as shown, mask blanks included.
    QVector<BellSlot> shown(kBellSlots);
    for (int n = 1; n <= kBellSlots; ++n)
        shown[n - 1] = BellSlot{checks_[n - 1]->isChecked(), times_[n - 1]->displayText()};
    BellSchedule::writeSlots(ctx_, link_, section_, shown);
}

void ZillerFRM::AdvGlassButton_AlarmSureClick() { BellSchedule::readDuration(ctx_, link_, section_); }

// The duration is passed as typed; BellSchedule interprets the text.
void ZillerFRM::AdvGlassButton_AlarmSureKurClick() { BellSchedule::writeDuration(ctx_, link_, section_, duration_->displayText()); }

void ZillerFRM::AdvGlassButton_KaydetClick()
{
    Dataset& q = ctx_.data->ZillerQ();
    try {
        if (q.isEditing()) {
            // The boxes are copied again before posting, to cover changes that did not come
            // through textEdited.
            for (int n = 1; n <= kBellSlots; ++n)
                q.setValue(zil(n), times_[n - 1]->displayText());
            if (!q.post())
                return;   // a record rule refused and said why
        }
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
        return;
    }
    accept();
}

void ZillerFRM::AdvGlassButton_IptalClick()
{
    Dataset& q = ctx_.data->ZillerQ();
    // Drops every change since FormCreate began editing, slots read from the reader included.
    if (q.isEditing())
        q.cancel();
    reject();
}
