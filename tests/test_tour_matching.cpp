// Tour matching and the tour report against the real database: windows, rounds, order and
// duration flags, the listing and its counters.
#include "tests/support/TourFixture.h"

#include "store/Schema.h"

#include <QFile>

using namespace TourMatching;

namespace {
const QString NP = QStringLiteral("Tur Yapılmamış");
const QString KE = QStringLiteral("Kontrol Edilmemiş");
const QString ALI = QStringLiteral("Ali Veli");
const QString CAN = QStringLiteral("Can Yılmaz");

QDate day(int d) { return QDate(2026, 12, d); }

struct Fx : TourFixture {
    explicit Fx(const char* tag) : TourFixture(QString::fromUtf8(tag))
    {
        patroller(1, QStringLiteral("Ali"), QStringLiteral("Veli"));
        patroller(2, QStringLiteral("Can"), QStringLiteral("Yılmaz"));
    }
    void ali(const QDate& d, const char* start, Reads r) { round(1, "Ali", "Veli", d, QString::fromUtf8(start), r); }
    void can(const QDate& d, const char* start, Reads r) { round(2, "Can", "Yılmaz", d, QString::fromUtf8(start), r); }
    QStringList tourListing() { return listing(ReportKind::Tour); }
};

QString row(const QString& devriye, const char* nokta, const char* tarih, const char* saat, const char* basla,
            const char* sure = "", const char* sira = "", const QString& aciklama = QString())
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(devriye, QString::fromUtf8(nokta), QString::fromUtf8(tarih), QString::fromUtf8(saat),
             QString::fromUtf8(basla), QString::fromUtf8(sure), QString::fromUtf8(sira), aciklama);
}

void expectCounters(const RunResult& r, int notPerformed, int unchecked, int readings, int orderErrors, int overLimit)
{
    EXPECT_EQ(r.counters.notPerformed, notPerformed) << "Memo28";
    EXPECT_EQ(r.counters.unchecked, unchecked) << "Memo29";
    EXPECT_EQ(r.counters.readings, readings) << "Memo30";
    EXPECT_EQ(r.counters.orderErrors, orderErrors) << "Memo32";
    EXPECT_EQ(r.counters.overLimit, overLimit) << "Memo37";
}
} // namespace

// 08:00 and 20:00 with tolerances 10/15 over two days: four occurrences; 07:52 counts for
// 08:00 (window 07:50-08:15), 08:16 does not (and its reading, of no round of this tour, gets
// no position).
TEST(TourMatching, TwoStartTimesOverTwoDays)
{
    Fx f("tour_twodays");
    f.tour(1, "Bina", 10, 15, "", "H", {"08:00", "20:00"}, {"A", "B"});
    f.ali(day(7), "07:52", {rd("A", "07:55"), rd("B", "08:05")});
    f.ali(day(8), "08:16", {rd("A", "08:20")});
    const RunResult r = f.tourReport("Bina", "07.12.2026 00:00", "08.12.2026 23:59");
    EXPECT_EQ(r.occurrences, 4);
    EXPECT_EQ(r.walked, 1);
    expectCounters(r, 3, 6, 3, 0, 0);
    EXPECT_EQ(f.tourListing(), (QStringList{
                                   row(ALI, "A", "07.12", "07:55", "07:52", "00:03", "1"),
                                   row(ALI, "B", "07.12", "08:05", "07:52", "00:10", "2"),
                                   row(NP, "A", "07.12", "20:00", "20:00", "", "", KE),
                                   row(NP, "B", "07.12", "20:00", "20:00", "", "", KE),
                                   row(NP, "A", "08.12", "08:00", "08:00", "", "", KE),
                                   row(NP, "B", "08.12", "08:00", "08:00", "", "", KE),
                                   row(ALI, "A", "08.12", "08:20", "08:16", "00:04", ""),
                                   row(NP, "A", "08.12", "20:00", "20:00", "", "", KE),
                                   row(NP, "B", "08.12", "20:00", "20:00", "", "", KE),
                               }));
    // Every row stored, occurrence rows without a checkpoint included, is in the table.
    EXPECT_EQ(f.tc.scalar("select count(*) from turraporu").toInt(), r.rows.size());
    EXPECT_EQ(f.tc.scalar("select count(*) from turraporu where Nokta is null and Devriye=?", {NP}).toInt(), 3);
}

