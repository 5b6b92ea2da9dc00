// The report engine, the report parameters and the patrol report against the real database.
#include "reports/PatrolReport.h"
#include "reports/ReportDocument.h"
#include "reports/ReportOutput.h"
#include "reports/ReportParameters.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "tests/ReportsFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include "store/Schema.h"

#include <QTemporaryDir>
#include <algorithm>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {
// One row of the patrol listing, read back as the texts the dataset shows. Tarih holds only day
// and month, as in "10.12", and Sure is the elapsed time as hours:minutes.
struct Listed {
    QString devriye, nokta, tarih, saat, sure, aciklama;
};
// Moves DevriyeRaporuQ through every record with setRecNo and reads six columns as text. The
// result keeps the dataset's order, which the tests below treat as the reading order. The dataset
// is left on its last record.
QList<Listed> listing(DataModule& dm)
{
    QList<Listed> out;
    Dataset& q = dm.ds(QStringLiteral("DevriyeRaporuQ"));
    for (int r = 0; r < q.recordCount(); ++r) {
        q.setRecNo(r);
        out.append({q.text(QStringLiteral("Devriye")), q.text(QStringLiteral("Nokta")), q.text(QStringLiteral("Tarih")),
                    q.text(QStringLiteral("Saat")), q.text(QStringLiteral("Sure")), q.text(QStringLiteral("Aciklama"))});
    }
    return out;
}

// A list the user never opened: the default selection is applied over every patroller name. A name
// that occurs twice is counted twice, so its rows are listed twice, as NameListRules shows.
NameList all(DataModule& dm)
{
    NameList n;
    n.applyDefaultSelection(patrollerNames(dm));
    return n;
}

// The texts go through ReportRange::convert first, so a bad date throws ReportError before the
// report runs. The return value is the count PatrolReport::run gives, which the tests compare with
// the number of listed rows.
int runPatrol(TestContext& t, const QString& from, const QString& to, const QString& pen, const NameList& names)
{
    NullProgress p;
    return PatrolReport::run(t.ctx, ReportRange::convert(from, to), pen, names, p);
}
}

