// The patrol rules in memory, without a server: master data, the rows an earlier run stored
// and the lines of a pending file built here; the rows to insert, the updates, the
// undefined-card list, the ledger's outcomes and the counters checked case by case.
#include "base/CalendarTime.h"
#include "processing/PatrolRules.h"

#include <QDateTime>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Processing;

namespace {

const QString kAli = QStringLiteral("0000A00001");
const QString kCan = QStringLiteral("0000A00002");
const QString kCem = QStringLiteral("00000C0009");   // a patroller's card that is also a checkpoint's
const QString kA = QStringLiteral("00000C0001");
const QString kB = QStringLiteral("00000C0002");
const QString kFire = QStringLiteral("0000E00001");
const QString kUnknown = QStringLiteral("ABCDEF0001");

// "CARD yyyy-MM-dd hh:mm:ss" -> the line the download writes.
QString line(const QString& card, const char* when)
{
    const QString w = QString::fromLatin1(when);
    return QStringLiteral("T1,%1,1 %2").arg(card, QString(w).replace(QLatin1Char('-'), QLatin1Char('/')));
}

QDateTime at(const char* when)
{
    const QString w = QString::fromLatin1(when);
    return QDateTime(QDate::fromString(w.left(10), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(w.mid(11), QStringLiteral("hh:mm:ss")), Qt::UTC);
}

double zamanOf(const char* when)
{
    const QDateTime t = at(when);
    return double(CalendarTime::zaman(t.date(), t.time().hour(), t.time().minute()));
}

// A row an earlier run stored: its record number, card, Zaman, Tarih and round.
StoredMovement stored(qint64 kimlik, const QString& card, const char* zaman, const char* tarih,
                      const char* round = nullptr)
{
    StoredMovement m;
    m.kimlik = kimlik;
    m.card = card;
    m.zaman = zamanOf(zaman);
    m.tarih = at(tarih);
    if (round)
        m.round = QString::fromLatin1(round);
    return m;
}

MasterData master()
{
    MasterData m;
    m.hasTerminal = true;
    m.terminal = QStringLiteral("T1");
    m.impactOlay = QStringLiteral("Darbe");
    auto patroller = [](qint64 k, const char* adi, const char* soyadi, const QString& card) {
        Patroller p;
        p.kayitno = k;
        p.adi = QString::fromUtf8(adi);
        p.soyadi = QString::fromUtf8(soyadi);
        p.hasCard = true;
        p.key = card;
        return p;
    };
    m.patrollers = {patroller(1, "Ali", "Veli", kAli), patroller(2, "Can", "Yılmaz", kCan),
                    patroller(3, "Cem", "Kaya", kCem)};
    m.checkpointByCard = {{kA, QStringLiteral("A")}, {kB, QStringLiteral("B")}, {kCem, QStringLiteral("Kapi")}};
    m.eventByCard = {{kFire, QStringLiteral("Yangin")}};
    return m;
}

// The result as text, in the order the run stores it: patroller changes, emptied Sure and
// events on stored rows, new rows, the undefined-card list, rejected lines.
QStringList rendered(const RulesResult& r)
{
    QStringList out;
    for (const PatrollerChange& c : r.patrollerChanges)
        out << QStringLiteral("P%1 %2 %3").arg(c.kayitno).arg(c.date.toString(Qt::ISODate), c.time);
    QList<qint64> sure(r.emptySure.begin(), r.emptySure.end());
    std::sort(sure.begin(), sure.end());
    for (qint64 k : sure)
        out << QStringLiteral("~%1 Sure").arg(k);
    QList<qint64> events = r.eventOn.keys();
    std::sort(events.begin(), events.end());
    for (qint64 k : events)
        out << QStringLiteral("~%1 Olay=%2").arg(k).arg(r.eventOn.value(k));
    auto text = [](const QVariant& v) { return v.isNull() ? QStringLiteral("-") : v.toString(); };
    for (const Movement& m : r.inserts) {
        QString s = QStringLiteral("+%1 %2 %3 %4 %5 r=%6 s=%7 g=%8 son=%9")
                        .arg(m.kimlik)
                        .arg(m.adSoyad, text(m.nokta), m.tarih.toString(Qt::ISODate), m.saat,
                             m.devriyeTarih.isNull() ? QStringLiteral("-") : m.devriyeTarih.toString().left(16),
                             text(m.sure), m.girisNum.isNull() ? QStringLiteral("-") : QString::number(m.girisNum.toInt()),
                             m.son);
        if (!m.olay.isNull())
            s += QStringLiteral(" o=") + m.olay.toString();
        out << s;
    }
    for (const UndefinedCard& u : r.undefined)
        out << QStringLiteral("?%1 %2 %3").arg(u.card, u.date.toString(Qt::ISODate), u.time);
    for (const RejectedLine& j : r.rejected)
        out << QStringLiteral("!%1 %2").arg(j.line).arg(dropReasonText(j.reason));
    return out;
}

QString outcomes(const RulesResult& r)
{
    QString s;
    for (const LedgerEntry& e : r.ledger)
        s += QLatin1Char(e.outcome);
    return s;
}

// patroller cards, movements, repeats, impacts, events attached / without a movement,
// undefined cards / their readings, already processed, dropped.
QString counters(const Summary& s)
{
    return QStringLiteral("p%1 m%2 r%3 i%4 e%5/%6 u%7/%8 a%9 d%10")
        .arg(s.patrollerCards)
        .arg(s.movements)
        .arg(s.repeatedVisits)
        .arg(s.impacts)
        .arg(s.eventsAttached)
        .arg(s.eventsWithoutMovement)
        .arg(s.undefinedCards)
        .arg(s.undefinedReadings)
        .arg(s.alreadyProcessed)
        .arg(s.linesDropped());
}

struct Active {
    qint64 kayitno = 0;      // 0: nobody is on a round
    const char* start = "";  // the round's start, "yyyy-MM-dd hh:mm"
};

struct Ledgered {
    QString card;
    const char* when;
    bool listed;
};

struct Case {
    const char* name;
    QStringList lines;
    Active active;
    qint64 allowance;
    std::vector<StoredMovement> stored;
    std::vector<Ledgered> ledger;
    QStringList expected;
    const char* outcomes;
    const char* counters;
};

RulesResult apply(const Case& c, MasterData m, UndefinedListState& list, const std::vector<StoredMovement>& rows)
{
    m.allowance = c.allowance;
    for (Patroller& p : m.patrollers) {
        if (p.kayitno != c.active.kayitno)
            continue;
        const QString s = QString::fromLatin1(c.active.start);
        p.aktif = true;
        p.tarih = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        p.saat = s.mid(11, 5);
    }
    Snapshot snapshot;
    snapshot.nextKimlik = 101;
    snapshot.movements = rows;
    for (const Ledgered& l : c.ledger)
        snapshot.ledger.insert(readingIdentity("T1", l.card, QString::fromLatin1(l.when)), l.listed);
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0), Qt::UTC);
    return applyPatrolRules(cutLines(c.lines, m.hasTerminal, now), 0, m, snapshot, list);
}

