#pragma once
#include <QDialog>

struct AppContext;
class QLabel;
class QPushButton;

// The impact warning: more than twenty impacts on the pens this month.
class DarbeMesajFRM : public QDialog {
    Q_OBJECT
public:
    explicit DarbeMesajFRM(AppContext& ctx, QWidget* parent = nullptr);
    QStringList lines() const;

private:
    QLabel* labels_[6];
    QPushButton* ok_;
};
