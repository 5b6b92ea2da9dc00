// Processing of the pending readings file against the real server: rounds, movement rows,
// the repeat test, Sure bookkeeping, events, impacts, undefined cards, atomic runs, bad input.
#include "base/CalendarTime.h"
#include "base/FolderLock.h"
#include "processing/ReadingProcessor.h"
#include "store/DataModule.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Processing;

namespace {

const QString kAli = QStringLiteral("00000000A1");
const QString kAyse = QStringLiteral("00000000A2");
const QString kKapi = QStringLiteral("0000000C01");
const QString kDepo = QStringLiteral("0000000C02");
const QString kOtopark = QStringLiteral("0000000C03");
const QString kYangin = QStringLiteral("00000000E1");
const QString kUnknown = QStringLiteral("ABCDEF0123");

// One BackupLine as the download writes it.
QString L(const QString& card, const QString& when, const QString& terminal = QStringLiteral("T1"))
{
    return terminal + QLatin1Char(',') + card + QStringLiteral(",1 ") + when;
}

struct ProcessingFixture : ::testing::Test {
    TestContext t{QStringLiteral("proc")};

    void SetUp() override
    {
        t.open();
        t.exec(QStringLiteral("insert into terminal (Kayitno, Terminal, KartAralik, SilmeDurum) values (1, 'T1', 0, 'H')"));
        t.exec(QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1, ?, 'Ali', 'Veli'), "
                              "(2, ?, 'Ayşe', 'Kaya')"),
               {kAli, kAyse});
        t.exec(QStringLiteral("insert into nokta (Kayitno, Kartno, Adi, IlkNokta) values (1, ?, 'Kapı', 'E'), "
                              "(2, ?, 'Depo', 'H'), (3, ?, 'Otopark', 'H')"),
               {kKapi, kDepo, kOtopark});
        t.exec(QStringLiteral("insert into olay (Kayitno, Kartno, Adi) values (1, ?, 'Yangın')"), {kYangin});
    }

    void writePending(const QStringList& lines)
    {
        QByteArray b;
        for (const QString& l : lines)
            b += l.toLatin1() + "\r\n";
        t.folder.writeFile(kPendingFile, b);
    }
    QByteArray pending() const { return t.folder.readFile(kPendingFile); }

    Summary process(const QStringList& lines)
    {
        writePending(lines);
        NullProgress progress;
        Summary s = ReadingProcessor(t.ctx).run(progress);
        EXPECT_TRUE(pending().isEmpty()) << "the pending file is emptied after a run";
        return s;
    }

    // Rows of a statement as maps, column names in lower case.
    QList<QVariantMap> rows(const QString& sql)
    {
        QList<QVariantMap> out;
        QSqlQuery q(t.ctx.data->db());
        if (!q.exec(sql)) {
            ADD_FAILURE() << q.lastError().text().toStdString();
            return out;
        }
        while (q.next()) {
            QVariantMap m;
            for (int i = 0; i < q.record().count(); ++i)
                m.insert(q.record().fieldName(i).toLower(), q.value(i));
            out << m;
        }
        return out;
    }
    QList<QVariantMap> movements()
    {
        return rows(QStringLiteral(
            "select KIMLIK, Adi, Soyadi, AdSoyad, Kartno, Nokta, date_format(Tarih, '%Y-%m-%d %H:%i') as Tarih, Saat, "
            "GirisNum, Kayitno, Terminal, date_format(DevriyeTarih, '%Y-%m-%d %H:%i') as DevriyeTarih, Sure, Olay, "
            "Son, date_format(TarihBasla, '%Y-%m-%d %H:%i') as TarihBasla, SaatBasla, SaatBaslaN, Zaman "
            "from gcdata order by KIMLIK"));
    }
    QList<QVariantMap> undefinedCards()
    {
        return rows(QStringLiteral("select Kartno, date_format(Tarih, '%Y-%m-%d') as Tarih, Saat, Kayitno "
                                   "from tanimsizkartlar order by Kartno"));
    }
    QVariantMap patroller(int kayitno)
    {
        const auto r = rows(QStringLiteral("select Aktif, date_format(Tarih, '%Y-%m-%d %H:%i') as Tarih, Saat "
                                           "from devriye where Kayitno=%1").arg(kayitno));
        return r.isEmpty() ? QVariantMap() : r.first();
    }
    // Everything a run may change, as text.
    QString snapshot()
    {
        QString s;
        for (const char* sql : {"select * from gcdata order by KIMLIK", "select * from devriye order by Kayitno",
                                "select * from tanimsizkartlar order by Kartno"}) {
            for (const QVariantMap& m : rows(QString::fromLatin1(sql))) {
                for (auto it = m.cbegin(); it != m.cend(); ++it)
                    s += it.key() + QLatin1Char('=') + (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString()) + QLatin1Char(';');
                s += QLatin1Char('\n');
            }
        }
        return s;
    }
};

QString rejectedFileText(const TestContext& t)
{
    return QString::fromLatin1(t.folder.readFile(kRejectedFile));
}

qint64 zamanOf(int y, int mo, int d, int h, int mi) { return CalendarTime::zaman(QDate(y, mo, d), h, mi); }

} // namespace