const char* kRound07 = "2026-12-07 10:00:00";

const Case kCases[] = {
    {"a personal card starts a round",
     {line(kAli, "2026-12-07 10:00:00"), line(kA, "2026-12-07 10:05:10"), line(kB, "2026-12-07 10:12:00")},
     {}, 0, {}, {},
     {"P1 2026-12-07 10:00", "+101 Ali Veli A 2026-12-07 10:05 r=2026-12-07 10:00 s=00:05 g=605 son=E",
      "+102 Ali Veli B 2026-12-07 10:12 r=2026-12-07 10:00 s=00:12 g=612 son=E"},
     "PMM", "p1 m2 r0 i0 e0/0 u0/0 a0 d0"},
    {"a second personal card takes the round over",
     {line(kAli, "2026-12-07 10:00:00"), line(kA, "2026-12-07 10:05:00"), line(kCan, "2026-12-07 10:30:00"),
      line(kA, "2026-12-07 10:35:00")},
     {}, 0, {}, {},
     {"P1 2026-12-07 10:00", "P2 2026-12-07 10:30",
      "+101 Ali Veli A 2026-12-07 10:05 r=2026-12-07 10:00 s=00:05 g=605 son=E",
      "+102 Can Yılmaz A 2026-12-07 10:35 r=2026-12-07 10:30 s=00:05 g=635 son=E"},
     "PMPM", "p2 m2 r0 i0 e0/0 u0/0 a0 d0"},
    {"a personal card that is also a checkpoint's acts as a personal card",
     {line(kCem, "2026-12-07 10:00:00")}, {1, "2026-12-07 09:00"}, 0, {}, {},
     {"P3 2026-12-07 10:00"}, "P", "p1 m0 r0 i0 e0/0 u0/0 a0 d0"},
    {"the same checkpoint twice in one minute counts once",
     {line(kAli, "2026-12-07 10:00:00"), line(kA, "2026-12-07 10:05:10"), line(kA, "2026-12-07 10:05:50")},
     {}, 0, {}, {},
     {"P1 2026-12-07 10:00", "+101 Ali Veli A 2026-12-07 10:05 r=2026-12-07 10:00 s=00:05 g=605 son=E"},
     "PMR", "p1 m1 r1 i0 e0/0 u0/0 a0 d0"},
    // KartAralik 5: 10:10 lies within 10:05 + 5 minutes, 10:16 does not; the later visit of
    // the round empties the Sure of the one before.
    {"the repeat window of KartAralik minutes",
     {line(kAli, "2026-12-07 10:00:00"), line(kA, "2026-12-07 10:05:00"), line(kA, "2026-12-07 10:10:00"),
      line(kA, "2026-12-07 10:16:00")},
     {}, 5, {}, {},
     {"P1 2026-12-07 10:00", "+101 Ali Veli A 2026-12-07 10:05 r=2026-12-07 10:00 s= g=605 son=E",
      "+102 Ali Veli A 2026-12-07 10:16 r=2026-12-07 10:00 s=00:16 g=616 son=E"},
     "PMRM", "p1 m2 r1 i0 e0/0 u0/0 a0 d0"},
    {"Sure stays on the latest visit of a round only",
     {line(kAli, "2026-12-07 10:00:00"), line(kA, "2026-12-07 10:05:00"), line(kB, "2026-12-07 10:20:00"),
      line(kA, "2026-12-07 10:40:00")},
     {}, 0, {}, {},
     {"P1 2026-12-07 10:00", "+101 Ali Veli A 2026-12-07 10:05 r=2026-12-07 10:00 s= g=605 son=E",
      "+102 Ali Veli B 2026-12-07 10:20 r=2026-12-07 10:00 s=00:20 g=620 son=E",
      "+103 Ali Veli A 2026-12-07 10:40 r=2026-12-07 10:00 s=00:40 g=640 son=E"},
     "PMMM", "p1 m3 r0 i0 e0/0 u0/0 a0 d0"},
    // The patroller's card was read by an earlier download at 23:50; its round goes on past
    // midnight, and the visit stored then loses its Sure. Row 51 is another round's.
    {"a round stored by an earlier run continues",
     {line(kA, "2026-12-07 00:20:00")}, {1, "2026-12-06 23:50"}, 0,
     {stored(50, kA, "2026-12-06 23:55:00", "2026-12-06 00:00:00", "2026-12-06 23:50:00"),
      stored(51, kA, "2026-12-06 23:58:00", "2026-12-06 00:00:00", "2026-12-06 23:40:00")},
     {},
     {"~50 Sure", "+101 Ali Veli A 2026-12-07 00:20 r=2026-12-06 23:50 s=00:30 g=1460 son=E"}, "M",
     "p0 m1 r0 i0 e0/0 u0/0 a0 d0"},
    // Date-span edges: 00:02 with a window of 5 minutes reaches back to 23:57 of the day
    // before, where a stored row lies; a visit at 00:00 has no GirisNum.
    {"the repeat window reaches into the day before",
     {line(kA, "2026-12-07 00:02:00"), line(kB, "2026-12-07 00:00:30")}, {1, "2026-12-06 23:00"}, 5,
     {stored(60, kA, "2026-12-06 23:59:00", "2026-12-06 00:00:00", "2026-12-06 23:00:00")}, {},
     {"+101 Ali Veli B 2026-12-07 00:00 r=2026-12-06 23:00 s=01:00 g=- son=E"}, "RM",
     "p0 m1 r1 i0 e0/0 u0/0 a0 d0"},
    {"a stored row just outside the repeat window",
     {line(kA, "2026-12-07 00:02:00")}, {1, "2026-12-06 23:00"}, 2,
     {stored(60, kA, "2026-12-06 23:59:00", "2026-12-06 00:00:00")}, {},
     {"+101 Ali Veli A 2026-12-07 00:02 r=2026-12-06 23:00 s=01:02 g=1442 son=E"}, "M",
     "p0 m1 r0 i0 e0/0 u0/0 a0 d0"},
    {"an event goes to the run's latest movement",
     {line(kAli, "2026-12-07 10:00:00"), line(kA, "2026-12-07 10:05:00"), line(kFire, "2026-12-07 10:06:00")},
     {}, 0, {}, {},
     {"P1 2026-12-07 10:00", "+101 Ali Veli A 2026-12-07 10:05 r=2026-12-07 10:00 s=00:05 g=605 son= o=Yangin"},
     "PME", "p1 m1 r0 i0 e1/0 u0/0 a0 d0"},
    {"an event goes to a stored row of the day before",
     {line(kFire, "2026-12-07 08:00:00")}, {}, 0,
     {stored(70, kB, "2026-12-06 22:00:00", "2026-12-06 00:00:00")}, {}, {"~70 Olay=Yangin"}, "E",
     "p0 m0 r0 i0 e1/0 u0/0 a0 d0"},
    {"an event with no movement of the day or the day before",
     {line(kFire, "2026-12-07 08:00:00")}, {}, 0,
     {stored(71, kB, "2026-12-05 22:00:00", "2026-12-05 00:00:00")}, {}, {}, "N", "p0 m0 r0 i0 e0/1 u0/0 a0 d0"},
    // Tarih from the day before (any time) to the reading day at 00:00 counts; a row whose
    // Tarih carries a time on the reading day does not, however late its Zaman.
    {"an event looks at Tarih as the server compares it",
     {line(kFire, "2026-12-07 08:00:00")}, {}, 0,
     {stored(72, kB, "2026-12-07 07:00:00", "2026-12-07 07:00:00"),
      stored(73, kB, "2026-12-06 20:00:00", "2026-12-06 20:00:00")},
     {}, {"~73 Olay=Yangin"}, "E", "p0 m0 r0 i0 e1/0 u0/0 a0 d0"},
    {"a stored row later than the run's movements takes the event",
     {line(kAli, "2026-12-07 10:00:00"), line(kA, "2026-12-07 10:10:00"), line(kFire, "2026-12-07 10:35:00")},
     {}, 0, {stored(74, kB, "2026-12-07 10:30:00", "2026-12-07 00:00:00")}, {},
     {"P1 2026-12-07 10:00", "~74 Olay=Yangin",
      "+101 Ali Veli A 2026-12-07 10:10 r=2026-12-07 10:00 s=00:10 g=610 son=E"},
     "PME", "p1 m1 r0 i0 e1/0 u0/0 a0 d0"},
    {"the impact card during a round",
     {line(kAli, "2026-12-07 10:00:00"), line(kImpactCard, "2026-12-07 10:03:00")}, {}, 0, {}, {},
     {"P1 2026-12-07 10:00", "+101 Ali Veli - 2026-12-07 10:03 r=2026-12-07 10:00 s=00:03 g=603 son=E o=Darbe"},
     "PI", "p1 m0 r0 i1 e0/0 u0/0 a0 d0"},
    {"the impact card without a round records nothing", {line(kImpactCard, "2026-12-07 10:03:00")}, {}, 0, {}, {},
     {}, "S", "p0 m0 r0 i0 e0/0 u0/0 a0 d0"},
    {"an undefined card is listed once, with its first reading",
     {line(kUnknown, "2026-12-07 10:00:00"), line(kUnknown, "2026-12-07 10:30:00"), line(kUnknown, "2026-12-07 11:00:00")},
     {}, 0, {}, {}, {"?ABCDEF0001 2026-12-07 10:00"}, "UUU", "p0 m0 r0 i0 e0/0 u1/3 a0 d0"},
    {"a checkpoint read without a round is an undefined card", {line(kA, "2026-12-07 10:00:00")}, {}, 0, {}, {},
     {"?00000C0001 2026-12-07 10:00"}, "U", "p0 m0 r0 i0 e0/0 u1/1 a0 d0"},
    // Processed before: nothing again, but a card the reading listed is listed again.
    {"readings in the ledger change nothing",
     {line(kA, "2026-12-07 10:05:10"), line(kUnknown, "2026-12-07 09:00:00")}, {1, "2026-12-07 10:00"}, 0, {},
     {{kA, "2026-12-07 10:05:10", false}, {kUnknown, "2026-12-07 09:00:00", true}},
     {"?ABCDEF0001 2026-12-07 09:00"}, "", "p0 m0 r0 i0 e0/0 u1/0 a2 d0"},
    {"a reading twice in the file is processed once",
     {line(kAli, "2026-12-07 10:00:00"), line(kAli, "2026-12-07 10:00:00")}, {}, 0, {}, {},
     {"P1 2026-12-07 10:00"}, "P", "p1 m0 r0 i0 e0/0 u0/0 a1 d0"},
    {"lines that are no readings are rejected",
     {QStringLiteral("short"), line(kA, "2026-12-07 25:00:00"), line(kA, "1999-12-07 10:00:00")}, {}, 0, {}, {},
     {"!1 line too short", "!2 impossible time", "!3 year before 2000"}, "", "p0 m0 r0 i0 e0/0 u0/0 a0 d3"},
};

} // namespace