// A tolerance window reaching over midnight takes the neighbouring day's rounds: 23:58
// counts for a 00:05 start (early 10), and 00:05 counts for a 23:55 start (late 15).
TEST(TourMatching, WindowOverMidnight)
{
    Fx f("tour_midnight");
    f.tour(1, "Gece", 10, 15, "", "H", {"00:05"}, {"A", "B"});
    f.tour(2, "Gece2", 10, 15, "", "H", {"23:55"}, {"A", "B"});
    f.ali(day(7), "23:58", {rd("A", "00:01"), rd("B", "00:03")});
    f.ali(day(9), "00:05", {rd("A", "00:07")});

    RunResult r = f.tourReport("Gece", "07.12.2026 12:00", "08.12.2026 12:00");
    EXPECT_EQ(r.occurrences, 2);          // 07.12 00:05 lies before the range start
    EXPECT_EQ(r.occurrencesInRange, 1);
    EXPECT_EQ(r.walked, 1);
    expectCounters(r, 0, 0, 2, 0, 0);
    EXPECT_EQ(f.tourListing(), (QStringList{row(ALI, "A", "08.12", "00:01", "23:58", "00:03", "1"),
                                            row(ALI, "B", "08.12", "00:03", "23:58", "00:02", "2")}));

    // The 00:05 round of the 9th walks the 23:55 start of the 8th; B was not read, and the
    // unchecked row sorts with its round.
    r = f.tourReport("Gece2", "08.12.2026 12:00", "09.12.2026 12:00");
    EXPECT_EQ(r.occurrencesInRange, 1);
    EXPECT_EQ(r.walked, 1);
    expectCounters(r, 0, 1, 1, 0, 0);
    // The unchecked row keeps the occurrence's day and time; it sorts with its round (start
    // date 09.12, start 00:05), before the reading, by its scheduled time.
    EXPECT_EQ(f.tourListing(), (QStringList{row(ALI, "B", "08.12", "23:55", "00:05", "", "", KE),
                                            row(ALI, "A", "09.12", "00:07", "00:05", "00:02", "1")}));
}

// Overlapping windows: rows added for an unwalked or half-walked occurrence never make the
// next occurrence count as walked, nor a checkpoint as read.
TEST(TourMatching, OverlappingWindowsCountOnlyRoundsWalked)
{
    Fx f("tour_overlap");
    f.tour(1, "Ortak", 10, 15, "", "H", {"08:00", "08:10"}, {"A"});
    RunResult r = f.tourReport("Ortak", "10.12.2026 00:00", "10.12.2026 23:59");
    expectCounters(r, 2, 2, 0, 0, 0);
    EXPECT_EQ(f.tourListing(), (QStringList{row(NP, "A", "10.12", "08:00", "08:00", "", "", KE),
                                            row(NP, "A", "10.12", "08:10", "08:10", "", "", KE)}));

    f.tour(2, "Yakin", 10, 15, "", "H", {"08:00", "08:05"}, {"A", "B"});
    f.ali(day(11), "07:58", {rd("A", "08:00")});
    r = f.tourReport("Yakin", "11.12.2026 00:00", "11.12.2026 23:59");
    EXPECT_EQ(r.walked, 2);
    expectCounters(r, 0, 2, 1, 0, 0);
    EXPECT_EQ(f.tourListing(), (QStringList{row(ALI, "A", "11.12", "08:00", "07:58", "00:02", "1"),
                                            row(ALI, "B", "11.12", "08:00", "07:58", "", "", KE),
                                            row(ALI, "B", "11.12", "08:05", "07:58", "", "", KE)}));
}