// The undefined-card list shows the cards of the latest processing that had readings: a run
// with nothing to process (the hourly fetch of an empty reader) or only rejected lines leaves
// it as it was; a run with readings replaces it.
TEST_F(ProcessingFixture, OnlyARunWithReadingsReplacesTheUndefinedList)
{
    t.exec(QStringLiteral("insert into tanimsizkartlar (Kartno, Tarih, Saat, Kayitno) values ('1111111111', '2009-01-01', '10:00', 0)"));
    const struct {
        const char* what;
        QStringList file;
        QStringList listed;
    } cases[] = {
        {"empty file", {}, {QStringLiteral("1111111111")}},
        {"only rejected lines", {QStringLiteral("T1,short")}, {QStringLiteral("1111111111")}},
        {"readings without an unknown card", {L(kAli, QStringLiteral("2009/02/03 08:00:00"))}, {}},
        {"an unknown card", {L(kUnknown, QStringLiteral("2009/02/03 08:01:00"))}, {kUnknown}},
        {"the same file again", {L(kUnknown, QStringLiteral("2009/02/03 08:01:00"))}, {kUnknown}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        process(c.file);
        QStringList listed;
        for (const QVariantMap& m : undefinedCards())
            listed << m.value("kartno").toString();
        EXPECT_EQ(listed, c.listed);
    }
    EXPECT_EQ(movements().size(), 0);
}

// A patroller card then three checkpoints: the round's start on every row, Sure the time
// since the start, every column of the movement row.
TEST_F(ProcessingFixture, RoundWithThreeCheckpoints)
{
    const Summary s = process({L(kAli, QStringLiteral("2009/02/03 08:00:12")), L(kKapi, QStringLiteral("2009/02/03 08:10:00")),
                               L(kDepo, QStringLiteral("2009/02/03 08:25:59")), L(kOtopark, QStringLiteral("2009/02/03 08:45:01"))});
    EXPECT_EQ(s.linesRead, 4);
    EXPECT_EQ(s.patrollerCards, 1);
    EXPECT_EQ(s.movements, 3);
    EXPECT_EQ(s.linesDropped(), 0);

    const QVariantMap p = patroller(1);
    EXPECT_EQ(p.value("aktif").toString(), "E");
    EXPECT_EQ(p.value("tarih").toString(), "2009-02-03 00:00");
    EXPECT_EQ(p.value("saat").toString(), "08:00");

    const auto m = movements();
    ASSERT_EQ(m.size(), 3);
    const char* names[] = {"Kapı", "Depo", "Otopark"};
    const QString cards[] = {kKapi, kDepo, kOtopark};
    const char* times[] = {"08:10", "08:25", "08:45"};
    const char* sures[] = {"00:10", "00:25", "00:45"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap& r = m[i];
        EXPECT_EQ(r.value("kimlik").toLongLong(), i + 1);
        EXPECT_EQ(r.value("adi").toString(), "Ali");
        EXPECT_EQ(r.value("soyadi").toString(), "Veli");
        EXPECT_EQ(r.value("adsoyad").toString(), "Ali Veli");
        EXPECT_EQ(r.value("kartno").toString(), cards[i]);
        EXPECT_EQ(r.value("nokta").toString(), QString::fromUtf8(names[i]));
        EXPECT_EQ(r.value("tarih").toString(), "2009-02-03 00:00");
        EXPECT_EQ(r.value("saat").toString(), times[i]);
        EXPECT_EQ(r.value("girisnum").toInt(), CalendarTime::minutesOfDay(QString::fromLatin1(times[i])));
        EXPECT_EQ(r.value("kayitno").toLongLong(), 1);
        EXPECT_EQ(r.value("terminal").toString(), "T1");
        EXPECT_EQ(r.value("devriyetarih").toString(), "2009-02-03 08:00");
        EXPECT_EQ(r.value("sure").toString(), sures[i]);
        EXPECT_TRUE(r.value("olay").isNull());
        EXPECT_EQ(r.value("son").toString(), "E");
        EXPECT_EQ(r.value("tarihbasla").toString(), "2009-02-03 00:00");
        EXPECT_EQ(r.value("saatbasla").toString(), "08:00");
        EXPECT_EQ(r.value("saatbaslan").toInt(), 480);
        EXPECT_EQ(r.value("zaman").toLongLong(),
                  zamanOf(2009, 2, 3, 8, CalendarTime::minutesOfDay(QString::fromLatin1(times[i])) - 480));
    }
}

TEST_F(ProcessingFixture, SameTagTwiceInAMinuteCountsOnce)
{
    const Summary s = process({L(kAli, QStringLiteral("2009/02/03 08:00:00")), L(kKapi, QStringLiteral("2009/02/03 08:10:05")),
                               L(kKapi, QStringLiteral("2009/02/03 08:10:50"))});
    EXPECT_EQ(s.movements, 1);
    EXPECT_EQ(s.repeatedVisits, 1);
    EXPECT_EQ(movements().size(), 1);
}

// 10:05 and 10:40 in one round: only the latest visit keeps its Sure, whether the earlier
// visit was written in the same run or in an earlier one.
TEST_F(ProcessingFixture, OnlyTheLatestVisitOfARoundKeepsSure)
{
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "two runs" : "one run");
        t.exec(QStringLiteral("delete from gcdata"));
        t.exec(QStringLiteral("delete from islenenokumalar"));   // the same readings are processed anew
        const QStringList first = {L(kAli, QStringLiteral("2009/02/03 10:00:00")), L(kKapi, QStringLiteral("2009/02/03 10:05:00")),
                                   L(kDepo, QStringLiteral("2009/02/03 10:20:00"))};
        const QStringList second = {L(kKapi, QStringLiteral("2009/02/03 10:40:00"))};
        if (split) {
            process(first);
            process(second);
        } else {
            process(first + second);
        }
        const auto m = movements();
        ASSERT_EQ(m.size(), 3);
        EXPECT_EQ(m[0].value("saat").toString(), "10:05");
        EXPECT_EQ(m[0].value("sure").toString(), "");
        EXPECT_EQ(m[1].value("sure").toString(), "00:20");   // another checkpoint keeps its own
        EXPECT_EQ(m[2].value("saat").toString(), "10:40");
        EXPECT_EQ(m[2].value("sure").toString(), "00:40");
    }
}

// A round begun at 23:50 with a reading at 00:20 the next day; a reading at exactly 00:00.
TEST_F(ProcessingFixture, RoundAcrossMidnight)
{
    process({L(kAli, QStringLiteral("2009/02/03 23:50:00")), L(kKapi, QStringLiteral("2009/02/04 00:00:30")),
             L(kDepo, QStringLiteral("2009/02/04 00:20:00"))});
    const auto m = movements();
    ASSERT_EQ(m.size(), 2);
    EXPECT_TRUE(m[0].value("girisnum").isNull()) << "00:00 leaves GirisNum empty";
    EXPECT_EQ(m[0].value("sure").toString(), "00:10");
    EXPECT_EQ(m[1].value("girisnum").toInt(), 1460);
    EXPECT_EQ(m[1].value("saatbaslan").toInt(), 1430);
    EXPECT_EQ(m[1].value("sure").toString(), "00:30");
    EXPECT_EQ(m[1].value("tarih").toString(), "2009-02-04 00:00");
    EXPECT_EQ(m[1].value("tarihbasla").toString(), "2009-02-03 00:00");
    EXPECT_EQ(m[1].value("devriyetarih").toString(), "2009-02-03 23:50");
    EXPECT_EQ(m[1].value("zaman").toLongLong(), zamanOf(2009, 2, 4, 0, 20));
}