TEST(PatrolRules, Cases)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UndefinedListState list;
        const RulesResult r = apply(c, master(), list, c.stored);
        EXPECT_EQ(rendered(r).join(QLatin1Char('\n')).toStdString(), c.expected.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(outcomes(r), QString::fromLatin1(c.outcomes));
        EXPECT_EQ(counters(r.counters), QString::fromLatin1(c.counters));
        EXPECT_EQ(r.counters.linesRead, c.lines.size());
        // The list is replaced by a part with readings, whether processed now or before.
        EXPECT_EQ(r.clearUndefinedList, QString::fromLatin1(c.outcomes) != QString() || r.counters.alreadyProcessed > 0);
    }
}

// Without a Terminal row every line is dropped and the undefined-card list is left alone.
TEST(PatrolRules, NoTerminalDropsEveryLine)
{
    MasterData m = master();
    m.hasTerminal = false;
    UndefinedListState list;
    const QStringList lines{line(kAli, "2026-12-07 10:00:00"), line(kA, "2026-12-07 10:05:00")};
    const RulesResult r =
        applyPatrolRules(cutLines(lines, false, QDateTime(QDate(2026, 12, 31), QTime(12, 0), Qt::UTC)), 0, m, {}, list);
    EXPECT_EQ(rendered(r), QStringList({"!1 no row in the Terminal table", "!2 no row in the Terminal table"}));
    EXPECT_FALSE(r.clearUndefinedList);
    EXPECT_FALSE(list.cleared);
}