// Two patrollers in one window: the earliest round is examined, whoever's rows come first.
TEST(TourMatching, TwoPatrollersInOneWindowExamineTheEarliestRound)
{
    Fx f("tour_twopatrollers");
    f.tour(1, "Iki", 10, 15, "", "H", {"08:00"}, {"A", "B"});
    f.ali(day(12), "08:05", {rd("A", "08:07"), rd("B", "08:09")});
    f.can(day(12), "07:55", {rd("A", "07:57")});
    const RunResult r = f.tourReport("Iki", "12.12.2026 00:00", "12.12.2026 23:59");
    expectCounters(r, 0, 1, 3, 0, 0);
    EXPECT_EQ(f.tourListing(), (QStringList{row(CAN, "A", "12.12", "07:57", "07:55", "00:02", "1"),
                                            row(CAN, "B", "12.12", "08:00", "07:55", "", "", KE),
                                            row(ALI, "A", "12.12", "08:07", "08:05", "00:02", "1"),
                                            row(ALI, "B", "12.12", "08:09", "08:05", "00:02", "2")}));
}

// Round tracking follows one patroller's round: two patrollers starting at the same minute,
// and one patroller's rounds on two days at the same minute, are separate rounds.
TEST(TourMatching, RoundTrackingFollowsOnePatrollersRound)
{
    Fx f("tour_tracking");
    f.tour(1, "Takip", 10, 15, "", "E", {"08:00"}, {"A", "B"});
    f.ali(day(13), "08:00", {rd("A", "08:02"), rd("B", "08:04")});
    f.ali(day(14), "08:00", {rd("A", "08:01"), rd("B", "08:05")});
    f.can(day(13), "08:00", {rd("A", "08:03"), rd("B", "08:06")});
    const RunResult r = f.tourReport("Takip", "13.12.2026 00:00", "14.12.2026 23:59");
    expectCounters(r, 0, 0, 6, 0, 0);
    EXPECT_EQ(f.tourListing(), (QStringList{row(ALI, "A", "13.12", "08:02", "08:00", "00:02", "1"),
                                            row(CAN, "A", "13.12", "08:03", "08:00", "00:03", "1"),
                                            row(ALI, "B", "13.12", "08:04", "08:00", "00:02", "2"),
                                            row(CAN, "B", "13.12", "08:06", "08:00", "00:03", "2"),
                                            row(ALI, "A", "14.12", "08:01", "08:00", "00:01", "1"),
                                            row(ALI, "B", "14.12", "08:05", "08:00", "00:04", "2")}));
}

// "Memo28" counts every occurrence nobody walked, also the same start on consecutive days;
// a tour whose positions are all empty still counts them, though it lists nothing.
TEST(TourMatching, NotPerformedCountsEveryOccurrence)
{
    Fx f("tour_notperformed");
    f.tour(1, "Sabah", 10, 15, "", "H", {"06:00"}, {"A"});
    f.tour(2, "Bos", 10, 15, "", "H", {"06:00"}, {"", ""});
    RunResult r = f.tourReport("Sabah", "15.12.2026 00:00", "16.12.2026 23:59");
    expectCounters(r, 2, 2, 0, 0, 0);
    EXPECT_EQ(f.tourListing(), (QStringList{row(NP, "A", "15.12", "06:00", "06:00", "", "", KE),
                                            row(NP, "A", "16.12", "06:00", "06:00", "", "", KE)}));
    r = f.tourReport("Bos", "15.12.2026 00:00", "16.12.2026 23:59");
    expectCounters(r, 2, 0, 0, 0, 0);
    EXPECT_TRUE(f.tourListing().isEmpty());
    EXPECT_EQ(f.tc.scalar("select count(*) from turraporu").toInt(), 2);   // the two occurrence rows
}

