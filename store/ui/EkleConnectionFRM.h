#pragma once
#include <QDialog>

struct AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The connection list editor: add and remove entries, write Connection.txt on "Kapat".
// Closing the window any other way discards the changes. Changes apply at the next start.
class EkleConnectionFRM : public QDialog {
    Q_OBJECT
public:
    explicit EkleConnectionFRM(AppContext& ctx, QWidget* parent = nullptr);

    QLineEdit* cxTextEdit1 = nullptr;   // name
    QLineEdit* cxTextEdit2 = nullptr;   // server
    QLineEdit* cxTextEdit3 = nullptr;   // user
    QLineEdit* cxTextEdit4 = nullptr;   // password
    QPushButton* AdvGlassButton_Ekle = nullptr;
    QPushButton* AdvGlassButton_Kaldir = nullptr;
    QPushButton* AdvGlassButton_Kapat = nullptr;
    QTableWidget* AdvStringGrid1 = nullptr;

    void EkleClick();
    void KaldirClick();
    void KapatClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    AppContext& ctx_;
    QLabel* labels_[4] = {};
};