// A file taken in two parts: the second part neither empties the list again nor lists a card
// the first part listed; its lines are numbered on from the first part's.
TEST(PatrolRules, PartsOfOneFileShareTheUndefinedList)
{
    UndefinedListState list;
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0), Qt::UTC);
    const RulesResult first =
        applyPatrolRules(cutLines({line(kUnknown, "2026-12-07 10:00:00")}, true, now), 0, master(), {}, list);
    const RulesResult second = applyPatrolRules(
        cutLines({line(kUnknown, "2026-12-07 11:00:00"), QStringLiteral("x")}, true, now), 1, master(), {}, list);
    EXPECT_TRUE(first.clearUndefinedList);
    EXPECT_EQ(rendered(first), QStringList({"?ABCDEF0001 2026-12-07 10:00"}));
    EXPECT_FALSE(second.clearUndefinedList);
    EXPECT_EQ(rendered(second), QStringList({"!3 line too short"}));
    EXPECT_EQ(second.counters.undefinedReadings, 1);
}

// What the run reads: the readings' span for the ledger, each reading day's Zaman range (less
// the repeat window, with the day before for events; adjoining days merged) and the rounds
// the readings can continue or start.
TEST(PatrolRules, SnapshotScope)
{
    MasterData m = master();
    m.allowance = 5;
    m.patrollers[1].aktif = true;
    m.patrollers[1].tarih = QDate(2026, 12, 6);
    m.patrollers[1].saat = QStringLiteral("22:15");
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0), Qt::UTC);
    const SnapshotScope scope = snapshotScope(
        cutLines({line(kA, "2026-12-07 23:59:59"), line(kAli, "2026-12-08 10:00:30"), line(kA, "2026-12-20 10:00:00"),
                  line(kAli, "2026-12-07 00:00:01"), QStringLiteral("x")},
                 true, now),
        m);
    ASSERT_TRUE(scope.any);
    EXPECT_EQ(scope.firstReading, at("2026-12-07 00:00:01"));
    EXPECT_EQ(scope.lastReading, at("2026-12-20 10:00:00"));
    const qint64 day = 1440;
    const auto z = [](int d) { return CalendarTime::zaman(QDate(2026, 12, d), 0, 0); };
    ASSERT_EQ(scope.zamanRanges.size(), 2u);
    EXPECT_EQ(scope.zamanRanges[0], std::make_pair(z(6), z(9)));
    EXPECT_EQ(scope.zamanRanges[1], std::make_pair(z(20) - day, z(20) + day));
    EXPECT_EQ(scope.rounds, QStringList({"2026-12-06 22:15:00", "2026-12-07 00:00:00", "2026-12-08 10:00:00"}));

    m.allowance = 3 * day;   // a window longer than a day reaches further back
    const SnapshotScope wide = snapshotScope(cutLines({line(kA, "2026-12-07 10:00:00")}, true, now), m);
    ASSERT_EQ(wide.zamanRanges.size(), 1u);
    EXPECT_EQ(wide.zamanRanges[0], std::make_pair(z(4), z(8)));
    EXPECT_FALSE(snapshotScope(cutLines({QStringLiteral("x")}, true, now), m).any);
}

