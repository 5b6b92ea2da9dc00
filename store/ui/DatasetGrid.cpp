/*
 * Shows a DatasetTableModel as a read-only, single-row-selection table that follows the dataset's
 * current row in both directions. Dataset signals call showCurrent, which selects the row at
 * recNo. A user's change of the current row calls onCurrentRowChanged, which moves the dataset.
 * syncing_ is set on both paths, so the selection change made by showCurrent does not trigger
 * setRecNo, and signals raised by setRecNo do not reselect partway through.
 */
#include "store/ui/DatasetGrid.h"

#include <QHeaderView>

DatasetGrid::DatasetGrid(Dataset& ds, QList<DatasetTableModel::Column> columns, QWidget* parent)
    : QTableView(parent), ds_(&ds), model_(new DatasetTableModel(ds, std::move(columns), this))
{
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setTabKeyNavigation(false);
    // Row height is the font height plus 8 pixels, so a 16-pixel font gives 24-pixel rows. The
    // fixed resize mode keeps users from changing it.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();   // the selected row marks the current one
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) { onCurrentRowChanged(cur); });
    // The model is reset before these run (it connected first), so rows are in place.
    connect(&ds, &Dataset::reset, this, &DatasetGrid::showCurrent);
    connect(&ds, &Dataset::currentChanged, this, &DatasetGrid::showCurrent);
    connect(&ds, &Dataset::rowChanged, this, &DatasetGrid::showCurrent);
    // The grid is disabled while the dataset is editing; showCurrent then also clears the mark for
    // an inserted row.
    connect(&ds, &Dataset::stateChanged, this, [this] {
        setEnabled(!ds_->isEditing());
        showCurrent();
    });
    setEnabled(!ds.isEditing());
    showCurrent();
}

void DatasetGrid::showCurrent()
{
    const int row = ds_->recNo();
    if (syncing_)
        return;
    syncing_ = true;
    // A row being inserted is not in the grid yet: no grid row is marked as current then.
    if (row < 0 || row >= model_->rowCount() || ds_->state() == Dataset::State::Insert) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else if (currentIndex().row() != row || !selectionModel()->isRowSelected(row, QModelIndex())) {
        // Keeps the column of the current cell, so moving rows does not jump back to the first
        // column.
        const int col = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex idx = model_->index(row, qMax(0, col));
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    }
    syncing_ = false;
}

void DatasetGrid::onCurrentRowChanged(const QModelIndex& current)
{
    // Invalid indexes, which come from clearing the selection, and changes while editing never
    // move the dataset.
    if (syncing_ || !current.isValid() || ds_->isEditing())
        return;
    // Avoids a setRecNo call, and the signals it raises, when the dataset is already on that row.
    if (current.row() == ds_->recNo())
        return;
    syncing_ = true;
    ds_->setRecNo(current.row());
    syncing_ = false;
}