// A second patroller card ends the first patroller's round; a tag read before any patroller
// card is an undefined card; a round carries over to the next run.
TEST_F(ProcessingFixture, PatrollerCardsAndRounds)
{
    Summary s = process({L(kKapi, QStringLiteral("2009/02/03 07:55:00")), L(kAli, QStringLiteral("2009/02/03 08:00:00")),
                         L(kKapi, QStringLiteral("2009/02/03 08:05:00")), L(kAyse, QStringLiteral("2009/02/03 09:00:00")),
                         L(kDepo, QStringLiteral("2009/02/03 09:10:00"))});
    EXPECT_EQ(s.patrollerCards, 2);
    EXPECT_EQ(s.movements, 2);
    EXPECT_EQ(s.undefinedCards, 1);
    const auto u = undefinedCards();
    ASSERT_EQ(u.size(), 1);
    EXPECT_EQ(u[0].value("kartno").toString(), kKapi);
    EXPECT_EQ(u[0].value("tarih").toString(), "2009-02-03");
    EXPECT_EQ(u[0].value("saat").toString(), "07:55");
    EXPECT_EQ(u[0].value("kayitno").toInt(), 0);
    EXPECT_EQ(patroller(1).value("aktif").toString(), "");
    EXPECT_EQ(patroller(2).value("aktif").toString(), "E");
    auto m = movements();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].value("adsoyad").toString(), "Ali Veli");
    EXPECT_EQ(m[1].value("adsoyad").toString(), QString::fromUtf8("Ayşe Kaya"));
    EXPECT_EQ(m[1].value("kayitno").toInt(), 2);

    // The next download continues Ayşe's round.
    s = process({L(kOtopark, QStringLiteral("2009/02/03 09:30:00"))});
    EXPECT_TRUE(undefinedCards().isEmpty()) << "the list holds the latest run's cards only";
    m = movements();
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[2].value("kayitno").toInt(), 2);
    EXPECT_EQ(m[2].value("devriyetarih").toString(), "2009-02-03 09:00");
    EXPECT_EQ(m[2].value("sure").toString(), "00:30");
}

// Events go to the latest movement row of the reading day or the day before, in this run or
// an earlier one; with none, the event is dropped.
TEST_F(ProcessingFixture, EventsAttachToTheLatestMovement)
{
    Summary s = process({L(kYangin, QStringLiteral("2009/02/03 07:00:00")), L(kAli, QStringLiteral("2009/02/03 08:00:00")),
                         L(kKapi, QStringLiteral("2009/02/03 08:05:00")), L(kYangin, QStringLiteral("2009/02/03 08:06:00")),
                         L(kDepo, QStringLiteral("2009/02/03 08:30:00"))});
    EXPECT_EQ(s.eventsWithoutMovement, 1);
    EXPECT_EQ(s.eventsAttached, 1);
    auto m = movements();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].value("olay").toString(), QString::fromUtf8("Yangın"));
    EXPECT_EQ(m[0].value("son").toString(), "");
    EXPECT_TRUE(m[1].value("olay").isNull());
    EXPECT_EQ(m[1].value("son").toString(), "E");

    // Next day, the next run: the event goes to the day before's latest row (08:30).
    s = process({L(kYangin, QStringLiteral("2009/02/04 06:00:00"))});
    EXPECT_EQ(s.eventsAttached, 1);
    m = movements();
    EXPECT_EQ(m[1].value("olay").toString(), QString::fromUtf8("Yangın"));
    EXPECT_EQ(m[1].value("son").toString(), "");

    // Two days later nothing is near enough.
    s = process({L(kYangin, QStringLiteral("2009/02/06 06:00:00"))});
    EXPECT_EQ(s.eventsWithoutMovement, 1);
}

// The impact card during a round: an impact record; without an active patroller nothing. It is
// never listed as an undefined card (it is the reader's shock marker, not a card to define).
// Processing the same file again changes nothing: a shock is
// counted once (the impact is not recorded again, though a patroller is active now).
TEST_F(ProcessingFixture, ImpactsAndRepeatedFile)
{
    const QStringList file = {L(kImpactCard, QStringLiteral("2009/02/03 07:00:00")), L(kAli, QStringLiteral("2009/02/03 08:00:00")),
                              L(kKapi, QStringLiteral("2009/02/03 08:05:00")),
                              L(kImpactCard, QStringLiteral("2009/02/03 08:07:00"))};
    Summary s = process(file);
    EXPECT_EQ(s.impacts, 1);
    EXPECT_EQ(s.movements, 1);
    auto m = movements();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[1].value("kartno").toString(), kImpactCard);
    EXPECT_TRUE(m[1].value("nokta").isNull());
    EXPECT_EQ(m[1].value("olay").toString(), storedImpactLabel(t.ctx.impactLabel));
    EXPECT_FALSE(t.ctx.impactLabel.isEmpty());
    EXPECT_EQ(m[1].value("adsoyad").toString(), "Ali Veli");
    EXPECT_EQ(m[1].value("sure").toString(), "00:07");
    EXPECT_TRUE(undefinedCards().isEmpty());
    EXPECT_EQ(s.undefinedCards, 0);
    EXPECT_EQ(s.undefinedReadings, 0);

    // Ali is still active from the first run; the 07:00 shock is still not recorded, since
    // that reading was processed already.
    const QString before = snapshot();
    s = process(file);
    EXPECT_EQ(s.alreadyProcessed, 4);
    EXPECT_EQ(s.movements, 0);
    EXPECT_EQ(s.repeatedVisits, 0);
    EXPECT_EQ(s.impacts, 0);
    EXPECT_EQ(movements().size(), 2);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ProcessingFixture, UndefinedCardReadFiveTimesIsListedOnce)
{
    QStringList file;
    for (int i = 0; i < 5; ++i)
        file << L(i % 2 ? kUnknown.toLower() : kUnknown, QStringLiteral("2009/02/03 1%1:0%1:00").arg(i));
    const Summary s = process(file);
    EXPECT_EQ(s.undefinedCards, 1);
    EXPECT_EQ(s.undefinedReadings, 5);
    const auto u = undefinedCards();
    ASSERT_EQ(u.size(), 1);
    EXPECT_EQ(u[0].value("kartno").toString(), kUnknown);
    EXPECT_EQ(u[0].value("saat").toString(), "10:00");
}

TEST_F(ProcessingFixture, NoTerminalRowDropsEveryLine)
{
    t.exec(QStringLiteral("delete from terminal"));
    const Summary s = process({L(kAli, QStringLiteral("2009/02/03 08:00:00")), L(kKapi, QStringLiteral("2009/02/03 08:05:00"))});
    EXPECT_EQ(s.dropped.value(DropReason::NoTerminal), 2);
    EXPECT_TRUE(movements().isEmpty());
    EXPECT_EQ(patroller(1).value("aktif").toString(), "");
}

