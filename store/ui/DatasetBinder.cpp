/*
 * Keeps form widgets and the current row of a dataset in step in both directions. Each bind call
 * adds a Binding that pairs a widget with a column and a kind, and then fills the widget once.
 * Dataset signals refill every widget through loadOne. A widget's edit signal goes through write,
 * which starts editing if needed and sets the field. The guard_ flag stays raised while the binder
 * itself fills widgets or changes the dataset. This stops programmatic widget changes and the
 * dataset's echo signals from looping back into write or reloading the box being typed into.
 */
#include "store/ui/DatasetBinder.h"

#include "base/UserInterface.h"
#include "store/ColumnInfo.h"
#include "store/DatasetTableModel.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QSpinBox>

DatasetBinder::DatasetBinder(Dataset& ds, UserInterface* ui, QObject* parent) : QObject(parent), ds_(&ds), ui_(ui)
{
    connect(&ds, &Dataset::reset, this, &DatasetBinder::load);
    connect(&ds, &Dataset::currentChanged, this, &DatasetBinder::load);
    connect(&ds, &Dataset::rowChanged, this, &DatasetBinder::load);
    connect(&ds, &Dataset::stateChanged, this, &DatasetBinder::load);
    // Only boxes bound to the changed column are refilled, with the column name matched
    // case-insensitively. The handler is skipped while guard_ is up, that is during the binder's
    // own setValue, so the box the user is typing into is not rewritten under the cursor.
    connect(&ds, &Dataset::fieldChanged, this, [this](const QString& field) {
        if (guard_)
            return;
        for (const Binding& b : bindings_)
            if (b.field.compare(field, Qt::CaseInsensitive) == 0)
                loadOne(b);
    });
}

void DatasetBinder::bindText(QLineEdit* edit, const QString& field, bool readOnly)
{
    bindings_.append({edit, field, Kind::Text, {}, {}});
    // A width of zero or less leaves the line edit's default maximum length in place.
    const int width = ColumnInfo::textWidth(ds_->table(), field);
    if (width > 0)
        edit->setMaxLength(width);
    edit->setReadOnly(readOnly);
    // A read-only box gets no textEdited connection, so it only ever shows values.
    if (!readOnly)
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& t) { write(edit, t); });
    loadOne(bindings_.last());
}

void DatasetBinder::bindNumber(QLineEdit* edit, const QString& field, int minimum, int maximum)
{
    bindings_.append({edit, field, Kind::Number, {}, {}});
    edit->setValidator(new QIntValidator(minimum, maximum, edit));
    // The length limit is the digit count of maximum: 999999 gives 6 characters.
    edit->setMaxLength(QString::number(maximum).size());
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& t) {
        // Blank or whitespace-only text writes a null QVariant. Anything else is trimmed and
        // converted with toLongLong.
        write(edit, t.trimmed().isEmpty() ? QVariant() : QVariant(t.trimmed().toLongLong()));
    });
    loadOne(bindings_.last());
}

// Example: "7:30" finds the colon at index 1, so hour is "7" and minute is "30"; the hour is
// padded, giving "07:30". Text with no colon is taken entirely as the hour.
QString DatasetBinder::normalizedTime(const QString& maskText)
{
    // Text with no digit at all, such as a blank mask, normalizes to "". bindTime then writes "",
    // and incompleteTime treats the box as empty rather than incomplete.
    bool anyDigit = false;
    for (QChar c : maskText)
        anyDigit = anyDigit || c.isDigit();
    if (!anyDigit)
        return QString();
    const int colon = maskText.indexOf(QLatin1Char(':'));
    QString hour = (colon < 0 ? maskText : maskText.left(colon)).trimmed();
    const QString minute = colon < 0 ? QString() : maskText.mid(colon + 1).trimmed();
    if (hour.size() == 1)
        hour.prepend(QLatin1Char('0'));
    return hour + QLatin1Char(':') + minute;
}

void DatasetBinder::bindTime(QLineEdit* edit, const QString& field)
{
    bindings_.append({edit, field, Kind::Time, {}, {}});
    // Digits under the "99:99" mask are optional, so a partly filled time is accepted here;
    // incompleteTime catches it before storing.
    edit->setInputMask(QStringLiteral("99:99;_"));
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& t) { write(edit, normalizedTime(t)); });
    loadOne(bindings_.last());
}

void DatasetBinder::bindCheck(QCheckBox* box, const QString& field, const QString& on, const QString& off)
{
    bindings_.append({box, field, Kind::Check, on, off});
    // QCheckBox::clicked fires only on user clicks, not on setChecked, so loading a value does not
    // write it back.
    connect(box, &QCheckBox::clicked, this, [this, box, on, off](bool checked) { write(box, checked ? on : off); });
    loadOne(bindings_.last());
}