// durationText gives the distance between two date-time texts as hours:minutes, without sign.
// Hours do not wrap at 24. For example, 14.12 12:00 minus 10.12 08:00 is 4 days and 4 hours, which
// is 6000 minutes, shown as "100:00".
TEST(DurationText, Table)
{
    struct Case {
        const char *a, *b, *text;
    } cases[] = {
        {"10.12.2026 09:35", "10.12.2026 08:00", "01:35"},   // 95 minutes
        {"10.12.2026 08:00", "10.12.2026 08:30", "00:30"},   // -30: the sign is dropped
        {"11.12.2026 09:00", "10.12.2026 08:00", "25:00"},   // 1500 minutes
        {"14.12.2026 12:00", "10.12.2026 08:00", "100:00"},  // 6000 minutes: kept whole
        {"11.12.2026 00:20", "10.12.2026 23:50", "00:30"},   // over midnight
        {"10.12.2026 08:00", "10.12.2026 08:00", "00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(durationText(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), QString::fromLatin1(c.text))
            << c.a << " - " << c.b;
    // The empty-range mask is not a date and time, so durationText throws instead of giving a
    // duration.
    EXPECT_THROW(durationText(QString::fromLatin1(kEmptyRangeMask), QStringLiteral("10.12.2026 08:00")), ReportError);
    // 31 February does not exist. convert rejects it rather than rolling over into March.
    EXPECT_THROW(ReportRange::convert(QStringLiteral("31.02.2026 10:00"), QStringLiteral("01.03.2026 10:00")), ReportError);
    // Hour 25 is rejected the same way.
    EXPECT_THROW(ReportRange::convert(QStringLiteral("10.12.2026 25:00"), QStringLiteral("11.12.2026 10:00")), ReportError);
}

TEST(NameListRules, DefaultSelectionAndDuplicates)
{
    NameList n;
    // With duplicate items in the list, matches counts every equal item, so the name's rows are
    // copied once per item.
    n.applyDefaultSelection({QStringLiteral("Ali Kaya"), QStringLiteral("Ali Kaya"), QStringLiteral("Ece Su")});
    EXPECT_EQ(n.matches(QStringLiteral("Ali Kaya")), 2);   // equal items copy a row twice
    EXPECT_EQ(n.matches(QStringLiteral("Ece Su")), 1);

    // A user who picked items keeps the choice: no default selection.
    n.fill({QStringLiteral("Ali Kaya"), QStringLiteral("Ece Su")});
    // Checking item 1 and making it current counts as the user's own choice, so the later
    // applyDefaultSelection leaves it as it is.
    n.setChecked(1, true);
    n.setCurrent(1);
    n.applyDefaultSelection({QStringLiteral("Ali Kaya"), QStringLiteral("Ece Su")});
    EXPECT_EQ(n.checkedTexts(), QStringList{QStringLiteral("Ece Su")});
    // ... and with nothing checked nothing is reported.
    n.setChecked(1, false);
    EXPECT_EQ(n.matches(QStringLiteral("Ece Su")), 0);
}

TEST(PatrolReport, SelectionByPenRangeAndNames)
{
    TestContext t(QStringLiteral("psel"));
    t.open();
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    // Two patrollers with one full name. With the default list each of their readings is listed
    // twice.
    addPatroller(t, 2, QStringLiteral("Ali"), QStringLiteral("Kaya"));   // same full name twice
    addPatroller(t, 3, QStringLiteral("Şükrü"), QStringLiteral("Işık"));
    const QDate d(2026, 12, 10);
    // The range bounds are inclusive. The 07:59 reading falls out, the 08:00 and 09:00 readings
    // are in.
    addMove(t, {"Ali", "Kaya", "Kapı", d, "07:59", 1, d, "07:50", "1"});   // the minute before the start
    addMove(t, {"Ali", "Kaya", "Depo", d, "08:00", 1, d, "07:50", "1"});   // the start minute
    addMove(t, {"Ali", "Kaya", "Çatı", d, "09:00", 1, d, "07:50", "00"});  // the end minute, pen "00"
    addMove(t, {"Şükrü", "Işık", "Kazan", d, "08:30", 3, d, "08:20", ""});  // pen ""
    // A visit an event card was attached to is a visit; an impact record is none.
    addMove(t, {"Şükrü", "Işık", "Olay", d, "08:35", 3, d, "08:20", "1", QStringLiteral("Kapı Açık")});
    // An impact record is stored under the label Schema::storedImpactLabel gives, and the report
    // skips it. Trace for pen "0": Depo twice plus Çatı twice plus Kazan plus Olay gives 6.
    addMove(t, {"Şükrü", "Işık", "Darbe", d, "08:40", 3, d, "08:20", "1", Schema::storedImpactLabel(t.ctx.impactLabel)});

    // Both ends are minutes of the same day, so the range is one hour long.
    const QString from = QStringLiteral("10.12.2026 08:00"), to = QStringLiteral("10.12.2026 09:00");
    DataModule& dm = *t.ctx.data;
    // Pen "0": every pen; the list never opened: every name, Ali Kaya's rows twice.
    EXPECT_EQ(runPatrol(t, from, to, QStringLiteral("0"), all(dm)), 6);
    // Pen texts are compared exactly.
    EXPECT_EQ(runPatrol(t, from, to, QStringLiteral("00"), all(dm)), 2);
    // An empty pen text matches only readings whose pen is empty, not every pen. Here that is the
    // single Kazan row.
    EXPECT_EQ(runPatrol(t, from, to, QString(), all(dm)), 1);
    EXPECT_EQ(listing(dm).value(0).devriye, QStringLiteral("Şükrü Işık"));
    // Pen "1" gives Depo twice (once per duplicate name) plus the event visit, so 3 rows. Çatı,
    // with pen "00", is out.
    EXPECT_EQ(runPatrol(t, from, to, QStringLiteral("1"), all(dm)), 3);
    // The event visit is listed with its event, a plain one with "*OK*"; the impact is not listed.
    QStringList notes;
    // Reads the listing of the last run, the pen "1" run, and pairs each checkpoint with its note.
    for (const Listed& l : listing(dm))
        notes << l.nokta + QLatin1Char('=') + l.aciklama;
    EXPECT_EQ(notes, (QStringList{"Depo=*OK*", "Depo=*OK*", "Olay=Kapı Açık"}));
    // Start after end: nothing.
    EXPECT_EQ(runPatrol(t, to, from, QStringLiteral("0"), all(dm)), 0);
    // Only the checked name.
    NameList picked;
    // Index 2 in the order of patrollerNames. The run listing 2 rows, Kazan and the event visit,
    // shows that it is Şükrü Işık's entry.
    picked.fill(patrollerNames(dm));
    picked.setChecked(2, true);
    picked.setCurrent(2);
    EXPECT_EQ(runPatrol(t, from, to, QStringLiteral("0"), picked), 2);   // Kazan and the event visit
    // No run in this test reported an error to the user.
    EXPECT_TRUE(t.ui.errors.isEmpty());
}

// A short range of the movement table is read through the Zaman index (the server's own
// estimate reads the whole table of a year for a month); a long one, an empty table, are not.
// Either way the report selects the same rows.
TEST(MovementQuery, TheZamanIndexReadsShortRangesOnly)
{
    TestContext t(QStringLiteral("pzidx"));
    t.open();
    DataModule& dm = *t.ctx.data;
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    const QDate first(2026, 1, 1);
    // The midnight of a day as a Zaman value, in the form readsByZamanIndex takes.
    auto minutes = [&](const QDate& d) { return double(zamanOf(d, QStringLiteral("00:00"))); };
    // With no rows at all, the index is not used.
    EXPECT_FALSE(readsByZamanIndex(dm, minutes(first), minutes(first.addDays(5)))) << "an empty table";
    // One reading every five days from day 0 to day 100 gives 21 readings, each at 10:00.
    for (int day = 0; day <= 100; day += 5)
        addMove(t, {"Ali", "Kaya", "Kapı", first.addDays(day), "10:00", 1, first.addDays(day), "09:55", "1"});
    // Each case is a day range and the index decision expected for it. 200..230 lies past every
    // reading and still reads by the index, while 0..21 and wider ranges over the readings do not.
    const struct {
        int fromDay, toDay;
        bool byIndex;
    } cases[] = {{0, 10, true}, {40, 60, true}, {0, 21, false}, {0, 100, false}, {-400, 400, false},
                 {200, 230, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(readsByZamanIndex(dm, minutes(first.addDays(c.fromDay)), minutes(first.addDays(c.toDay))), c.byIndex)
            << c.fromDay << ".." << c.toDay;
        // The report range ends at 23:59 of the last day. The decision above was made on that
        // day's midnight, and the flag is passed into movementQuery as it is.
        const ReportRange range = ReportRange::convert(first.addDays(c.fromDay).toString(QStringLiteral("dd.MM.yyyy 00:00")),
                                                       first.addDays(c.toDay).toString(QStringLiteral("dd.MM.yyyy 23:59")));
        const MovementQuery m = movementQuery(range, QStringLiteral("0"), QString(), {}, QStringLiteral("Zaman"),
                                              QStringLiteral("*"), c.byIndex);
        // The "force index (Zaman)" hint appears in the SQL exactly when the flag asks for the
        // index.
        EXPECT_EQ(m.sql.contains(QStringLiteral("force index (Zaman)")), c.byIndex);
        // The count of readings on multiples of five inside the clamped day range. For 0..21 it is
        // (21 − 0) / 5 + 1 = 5 (days 0, 5, 10, 15, 20). For 200..230, min(230, 100) − 200 is −100,
        // which gives −19, and that is clamped to 0.
        const int inRange = std::max(0, (std::min(c.toDay, 100) - std::max(c.fromDay, 0)) / 5 + 1);
        EXPECT_EQ(runPatrol(t, range.startText, range.endText, QStringLiteral("0"), all(dm)),
                  c.fromDay > 100 ? 0 : inRange) << c.fromDay << ".." << c.toDay;
    }
}

// A reading without a round start stops the run with its reason, and the rows made before
// it stay: stored in the scratch table and listed.
TEST(PatrolReport, StopOnAReadingWithoutARoundStartKeepsTheRowsBefore)
{
    TestContext t(QStringLiteral("pstop"));
    t.open();
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    addPatroller(t, 2, QStringLiteral("Ece"), QStringLiteral("Su"));
    const QDate d(2026, 12, 10);
    addMove(t, {"Ali", "Kaya", "Kapı", d, "08:05", 1, d, "08:00"});
    addMove(t, {"Ali", "Kaya", "Depo", d, "08:10", 1, d, "08:00"});
    // The empty round start text cannot be turned into a date, which stops the run.
    addMove(t, {"Ece", "Su", "Kazan", d, "08:30", 2, d, ""});   // no round start
    DataModule& dm = *t.ctx.data;
    try {
        // Ali's readings at 08:05 and 08:10 come before Ece's at 08:30, so they are stored before
        // the throw.
        runPatrol(t, QStringLiteral("10.12.2026 00:00"), QStringLiteral("10.12.2026 23:59"), QStringLiteral("0"), all(dm));
        // This line is reached only if the run returned instead of throwing.
        ADD_FAILURE() << "the run did not stop";
    } catch (const ReportError& e) {
        // The message names the bad text and adds which patroller's reading, and at what time,
        // lacked a round start.
        EXPECT_EQ(e.text(), QStringLiteral("' ' is not a valid date and time (reading of Ece Su at 10.12.2026 08:30 has no round start)"));
    }
    // The scratch table still holds the rows written before the throw.
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from devriyeraporu")).toInt(), 2);
    const QList<Listed> rows = listing(dm);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].nokta, QStringLiteral("Kapı"));
    EXPECT_EQ(rows[0].sure, QStringLiteral("00:05"));
    EXPECT_EQ(rows[1].nokta, QStringLiteral("Depo"));
    // Sure is measured from the patroller's previous reading in the same round: 08:10 − 08:05
    // gives "00:05", not "00:10" from the round start.
    EXPECT_EQ(rows[1].sure, QStringLiteral("00:05"));
}

TEST(PatrolReport, RoundsAndElapsedTimes)
{
    TestContext t(QStringLiteral("prnd"));
    t.open();
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    addPatroller(t, 2, QStringLiteral("Ece"), QStringLiteral("Su"));
    const QDate d10(2026, 12, 10), d11(2026, 12, 11), d12(2026, 12, 12);
    // A round at 08:00 with three readings.
    addMove(t, {"Ali", "Kaya", "A", d10, "08:10", 1, d10, "08:00"});
    // Each reading's Sure counts from the reading before it in the round: A 08:10 − 08:00, B 08:25
    // − 08:10, C 08:45 − 08:25.
    addMove(t, {"Ali", "Kaya", "B", d10, "08:25", 1, d10, "08:00"});
    addMove(t, {"Ali", "Kaya", "C", d10, "08:45", 1, d10, "08:00"});
    // Another patroller's round that starts at the same minute measures from its own start.
    addMove(t, {"Ece", "Su", "A", d10, "08:20", 2, d10, "08:00"});
    // A round from 23:50 over midnight.
    addMove(t, {"Ali", "Kaya", "D", d11, "00:20", 1, d10, "23:50"});
    // The next day's round at the same minute is a round of its own.
    addMove(t, {"Ali", "Kaya", "A", d11, "08:05", 1, d11, "08:00"});
    // A reading 100 hours after its round start.
    addMove(t, {"Ece", "Su", "Z", QDate(2026, 12, 14), "12:20", 2, d10, "08:00"});

    // All seven readings fall inside the five-day range, and each name occurs once, so there are 7
    // rows.
    ASSERT_EQ(runPatrol(t, QStringLiteral("10.12.2026 00:00"), QStringLiteral("14.12.2026 23:59"), QStringLiteral("0"),
                        all(*t.ctx.data)), 7);
    QHash<QString, QString> sure;
    for (const Listed& l : listing(*t.ctx.data))
        sure.insert(l.devriye + QLatin1Char('/') + l.nokta + QLatin1Char('/') + l.tarih + QLatin1Char(' ') + l.saat, l.sure);
    EXPECT_EQ(sure.value(QStringLiteral("Ali Kaya/A/10.12 08:10")), QStringLiteral("00:10"));
    EXPECT_EQ(sure.value(QStringLiteral("Ali Kaya/B/10.12 08:25")), QStringLiteral("00:15"));
    EXPECT_EQ(sure.value(QStringLiteral("Ali Kaya/C/10.12 08:45")), QStringLiteral("00:20"));
    EXPECT_EQ(sure.value(QStringLiteral("Ece Su/A/10.12 08:20")), QStringLiteral("00:20"));
    // The round started 23:50 the day before. 00:20 minus 23:50 is 30 minutes across midnight.
    EXPECT_EQ(sure.value(QStringLiteral("Ali Kaya/D/11.12 00:20")), QStringLiteral("00:30"));
    EXPECT_EQ(sure.value(QStringLiteral("Ali Kaya/A/11.12 08:05")), QStringLiteral("00:05"));
    // The previous reading in Ece's 10.12 08:00 round is A at 08:20, so Sure is 14.12 12:20 −
    // 10.12 08:20, which is 100 hours.
    EXPECT_EQ(sure.value(QStringLiteral("Ece Su/Z/14.12 12:20")), QStringLiteral("100:00"));
    // The listing is in reading order.
    const QList<Listed> l = listing(*t.ctx.data);
    // Ali's A at 08:10 is the earliest reading, and Z on 14.12 is the latest.
    EXPECT_EQ(l.first().saat, QStringLiteral("08:10"));
    EXPECT_EQ(l.last().nokta, QStringLiteral("Z"));
}

TEST(PatrolReport, NewYearListsDecemberFirstAndMissingRoundStartStops)
{
    TestContext t(QStringLiteral("pny"));
    t.open();
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    const QDate dec(2026, 12, 31), jan(2027, 1, 1);
    // The January reading is inserted first, yet the listing must put December first. As text
    // "01.01" would sort before "31.12".
    addMove(t, {"Ali", "Kaya", "Yeni", jan, "00:10", 1, dec, "23:55"});
    addMove(t, {"Ali", "Kaya", "Eski", dec, "23:58", 1, dec, "23:55"});
    ASSERT_EQ(runPatrol(t, QStringLiteral("31.12.2026 20:00"), QStringLiteral("01.01.2027 02:00"), QStringLiteral("0"),
                        all(*t.ctx.data)), 2);
    const QList<Listed> l = listing(*t.ctx.data);
    EXPECT_EQ(l[0].tarih, QStringLiteral("31.12"));
    EXPECT_EQ(l[1].tarih, QStringLiteral("01.01"));
    // 00:10 on 1 January minus the previous reading at 23:58 on 31 December is 12 minutes.
    EXPECT_EQ(l[1].sure, QStringLiteral("00:12"));

    // A reading without a round start cannot be measured: the run stops with the
    // conversion message.
    addMove(t, {"Ali", "Kaya", "Boş", QDate(2026, 11, 2), "10:00", 1, QDate(2026, 11, 2), ""});
    EXPECT_THROW(runPatrol(t, QStringLiteral("02.11.2026 00:00"), QStringLiteral("02.11.2026 23:00"), QStringLiteral("0"),
                           all(*t.ctx.data)), ReportError);
}

TEST(PatrolReport, StoredRowsKeepNullsAndWholeTexts)
{
    TestContext t(QStringLiteral("pnul"));
    t.open();
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    const QDate d(2026, 12, 10);
    // A null checkpoint and an empty one are stored apart: one stays NULL, the other an empty
    // string.
    addMove(t, {"Ali", "Kaya", QString(), d, "08:10", 1, d, "08:00"});
    addMove(t, {"Ali", "Kaya", "", d, "08:20", 1, d, "08:00"});
    addMove(t, {"Ali", "Kaya", "A", d.addDays(4), "12:20", 1, d, "08:00"});
    ASSERT_EQ(runPatrol(t, QStringLiteral("10.12.2026 00:00"), QStringLiteral("15.12.2026 00:00"), QStringLiteral("0"),
                        all(*t.ctx.data)), 3);
    // A reading without a checkpoint keeps it NULL, an empty one stays empty.
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from devriyeraporu where Nokta is null")).toInt(), 1);
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from devriyeraporu where Nokta = ''")).toInt(), 1);
    // The earlier readings of that round end at 10.12 08:20, so 14.12 12:20 gives 100 hours,
    // stored whole as text.
    EXPECT_EQ(t.scalar(QStringLiteral("select Sure from devriyeraporu where Nokta = 'A'")).toString(), QStringLiteral("100:00"));
    // All three rows keep the round start as stored day and month "10.12" and time "08:00", beside
    // the plain-visit note.
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from devriyeraporu where Aciklama = '*OK*' and TarihBasla = '10.12' "
                                      "and SaatBasla = '08:00'")).toInt(), 3);
}