// Bad lines are dropped with their reason; the good lines of the same file are processed.
TEST_F(ProcessingFixture, BadInputIsDroppedWithAReason)
{
    struct Case {
        QString line;
        DropReason reason;
    };
    const Case bad[] = {
        {QStringLiteral("T1,0000000C01,1 2009/02/03"), DropReason::ShortLine},
        {QStringLiteral(""), DropReason::ShortLine},
        {QStringLiteral("T1 0000000C01 1 2009/02/03 08:05:00"), DropReason::NoComma},
        {QStringLiteral("T1,0000000C01,1 2009/02/03 08.05.00"), DropReason::NoTimeColon},
        {QStringLiteral("T1,0000000G01,1 2009/02/03 08:05:00"), DropReason::BadCard},
        {QStringLiteral("T1,00000'0C01,1 2009/02/03 08:05:00"), DropReason::BadCard},
        {QStringLiteral("T1, 000000C01,1 2009/02/03 08:05:00"), DropReason::BadCard},
        {QStringLiteral("T1,0000000C01,1 2009/02/30 08:05:00"), DropReason::BadDate},
        {QStringLiteral("T1,0000000C01,1 2009-02-03 08:05:00"), DropReason::BadDate},
        {QStringLiteral("T1,0000000C01,1 0999/02/03 08:05:00"), DropReason::BadDate},
        {QStringLiteral("T1,0000000C01,1 2009/02/03 24:05:00"), DropReason::BadTime},
        {QStringLiteral("T1,0000000C01,1 2009/02/03 08:6x:00"), DropReason::BadTime},
        // A field of the wrong length pushes the time out of place; the field is named.
        {QStringLiteral("T1,0A1B2C3D4,1 2009/02/03 08:05:00"), DropReason::BadCard},
        {QStringLiteral("T1,0000000C01,1 2009/2/03 08:05:00"), DropReason::DateFormat},
        {QStringLiteral("T1,0000000C01,1 2026/1/1 08:05:00 "), DropReason::DateFormat},
    };
    QStringList file = {L(kAli, QStringLiteral("2009/02/03 08:00:00"))};
    for (const Case& c : bad)
        file << c.line;
    // A quote in the terminal's part is only text.
    file << L(kKapi, QStringLiteral("2009/02/03 08:05:00"), QStringLiteral("T'1\"; drop table gcdata; --"));
    const Summary s = process(file);
    EXPECT_EQ(s.linesRead, file.size());
    EXPECT_EQ(s.linesDropped(), int(std::size(bad)));
    ASSERT_EQ(s.droppedLines.size(), int(std::size(bad)));
    for (int i = 0; i < int(std::size(bad)); ++i) {
        SCOPED_TRACE(bad[i].line.toStdString());
        EXPECT_EQ(s.droppedLines[i].line, i + 2);
        EXPECT_EQ(s.droppedLines[i].reason, bad[i].reason) << dropReasonText(s.droppedLines[i].reason).toStdString();
    }
    EXPECT_EQ(s.movements, 1);
    EXPECT_EQ(movements().size(), 1);
}

// A pending file larger than one run reads (an old edition's readings handed over by the
// import) is processed in several runs of whole lines, in order, each atomic, until it is
// empty: the rows are those of one run over the whole file, the rejected lines keep their
// line numbers, an unknown card is listed once. Also for a UTF-16 file and a CR LF cut in two.
TEST_F(ProcessingFixture, FileLargerThanOneRunIsProcessedInRuns)
{
    const QStringList file = {L(kAli, QStringLiteral("2009/02/03 08:00:00")),  L(kKapi, QStringLiteral("2009/02/03 08:05:00")),
                              L(kUnknown, QStringLiteral("2009/02/03 08:06:00")), QStringLiteral("T1,bad line"),
                              L(kDepo, QStringLiteral("2009/02/03 08:10:00")),  L(kUnknown, QStringLiteral("2009/02/03 08:11:00")),
                              L(kYangin, QStringLiteral("2009/02/03 08:12:00")), L(kOtopark, QStringLiteral("2009/02/03 08:15:00")),
                              L(kKapi, QStringLiteral("2009/02/03 08:16:00"))};
    QByteArray latin;
    for (const QString& l : file)
        latin += l.toLatin1() + "\r\n";
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray wide = utf16(QString::fromLatin1(latin));
    struct Case {
        const char* what;
        QByteArray bytes;
        qint64 maxBytes;
    };
    const Case cases[] = {
        {"one run", latin, kDefaultMaxFileBytes},
        {"three lines a run", latin, 3 * 38},
        {"a run ends between CR and LF", latin, 37 + 36},
        {"UTF-16, a few lines a run", wide, 2 * 3 * 38 + 1},
    };
    QString reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* table : {"gcdata", "islenenokumalar", "tanimsizkartlar"})
            t.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        t.exec(QStringLiteral("update devriye set Aktif='', Tarih=null, Saat=null"));
        QFile::remove(t.folder.path(kRejectedFile));
        t.folder.writeFile(kPendingFile, c.bytes);
        ReadingProcessor p(t.ctx);
        p.maxFileBytes = c.maxBytes;
        NullProgress progress;
        const Summary s = p.run(progress);
        EXPECT_EQ(s.linesRead, file.size());
        EXPECT_EQ(s.movements, 4);
        EXPECT_EQ(s.eventsAttached, 1);
        EXPECT_EQ(s.undefinedCards, 1);
        EXPECT_EQ(s.undefinedReadings, 2);
        EXPECT_EQ(s.linesDropped(), 1);
        ASSERT_EQ(s.droppedLines.size(), 1);
        EXPECT_EQ(s.droppedLines[0].line, 4);
        if (c.maxBytes < kDefaultMaxFileBytes)
            EXPECT_GE(s.runs, 3);
        EXPECT_TRUE(pending().isEmpty());
        EXPECT_TRUE(rejectedFileText(t).contains(QStringLiteral("Bilgi.txt:4\tline too short\tT1,bad line")));
        EXPECT_EQ(undefinedCards().size(), 1);
        const QString now = snapshot();
        if (reference.isEmpty())
            reference = now;
        EXPECT_EQ(now, reference);
    }
}

// A file of any size is taken: a reading, then 200 MB without a line end (a sparse file of NUL
// bytes, as a damaged disk leaves one). The reading is stored, the rest rejected as one line.
TEST_F(ProcessingFixture, HugeFileWithoutLineEndsIsTakenInRuns)
{
    writePending({L(kAli, QStringLiteral("2009/02/03 08:00:00"))});
    {
        QFile f(t.folder.path(kPendingFile));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(200LL * 1024 * 1024));   // sparse: no 200 MB written to disk
    }
    NullProgress progress;
    const Summary s = ReadingProcessor(t.ctx).run(progress);
    EXPECT_EQ(s.patrollerCards, 1);
    EXPECT_EQ(s.dropped.value(DropReason::LongLine), 1);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(patroller(1).value("aktif").toString(), "E");
}

