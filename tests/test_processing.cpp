// Processing of the pending readings file against the real server: rounds, movement rows,
// the repeat test, Sure bookkeeping, events, impacts, undefined cards, atomic runs, bad input.
#include "base/CalendarTime.h"
#include "processing/ReadingProcessor.h"
#include "store/DataModule.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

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

qint64 zamanOf(int y, int mo, int d, int h, int mi) { return CalendarTime::zaman(QDate(y, mo, d), h, mi); }

} // namespace

TEST_F(ProcessingFixture, EmptyFileOnlyEmptiesTheUndefinedList)
{
    t.exec(QStringLiteral("insert into tanimsizkartlar (Kartno, Tarih, Saat, Kayitno) values ('1111111111', '2009-01-01', '10:00', 0)"));
    const Summary s = process({});
    EXPECT_EQ(s.linesRead, 0);
    EXPECT_TRUE(undefinedCards().isEmpty());
    EXPECT_TRUE(movements().isEmpty());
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

// The impact card during a round: an impact record and an undefined-card entry; without an
// active patroller only the entry. Processing the same file again changes nothing: a shock is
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
    const auto u = undefinedCards();
    ASSERT_EQ(u.size(), 1);
    EXPECT_EQ(u[0].value("kartno").toString(), kImpactCard);
    EXPECT_EQ(u[0].value("saat").toString(), "07:00");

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

// A file far larger than any reader's download is refused unread: nothing stored, file kept.
TEST_F(ProcessingFixture, HugeFileIsRefusedWithoutChange)
{
    writePending({L(kAli, QStringLiteral("2009/02/03 08:00:00"))});
    {
        QFile f(t.folder.path(kPendingFile));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(200LL * 1024 * 1024));   // sparse: no 200 MB written to disk
    }
    const QString before = snapshot();
    NullProgress progress;
    try {
        ReadingProcessor(t.ctx).run(progress);
        FAIL() << "a 200 MB file must be refused";
    } catch (const ProcessingError& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("nothing was processed")), -1) << e.what();
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(QFile(t.folder.path(kPendingFile)).size(), 200LL * 1024 * 1024);
    // The general error display entry point shows it.
    EXPECT_FALSE(processPendingReadings(t.ctx, progress).has_value());
    EXPECT_EQ(t.ui.errors.size(), 1);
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
