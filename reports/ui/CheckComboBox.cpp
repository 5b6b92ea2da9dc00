/*
 * A QComboBox over its own QStandardItemModel of checkable items. An event filter on the popup
 * list's viewport catches mouse releases: it toggles the item under the cursor, emits itemToggled,
 * and swallows the release so the popup stays open. paintEvent draws summaryText in place of the
 * current item's text. focusEntered is emitted on a focus gain unless the focus returns from the
 * popup or from window activation.
 */
#include "reports/ui/CheckComboBox.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

CheckComboBox::CheckComboBox(QWidget* parent) : QComboBox(parent), model_(new QStandardItemModel(this))
{
    setModel(model_);
    // The filter sits on the viewport, not the view, because the mouse events of the list arrive
    // at the viewport.
    view()->viewport()->installEventFilter(this);
    setMinimumContentsLength(24);
}

void CheckComboBox::setItems(const QStringList& texts, const QList<bool>& checked)
{
    // checked.value(i) yields false past the end of the list, so a shorter list leaves the
    // remaining items unchecked.
    model_->clear();
    for (int i = 0; i < texts.size(); ++i) {
        auto* item = new QStandardItem(texts[i]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(checked.value(i) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        model_->appendRow(item);
    }
    update();
}

bool CheckComboBox::isChecked(int i) const
{
    const QStandardItem* item = model_->item(i);
    // An out-of-range index gives a null item and so counts as unchecked.
    return item && item->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void CheckComboBox::setChecked(int i, bool on)
{
    if (QStandardItem* item = model_->item(i)) {
        item->setData(on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        update();
    }
}

QString CheckComboBox::summaryText() const
{
    QStringList on;
    for (int i = 0; i < model_->rowCount(); ++i)
        if (isChecked(i))
            on << model_->item(i)->text();
    // Example: with "A" and "C" checked the box shows "A, C".
    return on.isEmpty() ? QStringLiteral(" ") : on.join(QStringLiteral(", "));
}

bool CheckComboBox::eventFilter(QObject* o, QEvent* e)
{
    if (o == view()->viewport() && e->type() == QEvent::MouseButtonRelease) {
        // position() gives the point in viewport coordinates, which indexAt expects.
        const QModelIndex idx = view()->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (idx.isValid()) {
            const bool on = !isChecked(idx.row());
            setChecked(idx.row(), on);
            emit itemToggled(idx.row(), on);
        }
        // true is returned for every release on the viewport, including one outside any item, so a
        // click inside the list never closes it.
        return true;   // the list stays open for the next click
    }
    return QComboBox::eventFilter(o, e);
}

void CheckComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText = summaryText();
    // The frame and arrow are drawn first, then the label, using the option whose text was
    // replaced.
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void CheckComboBox::focusInEvent(QFocusEvent* e)
{
    // Focus coming back from the opened list or from another window is not an entry.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        emit focusEntered();
    QComboBox::focusInEvent(e);
}