void DatasetBinder::bindSpin(QSpinBox* spin, const QString& field)
{
    bindings_.append({spin, field, Kind::Spin, {}, {}});
    // valueChanged also fires for the setValue in loadOne, which is why this lambda checks guard_.
    connect(spin, &QSpinBox::valueChanged, this, [this, spin](int v) {
        if (!guard_)
            write(spin, v);
    });
    loadOne(bindings_.last());
}

// Linear search in bind order. If one widget is bound twice, the first binding's field receives
// its writes.
const DatasetBinder::Binding* DatasetBinder::find(QWidget* w) const
{
    for (const Binding& b : bindings_)
        if (b.widget == w)
            return &b;
    return nullptr;
}

// A missing column, or a DbError while reading it, yields a null QVariant. A check box then shows
// unticked and a spin box shows 0.
QVariant DatasetBinder::widgetValue(const Binding& b) const
{
    if (!ds_->hasField(b.field))
        return {};
    try {
        return ds_->value(b.field);
    } catch (const DbError&) {
        return {};
    }
}

void DatasetBinder::loadOne(const Binding& b)
{
    // The QPointer becomes null once its widget is destroyed, so a deleted widget is skipped.
    if (!b.widget)
        return;
    // The previous value is restored rather than cleared, so a call made from write, while guard_
    // is already up, leaves it up.
    const bool was = guard_;
    guard_ = true;
    const QVariant v = widgetValue(b);
    switch (b.kind) {
    case Kind::Text:
    case Kind::Number:
    case Kind::Time: {
        auto* e = static_cast<QLineEdit*>(b.widget.data());
        const QString t = DatasetTableModel::displayText(v);
        // The text is only replaced when it differs, which leaves the cursor of a box being edited
        // alone. An empty time value is always set again, even when the texts already compare
        // equal.
        if (e->text() != t || (b.kind == Kind::Time && t.isEmpty())) {
            e->setText(t);
            // Moves the cursor to the start so a long value shows its beginning.
            e->setCursorPosition(0);
        }
        break;
    }
    case Kind::Check:
        // Only an exact match with `on` ticks the box; null, `off` or any other value unticks it.
        static_cast<QCheckBox*>(b.widget.data())->setChecked(v.toString() == b.on);
        break;
    case Kind::Spin:
        static_cast<QSpinBox*>(b.widget.data())->setValue(v.toInt());
        break;
    }
    guard_ = was;
}

void DatasetBinder::load()
{
    // Skipped while guard_ is up, so signals raised by the binder's own edit() or setValue() do
    // not refill the boxes. write refreshes the other boxes with loadExcept instead.
    if (guard_)
        return;
    for (const Binding& b : bindings_)
        loadOne(b);
}

// Ignores guard_ and skips the originating box, so its just-typed text and cursor survive.
void DatasetBinder::loadExcept(QWidget* keep)
{
    for (const Binding& b : bindings_)
        if (b.widget != keep)
            loadOne(b);
}

// Input from an unbound widget is ignored. While browsing with autoEdit_ off, the typed change is
// undone by reloading every box. Otherwise edit() runs under guard_, a failure reloads the boxes
// and shows the error, and success refreshes the other boxes with the row edit() produced. Only
// then is the value written.
void DatasetBinder::write(QWidget* from, const QVariant& value)
{
    const Binding* b = find(from);
    if (!b)
        return;
    const QString field = b->field;
    if (!ds_->isEditing()) {
        if (!autoEdit_) {
            load();
            return;
        }
        guard_ = true;
        try {
            ds_->edit();   // an empty dataset begins a new row; its record number is given now
        } catch (const std::exception& e) {
            guard_ = false;
            load();
            if (ui_)
                ui_->showError(QString::fromUtf8(e.what()));
            return;
        }
        guard_ = false;
        loadExcept(from);
        // If edit() returned without entering editing, nothing is written, though the source box
        // keeps its typed text.
        if (!ds_->isEditing())
            return;
    }
    guard_ = true;
    try {
        ds_->setValue(field, value);
    } catch (const std::exception& e) {
        guard_ = false;
        if (ui_)
            ui_->showError(QString::fromUtf8(e.what()));
        return;
    }
    guard_ = false;
}

// A time box counts as incomplete when it holds at least one digit but its mask is not filled.
// Only the first such box is named in the message.
QString DatasetBinder::incompleteTime() const
{
    for (const Binding& b : bindings_) {
        if (b.kind != Kind::Time || !b.widget)
            continue;
        auto* e = static_cast<QLineEdit*>(b.widget.data());
        if (!normalizedTime(e->text()).isEmpty() && !e->hasAcceptableInput())
            return QStringLiteral("Saat eksik girilmiş (%1). Saati SS:DD biçiminde, dört rakamla giriniz.").arg(e->text());
    }
    return QString();
}

// Returns true when there is nothing to report. Otherwise it shows the message through ui_ (when
// one is set) and returns false, which fits the checkPost hook's contract.
bool DatasetBinder::checkComplete()
{
    const QString problem = incompleteTime();
    if (problem.isEmpty())
        return true;
    if (ui_)
        ui_->message(problem);
    return false;
}