// A failure anywhere in a run leaves the database and the pending file exactly as they were:
// thrown before a line, before the rows are written, before the commit, and a statement the
// server refuses.
TEST_F(ProcessingFixture, FailedRunChangesNothing)
{
    // State from an earlier run: an active patroller, movement rows, an undefined card.
    process({L(kAli, QStringLiteral("2009/02/02 08:00:00")), L(kKapi, QStringLiteral("2009/02/02 08:05:00")),
             L(kUnknown, QStringLiteral("2009/02/02 08:06:00"))});
    const QStringList file = {L(kAyse, QStringLiteral("2009/02/03 08:00:00")), L(kKapi, QStringLiteral("2009/02/03 08:05:00")),
                              L(kKapi, QStringLiteral("2009/02/03 08:40:00")), L(kYangin, QStringLiteral("2009/02/03 08:41:00")),
                              L(kImpactCard, QStringLiteral("2009/02/03 08:42:00")),
                              L(QStringLiteral("1234512345"), QStringLiteral("2009/02/03 08:43:00"))};

    struct Case {
        const char* name;
        const char* stage;   // nullptr: the server refuses the movement rows
        int index;
    };
    const Case cases[] = {{"before line 3", "line", 3}, {"before writing", "write", 0},
                          {"before commit", "commit", 0}, {"server refuses", nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePending(file);
        const QByteArray fileBefore = pending();
        const QString before = snapshot();
        ReadingProcessor p(t.ctx);
        if (c.stage) {
            const QByteArray stage(c.stage);
            p.faultHook = [stage, c](const char* s, int i) {
                if (stage == s && i == c.index)
                    throw std::runtime_error("injected fault");
            };
        } else {
            t.exec(QStringLiteral("create trigger refuse_rows before insert on gcdata for each row "
                                  "signal sqlstate '45000' set message_text = 'refused by test'"));
        }
        NullProgress progress;
        EXPECT_THROW(p.run(progress), ProcessingError);
        if (!c.stage)
            t.exec(QStringLiteral("drop trigger refuse_rows"));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(pending(), fileBefore);
    }
    // The same file then goes through whole.
    const Summary s = process(file);
    EXPECT_EQ(s.patrollerCards, 1);
    EXPECT_EQ(s.movements, 2);
    EXPECT_EQ(s.eventsAttached, 1);
    EXPECT_EQ(s.impacts, 1);
    EXPECT_EQ(patroller(2).value("aktif").toString(), "E");
}

// ---------------------------------------------------------------------------------------------
// Exactly once, serialised, and honest about rejected lines.

namespace {

void appendTo(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A second workstation on the same database: its own program folder, connection and context,
// living on the thread that uses it.
struct Workstation {
    TestProgramFolder folder{QStringLiteral("ws")};
    ScriptedUi ui;
    AppContext ctx;
    explicit Workstation(const QString& databaseName)
    {
        ctx.ui = &ui;
        ctx.folder = ProgramFolder(folder.root());
        ctx.databaseName = databaseName;
        ctx.language = LanguageTable::load(folder.path(QStringLiteral("Language/Vemar.ini")));
        ctx.connection = TestServer::entry();
        ctx.data = std::make_unique<DataModule>(ctx);
        EXPECT_TRUE(ctx.data->bootstrap().ok);
    }
    ~Workstation() { ctx.data.reset(); }
};

} // namespace

// Every kind of card: processing a file again, after a later run, in the same or the reverse
// order, changes no row: no movement, impact or event attachment is added, the active
// patroller stays, and the undefined-card list shows what the file's first run listed.
TEST_F(ProcessingFixture, ReprocessingChangesNothingForEveryCardKind)
{
    struct Case {
        const char* kind;
        QStringList file;
    };
    const QStringList round = {L(kAli, QStringLiteral("2009/02/03 08:00:00")), L(kKapi, QStringLiteral("2009/02/03 08:05:10"))};
    const Case cases[] = {
        {"personal", {L(kAli, QStringLiteral("2009/02/03 08:00:00"))}},
        {"checkpoint", round},
        {"event", round + QStringList{L(kYangin, QStringLiteral("2009/02/03 08:06:00"))}},
        {"impact", round + QStringList{L(kImpactCard, QStringLiteral("2009/02/03 08:07:00"))}},
        {"unknown", round + QStringList{L(kUnknown, QStringLiteral("2009/02/03 08:08:00"))}},
    };
    // A later download: another patroller's round, a movement the event could go to.
    const QStringList later = {L(kAyse, QStringLiteral("2009/02/03 09:00:00")), L(kDepo, QStringLiteral("2009/02/03 09:05:00"))};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        for (const char* table : {"gcdata", "islenenokumalar", "tanimsizkartlar"})
            t.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        t.exec(QStringLiteral("update devriye set Aktif='', Tarih=null, Saat=null"));

        const Summary first = process(c.file);
        const auto listed = undefinedCards();
        EXPECT_EQ(first.alreadyProcessed, 0);
        const QString once = snapshot();
        Summary again = process(c.file);
        EXPECT_EQ(again.alreadyProcessed, c.file.size());
        EXPECT_EQ(snapshot(), once) << "an immediate re-run";

        process(later);
        const auto rows = movements();
        const QVariantMap ayse = patroller(2);
        for (bool reversed : {false, true}) {
            QStringList file = c.file;
            if (reversed)
                std::reverse(file.begin(), file.end());
            again = process(file);
            EXPECT_EQ(again.alreadyProcessed, c.file.size());
            EXPECT_EQ(again.movements + again.impacts + again.eventsAttached + again.patrollerCards, 0);
            EXPECT_EQ(movements(), rows);
            EXPECT_EQ(patroller(2), ayse) << "the active patroller stays";
            EXPECT_EQ(patroller(1).value("aktif").toString(), "");
            EXPECT_EQ(undefinedCards(), listed);
        }
    }
}

// A line repeated inside one file is one reading; lines differing in the seconds, the
// terminal or the card are readings of their own.
TEST_F(ProcessingFixture, ReadingIdentityIsTerminalCardAndTimeToTheSecond)
{
    const Summary s = process({L(kAli, QStringLiteral("2009/02/03 08:00:00")),
                               L(kImpactCard, QStringLiteral("2009/02/03 08:07:00")),
                               L(kImpactCard, QStringLiteral("2009/02/03 08:07:00")),
                               L(kImpactCard, QStringLiteral("2009/02/03 08:07:01")),
                               L(kImpactCard, QStringLiteral("2009/02/03 08:07:00"), QStringLiteral("T2"))});
    EXPECT_EQ(s.alreadyProcessed, 1);
    EXPECT_EQ(s.impacts, 3);
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from islenenokumalar")).toInt(), 4);
    // The run's own lock wait ended with it.
    EXPECT_EQ(t.scalar(QStringLiteral("select @@session.innodb_lock_wait_timeout")).toInt(),
              t.scalar(QStringLiteral("select @@global.innodb_lock_wait_timeout")).toInt());
}

// The program stops between the commit and the change of the pending file: the file keeps its
// lines, and the run that follows stores nothing twice and then empties it.
TEST_F(ProcessingFixture, CrashBetweenCommitAndTruncationLosesAndDoublesNothing)
{
    const QStringList file = {L(kAli, QStringLiteral("2009/02/03 08:00:00")), L(kKapi, QStringLiteral("2009/02/03 08:05:00")),
                              L(kYangin, QStringLiteral("2009/02/03 08:06:00")), L(kImpactCard, QStringLiteral("2009/02/03 08:07:00")),
                              L(kUnknown, QStringLiteral("2009/02/03 08:08:00")), QStringLiteral("T1,bad line")};
    writePending(file);
    const QByteArray bytes = pending();
    ReadingProcessor p(t.ctx);
    p.faultHook = [](const char* stage, int) {
        if (QByteArray(stage) == "truncate")
            throw std::runtime_error("the program stops here");
    };
    NullProgress progress;
    EXPECT_THROW(p.run(progress), std::runtime_error);
    EXPECT_EQ(pending(), bytes) << "the file keeps every line";
    EXPECT_EQ(movements().size(), 2);
    const QString stored = snapshot();
    EXPECT_FALSE(QFile::exists(t.folder.path(kRejectedFile))) << "the rejected line is kept by the run that consumes it";

    const Summary s = ReadingProcessor(t.ctx).run(progress);
    EXPECT_EQ(s.alreadyProcessed, 5);
    EXPECT_EQ(s.linesDropped(), 1);
    EXPECT_EQ(snapshot(), stored);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(rejectedFileText(t).count(QStringLiteral("T1,bad line")), 1);
}

// Lines a download appends while the file is processed stay in it, whether the appender waits
// for the folder lock (as the download does) or not; every reading ends up in the database or
// in the file.
TEST_F(ProcessingFixture, LinesAppendedDuringProcessingStayInTheFile)
{
    for (bool takesLock : {true, false}) {
        SCOPED_TRACE(takesLock ? "appender takes the folder lock" : "appender ignores the lock");
        const QString when = takesLock ? QStringLiteral("2009/02/03") : QStringLiteral("2009/02/04");
        writePending({L(kAli, when + QStringLiteral(" 08:00:00")), L(kKapi, when + QStringLiteral(" 08:05:00")),
                      L(kDepo, when + QStringLiteral(" 08:10:00"))});
        const QByteArray appended = (L(kOtopark, when + QStringLiteral(" 08:15:00")) + QStringLiteral("\r\n")).toLatin1();
        const QString path = t.folder.path(kPendingFile);
        std::thread download;
        std::atomic<bool> appendedDuringRun{false};
        std::atomic<bool> runDone{false};
        ReadingProcessor p(t.ctx);
        p.faultHook = [&](const char* stage, int index) {
            if (QByteArray(stage) != "line" || index != 1)
                return;
            if (takesLock) {
                download = std::thread([&] {
                    FolderLock lock(t.folder.root(), 10000);
                    appendedDuringRun = !runDone;
                    appendTo(path, appended);
                });
                QThread::msleep(200);   // the download is waiting for the lock now
            } else {
                appendTo(path, appended);
            }
        };
        NullProgress progress;
        const Summary s = p.run(progress);
        runDone = true;
        if (download.joinable())
            download.join();
        EXPECT_FALSE(appendedDuringRun) << "the download waited for the processing";
        EXPECT_EQ(s.movements, 2);
        EXPECT_EQ(pending(), appended) << "the line appended meanwhile is still there";
        EXPECT_EQ(ReadingProcessor(t.ctx).run(progress).movements, 1);
        EXPECT_TRUE(pending().isEmpty());
    }
    EXPECT_EQ(movements().size(), 6);
}

// Two workstations process at once against one database: the rows are those of one serial
// run, numbered without a gap, and the patroller of the run that went last is the one active.
TEST_F(ProcessingFixture, ConcurrentRunsOnOneDatabaseAreSerialised)
{
    struct Case {
        const char* name;
        QStringList a, b;
        int movements;
    };
    const QStringList dayA = {L(kAli, QStringLiteral("2009/02/03 08:00:00")), L(kKapi, QStringLiteral("2009/02/03 08:05:00")),
                              L(kDepo, QStringLiteral("2009/02/03 08:10:00")), L(kImpactCard, QStringLiteral("2009/02/03 08:11:00"))};
    const QStringList dayB = {L(kAyse, QStringLiteral("2009/02/04 09:00:00")), L(kKapi, QStringLiteral("2009/02/04 09:05:00")),
                              L(kYangin, QStringLiteral("2009/02/04 09:06:00"))};
    const Case cases[] = {{"the same readings on both", dayA, dayA, 2}, {"different readings", dayA, dayB, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* table : {"gcdata", "islenenokumalar", "tanimsizkartlar"})
            t.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        t.exec(QStringLiteral("update devriye set Aktif='', Tarih=null, Saat=null"));

        std::atomic<int> order{0};
        std::atomic<bool> locked{false};
        int finished[2] = {0, 0};
        std::string errors[2];
        auto workstation = [&](int i, const QStringList& lines) {
            Workstation w(t.ctx.databaseName);
            QByteArray b;
            for (const QString& l : lines)
                b += l.toLatin1() + "\r\n";
            w.folder.writeFile(kPendingFile, b);
            ReadingProcessor p(w.ctx);
            // The first run holds the lock row a while, so the second one meets it.
            p.faultHook = [i, &locked](const char* stage, int) {
                if (i == 0 && QByteArray(stage) == "locked") {
                    locked = true;
                    QThread::msleep(500);
                }
            };
            NullProgress progress;
            try {
                p.run(progress);
                finished[i] = ++order;
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        };
        std::thread first(workstation, 0, c.a);
        while (!locked)
            QThread::msleep(10);
        std::thread second(workstation, 1, c.b);
        first.join();
        second.join();
        EXPECT_EQ(errors[0], "");
        EXPECT_EQ(errors[1], "");
        EXPECT_EQ(finished[0], 1) << "the run holding the lock row finished first";

        const auto m = movements();
        EXPECT_EQ(m.size(), c.movements + 1);   // and one impact
        for (int i = 0; i < m.size(); ++i)
            EXPECT_EQ(m[i].value("kimlik").toInt(), i + 1);
        EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from devriye where Aktif='E'")).toInt(), 1);
        EXPECT_EQ(patroller(c.b.first() == L(kAyse, QStringLiteral("2009/02/04 09:00:00")) ? 2 : 1).value("aktif").toString(),
                  "E");
    }
}

// A run that cannot get the lock row within its wait gives up after its attempts with a
// clear message, in Turkish in the window, never with the server's text; nothing is stored
// and the file is kept.
TEST_F(ProcessingFixture, BusyDatabaseIsReportedClearly)
{
    writePending({L(kAli, QStringLiteral("2009/02/03 08:00:00"))});
    const QByteArray bytes = pending();
    std::atomic<bool> holding{false}, release{false};
    std::thread other([&] {
        Workstation w(t.ctx.databaseName);
        QSqlDatabase& db = w.ctx.data->db();
        db.transaction();
        QSqlQuery q(db);
        q.exec(QStringLiteral("insert into islemkilidi (Amac, Sayac) values ('isleme', 1) "
                              "on duplicate key update Sayac = Sayac + 1"));
        holding = true;
        while (!release)
            QThread::msleep(20);
        db.rollback();
    });
    while (!holding)
        QThread::msleep(20);
    ReadingProcessor p(t.ctx);
    p.lockWaitSeconds = 1;
    p.maxAttempts = 2;
    NullProgress progress;
    try {
        p.run(progress);
        ADD_FAILURE() << "the run must give up";
    } catch (const ProcessingBusy& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("another workstation is processing"))) << e.what();
        EXPECT_FALSE(text.contains(QStringLiteral("Lock wait"), Qt::CaseInsensitive)) << e.what();
        EXPECT_EQ(e.where, ProcessingBusy::Where::Database);
    }
    EXPECT_EQ(pending(), bytes);
    EXPECT_EQ(patroller(1).value("aktif").toString(), "");

    // The window's entry says it in Turkish, from the language file.
    t.ui.errors.clear();
    EXPECT_FALSE(processPendingReadings(t.ctx, progress, [](ReadingProcessor& r) {
                     r.lockWaitSeconds = 1;
                     r.maxAttempts = 1;
                 }).has_value());
    EXPECT_EQ(t.ui.errors, QStringList{mainWindowText(t.ctx, kTextDatabaseBusy, QString())});
    EXPECT_TRUE(t.ui.errors.first().startsWith(QStringLiteral("Başka bir iş istasyonu şu anda okumaları işliyor")));
    t.ui.errors.clear();
    release = true;
    other.join();
    // With the lock free again the same file goes through.
    EXPECT_EQ(ReadingProcessor(t.ctx).run(progress).patrollerCards, 1);
}

