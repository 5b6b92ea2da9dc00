// The first-point scan's rule in memory, without a server: movement rows and checkpoints built
// here, the round starts and elapsed times after the scan checked case by case.
#include "base/CalendarTime.h"
#include "reports/FirstPointScan.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace FirstPointScan;

namespace {

// Every reading in these tests falls in December 2026, so a case names dates by day number alone,
// both for readings and for the range bounds passed to decide.
QDate day(int d) { return QDate(2026, 12, d); }

// One reading as processing wrote it: patroller, checkpoint, day of December 2026 and time,
// the round start (day and time) and the elapsed time it holds ("~" for NULL).
struct Read {
    int patroller;
    const char* nokta;
    int day;
    const char* saat;
    int startDay;
    const char* startSaat;
    const char* sure;
};

// Turns a reading into the Row that decide takes: kimlik is the record number the caller passes,
// the patroller is always set, tarih and tarihBasla hold midnight of their days while devriyeTarih
// holds the start day with the start time, and zaman is CalendarTime::zaman of the reading's day,
// hour and minute.
Row rowOf(const Read& r, qint64 kimlik)
{
    Row row;
    row.kimlik = kimlik;
    row.hasKayitno = true;
    row.kayitno = r.patroller;
    row.nokta = QString::fromUtf8(r.nokta);
    row.tarih = QDateTime(day(r.day), QTime(0, 0));
    row.saat = QString::fromLatin1(r.saat);
    const QTime t = QTime::fromString(row.saat, QStringLiteral("HH:mm"));
    row.hasZaman = true;
    row.zaman = double(CalendarTime::zaman(day(r.day), t.hour(), t.minute()));
    const QTime st = QTime::fromString(QString::fromLatin1(r.startSaat), QStringLiteral("HH:mm"));
    row.tarihBasla = QDateTime(day(r.startDay), QTime(0, 0));
    row.saatBasla = QString::fromLatin1(r.startSaat);
    row.hasSaatBaslaN = true;
    // Minutes since midnight of the round start, e.g. "08:20" gives 8 * 60 + 20 = 500, the second
    // field of the expected states.
    row.saatBaslaN = st.hour() * 60 + st.minute();
    row.devriyeTarih = QDateTime(day(r.startDay), st);
    // Qt compares a null and an empty QString as equal, so "~" must map to a null Sure and "" to
    // an empty one for stateOf to print "~" and nothing apart.
    row.sure = QLatin1String(r.sure) == QLatin1String("~") ? QString() : QString::fromLatin1(r.sure);
    return row;
}

// "SaatBasla SaatBaslaN DevriyeTarih(dd HH:mm) Sure" of a row, "~" for a NULL Sure.
QString stateOf(const Row& r)
{
    // The first case's P after the scan reads "08:00 480 10 08:00 ~": its round start moved from
    // 07:00 to its own time and its Sure became null.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(r.saatBasla)
        .arg(r.saatBaslaN)
        .arg(r.devriyeTarih.toString(QStringLiteral("dd HH:mm")))
        .arg(r.sure.isNull() ? QStringLiteral("~") : r.sure);
}

// Checkpoints: P and Q are first points ("E" and empty IlkNokta), A, B, C are not.
const QVector<Checkpoint> kPoints = {{"P", "E"}, {"A", "H"}, {"B", "H"}, {"Q", ""}, {"C", "H"}};

// One table-driven scenario: reads are given in record order, so the row at index i gets record
// number i + 1, and after holds one expected state per read.
struct Case {
    const char* what;
    QVector<Checkpoint> points;
    int from, to;   // days of the range
    QVector<Read> reads;
    QStringList after;   // stateOf every row, in the order given
    int moved;
};

// Tracing the first case: P at 08:00 starts a round, so P, A and B take start 08:00 and 480
// minutes; B is that round's latest reading and keeps 08:20 - 08:00 = 00:20 while P and A get a
// null Sure; Q at 09:00 starts the next round, whose latest reading C gets 09:15 - 09:00 = 00:15.
const Case kCases[] = {
    {"a round's readings follow the latest first point; the latest reading keeps the elapsed time",
     kPoints, 10, 10,
     {{1, "P", 10, "08:00", 10, "07:00", "99:99"},
      {1, "A", 10, "08:10", 10, "07:00", "99:99"},
      {1, "B", 10, "08:20", 10, "07:00", "99:99"},
      {1, "Q", 10, "09:00", 10, "07:00", "99:99"},
      {1, "C", 10, "09:15", 10, "07:00", "99:99"}},
     {"08:00 480 10 08:00 ~", "08:00 480 10 08:00 ~", "08:00 480 10 08:00 00:20", "09:00 540 10 09:00 ~",
      "09:00 540 10 09:00 00:15"},
     5},
    {"readings before the patroller's first first point keep the personal card's round",
     kPoints, 10, 10,
     {{1, "A", 10, "07:05", 10, "07:00", ""},
      {1, "B", 10, "07:10", 10, "07:00", "00:10"},
      {1, "P", 10, "07:20", 10, "07:00", ""},
      {1, "C", 10, "07:30", 10, "07:00", ""}},
     {"07:00 420 10 07:00 ", "07:00 420 10 07:00 00:10", "07:20 440 10 07:20 ~", "07:20 440 10 07:20 00:10"},
     2},
    {"a round whose first point is the personal card's round start: only the elapsed times change",
     kPoints, 10, 10,
     {{1, "P", 10, "07:00", 10, "07:00", "~"},
      {1, "A", 10, "07:04", 10, "07:00", "~"},
      {1, "B", 10, "07:09", 10, "07:00", "00:03"}},
     {"07:00 420 10 07:00 ~", "07:00 420 10 07:00 ~", "07:00 420 10 07:00 00:09"},
     0},
    {"no first point read: nothing changes",
     kPoints, 10, 10,
     {{1, "A", 10, "08:10", 10, "07:00", ""}, {1, "C", 10, "08:20", 10, "07:00", "00:20"}},
     {"07:00 420 10 07:00 ", "07:00 420 10 07:00 00:20"},
     0},
    {"the first checkpoint of a name decides; an unknown name is no first point",
     {{"P", "H"}, {"P", "E"}, {"X", "E"}}, 10, 10,
     {{1, "P", 10, "08:00", 10, "07:00", ""}, {1, "Z", 10, "08:10", 10, "07:00", "00:10"}},
     {"07:00 420 10 07:00 ", "07:00 420 10 07:00 00:10"},
     0},
    {"several patrollers: a patroller's readings follow only his own first points",
     kPoints, 10, 10,
     {{1, "P", 10, "08:00", 10, "07:00", ""},
      {1, "A", 10, "08:30", 10, "07:00", "01:30"},
      {2, "A", 10, "08:10", 10, "08:05", ""},
      {2, "Q", 10, "08:20", 10, "08:05", ""},
      {2, "B", 10, "08:40", 10, "08:05", "00:35"},
      {3, "B", 10, "08:45", 10, "08:40", "00:05"}},
     {"08:00 480 10 08:00 ~", "08:00 480 10 08:00 00:30", "08:05 485 10 08:05 ", "08:20 500 10 08:20 ~",
      "08:20 500 10 08:20 00:20", "08:40 520 10 08:40 00:05"},
     4},
    {"range edges: readings of the days outside are left alone, also after a first point inside",
     kPoints, 10, 10,
     {{1, "P", 9, "23:00", 9, "22:00", ""},
      {1, "A", 9, "23:30", 9, "22:00", "01:30"},
      {1, "P", 10, "23:50", 10, "22:00", ""},
      {1, "B", 11, "00:05", 10, "22:00", "02:05"}},
     {"22:00 1320 09 22:00 ", "22:00 1320 09 22:00 01:30", "23:50 1430 10 23:50 00:00", "22:00 1320 10 22:00 02:05"},
     1},
    {"a range of two days takes a round across midnight; the elapsed time is hours:minutes of a day",
     kPoints, 10, 11,
     {{1, "P", 10, "23:50", 10, "23:40", ""},
      {1, "A", 11, "00:20", 10, "23:40", ""},
      {1, "B", 11, "23:55", 10, "23:40", "00:15"}},
     {"23:50 1430 10 23:50 ~", "23:50 1430 10 23:50 ~", "23:50 1430 10 23:50 00:05"},
     3},
    {"a reading of the round outside the range that holds its elapsed time gives it up; an empty one stays empty",
     kPoints, 10, 10,
     {{1, "A", 9, "23:59", 10, "08:00", ""},
      {1, "P", 10, "08:00", 10, "07:00", ""},
      {1, "C", 10, "08:10", 10, "07:00", ""}},
     {"08:00 480 10 08:00 ", "08:00 480 10 08:00 ~", "08:00 480 10 08:00 00:10"},
     2},
    {"two readings of one patroller in the same minute: the first one found is the lower record number",
     kPoints, 10, 10,
     {{1, "P", 10, "08:00", 10, "07:00", ""},
      {1, "A", 10, "08:10", 10, "07:00", ""},
      {1, "B", 10, "08:10", 10, "07:00", "01:10"}},
     {"08:00 480 10 08:00 ~", "08:00 480 10 08:00 00:10", "07:00 420 10 07:00 01:10"},
     2},
};
} // namespace

