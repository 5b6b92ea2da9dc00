#pragma once
#include "store/DatasetTableModel.h"

#include <QTableView>

// A read-only grid of a dataset's rows that shares the dataset's current row: moving in the
// grid moves the dataset, moving the dataset (navigator, code) moves the grid. While the
// dataset is editing a row the grid is disabled, so the row being edited cannot be left
// behind by a click.
class DatasetGrid : public QTableView {
    Q_OBJECT
public:
    DatasetGrid(Dataset& ds, QList<DatasetTableModel::Column> columns, QWidget* parent = nullptr);

    DatasetTableModel* tableModel() const { return model_; }
    Dataset& dataset() { return *ds_; }
    // Shows the dataset's current row in the grid (also done on every dataset signal).
    void showCurrent();

private:
    void onCurrentRowChanged(const QModelIndex& current);
    Dataset* ds_;
    DatasetTableModel* model_;
    bool syncing_ = false;
};