// The rules decide the same on the rows the scope names (as the run reads them: the rows of
// the Zaman ranges without their round, the rows of the rounds with it) as on every stored
// row: a day of stored rounds around the readings, events and repeats across midnight.
TEST(PatrolRules, ScopeHoldsEverythingTheRulesLookAt)
{
    std::vector<StoredMovement> all;
    qint64 k = 1;
    for (int d = 1; d <= 14; ++d) {
        for (int h = 0; h < 24; h += 3) {
            const QString start = QStringLiteral("2026-12-%1 %2:00:00").arg(d, 2, 10, QLatin1Char('0')).arg(h, 2, 10, QLatin1Char('0'));
            for (int i = 0; i < 3; ++i) {
                StoredMovement m;
                m.kimlik = k++;
                m.card = i % 2 ? kA : kB;
                m.zaman = double(CalendarTime::zaman(QDate(2026, 12, d), 0, 0) + h * 60 + 10 + i * 50);
                m.tarih = QDateTime(QDate(2026, 12, d), QTime(0, 0), Qt::UTC);
                m.round = start;
                all.push_back(m);
            }
        }
    }
    Case c{"mixed",
           {line(kA, "2026-12-07 00:01:00"), line(kFire, "2026-12-07 00:03:00"), line(kAli, "2026-12-07 21:00:00"),
            line(kA, "2026-12-07 23:59:00"), line(kB, "2026-12-08 00:02:00"), line(kFire, "2026-12-08 00:03:00"),
            line(kA, "2026-12-10 21:05:00"), line(kA, "2026-12-10 22:10:00"), line(kFire, "2026-12-12 08:00:00")},
           {2, "2026-12-06 21:00"}, 30, {}, {}, {}, "", ""};
    MasterData m = master();
    m.allowance = c.allowance;
    m.patrollers[1].aktif = true;
    m.patrollers[1].tarih = QDate(2026, 12, 6);
    m.patrollers[1].saat = QStringLiteral("21:00");
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0), Qt::UTC);
    const SnapshotScope scope = snapshotScope(cutLines(c.lines, true, now), m);
    std::vector<StoredMovement> scoped;
    for (const StoredMovement& row : all) {
        for (const auto& [from, to] : scope.zamanRanges)
            if (*row.zaman >= double(from) && *row.zaman < double(to)) {
                StoredMovement noRound = row;
                noRound.round.clear();
                scoped.push_back(noRound);
                break;
            }
        if (scope.rounds.contains(row.round))
            scoped.push_back(row);
    }
    ASSERT_LT(scoped.size(), all.size());
    UndefinedListState a, b;
    const RulesResult whole = apply(c, master(), a, all);
    const RulesResult part = apply(c, master(), b, scoped);
    EXPECT_EQ(rendered(part), rendered(whole));
    EXPECT_EQ(outcomes(part), outcomes(whole));
    EXPECT_FALSE(whole.emptySure.isEmpty());
    EXPECT_FALSE(whole.eventOn.isEmpty());
    EXPECT_GT(whole.counters.repeatedVisits, 0);
}