// A tour without start times lists only the readings; a reading with an event attached is a
// visit like any other, while impact records and readings outside the range never take part.
// No round walks a tour without start times: no reading gets a position.
TEST(TourMatching, TourWithoutStartTimesListsOnlyReadings)
{
    Fx f("tour_nostarts");
    f.tour(1, "Saatsiz", 10, 15, "", "H", {}, {"A"});
    f.ali(day(17), "09:00", {rd("A", "09:01"), rd("B", "09:02")});
    f.ali(day(18), "09:00", {rd("A", "09:01")});
    f.eventReading(1, "Ali", "Veli", day(17), "09:00", "C", "09:03", "Yangın");
    f.eventReading(1, "Ali", "Veli", day(17), "09:00", "D", "09:04", Schema::storedImpactLabel(f.tc.ctx.impactLabel));
    const RunResult r = f.tourReport("Saatsiz", "17.12.2026 00:00", "17.12.2026 23:59");
    expectCounters(r, 0, 0, 3, 0, 0);
    EXPECT_EQ(f.tourListing(), (QStringList{row(ALI, "A", "17.12", "09:01", "09:00", "00:01"),
                                            row(ALI, "B", "17.12", "09:02", "09:00", "00:01"),
                                            row(ALI, "C", "17.12", "09:03", "09:00", "00:01")}));
    EXPECT_EQ(TourFixture::memos(r),
              (QStringList{"Memo4=17.12.2026 00:00", "Memo5=17.12.2026 23:59", "Memo28=0", "Memo29=0", "Memo30=3",
                           "Memo32=0", "Memo35=0", "Memo37=0", "Memo39=Saatsiz",
                           "Sirket=Velmarond Güvenlik Hizmetleri", "TurPlan=0", "TurYapilan=0",
                           "TurYapilmadi=Tur Yapılmamış", "KontrolEdilmemis=Kontrol Edilmemiş", "HenuzGelmedi=0",
                           "TurKural=Tolerans: erken 10 dk, geç 15 dk · Süre sınırı yok · Sıra serbest · "
                           "1 nokta, 0 başlangıç saati"}));
}

// A checkpoint read with an event card right after it was visited: neither report calls it
// unchecked, and the round's last reading (the event visit) closes the round. An impact
// record of the same round reads no checkpoint.
TEST(TourMatching, VisitWithAnEventCountsAsRead)
{
    Fx f("tour_eventvisit");
    f.tour(1, "Olayli", 10, 15, "00:05", "E", {"09:00"}, {"A", "B", "C"});
    f.ali(day(17), "09:00", {rd("A", "09:01")});
    f.eventReading(1, "Ali", "Veli", day(17), "09:00", "B", "09:03", "Yangın");
    f.eventReading(1, "Ali", "Veli", day(17), "09:00", "C", "09:04", Schema::storedImpactLabel(f.tc.ctx.impactLabel));
    const RunResult r = f.tourReport("Olayli", "17.12.2026 00:00", "17.12.2026 23:59");
    EXPECT_EQ(r.walked, 1);
    expectCounters(r, 0, 1, 2, 0, 0);
    EXPECT_EQ(f.tourListing(), (QStringList{row(ALI, "C", "17.12", "09:00", "09:00", "", "", KE),
                                            row(ALI, "A", "17.12", "09:01", "09:00", "00:01", "1"),
                                            row(ALI, "B", "17.12", "09:03", "09:00", "00:02", "2")}));
    f.run(ReportKind::Unchecked, "Olayli", "17.12.2026 00:00", "17.12.2026 23:59");
    EXPECT_EQ(f.listing(ReportKind::Unchecked), (QStringList{ALI + "|C|17.12|09:00|09:00"}));
}

// A checkpoint at two positions: read once it satisfies both; read at either of its
// positions it is in order.
TEST(TourMatching, CheckpointInTwoPositions)
{
    Fx f("tour_twopositions");
    f.tour(1, "Cift", 10, 15, "", "E", {"09:00"}, {"A", "B", "A"});
    f.ali(day(18), "09:00", {rd("A", "09:01"), rd("B", "09:02"), rd("A", "09:03")});
    f.ali(day(19), "09:00", {rd("A", "09:01")});
    const RunResult r = f.tourReport("Cift", "18.12.2026 00:00", "19.12.2026 23:59");
    expectCounters(r, 0, 1, 4, 0, 0);
    EXPECT_EQ(f.tourListing(), (QStringList{row(ALI, "A", "18.12", "09:01", "09:00", "00:01", "1"),
                                            row(ALI, "B", "18.12", "09:02", "09:00", "00:01", "2"),
                                            row(ALI, "A", "18.12", "09:03", "09:00", "00:01", "3"),
                                            row(ALI, "B", "19.12", "09:00", "09:00", "", "", KE),
                                            row(ALI, "A", "19.12", "09:01", "09:00", "00:01", "1")}));
}