TEST(ScratchTables, EachConnectionKeepsItsOwnRows)
{
    TestContext t(QStringLiteral("pscr"));
    t.open();
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    addPatroller(t, 2, QStringLiteral("Ece"), QStringLiteral("Su"));
    const QDate d(2026, 12, 10);
    addMove(t, {"Ali", "Kaya", "A", d, "08:10", 1, d, "08:00"});
    addMove(t, {"Ece", "Su", "B", d, "08:20", 2, d, "08:00"});
    addMove(t, {"Ece", "Su", "C", d, "08:30", 2, d, "08:00"});

    // A second workstation on the same database (on another node of a cluster).
    AppContext other;
    other.ui = &t.ui;
    other.connection = TestServer::entry(QStringLiteral("velmarond"), TestServer::otherServer());
    other.databaseName = t.ctx.databaseName;
    other.language = t.ctx.language;
    other.data = std::make_unique<DataModule>(other);
    // Bootstrap has to succeed before the second context can run a report.
    ASSERT_TRUE(other.data->bootstrap().ok);

    NameList ali, ece;
    ali.fill(patrollerNames(*t.ctx.data));
    // ali checks item 0 and ece item 1, in the order of patrollerNames. The runs give 1 row for
    // Ali and 2 for Ece.
    ali.setChecked(0, true);
    ali.setCurrent(0);
    ece.fill(patrollerNames(*t.ctx.data));
    ece.setChecked(1, true);
    ece.setCurrent(1);
    const ReportRange r = ReportRange::convert(QStringLiteral("10.12.2026 00:00"), QStringLiteral("10.12.2026 23:00"));
    NullProgress p;
    EXPECT_EQ(PatrolReport::run(t.ctx, r, QStringLiteral("0"), ali, p), 1);
    // Each run writes to devriyeraporu on its own connection. The second run does not clear or see
    // the first one's rows.
    EXPECT_EQ(PatrolReport::run(other, r, QStringLiteral("0"), ece, p), 2);
    // The first workstation still reads its own row under the shared name.
    Dataset& mine = t.ctx.data->add(QStringLiteral("Kontrol"));
    mine.setSql(QStringLiteral("select * from devriyeraporu"));
    mine.open();
    ASSERT_EQ(mine.recordCount(), 1);
    EXPECT_EQ(mine.text(QStringLiteral("Devriye")), QStringLiteral("Ali Kaya"));
    // The report's dataset on the first connection also still holds that one row.
    EXPECT_EQ(ReportTable::fromDataset(t.ctx.data->ds(QStringLiteral("DevriyeRaporuQ"))).rows.size(), 1);
    // Rows stored through a dataset go to the workstation's copy as well.
    prepareScratchTable(*t.ctx.data, QStringLiteral("NoktaRaporu"));
    Dataset& nokta = t.ctx.data->ds(QStringLiteral("NoktaRaporuQ"));
    nokta.setSql(QStringLiteral("select * from noktaraporu"));
    nokta.open();
    nokta.append();
    nokta.setValue(QStringLiteral("Nokta"), QStringLiteral("Giriş"));
    ASSERT_TRUE(nokta.post());
    // The scalar query on the same connection sees the posted row in that connection's copy.
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from noktaraporu")).toInt(), 1);
    // The shared tables are left untouched.
    other.data.reset();
    // Both names still exist as real tables of the database.
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from information_schema.tables where table_schema = ? and "
                                      "table_name in ('devriyeraporu', 'noktaraporu')"),
                       {t.ctx.databaseName}).toInt(), 2);
    // A cloned connection is a new connection with no copies of its own, so it reads the shared
    // tables. They must still hold no rows.
    QSqlDatabase shared = QSqlDatabase::cloneDatabase(t.ctx.data->db(), QStringLiteral("shared-look"));
    ASSERT_TRUE(shared.open());
    {
        QSqlQuery q(shared);
        ASSERT_TRUE(q.exec(QStringLiteral("select (select count(*) from devriyeraporu) + (select count(*) from noktaraporu)")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    shared.close();
    // removeDatabase is called only after every handle to the connection is dropped. Otherwise Qt
    // warns that the connection is still in use.
    shared = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("shared-look"));
}

// ---- output ---------------------------------------------------------------------------

namespace {
// The spans with ids are memo targets. The rows table binds to dataset DevriyeRaporuQF and starts
// a group band whenever Devriye changes. Each th names a field, with optional width, type and date
// format. The page footer uses the {{Page}}, {{Pages}} and {{PrintDate}} placeholders.
const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Deneme</title><style>.t{font-weight:bold}</style></head>
<body>
<div class="report-header"><p class="t">Deneme</p><p>Firma: <span id="Sirket">-</span></p>
<p><span id="Memo17">x</span> / <span id="Memo18">y</span></p></div>
<table class="rows" data-dataset="DevriyeRaporuQF" data-group="Devriye">
<thead><tr><th data-field="Nokta" data-width="3">Nokta</th><th data-field="Zaman" data-type="date" data-format="dd.MM.yyyy">Tarih</th>
<th data-field="Saat" data-type="time">Saat</th><th data-field="Sira" data-type="number">Sıra</th></tr></thead></table>
<div class="page-footer"><p>Sayfa {{Page}} / {{Pages}} · {{PrintDate}}</p></div>
</body></html>
)";

// The first n/2 rows are Ali Kaya and the rest Ece Su, which gives two Devriye groups. Nokta is
// padded to three digits, Saat is 08:(i mod 60), and Sira is i+1 as a double. With n = 2, row 0 is
// Ali Kaya with Sira 1 and row 1 is Ece Su with Sira 2.
ReportTable sampleTable(int n)
{
    ReportTable t;
    t.fields = {QStringLiteral("Devriye"), QStringLiteral("Nokta"), QStringLiteral("Zaman"), QStringLiteral("Saat"),
                QStringLiteral("Sira")};
    for (int i = 0; i < n; ++i)
        t.rows.append({i < n / 2 ? QStringLiteral("Ali Kaya") : QStringLiteral("Ece Su"),
                       QStringLiteral("Nokta-%1").arg(i, 3, 10, QLatin1Char('0')),
                       QDateTime(QDate(2026, 12, 10), QTime(0, 0)), QStringLiteral("08:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                       double(i + 1)});
    return t;
}

// Waits up to 30 seconds and returns only the standard output. The exit code is not checked here.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

TEST(ReportOutput, PdfAndHtmlHoldMemosAndEveryRow)
{
    ReportTemplate tpl;
    QString err;
    ASSERT_TRUE(tpl.setSource(QString::fromUtf8(kTemplate), &err)) << err.toStdString();
    // The dataset name comes from the data-dataset attribute of the rows table.
    EXPECT_EQ(tpl.datasetName(), QStringLiteral("DevriyeRaporuQF"));
    ASSERT_EQ(tpl.columns().size(), 4);
    ReportDocument doc(tpl);
    // The template has no Memo4: it is skipped, and every memo after it is still set.
    const QStringList missing = doc.setMemos({{QStringLiteral("Memo4"), QStringLiteral("?")},
                                              {QStringLiteral("Memo17"), QStringLiteral("10.12.2026 08:00")},
                                              {QStringLiteral("Memo18"), QStringLiteral("11.12.2026 08:00")},
                                              {QStringLiteral("Sirket"), QStringLiteral("Marmara & Ege <Lojistik>")}});
    EXPECT_EQ(missing, QStringList{QStringLiteral("Memo4")});
    doc.setTable(QStringLiteral("DevriyeRaporuQF"), sampleTable(150));
    // A fixed print time makes {{PrintDate}} show 13.12.2026 09:15 in the checks below.
    doc.setPrintTime(QDateTime(QDate(2026, 12, 13), QTime(9, 15)));

    const QString html = doc.toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("10.12.2026 08:00")));
    // The company text is escaped in the HTML, so &, < and > become entities once.
    EXPECT_TRUE(html.contains(QStringLiteral("Marmara &amp; Ege &lt;Lojistik&gt;")));
    for (int i = 0; i < 150; ++i)
        EXPECT_TRUE(html.contains(QStringLiteral("Nokta-%1").arg(i, 3, 10, QLatin1Char('0')))) << i;

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    ASSERT_TRUE(doc.writePdf(pdf, &err)) << err.toStdString();
    // With "-" as the output file, pdftotext writes the text, one form feed per page, to standard
    // output.
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Firma: Marmara & Ege <Lojistik>")));
    EXPECT_TRUE(text.contains(QStringLiteral("11.12.2026 08:00")));
    EXPECT_TRUE(text.contains(QStringLiteral("13.12.2026 09:15")));
    for (int i = 0; i < 150; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("Nokta-%1").arg(i, 3, 10, QLatin1Char('0')))) << i;
    // 150 rows take more than a page; every page says which of how many it is.
    const int pages = int(text.count(QLatin1Char('\f')));
    ASSERT_GE(pages, 3);
    // The last page shows "Sayfa N / N" with N the page count.
    EXPECT_TRUE(text.contains(QStringLiteral("Sayfa %1 / %1").arg(pages)));
    EXPECT_TRUE(text.contains(QStringLiteral("Ece Su")));   // the group band
}

namespace {
// Placeholders in the title and in every band; the values put in carry placeholders too.
const char* kPlaceholderTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Rapor {{memo:Sirket}} {{Pages}}</title></head>
<body>
<div class="report-header"><p>Tur: <span id="Memo39">-</span></p><p>Firma: <span id="Sirket">-</span></p>
<p>Not: <span id="Memo4">-</span></p></div>
<div class="page-header"><p>Baslik [{{Title}}] Sirket [{{memo:Sirket}}]</p></div>
<table class="rows" data-dataset="DevriyeRaporuQF" data-group="Devriye">
<thead><tr><th data-field="Nokta" data-width="3">Nokta</th><th data-field="Sira" data-type="number">Sıra</th></tr></thead></table>
<div class="report-summary"><p>Ozet [{{memo:Memo4}}] {{{Pages}}}</p></div>
<div class="page-footer"><p>Sayfa {{Page}} / {{Pages}} · {{PrintDate}}</p></div>
</body></html>
)";

// The texts of a workbook's shared strings, entities decoded.
QStringList workbookStrings(const QString& path)
{
    // Each t element of sharedStrings.xml is one text. readElementText returns it with entities
    // decoded.
    QXmlStreamReader x(run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/sharedStrings.xml")}));
    QStringList out;
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("t"))
            out << x.readElementText();
    return out;
}
}

