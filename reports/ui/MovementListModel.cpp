/*
 * Presents a report table as a tree model, either flat or as patroller bands that hold round bands
 * that hold readings, and paints those bands across the whole row. setRows copies the table, looks
 * up each column's field by name and, when grouped, builds the persons, their rounds and a map
 * from each global round number to its person. index, parent, rowCount and data then find their
 * way only through that map and an internal id per index: 0 for a top-level row, the person's row
 * plus one for a round, and kRowFlag with the global round number for a reading. Cell texts are
 * formatted in data when asked for. The captions given to setHeaders reach the bands only at the
 * next setRows.
 */
#include "reports/ui/MovementListModel.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QMap>
#include <QPainter>
#include <QTreeView>

#include <algorithm>

namespace {
// Field names looked up in the table, in Column order; a name the table lacks leaves that column's
// index at -1, and its cells stay empty.
const char* const kFields[MovementListModel::ColumnCount] = {"AdSoyad", "Terminal", "Kartno", "Nokta", "Tarih",
                                                             "Saat",    "Sure",     "Olay",   "DevriyeTarih"};
}

MovementListModel::MovementListModel(QObject* parent) : QAbstractItemModel(parent) {}

void MovementListModel::setHeaders(const QStringList& headers, const QString& personCaption, const QString& roundCaption)
{
    headers_ = headers;
    personCaption_ = personCaption;
    roundCaption_ = roundCaption;
    // Band labels are built in setRows, so this signals only the header row; bands already built
    // keep their old captions.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void MovementListModel::setRows(const ReportTable& table, bool flat)
{
    // idx_ and the group vectors are all replaced inside one reset, so a view never sees a
    // half-built grouping.
    beginResetModel();
    table_ = table;
    flat_ = flat;
    for (int c = 0; c < ColumnCount; ++c)
        idx_[c] = table_.fieldIndex(QString::fromLatin1(kFields[c]));
    persons_.clear();
    roundPerson_.clear();
    if (!flat_) {
        // Patrollers by name (letter case ignored, as the server compares), rounds by start.
        QMap<QString, QMap<QDateTime, QVector<int>>> groups;
        QHash<QString, QString> shownName;
        // Rows are grouped by the lowercased name, and the first spelling met is the one shown;
        // without a DevriyeTarih field every row of a patroller falls into one round keyed by an
        // invalid date.
        for (int r = 0; r < table_.rows.size(); ++r) {
            const QString who = idx_[AdSoyad] >= 0 ? table_.rows[r].value(idx_[AdSoyad]).toString() : QString();
            const QString key = who.toLower();
            if (!shownName.contains(key))
                shownName.insert(key, who);
            groups[key][idx_[DevriyeTarih] >= 0 ? table_.rows[r].value(idx_[DevriyeTarih]).toDateTime() : QDateTime()] << r;
        }
        QStringList keys = groups.keys();
        // The QMap orders keys by code point, so they are sorted again by locale; rounds keep the
        // inner QMap's ascending start order.
        std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
        for (const QString& key : keys) {
            Person p;
            int count = 0;
            const auto& rounds = groups[key];
            for (auto it = rounds.begin(); it != rounds.end(); ++it) {
                Round rd;
                // The caption and the start are put in with one pass, then the count; a round of 4
                // readings gets a label ending in "(4)".
                rd.label = QStringLiteral("%1 : %2 (%3)")
                               .arg(roundCaption_, it.key().toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                               .arg(it->size());
                rd.rows = *it;
                count += int(it->size());
                p.rounds << rd;
            }
            // A patroller's count is the sum of its rounds: rounds of 3 and 4 readings give "(7)".
            p.label = QStringLiteral("%1 : %2 (%3)").arg(personCaption_, shownName.value(key)).arg(count);
            // Rounds are numbered globally in person order: with two rounds for the first person
            // and one for the second, roundPerson_ becomes 0, 0, 1 and the second person's
            // firstRound is 2.
            p.firstRound = int(roundPerson_.size());
            p.roundCount = int(p.rounds.size());
            for (int i = 0; i < p.roundCount; ++i)
                roundPerson_ << int(persons_.size());
            persons_ << p;
        }
    }
    endResetModel();
}

QModelIndex MovementListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return QModelIndex();
    if (flat_)
        return parent.isValid() || row >= table_.rows.size() ? QModelIndex() : createIndex(row, column, quintptr(0));
    if (!parent.isValid())
        return row < persons_.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    const quintptr id = parent.internalId();
    if (id == 0) {   // a patroller: its rounds
        const int p = parent.row();
        // A round carries its person's row plus one, so that id 0 keeps meaning a top-level row.
        return row < persons_[p].rounds.size() ? createIndex(row, column, quintptr(p + 1)) : QModelIndex();
    }
    if (!(id & kRowFlag)) {   // a round: its readings
        const int p = int(id) - 1;
        const int global = persons_[p].firstRound + parent.row();
        // A reading carries the flag and its round's global number: the second person's only round
        // above gives kRowFlag | 2.
        return row < persons_[p].rounds[parent.row()].rows.size() ? createIndex(row, column, kRowFlag | quintptr(global))
                                                                   : QModelIndex();
    }
    return QModelIndex();
}

QModelIndex MovementListModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || flat_)
        return QModelIndex();
    const quintptr id = child.internalId();
    if (id == 0)
        return QModelIndex();
    if (!(id & kRowFlag))
        return createIndex(int(id) - 1, 0, quintptr(0));
    // The reverse of index(): kRowFlag | 2 gives global round 2, person 1 from roundPerson_, and
    // row 2 - 2 = 0 among that person's rounds.
    const int global = int(id & ~kRowFlag);
    const int p = roundPerson_[global];
    return createIndex(global - persons_[p].firstRound, 0, quintptr(p + 1));
}

int MovementListModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as a tree view expects.
    if (parent.column() > 0)
        return 0;
    if (flat_)
        return parent.isValid() ? 0 : int(table_.rows.size());
    if (!parent.isValid())
        return int(persons_.size());
    const quintptr id = parent.internalId();
    if (id == 0)
        return int(persons_[parent.row()].rounds.size());
    if (!(id & kRowFlag))
        return int(persons_[int(id) - 1].rounds[parent.row()].rows.size());
    return 0;
}

int MovementListModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QString MovementListModel::cellText(int row, int column) const
{
    if (idx_[column] < 0)
        return QString();
    const QVariant v = table_.rows[row].value(idx_[column]);
    // A date-time shows with hours and minutes in the round column and as the date alone in any
    // other column.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(column == DevriyeTarih ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

QVariant MovementListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const quintptr id = index.internalId();
    // Ids without kRowFlag are bands only when grouped; flat rows also have id 0 but take the cell
    // path below.
    if (!flat_ && !(id & kRowFlag)) {
        // A group band: its text in the first column.
        if ((role == Qt::DisplayRole && index.column() == 0) || role == BandTextRole)
            return id == 0 ? persons_[index.row()].label
                           : persons_[int(id) - 1].rounds[index.row()].label;
        // Only patroller bands are bold.
        if (role == Qt::FontRole && id == 0) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    int row = index.row();
    if (!flat_) {
        // The reading is mapped back to its table row through its round's list of rows.
        const int global = int(id & ~kRowFlag);
        const int p = roundPerson_[global];
        row = persons_[p].rounds[global - persons_[p].firstRound].rows[index.row()];
        // The patroller's name is already in its band, so this column stays blank under it.
        if (index.column() == AdSoyad)
            return QString();   // the group column
    }
    return cellText(row, index.column());
}

QVariant MovementListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QVariant();
    // When grouped, the first column only holds the bands and the expanders, so its header is
    // blank.
    if (!flat_ && section == AdSoyad)
        return QString();
    return headers_.value(section);
}

Qt::ItemFlags MovementListModel::flags(const QModelIndex& index) const
{
    // Valid items can be selected, and none is editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void MovementBandDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Reading rows and flat rows have no band text and are painted as usual, as is every cell in a
    // view that is not a tree view.
    const QVariant band = index.data(MovementListModel::BandTextRole);
    const auto* view = qobject_cast<const QTreeView*>(option.widget);
    if (!band.isValid() || !view) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The band's item as the view lays out a spanning first column: from the first column's
    // text start (after the indentation) to the right end of the last column.
    const QModelIndex first = index.siblingAtColumn(0);
    QStyleOptionViewItem wide = option;
    initStyleOption(&wide, first);
    const QHeaderView* header = view->header();
    int right = 0;
    // The right end is taken from the rightmost visible section in visual order, so moved and
    // hidden columns are followed.
    for (int v = header->count() - 1; v >= 0; --v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical)) {
            right = header->sectionViewportPosition(logical) + header->sectionSize(logical);
            break;
        }
    }
    const QRect start = view->visualRect(first);
    // A first column whose text starts at 40 and a last visible section ending at 900 give a band
    // 860 wide; the width is never negative.
    wide.rect = QRect(start.left(), option.rect.top(), std::max(0, right - start.left()), option.rect.height());
    // OnlyOne makes the style draw the band as one whole item with both ends, not as one cell of a
    // row.
    wide.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    // The focus frame belongs to the whole band, drawn once, by its first column.
    if (index.column() != 0)
        wide.state &= ~QStyle::State_HasFocus;
    painter->save();
    // Each cell clips the same wide drawing to its own rectangle, so together the cells show it
    // once.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    const QStyle* style = view->style() ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &wide, painter, view);
    painter->restore();
}