// EnFazla 01:30 and a round of 01:40 to its last reading: only the last reading is marked.
// Out of order as well, its Aciklama is exactly 20 characters.
// The command-line tool writes its output while the scratch rows go to the server: once the
// store is finished the table holds the same rows as a run that stored them first.
TEST(TourMatching, StoreAlongsideTheOutput)
{
    Fx f("tour_alongside");
    f.tour(1, "Bina", 10, 15, "", "H", {"08:00", "20:00"}, {"A", "B"});
    f.ali(day(7), "07:52", {rd("A", "07:55"), rd("B", "08:05")});
    f.can(day(7), "20:03", {rd("B", "20:06")});
    const RunResult first = f.tourReport("Bina", "07.12.2026 00:00", "08.12.2026 23:59");
    const QStringList stored = f.tourListing();

    RunResult r = f.run(ReportKind::Tour, "Bina", "07.12.2026 00:00", "08.12.2026 23:59", {}, Storing::Alongside);
    ASSERT_TRUE(r.pending);
    finishStore(r);
    EXPECT_FALSE(r.pending);
    finishStore(r);   // nothing left to wait for
    EXPECT_EQ(f.tc.scalar("select count(*) from turraporu").toInt(), r.rows.size());
    EXPECT_EQ(r.rows.size(), first.rows.size());
    EXPECT_EQ(f.tourListing(), stored);
    expectCounters(r, 2, 5, 3, 0, 0);
}

TEST(TourMatching, OverLimitAndOrderFlags)
{
    Fx f("tour_flags");
    f.tour(1, "Uzun", 10, 15, "01:30", "H", {"10:00"}, {"A", "B", "C"});
    f.tour(2, "Sira", 10, 15, "", "E", {"10:00"}, {"A", "B", "C"});
    f.tour(3, "SiraH", 10, 15, "", "H", {"10:00"}, {"A", "B", "C"});
    f.tour(4, "Tam", 10, 15, "01:30", "E", {"10:00"}, {"A", "B", "C"});
    f.ali(day(20), "10:00", {rd("A", "10:20"), rd("B", "11:00"), rd("C", "11:40")});
    f.ali(day(21), "10:00", {rd("A", "10:01"), rd("C", "10:02"), rd("B", "10:03")});
    f.ali(day(22), "10:00", {rd("D", "10:01")});
    f.ali(day(23), "10:00", {rd("A", "10:20"), rd("C", "11:00"), rd("B", "11:40")});

    RunResult r = f.tourReport("Uzun", "20.12.2026 00:00", "20.12.2026 23:59");
    expectCounters(r, 0, 0, 3, 0, 1);
    EXPECT_EQ(f.tourListing(), (QStringList{row(ALI, "A", "20.12", "10:20", "10:00", "00:20", "1"),
                                            row(ALI, "B", "20.12", "11:00", "10:00", "00:40", "2"),
                                            row(ALI, "C", "20.12", "11:40", "10:00", "00:40", "3", "Fazla 01:40")}));

    const QString SH = QStringLiteral("Sıra Hata");
    r = f.tourReport("Sira", "21.12.2026 00:00", "22.12.2026 23:59");
    expectCounters(r, 0, 3, 4, 3, 0);   // D is no position of the tour; 22.12 misses A, B, C
    EXPECT_EQ(f.tourListing(), (QStringList{row(ALI, "A", "21.12", "10:01", "10:00", "00:01", "1"),
                                            row(ALI, "C", "21.12", "10:02", "10:00", "00:01", "2", SH),
                                            row(ALI, "B", "21.12", "10:03", "10:00", "00:01", "3", SH),
                                            row(ALI, "A", "22.12", "10:00", "10:00", "", "", KE),
                                            row(ALI, "B", "22.12", "10:00", "10:00", "", "", KE),
                                            row(ALI, "C", "22.12", "10:00", "10:00", "", "", KE),
                                            row(ALI, "D", "22.12", "10:01", "10:00", "00:01", "1", SH)}));

    r = f.tourReport("SiraH", "21.12.2026 00:00", "22.12.2026 23:59");
    EXPECT_EQ(r.counters.orderErrors, 0);
    EXPECT_EQ(f.tc.scalar("select count(*) from turraporu where Aciklama like 'S%'").toInt(), 0);

    r = f.tourReport("Tam", "23.12.2026 00:00", "23.12.2026 23:59");
    expectCounters(r, 0, 0, 3, 2, 1);
    const QString both = f.tc.scalar("select Aciklama from turraporu where Nokta='B'").toString();
    EXPECT_EQ(both, QStringLiteral("Fazla 01:40Sıra Hata"));
    EXPECT_EQ(both.size(), 20);

    // The round's last reading is sought in the whole table: a round that goes on past the
    // range end has no last reading in the range, and nothing in the range is over the limit.
    f.tour(5, "Kisa", 10, 15, "00:30", "H", {"10:00"}, {"A", "B", "C"});
    f.ali(day(24), "10:00", {rd("A", "10:10"), rd("B", "10:40"), rd("C", "11:00")});
    r = f.tourReport("Kisa", "24.12.2026 00:00", "24.12.2026 10:45");
    expectCounters(r, 0, 1, 2, 0, 0);
    r = f.tourReport("Kisa", "24.12.2026 00:00", "24.12.2026 23:59");
    expectCounters(r, 0, 0, 3, 0, 1);
    EXPECT_EQ(f.tourListing().last(), row(ALI, "C", "24.12", "11:00", "10:00", "00:20", "3", "Fazla 01:00"));
}