// Names, company texts, row cells and the title are printed as they are, whatever
// placeholders they hold, in the PDF, the HTML and the workbook; the template's own
// placeholders are still expanded, and HTML stays escaped.
TEST(ReportOutput, ValuesArePrintedLiterallyNeverExpanded)
{
    // Every value carries placeholders, and the tour name also carries the HTML special
    // characters.
    const QString tour = QStringLiteral("Tur'\"<&>{{Pages}}");
    const QString company = QStringLiteral("A={{Pages}} C={{memo:Memo39}}");
    const QString note = QStringLiteral("{{Title}} {{PrintDate}} {{Page}} {{memo:Sirket}}");
    const QString cell = QStringLiteral("Nokta {{Page}}/{{Pages}} {{memo:Memo4}}");
    const QString title = QStringLiteral("Rapor {{memo:Sirket}} {{Pages}}");

    ReportTemplate tpl;
    QString err;
    ASSERT_TRUE(tpl.setSource(QString::fromUtf8(kPlaceholderTemplate), &err)) << err.toStdString();
    // The title is kept exactly as written in the template's <title>, placeholders included.
    EXPECT_EQ(tpl.title(), title);
    ReportDocument doc(tpl);
    // All three ids exist in the template, so no memo is reported missing.
    EXPECT_TRUE(doc.setMemos({{QStringLiteral("Memo39"), tour}, {QStringLiteral("Sirket"), company},
                              {QStringLiteral("Memo4"), note}})
                    .isEmpty());
    // The memo is stored exactly as given.
    EXPECT_EQ(doc.reportTemplate().memo(QStringLiteral("Memo39")), tour);
    ReportTable t;
    t.fields = {QStringLiteral("Devriye"), QStringLiteral("Nokta"), QStringLiteral("Sira")};
    // 120 rows fill at least two pages. Every row's Devriye value is the same placeholder text, so
    // there is one group band.
    for (int i = 0; i < 120; ++i)
        t.rows.append({QStringLiteral("{{Pages}} Ekip"), i == 0 ? cell : QStringLiteral("N%1").arg(i), double(i)});
    doc.setTable(QStringLiteral("DevriyeRaporuQF"), t);
    doc.setPrintTime(QDateTime(QDate(2026, 12, 13), QTime(9, 15)));

    // Texts that must appear verbatim in every output. The summary repeats the note through
    // {{memo:Memo4}}.
    const QStringList literal{QStringLiteral("Tur: ") + tour,
                              QStringLiteral("Firma: ") + company,
                              QStringLiteral("Not: ") + note,
                              QStringLiteral("Ozet [") + note + QStringLiteral("]"),
                              cell,
                              QStringLiteral("{{Pages}} Ekip")};

    // PDF: every page header names the title and the company as they are.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    ASSERT_TRUE(doc.writePdf(pdf, &err)) << err.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Splitting on form feeds with SkipEmptyParts drops the empty piece after the last page.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    for (const QString& s : literal)
        EXPECT_TRUE(text.simplified().contains(s)) << s.toStdString() << "\n" << text.toStdString();
    // From the second page on, the page header expands {{Title}} and {{memo:Sirket}} to the raw
    // title and company text, without expanding them again.
    for (int p = 1; p < pages.size(); ++p)
        EXPECT_TRUE(pages[p].simplified().contains(QStringLiteral("Baslik [%1] Sirket [%2]").arg(title, company)))
            << "page " << p + 1 << "\n" << pages[p].toStdString();
    // Each page's footer carries its own number, the total and the fixed print time.
    for (int p = 0; p < pages.size(); ++p)
        EXPECT_TRUE(pages[p].simplified().contains(QStringLiteral("Sayfa %1 / %2 · 13.12.2026 09:15").arg(p + 1).arg(pages.size())))
            << "page " << p + 1;
    // In "{{{Pages}}}" the inner placeholder is expanded and the outer braces stay, so it gives
    // "{N}".
    EXPECT_TRUE(text.contains(QStringLiteral("] {%1}").arg(pages.size()))) << "a brace around {{Pages}}";

    // HTML: the values escaped once, their braces as they are.
    const QString html = doc.toHtml();
    for (const QString& s : {tour, company, note, cell})
        EXPECT_TRUE(html.contains(s.toHtmlEscaped())) << s.toStdString();
    // The company text holds no character HTML escapes, so it appears unchanged inside its span.
    EXPECT_TRUE(html.contains(QStringLiteral("<span id=\"Sirket\">") + company + QStringLiteral("</span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>") + title.toHtmlEscaped() + QStringLiteral("</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Tur'&quot;&lt;&amp;&gt;{{Pages}}"))) << html.toStdString();
    // The HTML is one page, so its footer reads 1 of 1.
    EXPECT_TRUE(html.contains(QStringLiteral("Sayfa 1 / 1 · 13.12.2026 09:15")));
    // The HTML is turned into plain text, so the checks see the text a reader would see, not the
    // escaped source.
    const QString shown = QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
    for (const QString& s : literal)
        EXPECT_TRUE(shown.contains(s)) << s.toStdString();

    // Workbook: the header and summary lines and the cells.
    const QString xlsx = dir.filePath(QStringLiteral("r.xlsx"));
    ASSERT_TRUE(doc.writeXlsx(xlsx, &err)) << err.toStdString();
    // The shared strings are joined so that each expected text can be found with one contains
    // check.
    const QString strings = workbookStrings(xlsx).join(QLatin1Char('\n'));
    for (const QString& s : literal)
        EXPECT_TRUE(strings.contains(s)) << s.toStdString() << "\n" << strings.toStdString();
}