// Two programs on one program folder: the second waits for the folder lock a bounded time,
// then says so; the window's entry says it in Turkish.
TEST_F(ProcessingFixture, BusyFolderIsReportedClearly)
{
    writePending({L(kAli, QStringLiteral("2009/02/03 08:00:00"))});
    const FolderLock download(t.folder.root());
    ReadingProcessor p(t.ctx);
    p.folderLockWaitMs = 300;
    NullProgress progress;
    try {
        p.run(progress);
        ADD_FAILURE() << "the run must give up";
    } catch (const ProcessingBusy& e) {
        EXPECT_EQ(e.where, ProcessingBusy::Where::Folder);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("another program is downloading or processing")))
            << e.what();
    }
    EXPECT_FALSE(processPendingReadings(t.ctx, progress, [](ReadingProcessor& r) { r.folderLockWaitMs = 300; }).has_value());
    EXPECT_EQ(t.ui.errors, QStringList{mainWindowText(t.ctx, kTextFolderBusy, QString())});
    t.ui.errors.clear();
    EXPECT_EQ(patroller(1).value("aktif").toString(), "");
}

// Lines that cannot be processed go, whole and with their reason, to Backups/Hatali.txt; the
// good lines of the same file are stored and the file is emptied.
TEST_F(ProcessingFixture, RejectedLinesAreKeptWithTheirReason)
{
    struct Case {
        QByteArray line;
        DropReason reason;
        const char* kept;   // how Hatali.txt shows the line
    };
    const Case cases[] = {
        {"T1,0000000C01,1 1999/12/31 23:59:00", DropReason::EarlyYear, "T1,0000000C01,1 1999/12/31 23:59:00"},
        {"T1,0000000C01,1 2026/12/15 10:00:00", DropReason::FutureDate, "T1,0000000C01,1 2026/12/15 10:00:00"},
        {"T1,0000000C01,1 2009/02/03 08:05:7x", DropReason::BadSeconds, "T1,0000000C01,1 2009/02/03 08:05:7x"},
        {"T1,0000000C\x01" "1,1 2009/02/03 08:05:00", DropReason::BadCard, "T1,0000000C\\x011,1 2009/02/03 08:05:00"},
        {"T1\t\\,0000000C01,1 2009/02/30 08:05:00", DropReason::BadDate, "T1\\x09\\\\,0000000C01,1 2009/02/30 08:05:00"},
        {QByteArray(70, 'T') + ",0000000C01,1 2009/02/03 08:05:00", DropReason::LongTerminal, nullptr},
    };
    QByteArray file = L(kAli, QStringLiteral("2009/02/03 08:00:00")).toLatin1() + "\r\n";
    for (const Case& c : cases)
        file += c.line + "\r\n";
    file += L(kKapi, QStringLiteral("2009/02/03 08:05:00")).toLatin1() + "\r\n";
    t.folder.writeFile(kPendingFile, file);
    ReadingProcessor p(t.ctx);
    p.clock = [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 0)); };   // the 15th, 10:00 is 25 hours ahead
    NullProgress progress;
    const Summary s = p.run(progress);
    EXPECT_EQ(s.movements, 1);
    EXPECT_EQ(s.linesDropped(), int(std::size(cases)));
    EXPECT_EQ(s.rejectedFile, t.folder.path(kRejectedFile));
    EXPECT_TRUE(pending().isEmpty());
    const QByteArray kept = t.folder.readFile(kRejectedFile);
    const QList<QByteArray> lines = kept.split('\n');
    ASSERT_EQ(lines.size(), int(std::size(cases)) + 1);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        const QByteArray& l = lines[i];
        EXPECT_TRUE(l.endsWith('\r'));
        const QList<QByteArray> fields = l.chopped(1).split('\t');
        ASSERT_EQ(fields.size(), 4) << l.toStdString();
        EXPECT_EQ(fields[0], "2026-12-14 09:00:00");
        EXPECT_TRUE(fields[1].endsWith("Bilgi.txt:" + QByteArray::number(i + 2))) << fields[1].toStdString();
        EXPECT_EQ(fields[2], dropReasonText(cases[i].reason).toLatin1());
        if (cases[i].kept)
            EXPECT_EQ(fields[3], QByteArray(cases[i].kept));
    }
    // A later run appends; nothing is overwritten.
    writePending({QStringLiteral("T1,short")});
    ReadingProcessor(t.ctx).run(progress);
    EXPECT_TRUE(t.folder.readFile(kRejectedFile).startsWith(kept));
    EXPECT_TRUE(t.folder.readFile(kRejectedFile).endsWith("line too short\tT1,short\r\n"));
}