// The name list decides whose readings take part: a name checked twice adds its readings
// twice; an unchecked patroller's round does not walk an occurrence.
TEST(TourMatching, NameListSelectsReadings)
{
    Fx f("tour_names");
    f.tour(1, "Isim", 10, 15, "", "H", {"12:00"}, {"A"});
    f.can(day(24), "12:00", {rd("A", "12:01")});
    f.ali(day(24), "13:00", {rd("A", "13:01")});
    const RunResult r = f.tourReport("Isim", "24.12.2026 00:00", "24.12.2026 23:59",
                                     {{ALI, true}, {CAN, false}, {ALI, true}});
    expectCounters(r, 1, 1, 2, 0, 0);
    // Ali's 13:00 round walks no occurrence (window 11:50-12:15): no position.
    EXPECT_EQ(f.tourListing(), (QStringList{row(NP, "A", "24.12", "12:00", "12:00", "", "", KE),
                                            row(ALI, "A", "24.12", "13:01", "13:00", "00:01"),
                                            row(ALI, "A", "24.12", "13:01", "13:00", "00:01")}));
}

// The unchecked-checkpoint report lists only added rows with a checkpoint, by scheduled start.
TEST(TourMatching, UncheckedReportListsAddedRows)
{
    Fx f("tour_unchecked");
    f.tour(1, "Kontrol", 10, 15, "", "H", {"08:00", "16:00"}, {"A", "B", "", "C"});
    f.ali(day(25), "07:58", {rd("A", "08:01"), rd("B", "08:03"), rd("C", "08:05")});
    f.can(day(25), "16:05", {rd("A", "16:06"), rd("C", "16:08")});
    const RunResult r = f.run(ReportKind::Unchecked, "Kontrol", "25.12.2026 07:00", "26.12.2026 12:00");
    EXPECT_EQ(f.listing(ReportKind::Unchecked),
              (QStringList{CAN + "|B|25.12|16:00|16:05", NP + "|A|26.12|08:00|08:00", NP + "|B|26.12|08:00|08:00",
                           NP + "|C|26.12|08:00|08:00"}));
    // The CSV and the workbook take the columns as the schema spells and orders them.
    EXPECT_EQ(r.table.fields, QString("Terminal,Devriye,Nokta,Tarih,Saat,GirisNum,TarihBasla,SaatBasla,SaatBaslaN,"
                                      "Kayitno,Bilgi,Zaman").split(','));
    EXPECT_EQ(TourFixture::memos(r),
              (QStringList{"Memo4=25.12.2026 07:00", "Memo5=26.12.2026 12:00", "Sirket=Velmarond Güvenlik Hizmetleri",
                           "Memo39=Kontrol", "HenuzGelmedi=0",
                           "TurKural=Tolerans: erken 10 dk, geç 15 dk · Süre sınırı yok · Sıra serbest · "
                           "3 nokta, 2 başlangıç saati"}));
    // Reading rows carry "*OK*"; the 16:00 occurrence of the 26th lies past the range end
    // and its rows are stored but not listed.
    EXPECT_EQ(f.tc.scalar("select count(*) from kontrolnoktaraporu where Bilgi='*OK*'").toInt(), 5);
    EXPECT_EQ(f.tc.scalar("select count(*) from kontrolnoktaraporu where Tarih=? and Saat='16:00'",
                          {QDateTime(day(26), QTime(0, 0))}).toInt(), 4);
}

