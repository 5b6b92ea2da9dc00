#pragma once
#include <QDialog>

struct AppContext;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Company details: the one row of Sirket, printed on every report. Start-up opens it while
// no company name is stored.
class SirketFRM : public QDialog {
    Q_OBJECT
public:
    explicit SirketFRM(AppContext& ctx, QWidget* parent = nullptr);

    QLineEdit* cxDBTextEdit2 = nullptr;   // Kod, "Firma İsmi"
    QLineEdit* cxDBMaskEdit1 = nullptr;   // SMS, "Firma İrtibat Tel"
    QLineEdit* cxDBTextEdit1 = nullptr;   // Aciklama
    QPushButton* AdvGlassButton_Kaydet = nullptr;
    QPushButton* AdvGlassButton_Iptal = nullptr;

    void KaydetClick();
    void IptalClick();

    // The telephone text as stored: the mask's 13 characters with literals, an unfilled
    // optional digit as a blank; empty when nothing was typed.
    static QString storedPhone(const QString& displayText);

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void FormShow();
    AppContext& ctx_;
    QGroupBox* panel_ = nullptr;
    QLabel* labelKod_ = nullptr;
    QLabel* labelSms_ = nullptr;
    QLabel* labelAciklama_ = nullptr;
};