// The program stops after keeping the rejected lines and before emptying the pending file:
// the next run does not keep them twice. A line a full disk left half-written in Hatali.txt
// does not swallow the next one. A later file with the same bad line at the same place is a
// new rejection and is kept again.
TEST_F(ProcessingFixture, RejectedLinesAreKeptOnceAndWhole)
{
    t.folder.writeFile(kRejectedFile, QByteArray(8192, 'x'));   // a partial line, no line end
    const QStringList file = {L(kAli, QStringLiteral("2009/02/03 08:00:00")), QStringLiteral("T1,bad line"),
                              L(kKapi, QStringLiteral("2009/02/03 08:05:00")), QStringLiteral("T1,worse line")};
    writePending(file);
    // The file was written a while ago; its rejected lines are kept after that.
    QFile(t.folder.path(kPendingFile)).setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime);
    ReadingProcessor p(t.ctx);
    p.faultHook = [](const char* stage, int) {
        if (QByteArray(stage) == "consume")
            throw std::runtime_error("the program stops here");
    };
    NullProgress progress;
    EXPECT_THROW(p.run(progress), std::runtime_error);
    EXPECT_FALSE(pending().isEmpty());
    const Summary again = ReadingProcessor(t.ctx).run(progress);
    EXPECT_EQ(again.linesDropped(), 2);
    EXPECT_EQ(again.rejectedKeptBefore, 2);
    EXPECT_TRUE(pending().isEmpty());
    QString kept = rejectedFileText(t);
    EXPECT_EQ(kept.count(QStringLiteral("T1,bad line")), 1);
    EXPECT_EQ(kept.count(QStringLiteral("T1,worse line")), 1);
    EXPECT_TRUE(kept.startsWith(QString(8192, QLatin1Char('x')) + QStringLiteral("\r\n"))) << "a new line after the broken one";
    const QStringList lines = kept.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("Bilgi.txt:2\tline too short\tT1,bad line")));

    // The next download brings the same bad line to the same place: kept again.
    QThread::msleep(1100);
    process({L(kAli, QStringLiteral("2009/02/04 08:00:00")), QStringLiteral("T1,bad line")});
    EXPECT_EQ(rejectedFileText(t).count(QStringLiteral("T1,bad line")), 2);
}

