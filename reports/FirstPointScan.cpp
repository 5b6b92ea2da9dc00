/*
 * Recomputes the round columns of movement rows (TarihBasla, SaatBasla, SaatBaslaN, DevriyeTarih,
 * Sure) for a date range. Inside one transaction, run() selects the gcdata rows read in the range
 * or belonging to a round that started in it, together with the checkpoints. decide() then works
 * in memory: it walks each patroller's readings in time order, remembers the latest reading of a
 * first-point checkpoint as the round start, and moves each later reading of that patroller into
 * the round with its elapsed time. Only columns that differ from what was read are written, in
 * batched update statements ordered by record number, and any failure rolls the whole transaction
 * back.
 */
#include "reports/FirstPointScan.h"

#include "base/UserInterface.h"
#include "store/ConnectionLoss.h"
#include "store/Dataset.h"
#include "store/DirectQuery.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace FirstPointScan {
namespace {

// A reading found again: patroller, date and time.
struct ReadingKey {
    qint64 kayitno;
    QDateTime tarih;
    QString saat;
    bool operator==(const ReadingKey& o) const { return kayitno == o.kayitno && tarih == o.tarih && saat == o.saat; }
};
size_t qHash(const ReadingKey& k, size_t seed = 0)
{
    // The hash covers the same three members that operator== compares, as QHash needs.
    return qHashMulti(seed, k.kayitno, k.tarih, k.saat);
}

// The readings of one patroller's round start.
struct RoundKey {
    qint64 kayitno;
    QDateTime start;
    bool operator==(const RoundKey& o) const { return kayitno == o.kayitno && start == o.start; }
};
size_t qHash(const RoundKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.kayitno, k.start);
}
// A round's readings by time, then record number.
using RoundReadings = std::map<std::pair<double, qint64>, int>;

// A text put into a column as the movement list's editor stores it: a null text over an
// empty one leaves the empty one (the two compare equal, so nothing is written).
void assign(QString& column, const QString& value)
{
    // Example: a column read as "" and a null value leave the column "", so sameText sees no
    // change and nothing writes NULL over it; every other case is a plain assignment.
    if (value.isNull() && column.isEmpty() && !column.isNull())
        return;
    column = value;
}

bool sameText(const QString& a, const QString& b)
{
    // Null and empty differ here, unlike QString's operator==, which treats them as equal; textOf
    // keeps the difference when rows are read.
    return a.isNull() == b.isNull() && a == b;
}

bool sameTime(const QDateTime& a, const QDateTime& b)
{
    // Two invalid times are equal, while an invalid time and a valid one differ.
    return a.isValid() == b.isValid() && (!a.isValid() || a == b);
}

unsigned changedColumns(const Row& before, const Row& after)
{
    unsigned c = 0;
    if (!sameTime(before.tarihBasla, after.tarihBasla))
        c |= TarihBasla;
    if (!sameText(before.saatBasla, after.saatBasla))
        c |= SaatBasla;
    // SaatBaslaN's number counts only when the new row has one: a change of presence always
    // counts, and two absent values never differ by their leftover numbers.
    if (before.hasSaatBaslaN != after.hasSaatBaslaN || (after.hasSaatBaslaN && before.saatBaslaN != after.saatBaslaN))
        c |= SaatBaslaN;
    if (!sameTime(before.devriyeTarih, after.devriyeTarih))
        c |= DevriyeTarih;
    if (!sameText(before.sure, after.sure))
        c |= Sure;
    return c;
}

// The elapsed time between the round start and the reading as a time of day, hours and
// minutes: the absolute difference in whole minutes, modulo a day.
QString elapsed(const QDateTime& start, const QDateTime& reading)
{
    // Example: a start at 23:50 and a reading at 00:20 the next day give 30 minutes, "00:30"; a
    // difference of 1500 minutes shows as "01:00".
    qint64 minutes = qAbs(start.secsTo(reading)) / 60;
    minutes %= 1440;
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
}

