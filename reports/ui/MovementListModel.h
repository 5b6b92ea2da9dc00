#pragma once
#include "reports/ReportDocument.h"

#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QStringList>
#include <QVector>

// The movement list as the reports window shows it, straight over the list's rows: either
// grouped (patroller, then round start, then the readings) or flat. Texts are made when a
// row is painted, so refreshing a long list on every keystroke stays cheap.
class MovementListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Columns in their design order.
    enum Column { AdSoyad, Terminal, Kartno, Nokta, Tarih, Saat, Sure, Olay, DevriyeTarih, ColumnCount };
    // Of a group band (patroller or round), in every column: the band's text; invalid on the
    // rows of readings and in the flat list.
    enum Role { BandTextRole = Qt::UserRole + 1 };

    explicit MovementListModel(QObject* parent = nullptr);

    void setHeaders(const QStringList& headers, const QString& personCaption, const QString& roundCaption);
    // Replaces the rows; `flat` lists them in dataset order, otherwise grouped with the groups
    // in ascending order and the rows of a round in dataset order.
    void setRows(const ReportTable& table, bool flat);

    int groupCount() const { return int(persons_.size()); }
    int roundCount(int person) const { return int(persons_[person].rounds.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Round {
        QString label;
        QVector<int> rows;
    };
    struct Person {
        QString label;
        int firstRound = 0;   // index of its first round in rounds_
        int roundCount = 0;
        QVector<Round> rounds;
    };
    enum : quintptr { kRowFlag = quintptr(1) << 30 };
    QString cellText(int row, int column) const;

    ReportTable table_;
    int idx_[ColumnCount] = {};
    bool flat_ = false;
    QVector<Person> persons_;
    QVector<int> roundPerson_;   // global round -> person
    QStringList headers_;
    QString personCaption_, roundCaption_;
};

// Paints the group bands of the grouped movement list across the whole row, as a row whose
// first column spans the others would look, without marking a row as spanning: the view
// then lays out and expands a long list without a persistent index per row. Every cell of a
// band draws the one wide item clipped to itself.
class MovementBandDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