// A movement row carries the terminal of its own line: two readers downloaded one after the
// other keep their readings apart. A line that names no terminal takes the terminal row's, and
// one longer than the column is cut to it (the ledger keeps it whole).
TEST_F(ProcessingFixture, MovementsKeepTheTerminalOfTheirLine)
{
    const QString longTerminal = QStringLiteral("T-%1").arg(QString(30, QLatin1Char('9')));
    process({L(kAli, QStringLiteral("2009/02/03 08:00:00"), QStringLiteral("1234")),
             L(kKapi, QStringLiteral("2009/02/03 08:05:00"), QStringLiteral("1234")),
             L(kAyse, QStringLiteral("2009/02/03 09:00:00"), QStringLiteral("5678")),
             L(kDepo, QStringLiteral("2009/02/03 09:05:00"), QStringLiteral("5678")),
             L(kImpactCard, QStringLiteral("2009/02/03 09:06:00"), QStringLiteral("5678")),
             L(kOtopark, QStringLiteral("2009/02/03 09:10:00"), QString()) + QStringLiteral(" "),
             L(kKapi, QStringLiteral("2009/02/03 09:20:00"), longTerminal)});
    QStringList terminals;
    for (const QVariantMap& m : movements())
        terminals << m.value("terminal").toString();
    EXPECT_EQ(terminals, (QStringList{QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("5678"),
                                      QStringLiteral("T1"), longTerminal.left(20)}));
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from islenenokumalar where Terminal = ?"), {longTerminal}).toInt(), 1);
}

// Without a Terminal row every line is rejected into Hatali.txt, not deleted unseen.
TEST_F(ProcessingFixture, NoTerminalRowKeepsTheLinesInHatali)
{
    t.exec(QStringLiteral("delete from terminal"));
    process({L(kAli, QStringLiteral("2009/02/03 08:00:00")), L(kKapi, QStringLiteral("2009/02/03 08:05:00"))});
    const QString kept = rejectedFileText(t);
    EXPECT_EQ(kept.count(QStringLiteral("no row in the Terminal table")), 2);
    EXPECT_TRUE(kept.contains(L(kKapi, QStringLiteral("2009/02/03 08:05:00"))));
}

// A pending file saved as UTF-16 (either byte order, with its mark) or UTF-8 with a mark is
// read as text; its readings are stored like any other.
TEST_F(ProcessingFixture, PendingFileWithAByteOrderMarkIsRead)
{
    const QString text = L(kAli, QStringLiteral("2009/02/03 08:00:00")) + QStringLiteral("\r\n")
        + L(kKapi, QStringLiteral("2009/02/03 08:05:00")) + QStringLiteral("\r\n");
    struct Case {
        const char* name;
        QStringConverter::Encoding encoding;
    };
    const Case cases[] = {{"UTF-16LE", QStringConverter::Utf16LE}, {"UTF-16BE", QStringConverter::Utf16BE},
                          {"UTF-8", QStringConverter::Utf8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.exec(QStringLiteral("delete from gcdata"));
        t.exec(QStringLiteral("delete from islenenokumalar"));
        QStringEncoder encode(c.encoding, QStringEncoder::Flag::WriteBom);
        t.folder.writeFile(kPendingFile, encode(text));
        NullProgress progress;
        const Summary s = ReadingProcessor(t.ctx).run(progress);
        EXPECT_EQ(s.linesDropped(), 0);
        EXPECT_EQ(s.movements, 1);
        EXPECT_TRUE(pending().isEmpty());
    }
}

// A language file without the main window's section, or whose section ends before line 119,
// or has it empty, stops processing before anything is stored: no impact without its label.
TEST_F(ProcessingFixture, LanguageFileWithoutTheImpactLabelStopsProcessing)
{
    QStringList shortSection = {QStringLiteral("***AnaMenuFRM***")};
    for (int i = 1; i < 119; ++i)
        shortSection << QStringLiteral("T%1").arg(i);
    struct Case {
        const char* name;
        QStringList lines;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"no section marker", QStringList(200, QStringLiteral("metin"))},
        {"section ends at line 118", shortSection},
        {"line 119 empty", shortSection + QStringList{QStringLiteral("  ")}},
    };
    writePending({L(kAli, QStringLiteral("2009/02/03 08:00:00")), L(kImpactCard, QStringLiteral("2009/02/03 08:07:00"))});
    const QByteArray bytes = pending();
    const LanguageTable full = t.ctx.language;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.ctx.language = LanguageTable(c.lines);
        NullProgress progress;
        try {
            ReadingProcessor(t.ctx).run(progress);
            ADD_FAILURE() << "processing must stop";
        } catch (const ProcessingError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("119"))) << e.what();
        }
        EXPECT_TRUE(movements().isEmpty());
        EXPECT_EQ(pending(), bytes);
    }
    t.ctx.language = full;
    EXPECT_EQ(process({L(kAli, QStringLiteral("2009/02/03 08:00:00")), L(kImpactCard, QStringLiteral("2009/02/03 08:07:00"))}).impacts, 1);
}
