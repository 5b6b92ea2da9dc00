/*
 * Presents a Dataset's rows as a read-only Qt table. rows_ holds the row count last announced to
 * views, and only the dataset's reset and rowChanged signals move it, through resync or a one-row
 * dataChanged. Each cell is looked up by field name when it is drawn. displayText turns the value
 * into text, and a column's shown table then swaps that text for its listed one.
 */
#include "store/DatasetTableModel.h"

#include <QDateTime>

// The row count is taken here, so a dataset that is already open shows its rows before any signal
// arrives.
DatasetTableModel::DatasetTableModel(Dataset& ds, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), ds_(&ds), columns_(std::move(columns)), rows_(ds.recordCount())
{
    connect(&ds, &Dataset::reset, this, &DatasetTableModel::resync);
    connect(&ds, &Dataset::rowChanged, this, &DatasetTableModel::onRowChanged);
}

void DatasetTableModel::setColumns(QList<Column> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

void DatasetTableModel::setTitle(int column, const QString& title)
{
    if (column < 0 || column >= columns_.size())
        return;
    columns_[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DatasetTableModel::setShownTexts(int column, const QHash<QString, QString>& shown)
{
    if (column < 0 || column >= columns_.size())
        return;
    columns_[column].shown = shown;
    // This is skipped on an empty model, where index(rows_ - 1, ...) would be invalid.
    if (rows_ > 0)
        emit dataChanged(index(0, column), index(rows_ - 1, column));
}

void DatasetTableModel::resync()
{
    // The cached count changes only inside a reset, so views never see a count that disagrees with
    // what they were told. A dataset that has been destroyed (the QPointer becomes null) yields
    // zero rows.
    beginResetModel();
    rows_ = ds_ ? ds_->recordCount() : 0;
    endResetModel();
}

void DatasetTableModel::onRowChanged(int row)
{
    // A stored insert adds a row without a reset; anything else changes one row in place.
    if (!ds_ || ds_->recordCount() != rows_) {
        resync();
        return;
    }
    // A row outside the cached range, or a model with no columns, sends nothing, since either
    // would need an invalid index.
    if (row >= 0 && row < rows_ && !columns_.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DatasetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QString DatasetTableModel::displayText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Whole values lose their decimals, so 3.0 shows as "3". A value such as 2.5 takes the 'g'
        // branch with up to 12 significant digits and shows as "2.5".
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 12);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is taken as a pure date, so a date-only value read as a
        // datetime shows without 00:00.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    default:
        return v.toString();
    }
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const
{
    if (!ds_ || !index.isValid() || index.row() >= rows_ || index.column() >= columns_.size())
        return {};
    // The display text and the tooltip give the same string; other roles, such as edit or
    // alignment, return nothing.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // The field is resolved on each call, so a column naming a field the dataset lacks shows empty
    // cells rather than failing. The second row check guards against a dataset that shrank before
    // its signal arrived.
    const int c = ds_->fieldIndex(columns_[index.column()].field);
    if (c < 0 || index.row() >= ds_->recordCount())
        return {};
    const QString text = displayText(ds_->valueAt(index.row(), c));
    const QHash<QString, QString>& shown = columns_[index.column()].shown;
    // The mapping is keyed by the displayed text, not the raw value. With shown {"E": "Yes"}, "E"
    // shows "Yes" and any other text passes through unchanged.
    return shown.isEmpty() ? text : shown.value(text, text);
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Row headers number rows from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columns_.size())
        return {};
    // An empty title falls back to the field name.
    return columns_[section].title.isEmpty() ? columns_[section].field : columns_[section].title;
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // There is no ItemIsEditable, so views cannot start editing, in keeping with a model that
    // never writes.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