Outcome decide(const QVector<Checkpoint>& checkpoints, QVector<Row> rows, const QDate& from, const QDate& to)
{
    // The untouched copy is what changedColumns compares against to find the columns to write.
    const QVector<Row> original = rows;

    // Checkpoints by name: the first of a name decides.
    QHash<QString, bool> firstPoint;
    for (const Checkpoint& c : checkpoints) {
        // A null name and an empty one share the key "", as the lookup of a null Nokta below does.
        const QString name = c.name.isNull() ? QString(QLatin1String("")) : c.name;
        if (!firstPoint.contains(name))
            firstPoint.insert(name, c.firstPoint != QLatin1String("H"));
    }

    // The range's readings, per patroller in time order; readings without a patroller or a
    // time come first, as the server sorts NULL.
    const QDateTime lo(from, QTime(0, 0)), hi(to, QTime(23, 59, 59));
    QVector<int> scan;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].tarih.isValid() && rows[i].tarih >= lo && rows[i].tarih <= hi)
            scan << i;
    std::sort(scan.begin(), scan.end(), [&rows](int a, int b) {
        const Row& x = rows[a];
        const Row& y = rows[b];
        if (x.hasKayitno != y.hasKayitno)
            return !x.hasKayitno;
        if (x.hasKayitno && x.kayitno != y.kayitno)
            return x.kayitno < y.kayitno;
        if (x.hasZaman != y.hasZaman)
            return !x.hasZaman;
        if (x.hasZaman && x.zaman != y.zaman)
            return x.zaman < y.zaman;
        // KIMLIK breaks the remaining ties, so the order is total.
        return x.kimlik < y.kimlik;
    });

    // A reading found again by patroller, date and time: the lowest record number of equal ones.
    QHash<ReadingKey, int> reading;
    // Equal readings (same patroller, Tarih and Saat) collapse to the row with the lowest KIMLIK,
    // and only that row is changed for them: with duplicates KIMLIK 12 and 9, row 9 is changed.
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (!r.hasKayitno || !r.tarih.isValid() || r.saat.isNull())
            continue;
        auto it = reading.find({r.kayitno, r.tarih, r.saat});
        if (it == reading.end())
            reading.insert({r.kayitno, r.tarih, r.saat}, i);
        else if (r.kimlik < rows[*it].kimlik)
            *it = i;
    }
    // The readings of each patroller's round start that have a time.
    QHash<RoundKey, RoundReadings> rounds;
    // Rounds are keyed by the DevriyeTarih read from the database; moved rows are re-filed below,
    // so this index follows the changes.
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (r.hasKayitno && r.devriyeTarih.isValid() && r.hasZaman)
            rounds[{r.kayitno, r.devriyeTarih}].emplace(std::make_pair(r.zaman, r.kimlik), i);
    }

    // The remembered start carries across patrollers; a reading of another patroller is skipped
    // until that patroller's own first point is met.
    bool remembered = false;
    QDate rememberedDate;
    QString rememberedTime;
    bool rememberedHasKayitno = false;
    qint64 rememberedKayitno = 0;
    for (const int i : scan) {
        const Row& r = rows[i];
        const auto fp = firstPoint.constFind(r.nokta.isNull() ? QString(QLatin1String("")) : r.nokta);
        // The first-point reading is then also processed as a target; its round start is its own
        // date and time, so its Sure becomes "00:00".
        if (fp != firstPoint.constEnd() && *fp) {
            remembered = true;
            rememberedDate = r.tarih.date();
            rememberedTime = r.saat;
            rememberedHasKayitno = r.hasKayitno;
            rememberedKayitno = r.kayitno;
        }
        // Readings before the first first point, and readings without a patroller or a Saat, stay
        // untouched.
        if (!remembered || !r.hasKayitno || r.saat.isNull())
            continue;
        const auto found = reading.constFind({r.kayitno, r.tarih, r.saat});
        if (found == reading.constEnd())
            continue;
        Row& target = rows[*found];
        // Rows with a non-positive record number are never changed, nor is a reading whose
        // patroller differs from that of the remembered start, or any reading when the start had
        // no patroller.
        if (target.kimlik <= 0 || !rememberedHasKayitno || target.kayitno != rememberedKayitno)
            continue;

        // A Saat that does not parse as HH:mm counts as midnight, and SaatBaslaN is then left as
        // it was. Example: a start at "08:15" and a reading at "08:47" on the same day give Sure
        // "00:32" and SaatBaslaN 495.
        const QTime startTime = QTime::fromString(rememberedTime, QStringLiteral("HH:mm"));
        const QDateTime roundStart(rememberedDate, startTime.isValid() ? startTime : QTime(0, 0));
        const QTime readTime = QTime::fromString(target.saat, QStringLiteral("HH:mm"));
        const QDateTime readAt(target.tarih.date(), readTime.isValid() ? readTime : QTime(0, 0));

        // The reading of this round start that held the elapsed time so far gives it up: the
        // latest before the target.
        if (target.hasZaman) {
            const auto round = rounds.find({r.kayitno, roundStart});
            if (round != rounds.end()) {
                // lower_bound with the smallest record number finds the first entry at the
                // target's Zaman or later, so the entry before it is the round's latest reading
                // strictly earlier; if there is none, nothing is cleared.
                auto it = round->lower_bound({target.zaman, std::numeric_limits<qint64>::min()});
                if (it != round->begin()) {
                    Row& previous = rows[std::prev(it)->second];
                    if (previous.kimlik > 0)
                        assign(previous.sure, QString());
                }
            }
        }

        // The target joins the round.
        if (target.devriyeTarih.isValid() && target.hasZaman && target.devriyeTarih != roundStart) {
            auto old = rounds.find({target.kayitno, target.devriyeTarih});
            if (old != rounds.end())
                old->erase({target.zaman, target.kimlik});
        }
        // TarihBasla keeps only the start's date; the time of day goes to SaatBasla and
        // SaatBaslaN.
        target.tarihBasla = QDateTime(rememberedDate, QTime(0, 0));
        assign(target.saatBasla, rememberedTime);
        if (startTime.isValid()) {
            target.hasSaatBaslaN = true;
            target.saatBaslaN = startTime.hour() * 60 + startTime.minute();
        }
        target.devriyeTarih = roundStart;
        assign(target.sure, elapsed(roundStart, readAt));
        if (target.hasZaman)
            rounds[{target.kayitno, roundStart}].emplace(std::make_pair(target.zaman, target.kimlik), *found);
    }

    Outcome out;
    for (int i = 0; i < rows.size(); ++i) {
        const unsigned c = changedColumns(original[i], rows[i]);
        if (c == 0)
            continue;
        out.changes.push_back({i, c});
        // A row counts as moved when any of its changed columns lies in the RoundStart mask.
        if (c & RoundStart)
            ++out.moved;
    }
    // Sorting by record number gives the statement batches and their IN lists KIMLIK order.
    std::sort(out.changes.begin(), out.changes.end(),
              [&rows](const Change& a, const Change& b) { return rows[a.row].kimlik < rows[b.row].kimlik; });
    out.rows = std::move(rows);
    return out;
}

