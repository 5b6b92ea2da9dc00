/*
 * Edits the single Sirket row through three unbound edit boxes. The constructor opens SirketQ if
 * needed, moves to the first row, begins editing and copies Kod, SMS and Aciklama into the boxes.
 * Kaydet writes the boxes back and posts; Iptal, Escape or closing the window cancels the edit.
 * The phone box uses an input mask, and storedPhone converts its display text into the stored
 * form. Each time the window is shown, the language texts replace the designed ones.
 */
#include "definitions/ui/SirketFRM.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "base/ui/WindowTexts.h"
#include "store/DataModule.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

SirketFRM::SirketFRM(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("SirketFRM"));
    setWindowTitle(QStringLiteral("Şirket Tanımlama"));
    auto* layout = new QVBoxLayout(this);
    panel_ = new QGroupBox(QStringLiteral("Şirket"), this);
    panel_->setObjectName(QStringLiteral("AdvToolPanel_Sirket"));
    auto* form = new QFormLayout(panel_);

    cxDBTextEdit2 = new QLineEdit(panel_);
    cxDBTextEdit2->setObjectName(QStringLiteral("cxDBTextEdit2"));
    cxDBTextEdit2->setMaxLength(20);
    cxDBMaskEdit1 = new QLineEdit(panel_);
    cxDBMaskEdit1->setObjectName(QStringLiteral("cxDBMaskEdit1"));
    cxDBMaskEdit1->setInputMask(QStringLiteral("(000)999-9999;_"));   // area code optional, the rest required
    cxDBTextEdit1 = new QLineEdit(panel_);
    cxDBTextEdit1->setObjectName(QStringLiteral("cxDBTextEdit1"));
    cxDBTextEdit1->setMaxLength(40);
    labelKod_ = new QLabel(QStringLiteral("Firma İsmi"), panel_);
    labelSms_ = new QLabel(QStringLiteral("Firma İrtibat Tel"), panel_);
    labelAciklama_ = new QLabel(QStringLiteral("Açıklama"), panel_);
    labelKod_->setBuddy(cxDBTextEdit2);
    labelSms_->setBuddy(cxDBMaskEdit1);
    labelAciklama_->setBuddy(cxDBTextEdit1);
    form->addRow(labelKod_, cxDBTextEdit2);
    form->addRow(labelSms_, cxDBMaskEdit1);
    form->addRow(labelAciklama_, cxDBTextEdit1);
    layout->addWidget(panel_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    AdvGlassButton_Kaydet = new QPushButton(QStringLiteral("Kaydet"), this);
    AdvGlassButton_Kaydet->setObjectName(QStringLiteral("AdvGlassButton_Kaydet"));
    AdvGlassButton_Kaydet->setDefault(true);
    AdvGlassButton_Iptal = new QPushButton(QStringLiteral("Iptal"), this);
    AdvGlassButton_Iptal->setObjectName(QStringLiteral("AdvGlassButton_Iptal"));
    buttons->addWidget(AdvGlassButton_Kaydet);
    buttons->addWidget(AdvGlassButton_Iptal);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(AdvGlassButton_Kaydet, &QPushButton::clicked, this, &SirketFRM::KaydetClick);
    connect(AdvGlassButton_Iptal, &QPushButton::clicked, this, &SirketFRM::IptalClick);

    // Edit the first row; on an empty table this begins it.
    try {
        Dataset& q = ctx_.data->SirketQ();
        if (!q.isOpen())
            q.open();
        q.first();
        q.edit();
        cxDBTextEdit2->setText(q.text(QStringLiteral("Kod")));
        const QString sms = q.text(QStringLiteral("SMS"));
        if (!sms.isEmpty())
            cxDBMaskEdit1->setText(QString(sms).replace(QLatin1Char(' '), QLatin1Char('_')));
        cxDBTextEdit1->setText(q.text(QStringLiteral("Aciklama")));
    } catch (const std::exception& e) {
        ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
}

void SirketFRM::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Texts are reloaded on every show, after the base class has shown the window.
    FormShow();
}

void SirketFRM::FormShow()
{
    // Offset 4 is the description label and 7 the phone label, so offset order differs from the
    // form's row order.
    WindowTexts(ctx_, QStringLiteral("SirketFRM")).apply({
        {1, [this](const QString& t) { setWindowTitle(t); }},
        {2, [this](const QString& t) { panel_->setTitle(t); }},
        {3, [this](const QString& t) { labelKod_->setText(t); }},
        {4, [this](const QString& t) { labelAciklama_->setText(t); }},
        {5, [this](const QString& t) { AdvGlassButton_Kaydet->setText(t); }},
        {6, [this](const QString& t) { AdvGlassButton_Iptal->setText(t); }},
        {7, [this](const QString& t) { labelSms_->setText(t); }},
    });
}

QString SirketFRM::storedPhone(const QString& displayText)
{
    // Placeholders become blanks, then brackets, dashes and blanks are removed to test for any
    // digit. "(___)___-____" leaves nothing and returns empty. "(___)555-1234" is kept as "(
    // )555-1234".
    QString t = displayText;
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (t.remove(QRegularExpression(QStringLiteral("[()\\- ]"))).isEmpty())
        return QString();
    QString stored = displayText;
    return stored.replace(QLatin1Char('_'), QLatin1Char(' '));
}

void SirketFRM::KaydetClick()
{
    const QString phone = storedPhone(cxDBMaskEdit1->displayText());
    // Only a phone that was started but is incomplete is refused. In the mask the area code is
    // optional, so "(___)555-1234" passes and "(212)555-12__" does not. An untouched box saves as
    // empty.
    if (!phone.isEmpty() && !cxDBMaskEdit1->hasAcceptableInput()) {
        ctx_.ui->message(QStringLiteral("Telefon numarası eksik: (alan kodu) 000-0000 biçiminde yazınız."));
        cxDBMaskEdit1->setFocus();
        return;
    }
    try {
        Dataset& q = ctx_.data->SirketQ();
        q.edit();
        q.setValue(QStringLiteral("Kod"), cxDBTextEdit2->text());
        q.setValue(QStringLiteral("SMS"), phone);
        q.setValue(QStringLiteral("Aciklama"), cxDBTextEdit1->text());
        // When post returns false the window stays open.
        if (!q.post())
            return;
    } catch (const std::exception& e) {
        ctx_.ui->showError(QString::fromUtf8(e.what()));
        return;
    }
    accept();
}

void SirketFRM::IptalClick()
{
    reject();
}

void SirketFRM::reject()
{
    // Closing without saving drops a begun first row and any change.
    ctx_.data->SirketQ().cancel();
    QDialog::reject();
}
