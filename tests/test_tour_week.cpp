// A realistic week, Monday 07.12.2026 to Sunday 13.12.2026: five patrollers, thirty
// checkpoints, three tours of ten positions with six start times each. Every round is
// walked on time, completely and in order, two minutes per checkpoint (00:20 a round),
// except for the deviations listed per tour below. Every counter is worked out by hand from
// that list, in the comments next to the expected figures.
#include "tests/support/TourFixture.h"

#include <QFile>
#include <QProcess>
#include <QMap>

using namespace TourMatching;

namespace {

struct Patroller {
    qint64 no;
    const char* adi;
    const char* soyadi;
    QString name() const { return QString::fromUtf8(adi) + QLatin1Char(' ') + QString::fromUtf8(soyadi); }
};
const Patroller P1{1, "Ahmet", "Kaya"}, P2{2, "Mehmet", "Demir"}, P3{3, "Ayşe", "Şahin"}, P4{4, "Fatma", "Çelik"},
    P5{5, "Mustafa", "Öztürk"};

QStringList range(int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'));
    return l;
}

QString hm(int minutes)
{
    minutes = ((minutes % 1440) + 1440) % 1440;
    return CalendarTime::hhmm(minutes);
}

// How one occurrence went.
struct Deviation {
    enum Kind { Missed, Walk } kind = Walk;
    int startOffset = 0;      // minutes from the scheduled start to the card reading
    int step = 2;             // minutes between readings
    QStringList order;        // checkpoints in the order read; empty: the tour's order
    int lastAt = -1;          // minutes after the card for the last reading; -1: by step
};

struct WeekTour {
    qint64 no;
    QString name;
    double early, late;
    QString enFazla, sirali;
    QStringList starts;
    QStringList positions;
    // who walks a start time
    std::function<Patroller(const QString&)> walker;
    QMap<QString, Deviation> deviations;   // "dd.MM HH:MM"
};

struct Week : TourFixture {
    QVector<WeekTour> tours;

