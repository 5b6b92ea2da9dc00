#pragma once
#include <QComboBox>
#include <QStringList>

class QStandardItemModel;

// A combo box whose items carry check marks (the name list of the report windows). The
// closed box shows the checked texts, or a single space when none is checked. Clicking an
// item toggles its mark, keeps the list open and makes it the current item.
class CheckComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CheckComboBox(QWidget* parent = nullptr);

    void setItems(const QStringList& texts, const QList<bool>& checked);
    bool isChecked(int i) const;
    void setChecked(int i, bool on);
    QString summaryText() const;

signals:
    void itemToggled(int index, bool checked);
    void focusEntered();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    QStandardItemModel* model_;
};