TEST(ReportOutput, WorkbookCellsHaveRealTypes)
{
    ReportTemplate tpl;
    // setSource is called here without an error string.
    ASSERT_TRUE(tpl.setSource(QString::fromUtf8(kTemplate)));
    ReportDocument doc(tpl);
    doc.setTable(QStringLiteral("DevriyeRaporuQF"), sampleTable(2));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xlsx"));
    QString err;
    ASSERT_TRUE(doc.writeXlsx(path, &err)) << err.toStdString();
    const QString sheet = run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    const QString strings = run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/sharedStrings.xml")});
    EXPECT_TRUE(strings.contains(QStringLiteral("Nokta-000")));
    // The date is a number (46366 = 10.12.2026) with a date style, the time a day fraction,
    // the position a plain number.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>46366</v>"))) << sheet.toStdString();
    // Row 0's Saat is "08:00", which is 8/24 of a day.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>0.3333333333333333</v>"))) << sheet.toStdString();
    // Row 1's Sira is 2, written as a plain number.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>2</v>")));
}

TEST(ReportOutput, MissingTemplateGivesAnEmptyReport)
{
    TestProgramFolder folder(QStringLiteral("tpl"));
    AppContext ctx;
    ctx.folder = ProgramFolder(folder.root());
    // No template named "Yok" exists in the folder, so prepare gives an empty template.
    const ReportDocument doc = ReportOutput::prepare(ctx, QStringLiteral("Yok"), {{QStringLiteral("Memo17"), QStringLiteral("x")}},
                                                     QStringLiteral("DevriyeRaporuQF"), sampleTable(3));
    EXPECT_TRUE(doc.reportTemplate().isEmpty());
    QTemporaryDir dir;
    // The empty report still writes a PDF.
    EXPECT_TRUE(doc.writePdf(dir.filePath(QStringLiteral("e.pdf"))));
    // Without a template there are no columns, so the rows never reach the output.
    EXPECT_FALSE(doc.toHtml().contains(QStringLiteral("Nokta-000")));
    // The workbook folder is not created by the program.
    EXPECT_THROW(ReportOutput::writeWorkbook(ctx, doc, QStringLiteral("Yok/Devriye Raporu")), ReportError);
}

