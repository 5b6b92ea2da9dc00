#pragma once
#include <QDialog>

struct AppContext;
class SerialLink;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The bell window: the 24 bell times of the first Ziller row, read from and written into the
// reader, and the bell duration, over the serial link its opener gives it. Modal; the main
// window creates it for each opening.
class ZillerFRM : public QDialog {
    Q_OBJECT
public:
    ZillerFRM(AppContext& ctx, SerialLink& link, QWidget* parent = nullptr);

    QCheckBox* checkBox(int n) const { return checks_[n - 1]; }     // "01" .. "24"
    QLineEdit* timeBox(int n) const { return times_[n - 1]; }       // bound to Zil1 .. Zil24
    QLineEdit* durationBox() const { return duration_; }
    QPushButton* AdvGlassButton_KuruluAlarm() const { return kuruluAlarm_; }
    QPushButton* AdvGlassButton_AlarmiKur() const { return alarmiKur_; }
    QPushButton* AdvGlassButton_AlarmSure() const { return alarmSure_; }
    QPushButton* AdvGlassButton_AlarmSureKur() const { return alarmSureKur_; }
    QPushButton* AdvGlassButton_Kaydet() const { return kaydet_; }
    QPushButton* AdvGlassButton_Iptal() const { return iptal_; }

    void AdvGlassButton_KuruluAlarmClick();
    void AdvGlassButton_AlarmiKurClick();
    void AdvGlassButton_AlarmSureClick();
    void AdvGlassButton_AlarmSureKurClick();
    void AdvGlassButton_KaydetClick();
    void AdvGlassButton_IptalClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormCreate();
    void FormShow();
    void setBell(int n, bool on, const QString& text);

    AppContext& ctx_;
    SerialLink& link_;
    int section_ = -1;   // this window's own language section, for the bell commands' messages
    QCheckBox* checks_[24] = {};
    QLineEdit* times_[24] = {};
    QLineEdit* duration_ = nullptr;
    QLabel* saniye_ = nullptr;
    QGroupBox* slotsBox_ = nullptr;
    QPushButton *kuruluAlarm_ = nullptr, *alarmiKur_ = nullptr, *alarmSure_ = nullptr, *alarmSureKur_ = nullptr,
                *kaydet_ = nullptr, *iptal_ = nullptr;
};