TEST(FirstPointScan, RuleCaseByCase)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        QVector<Row> rows;
        // Record numbers start at 1 and follow the reading order.
        for (const Read& r : c.reads)
            rows << rowOf(r, rows.size() + 1);
        const Outcome o = decide(c.points, rows, day(c.from), day(c.to));
        QStringList after;
        for (const Row& r : o.rows)
            after << stateOf(r);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(o.moved, c.moved);
        // Exactly the rows that differ are listed, each with the columns that differ.
        int differing = 0;
        // Counts the rows whose printed state or tarihBasla differ after the scan; tarihBasla is
        // checked apart because stateOf does not print it, and changes must list exactly these
        // rows.
        for (int i = 0; i < rows.size(); ++i)
            differing += stateOf(rows[i]) != after[i] || rows[i].tarihBasla != o.rows[i].tarihBasla ? 1 : 0;
        EXPECT_EQ(o.changes.size(), differing);
        for (const Change& ch : o.changes) {
            EXPECT_NE(ch.columns, 0u);
            // The Sure bit must be set exactly when the text differs or only one side is null,
            // since QString's comparison alone would miss a change between null and empty.
            EXPECT_EQ(bool(ch.columns & Sure), rows[ch.row].sure != o.rows[ch.row].sure ||
                                                   rows[ch.row].sure.isNull() != o.rows[ch.row].sure.isNull());
        }
        // A second scan over the result changes nothing.
        const Outcome again = decide(c.points, o.rows, day(c.from), day(c.to));
        // The scan's result is a fixed point: scanning it again over the same points and range
        // must list no change.
        EXPECT_EQ(again.changes.size(), 0) << "a second scan changed rows";
    }
}