TEST(ReportOutput, DeliveredTemplatesParseAndBindTheirDatasets)
{
    const struct {
        const char *base, *dataset;
        QStringList memos;
    } delivered[] = {
        {"Hareketler", "AralikQ", {}},
        {"DevriyeRaporu", "DevriyeRaporuQF", {"Memo17", "Memo18", "Sirket"}},
        {"NoktaRaporu", "NoktaRaporuQF", {"Memo17", "Memo18", "Sirket"}},
        {"OlayRaporu", "OlayRaporuQF", {"Memo4", "Memo5", "Baslik"}},
        {"TurRaporu", "TurRaporuQF",
         {"Memo4", "Memo5", "Memo28", "Memo29", "Memo30", "Memo32", "Memo35", "Memo37", "Memo39", "Sirket",
          "TurYapilmadi", "KontrolEdilmemis", "HenuzGelmedi"}},
        {"KontrolNoktaRaporu", "KontrolNoktaRaporuQF", {"Memo4", "Memo5", "Sirket", "HenuzGelmedi"}},
    };
    for (const auto& d : delivered) {
        ReportTemplate t;
        QString err;
        // The delivered templates are read from the source tree's data/Rapor folder as
        // <base>.html.
        QFile f(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Rapor/") + QLatin1String(d.base) + QStringLiteral(".html"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << d.base;
        EXPECT_TRUE(t.setSource(QString::fromUtf8(f.readAll()), &err)) << d.base << ": " << err.toStdString();
        EXPECT_EQ(t.datasetName(), QLatin1String(d.dataset));
        EXPECT_FALSE(t.columns().isEmpty()) << d.base;
        // Every memo id the program fills for that report must exist in its template.
        for (const QString& m : d.memos)
            EXPECT_TRUE(t.hasMemo(m)) << d.base << " " << m.toStdString();
    }
}

TEST(ReportOutput, CsvUsesTheDatasetsColumnNames)
{
    TestContext t(QStringLiteral("pcsv"));
    t.open();
    // The comma in the surname forces the CSV field to be quoted.
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya, Jr."));
    const QDate d(2026, 12, 10);
    addMove(t, {"Ali", "Kaya, Jr.", "A", d, "08:10", 1, d, "08:00"});
    ASSERT_EQ(runPatrol(t, QStringLiteral("10.12.2026 00:00"), QStringLiteral("10.12.2026 23:00"), QStringLiteral("0"),
                        all(*t.ctx.data)), 1);
    const QString csv = ReportDocument::toCsv(ReportTable::fromDataset(t.ctx.data->ds(QStringLiteral("DevriyeRaporuQ"))));
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // The header uses the dataset's own column names, in the dataset's order.
    EXPECT_EQ(lines[0], QStringLiteral("Devriye,Nokta,Tarih,Saat,Sure,Aciklama,SaatBasla,TarihBasla,Zaman"));
    // Zaman, the last column, starts with 46366.34. That is the 10.12.2026 day number plus
    // 490/1440 ≈ 0.34 of a day for 08:10.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"Ali Kaya, Jr.\",A,10.12,08:10,00:10,*OK*,08:00,10.12,46366.34")))
        << lines[1].toStdString();
}

// A text a spreadsheet would run as a formula is written as text; numbers stay numbers.
TEST(ReportOutput, CsvCellsAreNeverFormulas)
{
    struct Case {
        QVariant value;
        const char* written;
    };
    // A leading =, +, -, @ or tab gets an apostrophe. A field that holds a comma or quote is
    // quoted, with inner quotes doubled and the apostrophe inside the quotes. Texts that are plain
    // numbers, such as "-5", are written unchanged.
    const Case cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x\")"), "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {QStringLiteral("=1+2"), "'=1+2"},
        {QStringLiteral("+90 212 555"), "'+90 212 555"},
        {QStringLiteral("-2+3"), "'-2+3"},
        {QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
        {QStringLiteral("\tx"), "'\tx"},
        {QStringLiteral("=a,b"), "\"'=a,b\""},   // the guard goes inside the quotes
        {QStringLiteral("-5"), "-5"},                   // a plain number, as text
        {QStringLiteral("-2.5"), "-2.5"},
        {-5, "-5"},                                     // a number column
        {-0.25, "-0.25"},
        {QStringLiteral("Ali - Kaya"), "Ali - Kaya"},   // only the first character counts
        {QStringLiteral("'=x"), "'=x"},
        {QString(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        ReportTable table;
        table.fields = {QStringLiteral("A"), QStringLiteral("B")};
        // The second column shows that the guard touches only the first field.
        table.rows = {{c.value, QStringLiteral("son")}};
        // The output is the header line and one row line, each ending in a newline.
        EXPECT_EQ(ReportDocument::toCsv(table), QStringLiteral("A,B\n%1,son\n").arg(QString::fromUtf8(c.written)));
    }
    // Column names are guarded too.
    ReportTable named;
    named.fields = {QStringLiteral("=x")};
    // A table with no rows gives only its header line.
    EXPECT_EQ(ReportDocument::toCsv(named), QStringLiteral("'=x\n"));
}

TEST(ReportCli, PatrolToCsvAndPdf)
{
    TestContext t(QStringLiteral("pcli"));
    t.open();
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    addPatroller(t, 2, QStringLiteral("Ece"), QStringLiteral("Su"));
    const QDate d(2026, 12, 10);
    addMove(t, {"Ece", "Su", "B", d, "08:20", 2, d, "08:00"});
    addMove(t, {"Ali", "Kaya", "A", d, "08:10", 1, d, "08:00"});
    addMove(t, {"Ali", "Kaya", "C", d, "08:40", 1, d, "08:00"});
    // The command-line program is looked up in the build folder.
    const QString cli = QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli");
    ASSERT_TRUE(QFileInfo::exists(cli));
    QTemporaryDir out;
    // Every call runs the report command against the test's program folder and returns the exit
    // code, waiting up to 60 seconds.
    auto runCli = [&](const QStringList& args) {
        QProcess p;
        p.start(cli, QStringList{QStringLiteral("--program-folder"), t.folder.root(), QStringLiteral("report")} + args);
        p.waitForFinished(60000);
        return p.exitCode();
    };
    const QString csv = out.filePath(QStringLiteral("p.csv")), pdf = out.filePath(QStringLiteral("p.pdf"));
    // --name keeps only Ali Kaya. One run writes both the CSV and the PDF.
    ASSERT_EQ(runCli({QStringLiteral("patrol"), QStringLiteral("--from"), QStringLiteral("10.12.2026 00:00"),
                      QStringLiteral("--to"), QStringLiteral("10.12.2026 23:59"), QStringLiteral("--pen"), QStringLiteral("0"),
                      QStringLiteral("--name"), QStringLiteral("Ali Kaya"), QStringLiteral("--csv"), csv,
                      QStringLiteral("--pdf"), pdf}),
              0);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header plus Ali's two readings. Ece's reading is not selected.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Ali Kaya,A,10.12,08:10,00:10,")));
    // C at 08:40 counts from A at 08:10, so Sure is 30 minutes.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Ali Kaya,C,10.12,08:40,00:30,")));
    EXPECT_GT(QFileInfo(pdf).size(), 1000);

    // A range that is not a date and time fails before anything is written.
    const QString bad = out.filePath(QStringLiteral("bad.csv"));
    // 31 February is rejected before any output file is opened, so the exit code is 1 and bad.csv
    // does not exist.
    EXPECT_EQ(runCli({QStringLiteral("patrol"), QStringLiteral("--from"), QStringLiteral("31.02.2026 10:00"),
                      QStringLiteral("--csv"), bad}),
              1);
    EXPECT_FALSE(QFileInfo::exists(bad));

    // The movement list by round start date.
    const QString mcsv = out.filePath(QStringLiteral("m.csv"));
    // From and to are the same midnight, and movements are selected by their round start date, so
    // the 10.12 readings are listed. --adi keeps the patrollers whose first name is Ece.
    ASSERT_EQ(runCli({QStringLiteral("movements"), QStringLiteral("--from"), QStringLiteral("10.12.2026 00:00"),
                      QStringLiteral("--to"), QStringLiteral("10.12.2026 00:00"), QStringLiteral("--adi"),
                      QStringLiteral("Ece"), QStringLiteral("--csv"), mcsv}),
              0);
    QFile m(mcsv);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    const QStringList mlines = QString::fromUtf8(m.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(mlines.size(), 2);
    EXPECT_TRUE(mlines[0].startsWith(QStringLiteral("KIMLIK,Adi,Soyadi,AdSoyad,Kartno,Nokta,Tarih,Saat")));
    // Ece's one reading is the only data row.
    EXPECT_TRUE(mlines[1].contains(QStringLiteral(",Ece,Su,Ece Su,")));
}