    Week() : TourFixture(QStringLiteral("tour_week"))
    {
        for (const Patroller& p : {P1, P2, P3, P4, P5})
            patroller(p.no, QString::fromUtf8(p.adi), QString::fromUtf8(p.soyadi));
        for (int i = 1; i <= 30; ++i)
            tc.exec(QStringLiteral("insert into nokta (Kayitno, Kartno, Adi, IlkNokta) values (?,?,?,'H')"),
                    {i, QStringLiteral("CC000000%1").arg(i, 2, 10, QLatin1Char('0')),
                     QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'))});

        // Dış Çevre: night shift Ahmet Kaya, day shift Mehmet Demir.
        WeekTour t1{1, QStringLiteral("Dış Çevre"), 10, 15, QStringLiteral("00:45"), QStringLiteral("E"),
                    {"02:00", "06:00", "10:00", "14:00", "18:00", "22:00"}, range(1, 10),
                    [](const QString& s) { return (s == "10:00" || s == "14:00" || s == "18:00") ? P2 : P1; }, {}};
        t1.deviations["08.12 06:00"] = {Deviation::Walk, +12};             // 12 min late, within 15
        t1.deviations["08.12 14:00"] = {Deviation::Walk, +20};             // 20 min late: outside the window
        t1.deviations["09.12 10:00"] = {Deviation::Walk, 0, 2,
                                        {"N01", "N02", "N04", "N03", "N05", "N06", "N07", "N08", "N09", "N10"}};
        t1.deviations["10.12 02:00"] = {Deviation::Missed};
        t1.deviations["10.12 22:00"] = {Deviation::Walk, 0, 2, {"N01", "N02", "N03", "N04", "N05", "N06", "N09", "N10"}};
        t1.deviations["11.12 18:00"] = {Deviation::Walk, 0, 5};            // 00:50 in all, limit 00:45
        t1.deviations["12.12 06:00"] = {Deviation::Walk, -9};              // 9 min early, within 10
        tours << t1;

        // Bina İçi: day shift Ayşe Şahin, night shift Fatma Çelik.
        WeekTour t2{2, QStringLiteral("Bina İçi"), 5, 10, QStringLiteral("00:30"), QStringLiteral("E"),
                    {"01:00", "05:00", "09:00", "13:00", "17:00", "21:00"}, range(11, 20),
                    [](const QString& s) { return (s == "09:00" || s == "13:00" || s == "17:00") ? P3 : P4; }, {}};
        t2.deviations["07.12 09:00"] = {Deviation::Walk, +8};              // 8 min late, within 10
        t2.deviations["08.12 17:00"] = {Deviation::Walk, 0, 2, {"N11", "N12", "N13", "N14", "N16", "N17", "N18", "N19", "N20"}};
        t2.deviations["09.12 21:00"] = {Deviation::Missed};
        t2.deviations["10.12 05:00"] = {Deviation::Walk, -6};              // 6 min early, tolerance 5
        t2.deviations["12.12 13:00"] = {Deviation::Walk, 0, 3, {}, 35};    // last reading 00:35 after the card
        t2.deviations["13.12 01:00"] = {Deviation::Walk, 0, 2,
                                        {"N12", "N11", "N13", "N14", "N15", "N16", "N17", "N18", "N19", "N20"}};
        tours << t2;

        // Otopark: Mustafa Öztürk, positions in any order.
        WeekTour t3{3, QStringLiteral("Otopark"), 10, 20, QStringLiteral("01:00"), QStringLiteral("H"),
                    {"03:00", "07:00", "11:00", "15:00", "19:00", "23:00"}, range(21, 30),
                    [](const QString&) { return P5; }, {}};
        QStringList reverse = range(21, 30);
        std::reverse(reverse.begin(), reverse.end());
        t3.deviations["08.12 11:00"] = {Deviation::Walk, 0, 2, reverse};
        t3.deviations["09.12 23:00"] = {Deviation::Walk, +15, 5};          // 23:15 to 00:05 of the 10th
        t3.deviations["11.12 15:00"] = {Deviation::Walk, 0, 2, {"N21", "N22", "N23", "N24", "N27", "N28", "N29", "N30"}};
        t3.deviations["12.12 19:00"] = {Deviation::Missed};
        t3.deviations["12.12 23:00"] = {Deviation::Missed};
        t3.deviations["13.12 03:00"] = {Deviation::Missed};
        t3.deviations["13.12 07:00"] = {Deviation::Walk, 0, 7};            // 01:10 in all, limit 01:00
        tours << t3;

        for (const WeekTour& t : tours) {
            tour(t.no, t.name, t.early, t.late, t.enFazla, t.sirali, t.starts, t.positions);
            for (QDate d(2026, 12, 7); d <= QDate(2026, 12, 13); d = d.addDays(1))
                for (const QString& s : t.starts) {
                    const QString key = d.toString("dd.MM") + QLatin1Char(' ') + s;
                    const Deviation dev = t.deviations.value(key);
                    if (dev.kind == Deviation::Missed)
                        continue;
                    const Patroller p = t.walker(s);
                    const int card = CalendarTime::minutesOfDay(s) + dev.startOffset;
                    const QDate cardDay = card < 0 ? d.addDays(-1) : d;
                    const QStringList order = dev.order.isEmpty() ? t.positions : dev.order;
                    Reads reads;
                    for (int k = 0; k < order.size(); ++k) {
                        int at = card + (k + 1) * dev.step;
                        if (k == order.size() - 1 && dev.lastAt >= 0)
                            at = card + dev.lastAt;
                        reads << qMakePair(order[k], hm(at));
                    }
                    round(p.no, QString::fromUtf8(p.adi), QString::fromUtf8(p.soyadi), cardDay, hm(card), reads);
                }
        }
        flush();
    }

    RunResult report(ReportKind kind, const QString& tourName, std::initializer_list<Patroller> team)
    {
        QVector<NameItem> names;
        for (const Patroller& p : {P1, P2, P3, P4, P5}) {
            bool on = false;
            for (const Patroller& t : team)
                on = on || t.no == p.no;
            names.push_back({p.name(), on});
        }
        return run(kind, tourName, "07.12.2026 00:00", "13.12.2026 23:59", names);
    }
};

QStringList memosOf(const RunResult& r) { return TourFixture::memos(r); }

} // namespace

TEST(TourWeek, CountersWorkedOutByHand)
{
    Week w;
    const QString NP = QStringLiteral("Tur Yapılmamış");
    const QString KE = QStringLiteral("Kontrol Edilmemiş");
    const QString SH = QStringLiteral("Sıra Hata");

    // ---- Dış Çevre, Ahmet Kaya and Mehmet Demir checked -----------------------------------
    // 7 days × 6 starts = 42 occurrences, all in the range.
    // Missed: 10.12 02:00 (no round) and 08.12 14:00 (card at 14:20, window 13:50-14:15).
    // 08.12 06:12 (late 12 ≤ 15) and 12.12 05:51 (early 9 ≤ 10) count.      Memo28 = 2
    // Readings: 41 rounds × 10, less N07 and N08 skipped on 10.12 22:00:    Memo30 = 408
    // Unchecked: 10 + 10 for the two missed occurrences, N07 + N08:          Memo29 = 22
    // Order: 09.12 10:00 N04 at 3, N03 at 4; 10.12 22:00 N09 at 7, N10 at 8: Memo32 = 4
    // Over limit: 11.12 18:00, last reading N10 at 18:50, 00:50 > 00:45:    Memo37 = 1
    RunResult r = w.report(ReportKind::Tour, "Dış Çevre", {P1, P2});
    {
        // The printed report and the workbook carry the listing and every counter.
        const ReportDocument doc = document(w.tc.ctx, ReportKind::Tour, r);
        ASSERT_FALSE(doc.reportTemplate().isEmpty());
        EXPECT_EQ(doc.reportTemplate().memo("Memo28"), "2");
        EXPECT_EQ(doc.reportTemplate().memo("Memo29"), "22");
        EXPECT_EQ(doc.reportTemplate().memo("Memo30"), "408");
        EXPECT_EQ(doc.reportTemplate().memo("Memo32"), "4");
        EXPECT_EQ(doc.reportTemplate().memo("Memo37"), "1");
        EXPECT_EQ(doc.reportTemplate().memo("Memo39"), "Dış Çevre");
        ASSERT_NE(doc.boundTable(), nullptr);
        EXPECT_EQ(doc.boundTable()->rowCount(), 430);
        const QString pdf = w.tc.folder.path("week.pdf");
        QString error;
        ASSERT_TRUE(doc.writePdf(pdf, &error)) << error.toStdString();
        EXPECT_GT(QFile(pdf).size(), 10000);
        {
            // The counters open the report: the first page's text carries every one of them.
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                     QStringLiteral("1"), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            ASSERT_TRUE(text.waitForFinished(60000));
            const QString page1 = QString::fromUtf8(text.readAllStandardOutput()).simplified();
            for (const char* counter : {"Planlanan tur 42", "Yapılan tur 40", "Yapılmayan tur 2",
                                        "Kontrol edilmeyen nokta 22", "Okunan nokta 408", "Sıra hatası 4",
                                        "Süre aşımı 1"})
                EXPECT_TRUE(page1.contains(QString::fromUtf8(counter))) << counter << "\n" << page1.left(600).toStdString();
        }
        ASSERT_TRUE(doc.writeXlsx(w.tc.folder.path("week.xlsx"), &error)) << error.toStdString();
        const QString keep = qEnvironmentVariable("VELMAROND_TOUR_WEEK_PDF");
        if (!keep.isEmpty()) {
            QFile::remove(keep);
            QFile::copy(pdf, keep);
            QFile::remove(keep + ".xlsx");
            QFile::copy(w.tc.folder.path("week.xlsx"), keep + ".xlsx");
        }
    }
    EXPECT_EQ(r.occurrencesInRange, 42);
    EXPECT_EQ(r.walked, 40);
    EXPECT_EQ(memosOf(r), (QStringList{"Memo4=07.12.2026 00:00", "Memo5=13.12.2026 23:59", "Memo28=2", "Memo29=22",
                                       "Memo30=408", "Memo32=4", "Memo35=0", "Memo37=1", "Memo39=Dış Çevre",
                                       "Sirket=Velmarond Güvenlik Hizmetleri", "TurPlan=42", "TurYapilan=40",
                                       "TurYapilmadi=Tur Yapılmamış", "KontrolEdilmemis=Kontrol Edilmemiş", "HenuzGelmedi=0",
                                       "TurKural=Tolerans: erken 10 dk, geç 15 dk · En fazla 00:45 · "
                                       "Noktalar sıralı · 10 nokta, 6 başlangıç saati"}));
    QStringList l = w.listing(ReportKind::Tour);
    EXPECT_EQ(l.size(), 408 + 22);
    // Listed rows of one day (Tarih) and one round start (SaatBasla).
    auto rowsOf = [&](const QString& startDay, const QString& start) {
        QStringList out;
        for (const QString& line : l) {
            const QStringList c = line.split('|');
            if (c[2] == startDay && c[4] == start)
                out << line;
        }
        return out;
    };
    // The complaint "nobody came at 02:00 on Thursday": the ten checkpoints, not walked.
    QStringList missed = rowsOf("10.12", "02:00");
    ASSERT_EQ(missed.size(), 10);
    EXPECT_EQ(missed.first(), NP + "|N01|10.12|02:00|02:00|||" + KE);
    EXPECT_EQ(missed.last(), NP + "|N10|10.12|02:00|02:00|||" + KE);
    // The late round of 08.12: the occurrence is not walked; the round itself is listed, with
    // its elapsed times but without positions (it walks no occurrence of the tour).
    EXPECT_EQ(rowsOf("08.12", "14:00").size(), 10);
    const QStringList late = rowsOf("08.12", "14:20");
    ASSERT_EQ(late.size(), 10);
    EXPECT_EQ(late.first(), "Mehmet Demir|N01|08.12|14:22|14:20|00:02||");
    // Out of order on 09.12 10:00.
    const QStringList swapped = rowsOf("09.12", "10:00");
    ASSERT_EQ(swapped.size(), 10);
    EXPECT_EQ(swapped[2], "Mehmet Demir|N04|09.12|10:06|10:00|00:02|3|" + SH);
    EXPECT_EQ(swapped[3], "Mehmet Demir|N03|09.12|10:08|10:00|00:02|4|" + SH);
    // Two checkpoints skipped on 10.12 22:00: listed as unchecked for Ahmet Kaya, before the
    // readings (scheduled 22:00), and the rest of the round out of place.
    const QStringList skipped = rowsOf("10.12", "22:00");
    ASSERT_EQ(skipped.size(), 10);
    EXPECT_EQ(skipped[0], "Ahmet Kaya|N07|10.12|22:00|22:00|||" + KE);
    EXPECT_EQ(skipped[1], "Ahmet Kaya|N08|10.12|22:00|22:00|||" + KE);
    EXPECT_EQ(skipped[8], "Ahmet Kaya|N09|10.12|22:14|22:00|00:02|7|" + SH);
    EXPECT_EQ(skipped[9], "Ahmet Kaya|N10|10.12|22:16|22:00|00:02|8|" + SH);
    const QStringList slow = rowsOf("11.12", "18:00");
    ASSERT_EQ(slow.size(), 10);
    EXPECT_EQ(slow[8], "Mehmet Demir|N09|11.12|18:45|18:00|00:05|9|");
    EXPECT_EQ(slow[9], "Mehmet Demir|N10|11.12|18:50|18:00|00:05|10|Fazla 00:50");
    EXPECT_EQ(rowsOf("12.12", "05:51").first(), "Ahmet Kaya|N01|12.12|05:53|05:51|00:02|1|");

    // The same tour's unchecked-checkpoint report lists exactly the 22 added rows.
    r = w.report(ReportKind::Unchecked, "Dış Çevre", {P1, P2});
    {
        const ReportDocument doc = document(w.tc.ctx, ReportKind::Unchecked, r);
        EXPECT_EQ(doc.reportTemplate().memo("Memo4"), "07.12.2026 00:00");
        ASSERT_NE(doc.boundTable(), nullptr);
        EXPECT_EQ(doc.boundTable()->rowCount(), 22);
        const QString keep = qEnvironmentVariable("VELMAROND_TOUR_WEEK_PDF");
        if (!keep.isEmpty())
            doc.writePdf(keep + ".unchecked.pdf");
    }
    const QStringList u = w.listing(ReportKind::Unchecked);
    ASSERT_EQ(u.size(), 22);
    EXPECT_EQ(u[0], NP + "|N01|08.12|14:00|14:00");
    EXPECT_EQ(u[10], NP + "|N01|10.12|02:00|02:00");
    EXPECT_EQ(u[20], "Ahmet Kaya|N07|10.12|22:00|22:00");
    EXPECT_EQ(u[21], "Ahmet Kaya|N08|10.12|22:00|22:00");

    // ---- Bina İçi, Ayşe Şahin and Fatma Çelik checked --------------------------------------
    // Missed: 09.12 21:00 (no round); 10.12 05:00 (card 04:54, early 6 > 5).
    // 07.12 09:08 (late 8 ≤ 10) counts.                                      Memo28 = 2
    // Readings: 41 rounds × 10, less N15 skipped on 08.12 17:00:             Memo30 = 409
    // Unchecked: 10 + 10 for the missed occurrences, N15:                    Memo29 = 21
    // Order: 08.12 17:00 N16..N20 at 5..9 (five); 13.12 01:00 N12 at 1, N11 at 2: Memo32 = 7
    // Over limit: 12.12 13:00, last reading at 13:35, 00:35 > 00:30:        Memo37 = 1
    r = w.report(ReportKind::Tour, "Bina İçi", {P3, P4});
    EXPECT_EQ(r.walked, 40);
    EXPECT_EQ(memosOf(r), (QStringList{"Memo4=07.12.2026 00:00", "Memo5=13.12.2026 23:59", "Memo28=2", "Memo29=21",
                                       "Memo30=409", "Memo32=7", "Memo35=0", "Memo37=1", "Memo39=Bina İçi",
                                       "Sirket=Velmarond Güvenlik Hizmetleri", "TurPlan=42", "TurYapilan=40",
                                       "TurYapilmadi=Tur Yapılmamış", "KontrolEdilmemis=Kontrol Edilmemiş", "HenuzGelmedi=0",
                                       "TurKural=Tolerans: erken 5 dk, geç 10 dk · En fazla 00:30 · "
                                       "Noktalar sıralı · 10 nokta, 6 başlangıç saati"}));
    l = w.listing(ReportKind::Tour);
    EXPECT_EQ(l.size(), 409 + 21);
    const QStringList n15 = rowsOf("08.12", "17:00");
    ASSERT_EQ(n15.size(), 10);
    EXPECT_EQ(n15[0], "Ayşe Şahin|N15|08.12|17:00|17:00|||" + KE);
    EXPECT_EQ(n15[5], "Ayşe Şahin|N16|08.12|17:10|17:00|00:02|5|" + SH);
    EXPECT_EQ(rowsOf("12.12", "13:00")[9], "Ayşe Şahin|N20|12.12|13:35|13:00|00:08|10|Fazla 00:35");
    EXPECT_EQ(rowsOf("10.12", "04:54").size(), 10);   // the early round, listed, walks nothing
    EXPECT_EQ(rowsOf("10.12", "05:00").size(), 10);   // and the occurrence it missed

    // ---- Otopark, Mustafa Öztürk checked --------------------------------------------------
    // Missed: 12.12 19:00, 12.12 23:00, 13.12 03:00.                          Memo28 = 3
    // 09.12 23:15 (late 15 ≤ 20) counts; its round runs to 00:05 of the 10th.
    // Readings: 39 rounds × 10, less N25 and N26 on 11.12 15:00:             Memo30 = 388
    // Unchecked: 30 for the missed occurrences, N25 + N26:                   Memo29 = 32
    // Order not demanded; the reversed round of 08.12 11:00 is no error:     Memo32 = 0
    // Over limit: 13.12 07:00, last reading at 08:10, 01:10 > 01:00:        Memo37 = 1
    r = w.report(ReportKind::Tour, "Otopark", {P5});
    EXPECT_EQ(r.walked, 39);
    EXPECT_EQ(memosOf(r), (QStringList{"Memo4=07.12.2026 00:00", "Memo5=13.12.2026 23:59", "Memo28=3", "Memo29=32",
                                       "Memo30=388", "Memo32=0", "Memo35=0", "Memo37=1", "Memo39=Otopark",
                                       "Sirket=Velmarond Güvenlik Hizmetleri", "TurPlan=42", "TurYapilan=39",
                                       "TurYapilmadi=Tur Yapılmamış", "KontrolEdilmemis=Kontrol Edilmemiş", "HenuzGelmedi=0",
                                       "TurKural=Tolerans: erken 10 dk, geç 20 dk · En fazla 01:00 · "
                                       "Sıra serbest · 10 nokta, 6 başlangıç saati"}));
    l = w.listing(ReportKind::Tour);
    EXPECT_EQ(l.size(), 388 + 32);
    QStringList overnight;   // by round start alone: its last two readings fall on the 10th
    for (const QString& line : l)
        if (line.split('|')[4] == "23:15")
            overnight << line;
    ASSERT_EQ(overnight.size(), 10);
    EXPECT_EQ(overnight[0], "Mustafa Öztürk|N21|09.12|23:20|23:15|00:05|1|");
    EXPECT_EQ(overnight[9], "Mustafa Öztürk|N30|10.12|00:05|23:15|00:05|10|");
    EXPECT_EQ(rowsOf("13.12", "07:00")[9], "Mustafa Öztürk|N30|13.12|08:10|07:00|00:07|10|Fazla 01:10");
}
