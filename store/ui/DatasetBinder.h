#pragma once
#include "store/Dataset.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QWidget;
class UserInterface;

// Binds edit boxes to the current row of a dataset: each box shows its column of the current
// row (or of the row being edited), and typing into a box puts the dataset into editing (an
// empty dataset begins a new row) and writes the value into the row being edited. Nothing is
// stored here: storing is the navigator's (and the record rules') business.
// Text boxes accept no more characters than their column holds.
class DatasetBinder : public QObject {
    Q_OBJECT
public:
    DatasetBinder(Dataset& ds, UserInterface* ui, QObject* parent = nullptr);

    // Plain text; maxLength from the column's width.
    void bindText(QLineEdit* edit, const QString& field, bool readOnly = false);
    // A whole number typed as text (Float and Bigint columns); an empty box stores NULL.
    void bindNumber(QLineEdit* edit, const QString& field, int minimum = 0, int maximum = 999999);
    // Hours and minutes through the mask HH:MM; an empty mask stores an empty text, a
    // one-digit hour is written with its leading zero ("7:30" -> "07:30").
    void bindTime(QLineEdit* edit, const QString& field);
    // A yes/no column: ticked writes `on`, unticked writes `off`; shows ticked only for `on`.
    void bindCheck(QCheckBox* box, const QString& field, const QString& on = QStringLiteral("E"),
                   const QString& off = QStringLiteral("H"));
    void bindSpin(QSpinBox* spin, const QString& field);

    // Shows the dataset's values in every bound box.
    void load();
    // Typing begins editing (on by default).
    void setAutoEdit(bool on) { autoEdit_ = on; }

    static QString normalizedTime(const QString& maskText);
    // A time box holding some but not all of its digits: "" when every box is complete or
    // empty, otherwise a message naming the problem (the store should not go ahead).
    QString incompleteTime() const;
    // For DatasetNavigator::checkPost: shows the problem through `ui` and refuses.
    bool checkComplete();

private:
    enum class Kind { Text, Number, Time, Check, Spin };
    struct Binding {
        QPointer<QWidget> widget;
        QString field;
        Kind kind;
        QString on, off;
    };
    void loadOne(const Binding& b);
    void loadExcept(QWidget* keep);
    void write(QWidget* from, const QVariant& value);
    const Binding* find(QWidget* w) const;
    QVariant widgetValue(const Binding& b) const;

    Dataset* ds_;
    UserInterface* ui_;
    QList<Binding> bindings_;
    bool autoEdit_ = true;
    bool guard_ = false;
};