// Readings without a patroller, without a time or with record number 0 are passed over.
TEST(FirstPointScan, RowsWithMissingValuesArePassedOver)
{
    QVector<Row> rows;
    // Two patrollers, each with P at 08:00 followed by later readings that hold elapsed times.
    rows << rowOf({1, "P", 10, "08:00", 10, "07:00", ""}, 1) << rowOf({1, "A", 10, "08:10", 10, "07:00", "00:10"}, 2)
         << rowOf({1, "B", 10, "08:20", 10, "07:00", "00:20"}, 3) << rowOf({2, "P", 10, "08:00", 10, "07:00", ""}, 4)
         << rowOf({2, "A", 10, "08:30", 10, "07:00", "00:30"}, 5);
    rows[1].saat = QString();       // no time: not found again
    rows[2].kimlik = 0;             // record number 0: not written
    rows[3].hasKayitno = false;     // a first point without a patroller
    // Row 1 lacks a time, row 2 has record number 0 and row 3 lacks a patroller, so patroller 2's
    // reading has no first point to follow and only patroller 1's P changes.
    const Outcome o = decide(kPoints, rows, day(10), day(10));
    ASSERT_EQ(o.changes.size(), 1);
    EXPECT_EQ(o.changes[0].row, 0);   // P starts its own round: elapsed time 00:00
    // P's round now starts at its own 08:00 (480 minutes) and, with rows 1 and 2 passed over, it
    // holds the elapsed time 00:00.
    EXPECT_EQ(stateOf(o.rows[0]), QStringLiteral("08:00 480 10 08:00 00:00"));
    // Every other row, the passed-over ones included, must print exactly as it did before the
    // scan.
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_EQ(stateOf(o.rows[i]), stateOf(rows[i])) << i;
}