// Texts come from the calling window's section; an unreadable range writes nothing.
TEST(TourMatching, TextsAndRangeErrors)
{
    Fx f("tour_texts");
    // The delivered file's wording first, then a language file of other texts.
    f.tc.ctx.language = LanguageTable::load(f.tc.folder.path("Language/Vemar.ini"));
    EXPECT_EQ(textsFor(f.tc.ctx, ReportKind::Tour).uncheckedLabel, "Kontrol Edilmemiş");
    EXPECT_FALSE(textsFor(f.tc.ctx, ReportKind::Unchecked).notPerformed.isEmpty());
    QStringList lines{"***AnaMenuFRM***"};
    lines << "***TurRaporuFRM***";
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("t%1").arg(i);
    lines << "Not checked" << "Not walked" << "Choose a tour";
    lines << "***KontrolEdilmeyenNoktaFRM***";
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("k%1").arg(i);
    lines << "Nobody walked" << "Pick a tour";
    f.tc.ctx.language = LanguageTable(lines);
    TourTexts t = textsFor(f.tc.ctx, ReportKind::Tour);
    EXPECT_EQ(t.uncheckedLabel, "Not checked");
    EXPECT_EQ(t.notPerformed, "Not walked");
    EXPECT_EQ(t.noTourMessage, "Choose a tour");
    t = textsFor(f.tc.ctx, ReportKind::Unchecked);
    EXPECT_EQ(t.notPerformed, "Nobody walked");
    EXPECT_EQ(t.noTourMessage, "Pick a tour");

    // With another unchecked label the unchecked rows are still counted.
    f.tour(1, "T", 10, 15, "", "H", {"08:00"}, {"A"});
    RunRequest req;
    req.startText = "01.12.2026 00:00";
    req.endText = "01.12.2026 23:59";
    req.tourName = "T";
    req.names = allPatrollers(*f.tc.ctx.data);
    NullProgress np;
    RunResult r = run(f.tc.ctx, ReportKind::Tour, req, textsFor(f.tc.ctx, ReportKind::Tour), np);
    f.lastTable = r.table;
    EXPECT_EQ(r.counters.unchecked, 1);
    EXPECT_EQ(r.counters.notPerformed, 1);
    EXPECT_EQ(f.listing(ReportKind::Tour), QStringList{"Not walked|A|01.12|08:00|08:00|||Not checked"});

    req.endText = "  .  .       :  ";
    EXPECT_THROW(run(f.tc.ctx, ReportKind::Tour, req, textsFor(f.tc.ctx, ReportKind::Tour), np), ReportError);
    EXPECT_EQ(f.tc.scalar("select count(*) from turraporu").toInt(), 2);   // last run's rows stay
    req.tourName.clear();
    EXPECT_TRUE(run(f.tc.ctx, ReportKind::Tour, req, textsFor(f.tc.ctx, ReportKind::Tour), np).noTour);
}

TEST(TourMatching, StartMinutes)
{
    EXPECT_EQ(minutesOfStart("08:16").toDouble(), 496.0);
    EXPECT_TRUE(minutesOfStart("8:16").isNull());
    EXPECT_TRUE(minutesOfStart("08:16:00").isNull());
}
