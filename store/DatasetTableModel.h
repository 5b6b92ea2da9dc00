#pragma once
#include "store/Dataset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

// A read-only table model over a Dataset: the columns named in the order given, the rows
// the dataset holds. It follows the dataset's signals, so a grid always shows what the
// dataset has (after open, refresh, store, delete) and never writes anything itself.
class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;   // column of the dataset, letter case ignored
        QString title;   // header text
        // Texts shown instead of stored values ("E" shown as "Yes"); a value not listed is
        // shown as it is stored.
        QHash<QString, QString> shown{};
    };

    explicit DatasetTableModel(Dataset& ds, QList<Column> columns = {}, QObject* parent = nullptr);

    Dataset& dataset() { return *ds_; }
    void setColumns(QList<Column> columns);
    const QList<Column>& columns() const { return columns_; }
    void setTitle(int column, const QString& title);
    void setShownTexts(int column, const QHash<QString, QString>& shown);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // How a stored value is shown: whole floating numbers without decimals, dates as
    // dd.MM.yyyy (with hh:mm when the time is not midnight).
    static QString displayText(const QVariant& v);

private:
    void resync();
    void onRowChanged(int row);
    QPointer<Dataset> ds_;
    QList<Column> columns_;
    int rows_ = 0;
};