namespace {

// Every value a row and its round columns need, by column index of the select below.
const char* const kSelectColumns =
    "KIMLIK, Kayitno, Nokta, Tarih, Saat, Zaman, TarihBasla, SaatBasla, SaatBaslaN, DevriyeTarih, Sure";

QDateTime dateTimeOf(DirectQuery& q, int column)
{
    if (q.isNull(column))
        return QDateTime();
    const QVariant v = q.value(column);
    // A DATE-typed value becomes a datetime at midnight, so it compares with the range bounds and
    // with datetime columns.
    return v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
}

QString textOf(DirectQuery& q, int column)
{
    if (q.isNull(column))
        return QString();
    const QString t = q.text(column);
    // A non-NULL column whose text reads back null is kept as "", so NULL and empty stay apart for
    // sameText.
    return t.isNull() ? QString(QLatin1String("")) : t;
}

QVector<Row> selectRows(QSqlDatabase& db, const QDate& from, const QDate& to)
{
    const QDateTime lo(from, QTime(0, 0)), hi(to, QTime(23, 59, 59));
    // The OR also loads readings outside the range whose round started in it, so their Sure can be
    // cleared when a later reading takes over the round.
    DirectQuery q(db,
                  QStringLiteral("select %1 from gcdata where (Tarih >= ? and Tarih <= ?) "
                                 "or (DevriyeTarih >= ? and DevriyeTarih <= ?)")
                      .arg(QLatin1String(kSelectColumns)),
                  {lo, hi, lo, hi});
    QVector<Row> rows;
    while (q.next()) {
        Row r;
        r.kimlik = qint64(q.number(0));
        r.hasKayitno = !q.isNull(1);
        r.kayitno = qint64(q.number(1));
        r.nokta = textOf(q, 2);
        r.tarih = dateTimeOf(q, 3);
        r.saat = textOf(q, 4);
        r.hasZaman = !q.isNull(5);
        r.zaman = q.number(5);
        r.tarihBasla = dateTimeOf(q, 6);
        r.saatBasla = textOf(q, 7);
        r.hasSaatBaslaN = !q.isNull(8);
        r.saatBaslaN = q.number(8);
        r.devriyeTarih = dateTimeOf(q, 9);
        r.sure = textOf(q, 10);
        rows.push_back(std::move(r));
    }
    return rows;
}

QVector<Checkpoint> selectCheckpoints(QSqlDatabase& db)
{
    // The Kayitno order lets decide() take the first checkpoint of a name as the one deciding
    // whether it is a first point.
    DirectQuery q(db, QStringLiteral("select Adi, IlkNokta from nokta order by Kayitno"));
    QVector<Checkpoint> out;
    while (q.next())
        out.push_back({textOf(q, 0), textOf(q, 1)});
    return out;
}

// Invalid datetimes and null texts are bound as typed NULLs.
QVariant stored(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(QMetaType(QMetaType::QDateTime)); }
QVariant stored(const QString& s) { return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

void exec(QSqlQuery& q, const QString& sql, const QVariantList& binds)
{
    // A failed prepare and a failed execution both surface as DbError carrying the driver's text.
    if (!q.prepare(sql))
        throw DbError(q.lastError().text().toStdString());
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError(q.lastError().text().toStdString());
}

// Writes the changed columns of changes[begin, end) in one statement: each column is set per
// record number where it changed and kept elsewhere.
void store(QSqlDatabase& db, const Outcome& o, int begin, int end)
{
    struct ColumnOf {
        Column bit;
        const char* name;
        QVariant (*value)(const Row&);
    };
    // Each entry pairs a Column flag with its column name and the value read from a row; a column
    // enters the SET list only when some change in the batch has its flag.
    static const ColumnOf columns[] = {
        {TarihBasla, "TarihBasla", [](const Row& r) { return stored(r.tarihBasla); }},
        {SaatBasla, "SaatBasla", [](const Row& r) { return stored(r.saatBasla); }},
        {SaatBaslaN, "SaatBaslaN",
         [](const Row& r) { return r.hasSaatBaslaN ? QVariant(r.saatBaslaN) : QVariant(QMetaType(QMetaType::Double)); }},
        {DevriyeTarih, "DevriyeTarih", [](const Row& r) { return stored(r.devriyeTarih); }},
        {Sure, "Sure", [](const Row& r) { return stored(r.sure); }},
    };
    QStringList sets;
    QVariantList binds;
    for (const ColumnOf& c : columns) {
        QString cases;
        for (int i = begin; i < end; ++i) {
            if (!(o.changes[i].columns & c.bit))
                continue;
            const Row& r = o.rows[o.changes[i].row];
            cases += QStringLiteral(" when ? then ?");
            // Binds follow the order of the placeholders: for each column, KIMLIK and value per
            // change in turn, then the IN list's keys after all columns.
            binds << r.kimlik << c.value(r);
        }
        // ELSE keeps the column unchanged for a row of the batch that changed only in other
        // columns.
        if (!cases.isEmpty())
            sets << QStringLiteral("%1 = case KIMLIK%2 else %1 end").arg(QLatin1String(c.name), cases);
    }
    QStringList keys;
    for (int i = begin; i < end; ++i) {
        keys << QStringLiteral("?");
        binds << o.rows[o.changes[i].row].kimlik;
    }
    QSqlQuery q(db);
    // Example: changes on KIMLIK 7 (Sure) and 9 (TarihBasla, Sure) give "set TarihBasla = case
    // KIMLIK when ? then ? else TarihBasla end, Sure = case KIMLIK when ? then ? when ? then ?
    // else Sure end where KIMLIK in (?,?)" bound with 9, its TarihBasla, 7, its Sure, 9, its Sure,
    // 7, 9.
    exec(q, QStringLiteral("update gcdata set %1 where KIMLIK in (%2)").arg(sets.join(QStringLiteral(", ")),
                                                                         keys.join(QLatin1Char(','))),
         binds);
}
}

Summary run(QSqlDatabase& db, const QDate& from, const QDate& to, ProgressSink& progress, int rowsPerStatement)
{
    progress.start(3);
    // A connection lost since the last statement is made again before the transaction begins.
    ConnectionLoss::ensureAlive(db);
    if (!db.transaction())
        throw DbError(db.lastError().text().toStdString());
    try {
        // Read inside the transaction: the rows decided on are the rows the updates change.
        const QVector<Row> rows = selectRows(db, from, to);
        const QVector<Checkpoint> checkpoints = selectCheckpoints(db);
        progress.step(1);
        const Outcome o = decide(checkpoints, rows, from, to);
        progress.step(2);
        // A zero or negative rowsPerStatement means one row per statement.
        const int per = qMax(1, rowsPerStatement);
        for (int begin = 0; begin < o.changes.size(); begin += per)
            store(db, o, begin, int(qMin<qsizetype>(o.changes.size(), begin + per)));
        if (!db.commit())
            throw DbError(db.lastError().text().toStdString());
        progress.step(3);
        progress.finish();
        Summary s;
        const QDateTime lo(from, QTime(0, 0)), hi(to, QTime(23, 59, 59));
        // scanned counts the rows whose Tarih lies in the range, the same rows decide() walked;
        // updated counts the changed rows, and moved counts those whose round start changed.
        for (const Row& r : o.rows)
            s.scanned += r.tarih.isValid() && r.tarih >= lo && r.tarih <= hi ? 1 : 0;
        s.moved = o.moved;
        s.updated = int(o.changes.size());
        return s;
    } catch (...) {
        // Any failure, a failed commit included, rolls back everything written; the progress is
        // then closed and the error passed on.
        db.rollback();
        progress.finish();
        throw;
    }
}
}
