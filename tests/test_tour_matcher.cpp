// The tour matcher in memory, without a server: movement rows and tour definitions built
// here, the scratch rows, the listing's order and the counters checked case by case.
#include "base/CalendarTime.h"
#include "reports/TourMatcher.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <gtest/gtest.h>

using namespace TourMatching;

namespace {

const QString NP = QStringLiteral("Tur Yapılmamış");
const QString KE = QStringLiteral("Kontrol Edilmemiş");
const QString SH = QStringLiteral("Sıra Hata");
const QString ALI = QStringLiteral("Ali Veli");
const QString CAN = QStringLiteral("Can Yılmaz");

QDate day(int d) { return QDate(2026, 12, d); }

struct Read {
    const char* nokta;
    const char* saat;
};

// One round as processing writes it: the patroller's card read at `start` on `day`, then
// each checkpoint at its "HH:MM" time; a time earlier than the one before falls on the next day.
struct Round {
    int patroller;   // 1: Ali Veli, 2: Can Yılmaz
    int day;         // of December 2026
    const char* start;
    QVector<Read> reads;
};

struct Tour {
    const char* adi;
    double early, late;
    const char* enFazla;
    const char* sirali;
    QStringList starts;
    QStringList positions;   // "" for an empty position
};

TourDefinition definition(const Tour& t)
{
    TourDefinition d;
    d.kayitno = 1;
    d.adi = QString::fromUtf8(t.adi);
    d.baslaTol = t.early;
    d.bitTol = t.late;
    d.enFazla = QString::fromUtf8(t.enFazla);
    d.sirali = QString::fromUtf8(t.sirali);
    for (const QString& s : t.starts)
        d.starts.push_back({s, double(CalendarTime::minutesOfDay(s))});
    for (int i = 0; i < t.positions.size(); ++i)
        d.positions.push_back({double(i + 1), t.positions[i]});
    return d;
}

// Every movement row of the rounds, ordered as the select orders them (Kayitno, Tarih, Zaman).
QVector<Movement> movementsOf(const QVector<Round>& rounds)
{
    QVector<Movement> out;
    for (const Round& r : rounds) {
        const QString start = QString::fromUtf8(r.start);
        const int s = CalendarTime::minutesOfDay(start);
        QDate d = day(r.day);
        int last = s;
        for (const Read& rd : r.reads) {
            Movement m;
            m.adi = r.patroller == 1 ? QStringLiteral("Ali") : QStringLiteral("Can");
            m.soyadi = r.patroller == 1 ? QStringLiteral("Veli") : QStringLiteral("Yılmaz");
            m.nokta = QString::fromUtf8(rd.nokta);
            m.saat = QString::fromUtf8(rd.saat);
            const int minute = CalendarTime::minutesOfDay(m.saat);
            if (minute < last)
                d = d.addDays(1);
            last = minute;
            m.tarih = d;
            m.girisNum = minute == 0 ? QVariant(QMetaType(QMetaType::Double))
                                     : QVariant(double(minute + (day(r.day).daysTo(d) == 1 ? 1440 : 0)));
            m.kayitno = qint64(r.patroller);
            m.tarihBasla = day(r.day);
            m.saatBasla = start;
            m.zaman = double(CalendarTime::zaman(d, minute / 60, minute % 60));
            out.push_back(m);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Movement& a, const Movement& b) {
        if (a.kayitno.toLongLong() != b.kayitno.toLongLong())
            return a.kayitno.toLongLong() < b.kayitno.toLongLong();
        return a.tarih != b.tarih ? a.tarih < b.tarih : a.zaman < b.zaman;
    });
    return out;
}

double minutesOf(const char* text)   // "dd.MM.yyyy hh:mm"
{
    const QDateTime dt = QDateTime::fromString(QString::fromUtf8(text), QStringLiteral("dd.MM.yyyy hh:mm"));
    return double(CalendarTime::zaman(dt));
}

struct Range {
    const char* from;
    const char* to;
};

// The input of one run over the rounds: the rows of the range, and the last readings of the
// rounds that go on past its end, as the grouped statement finds them.
MatchInput inputOf(ReportKind kind, const Tour& tour, const QVector<Round>& rounds, Range range,
                   const QHash<QString, int>& checked = {{ALI, 1}, {CAN, 1}})
{
    MatchInput in;
    in.kind = kind;
    in.tour = definition(tour);
    in.checked = checked;
    in.startMin = minutesOf(range.from);
    in.endMin = minutesOf(range.to);
    in.firstDay = QDateTime::fromString(QString::fromUtf8(range.from), QStringLiteral("dd.MM.yyyy hh:mm")).date();
    in.lastDay = QDateTime::fromString(QString::fromUtf8(range.to), QStringLiteral("dd.MM.yyyy hh:mm")).date();
    in.notPerformed = NP;
    in.uncheckedLabel = KE;
    QDate lo, hi;
    for (const Movement& m : movementsOf(rounds)) {
        if (m.zaman < in.startMin || m.zaman > in.endMin)
            continue;
        in.movements.push_back(m);
        lo = !lo.isValid() || m.tarihBasla < lo ? m.tarihBasla : lo;
        hi = !hi.isValid() || m.tarihBasla > hi ? m.tarihBasla : hi;
    }
    for (const Movement& m : movementsOf(rounds))
        if (m.zaman > in.endMin && lo.isValid() && m.tarihBasla >= lo && m.tarihBasla <= hi)
            in.roundEnds.push_back({m.kayitno, m.tarihBasla, m.saatBasla, m.zaman});
    return in;
}

QString number(const QVariant& v) { return v.isNull() ? QString() : QString::number(v.toDouble()); }

// The listing, one text per row: "Devriye|Nokta|dd.MM|Saat|SaatBasla|Sure|Sira|Aciklama"
// (tour report) or "Devriye|Nokta|dd.MM|Saat|SaatBasla" (unchecked report).
QStringList listingOf(const MatchResult& r, ReportKind kind)
{
    QStringList out;
    for (int i : r.listing) {
        const ScratchRow& s = r.rows[i];
        QStringList f{s.devriye, s.nokta, s.tarih.toString(QStringLiteral("dd.MM")), s.saat, s.saatBasla};
        if (kind == ReportKind::Tour)
            f << s.sure << number(s.sira) << s.aciklama;
        out << f.join(QLatin1Char('|'));
    }
    return out;
}

QString row(const QString& devriye, const char* nokta, const char* tarih, const char* saat, const char* basla,
            const char* sure = "", const char* sira = "", const QString& aciklama = QString())
{
    return QStringList{devriye, QString::fromUtf8(nokta), QString::fromUtf8(tarih), QString::fromUtf8(saat),
                       QString::fromUtf8(basla), QString::fromUtf8(sure), QString::fromUtf8(sira), aciklama}
        .join(QLatin1Char('|'));
}

struct Expected {
    int notPerformed, unchecked, readings, orderErrors, overLimit;   // Memo28, 29, 30, 32, 37
    int occurrences = -1, inRange = -1, walked = -1;                  // -1: not checked
};

struct Case {
    const char* name;
    Tour tour;
    QVector<Round> rounds;
    Range range;
    Expected expected;
    QStringList listing;
};

const Tour kBina{"Bina", 10, 15, "", "H", {"08:00", "20:00"}, {"A", "B"}};
const Tour kUzun{"Uzun", 10, 15, "01:30", "H", {"10:00"}, {"A", "B", "C"}};
const Tour kSira{"Sira", 10, 15, "", "E", {"10:00"}, {"A", "B", "C"}};
const Tour kTam{"Tam", 10, 15, "01:30", "E", {"10:00"}, {"A", "B", "C"}};
const Tour kKisa{"Kisa", 10, 15, "00:30", "H", {"10:00"}, {"A", "B", "C"}};
const QVector<Round> kFlagRounds{{1, 20, "10:00", {{"A", "10:20"}, {"B", "11:00"}, {"C", "11:40"}}},
                                 {1, 21, "10:00", {{"A", "10:01"}, {"C", "10:02"}, {"B", "10:03"}}},
                                 {1, 22, "10:00", {{"D", "10:01"}}},
                                 {1, 23, "10:00", {{"A", "10:20"}, {"C", "11:00"}, {"B", "11:40"}}}};
const QVector<Round> kKisaRounds{{1, 24, "10:00", {{"A", "10:10"}, {"B", "10:40"}, {"C", "11:00"}}}};

const Case kTourCases[] = {
    // 07:52 counts for 08:00 (window 07:50-08:15), 08:16 does not: that round walks no
    // occurrence of the tour, so its reading gets no position.
    {"two start times over two days", kBina,
     {{1, 7, "07:52", {{"A", "07:55"}, {"B", "08:05"}}}, {1, 8, "08:16", {{"A", "08:20"}}}},
     {"07.12.2026 00:00", "08.12.2026 23:59"}, {3, 6, 3, 0, 0, 4, 4, 1},
     {row(ALI, "A", "07.12", "07:55", "07:52", "00:03", "1"), row(ALI, "B", "07.12", "08:05", "07:52", "00:10", "2"),
      row(NP, "A", "07.12", "20:00", "20:00", "", "", KE), row(NP, "B", "07.12", "20:00", "20:00", "", "", KE),
      row(NP, "A", "08.12", "08:00", "08:00", "", "", KE), row(NP, "B", "08.12", "08:00", "08:00", "", "", KE),
      row(ALI, "A", "08.12", "08:20", "08:16", "00:04", ""), row(NP, "A", "08.12", "20:00", "20:00", "", "", KE),
      row(NP, "B", "08.12", "20:00", "20:00", "", "", KE)}},
    // The midnight round: 23:58 counts for a 00:05 start (early 10); 07.12 00:05 lies
    // before the range start.
    {"window over midnight, early", {"Gece", 10, 15, "", "H", {"00:05"}, {"A", "B"}},
     {{1, 7, "23:58", {{"A", "00:01"}, {"B", "00:03"}}}, {1, 9, "00:05", {{"A", "00:07"}}}},
     {"07.12.2026 12:00", "08.12.2026 12:00"}, {0, 0, 2, 0, 0, 2, 1, 1},
     {row(ALI, "A", "08.12", "00:01", "23:58", "00:03", "1"), row(ALI, "B", "08.12", "00:03", "23:58", "00:02", "2")}},
    // 00:05 of the 9th walks the 23:55 start of the 8th (late 15); the unchecked row keeps
    // the occurrence's day and time and sorts with its round.
    {"window over midnight, late", {"Gece2", 10, 15, "", "H", {"23:55"}, {"A", "B"}},
     {{1, 7, "23:58", {{"A", "00:01"}, {"B", "00:03"}}}, {1, 9, "00:05", {{"A", "00:07"}}}},
     {"08.12.2026 12:00", "09.12.2026 12:00"}, {0, 1, 1, 0, 0, -1, 1, 1},
     {row(ALI, "B", "08.12", "23:55", "00:05", "", "", KE), row(ALI, "A", "09.12", "00:07", "00:05", "00:02", "1")}},
    // Overlapping windows: added rows never make the next occurrence walked.
    {"overlapping windows, nobody walked", {"Ortak", 10, 15, "", "H", {"08:00", "08:10"}, {"A"}}, {},
     {"10.12.2026 00:00", "10.12.2026 23:59"}, {2, 2, 0, 0, 0, 2, 2, 0},
     {row(NP, "A", "10.12", "08:00", "08:00", "", "", KE), row(NP, "A", "10.12", "08:10", "08:10", "", "", KE)}},
    {"overlapping windows, one round", {"Yakin", 10, 15, "", "H", {"08:00", "08:05"}, {"A", "B"}},
     {{1, 11, "07:58", {{"A", "08:00"}}}}, {"11.12.2026 00:00", "11.12.2026 23:59"}, {0, 2, 1, 0, 0, 2, 2, 2},
     {row(ALI, "A", "11.12", "08:00", "07:58", "00:02", "1"), row(ALI, "B", "11.12", "08:00", "07:58", "", "", KE),
      row(ALI, "B", "11.12", "08:05", "07:58", "", "", KE)}},
    // Two patrollers in one window: the earliest round is examined.
    {"two patrollers in one window", {"Iki", 10, 15, "", "H", {"08:00"}, {"A", "B"}},
     {{1, 12, "08:05", {{"A", "08:07"}, {"B", "08:09"}}}, {2, 12, "07:55", {{"A", "07:57"}}}},
     {"12.12.2026 00:00", "12.12.2026 23:59"}, {0, 1, 3, 0, 0},
     {row(CAN, "A", "12.12", "07:57", "07:55", "00:02", "1"), row(CAN, "B", "12.12", "08:00", "07:55", "", "", KE),
      row(ALI, "A", "12.12", "08:07", "08:05", "00:02", "1"), row(ALI, "B", "12.12", "08:09", "08:05", "00:02", "2")}},
    // One patroller's round: same start minute of two patrollers, or of two days, are separate.
    {"round tracking", {"Takip", 10, 15, "", "E", {"08:00"}, {"A", "B"}},
     {{1, 13, "08:00", {{"A", "08:02"}, {"B", "08:04"}}}, {1, 14, "08:00", {{"A", "08:01"}, {"B", "08:05"}}},
      {2, 13, "08:00", {{"A", "08:03"}, {"B", "08:06"}}}},
     {"13.12.2026 00:00", "14.12.2026 23:59"}, {0, 0, 6, 0, 0},
     {row(ALI, "A", "13.12", "08:02", "08:00", "00:02", "1"), row(CAN, "A", "13.12", "08:03", "08:00", "00:03", "1"),
      row(ALI, "B", "13.12", "08:04", "08:00", "00:02", "2"), row(CAN, "B", "13.12", "08:06", "08:00", "00:03", "2"),
      row(ALI, "A", "14.12", "08:01", "08:00", "00:01", "1"), row(ALI, "B", "14.12", "08:05", "08:00", "00:04", "2")}},
    // All positions empty: the occurrences still count, nothing is listed.
    {"empty positions", {"Bos", 10, 15, "", "H", {"06:00"}, {"", ""}}, {}, {"15.12.2026 00:00", "16.12.2026 23:59"},
     {2, 0, 0, 0, 0, 2, 2, 0}, {}},
    // No start times: only the readings, outside the range none; no round walks the tour,
    // so none gets a position.
    {"tour without start times", {"Saatsiz", 10, 15, "", "H", {}, {"A"}},
     {{1, 17, "09:00", {{"A", "09:01"}, {"B", "09:02"}}}, {1, 18, "09:00", {{"A", "09:01"}}}},
     {"17.12.2026 00:00", "17.12.2026 23:59"}, {0, 0, 2, 0, 0, 0, 0, 0},
     {row(ALI, "A", "17.12", "09:01", "09:00", "00:01"), row(ALI, "B", "17.12", "09:02", "09:00", "00:01")}},
    // Rounds of another tour (14:00, outside the 09:50-10:15 window) are listed with their
    // elapsed times, but neither their order nor their duration is held against this tour:
    // C, A at 14:00 out of order and 01:40 long count nothing; the 10:00 round's C, B do.
    {"another tour's round gets no flags", kTam,
     {{1, 21, "10:00", {{"A", "10:01"}, {"C", "10:02"}, {"B", "10:03"}}},
      {1, 21, "14:00", {{"C", "14:20"}, {"A", "15:40"}}}},
     {"21.12.2026 00:00", "21.12.2026 23:59"}, {0, 0, 5, 2, 0, 1, 1, 1},
     {row(ALI, "A", "21.12", "10:01", "10:00", "00:01", "1"), row(ALI, "C", "21.12", "10:02", "10:00", "00:01", "2", SH),
      row(ALI, "B", "21.12", "10:03", "10:00", "00:01", "3", SH), row(ALI, "C", "21.12", "14:20", "14:00", "00:20"),
      row(ALI, "A", "21.12", "15:40", "14:00", "01:20")}},
    // A second patroller's round in the same window walks the occurrence too (the earliest
    // round is examined for the readings), so its order is checked as well.
    {"second round in the window keeps its flags", kSira,
     {{1, 21, "10:00", {{"A", "10:01"}, {"B", "10:02"}, {"C", "10:03"}}},
      {2, 21, "10:05", {{"B", "10:06"}, {"A", "10:07"}, {"C", "10:08"}}}},
     {"21.12.2026 00:00", "21.12.2026 23:59"}, {0, 0, 6, 2, 0, 1, 1, 1},
     {row(ALI, "A", "21.12", "10:01", "10:00", "00:01", "1"), row(ALI, "B", "21.12", "10:02", "10:00", "00:01", "2"),
      row(ALI, "C", "21.12", "10:03", "10:00", "00:01", "3"), row(CAN, "B", "21.12", "10:06", "10:05", "00:01", "1", SH),
      row(CAN, "A", "21.12", "10:07", "10:05", "00:01", "2", SH), row(CAN, "C", "21.12", "10:08", "10:05", "00:01", "3")}},
    // A checkpoint at two positions: read once it satisfies both, in order at either.
    {"checkpoint in two positions", {"Cift", 10, 15, "", "E", {"09:00"}, {"A", "B", "A"}},
     {{1, 18, "09:00", {{"A", "09:01"}, {"B", "09:02"}, {"A", "09:03"}}}, {1, 19, "09:00", {{"A", "09:01"}}}},
     {"18.12.2026 00:00", "19.12.2026 23:59"}, {0, 1, 4, 0, 0},
     {row(ALI, "A", "18.12", "09:01", "09:00", "00:01", "1"), row(ALI, "B", "18.12", "09:02", "09:00", "00:01", "2"),
      row(ALI, "A", "18.12", "09:03", "09:00", "00:01", "3"), row(ALI, "B", "19.12", "09:00", "09:00", "", "", KE),
      row(ALI, "A", "19.12", "09:01", "09:00", "00:01", "1")}},
    // EnFazla 01:30 and a round of 01:40: only its last reading is marked.
    {"over the limit", kUzun, kFlagRounds, {"20.12.2026 00:00", "20.12.2026 23:59"}, {0, 0, 3, 0, 1},
     {row(ALI, "A", "20.12", "10:20", "10:00", "00:20", "1"), row(ALI, "B", "20.12", "11:00", "10:00", "00:40", "2"),
      row(ALI, "C", "20.12", "11:40", "10:00", "00:40", "3", "Fazla 01:40")}},
    // A, C, B with Sirali "E": C and B out of order; D is no position of the tour.
    {"order kept", kSira, kFlagRounds, {"21.12.2026 00:00", "22.12.2026 23:59"}, {0, 3, 4, 3, 0},
     {row(ALI, "A", "21.12", "10:01", "10:00", "00:01", "1"), row(ALI, "C", "21.12", "10:02", "10:00", "00:01", "2", SH),
      row(ALI, "B", "21.12", "10:03", "10:00", "00:01", "3", SH), row(ALI, "A", "22.12", "10:00", "10:00", "", "", KE),
      row(ALI, "B", "22.12", "10:00", "10:00", "", "", KE), row(ALI, "C", "22.12", "10:00", "10:00", "", "", KE),
      row(ALI, "D", "22.12", "10:01", "10:00", "00:01", "1", SH)}},
    // The same rounds with Sirali "H": no order errors.
    {"order free", {"SiraH", 10, 15, "", "H", {"10:00"}, {"A", "B", "C"}}, kFlagRounds,
     {"21.12.2026 00:00", "21.12.2026 23:59"}, {0, 0, 3, 0, 0},
     {row(ALI, "A", "21.12", "10:01", "10:00", "00:01", "1"), row(ALI, "C", "21.12", "10:02", "10:00", "00:01", "2"),
      row(ALI, "B", "21.12", "10:03", "10:00", "00:01", "3")}},
    // Over the limit and out of order on one reading.
    {"both flags", kTam, kFlagRounds, {"23.12.2026 00:00", "23.12.2026 23:59"}, {0, 0, 3, 2, 1},
     {row(ALI, "A", "23.12", "10:20", "10:00", "00:20", "1"),
      row(ALI, "C", "23.12", "11:00", "10:00", "00:40", "2", SH),
      row(ALI, "B", "23.12", "11:40", "10:00", "00:40", "3", QStringLiteral("Fazla 01:40") + SH)}},
    // The round's last reading lies past the range end: nothing in the range is over the limit.
    {"round going on past the range", kKisa, kKisaRounds, {"24.12.2026 00:00", "24.12.2026 10:45"}, {0, 1, 2, 0, 0},
     {row(ALI, "C", "24.12", "10:00", "10:00", "", "", KE), row(ALI, "A", "24.12", "10:10", "10:00", "00:10", "1"),
      row(ALI, "B", "24.12", "10:40", "10:00", "00:30", "2")}},
    {"round inside the range", kKisa, kKisaRounds, {"24.12.2026 00:00", "24.12.2026 23:59"}, {0, 0, 3, 0, 1},
     {row(ALI, "A", "24.12", "10:10", "10:00", "00:10", "1"), row(ALI, "B", "24.12", "10:40", "10:00", "00:30", "2"),
      row(ALI, "C", "24.12", "11:00", "10:00", "00:20", "3", "Fazla 01:00")}},
};

} // namespace

TEST(TourMatcher, TourReportCases)
{
    for (const Case& c : kTourCases) {
        SCOPED_TRACE(c.name);
        const MatchResult r = match(inputOf(ReportKind::Tour, c.tour, c.rounds, c.range));
        const Expected& e = c.expected;
        EXPECT_EQ(r.counters.notPerformed, e.notPerformed) << "Memo28";
        EXPECT_EQ(r.counters.unchecked, e.unchecked) << "Memo29";
        EXPECT_EQ(r.counters.readings, e.readings) << "Memo30";
        EXPECT_EQ(r.counters.orderErrors, e.orderErrors) << "Memo32";
        EXPECT_EQ(r.counters.overLimit, e.overLimit) << "Memo37";
        if (e.occurrences >= 0)
            EXPECT_EQ(r.occurrences, e.occurrences);
        if (e.inRange >= 0)
            EXPECT_EQ(r.occurrencesInRange, e.inRange);
        if (e.walked >= 0)
            EXPECT_EQ(r.walked, e.walked);
        EXPECT_EQ(listingOf(r, ReportKind::Tour), c.listing);
    }
}

// Every row is stored, occurrence rows without a checkpoint included, numbered in storing
// order; reading rows carry "*OK*" and the range's pen.
TEST(TourMatcher, RowsStoredBesideTheListing)
{
    const Case& c = kTourCases[0];
    MatchInput in = inputOf(ReportKind::Tour, c.tour, c.rounds, c.range);
    in.pen = QStringLiteral("123456789012345678901234");
    const MatchResult r = match(in);
    ASSERT_EQ(r.rows.size(), 3 + 3 * 3);   // three readings; three unwalked occurrences, each with A and B
    int occurrenceRows = 0;
    for (int i = 0; i < r.rows.size(); ++i) {
        const ScratchRow& s = r.rows[i];
        EXPECT_EQ(s.kayitno, double(i + 1));
        EXPECT_EQ(s.terminal, QStringLiteral("12345678901234567890"));
        EXPECT_EQ(s.bilgi, s.reading ? QStringLiteral("*OK*") : QString());
        occurrenceRows += s.nokta.isEmpty() && s.devriye == NP ? 1 : 0;
    }
    EXPECT_EQ(occurrenceRows, 3);
    // The same input gives the same rows.
    const MatchResult again = match(in);
    ASSERT_EQ(again.rows.size(), r.rows.size());
    for (int i = 0; i < r.rows.size(); ++i) {
        EXPECT_EQ(again.rows[i].kayitno, r.rows[i].kayitno);
        EXPECT_EQ(again.rows[i].devriye, r.rows[i].devriye);
        EXPECT_EQ(again.rows[i].aciklama, r.rows[i].aciklama);
        EXPECT_EQ(again.rows[i].zaman, r.rows[i].zaman);
    }
    EXPECT_EQ(again.listing, r.listing);
}

// "Fazla 01:40Sıra Hata": exactly 20 characters, as the scratch table's Aciklama takes it.
TEST(TourMatcher, BothFlagsMakeTwentyCharacters)
{
    const MatchResult r = match(inputOf(ReportKind::Tour, kTam, kFlagRounds, {"23.12.2026 00:00", "23.12.2026 23:59"}));
    const auto b = std::find_if(r.rows.cbegin(), r.rows.cend(), [](const ScratchRow& s) { return s.nokta == "B"; });
    ASSERT_NE(b, r.rows.cend());
    EXPECT_EQ(b->aciklama, QStringLiteral("Fazla 01:40Sıra Hata"));
    EXPECT_EQ(b->aciklama.size(), 20);
}

// A name checked twice adds its readings twice; an unchecked patroller's round walks nothing,
// and Ali's 13:00 round, outside the 12:00 window, gets no position.
TEST(TourMatcher, CheckedNamesSelectReadings)
{
    const Tour tour{"Isim", 10, 15, "", "H", {"12:00"}, {"A"}};
    const QVector<Round> rounds{{2, 24, "12:00", {{"A", "12:01"}}}, {1, 24, "13:00", {{"A", "13:01"}}}};
    const MatchResult r =
        match(inputOf(ReportKind::Tour, tour, rounds, {"24.12.2026 00:00", "24.12.2026 23:59"}, {{ALI, 2}}));
    EXPECT_EQ(r.counters.notPerformed, 1);
    EXPECT_EQ(r.counters.readings, 2);
    EXPECT_EQ(listingOf(r, ReportKind::Tour),
              (QStringList{row(NP, "A", "24.12", "12:00", "12:00", "", "", KE),
                           row(ALI, "A", "24.12", "13:01", "13:00", "00:01"),
                           row(ALI, "A", "24.12", "13:01", "13:00", "00:01")}));
}

// The unchecked-checkpoint report lists only added rows with a checkpoint, by scheduled time;
// its rows carry no tour-report notes.
TEST(TourMatcher, UncheckedReportListsAddedRows)
{
    const Tour tour{"Kontrol", 10, 15, "", "H", {"08:00", "16:00"}, {"A", "B", "", "C"}};
    const QVector<Round> rounds{{1, 25, "07:58", {{"A", "08:01"}, {"B", "08:03"}, {"C", "08:05"}}},
                                {2, 25, "16:05", {{"A", "16:06"}, {"C", "16:08"}}}};
    const MatchResult r = match(inputOf(ReportKind::Unchecked, tour, rounds, {"25.12.2026 07:00", "26.12.2026 12:00"}));
    EXPECT_EQ(listingOf(r, ReportKind::Unchecked),
              (QStringList{CAN + "|B|25.12|16:00|16:05", NP + "|A|26.12|08:00|08:00", NP + "|B|26.12|08:00|08:00",
                           NP + "|C|26.12|08:00|08:00"}));
    int readings = 0;
    for (const ScratchRow& s : r.rows) {
        readings += s.reading ? 1 : 0;
        EXPECT_TRUE(s.aciklama.isEmpty());
        EXPECT_TRUE(s.sure.isEmpty());
    }
    EXPECT_EQ(readings, 5);
    EXPECT_EQ(r.counters.readings, 0);
    EXPECT_EQ(r.counters.unchecked, 0);
}

TEST(TourMatcher, StartMinutes)
{
    EXPECT_EQ(minutesOfStart("08:16").toDouble(), 496.0);
    EXPECT_TRUE(minutesOfStart("8:16").isNull());
    EXPECT_TRUE(minutesOfStart("08:16:00").isNull());
    EXPECT_EQ(zamanOf(QDate(1899, 12, 31), "00:10"), 1450.0);
    EXPECT_EQ(zamanOf(QDate(1899, 12, 31), "xx"), 1440.0);
    EXPECT_EQ(zamanOf(QDate(), "08:00"), 0.0);
}

// A report run while the day is still going on: an occurrence whose window has not closed
// and that nobody has walked yet is neither walked nor missed; it adds no row and is counted
// apart. One a round has already walked stays walked, its unread checkpoints listed as they
// stand. The window closes after start time + late tolerance (19:30 + 15: open at 19:45).
TEST(TourMatcher, OccurrencesNotYetDue)
{
    const Tour tour{"Aksam", 10, 15, "", "H", {"08:00", "19:30", "22:00"}, {"A", "B"}};
    const QVector<Round> walked{{1, 10, "19:31", {{"A", "19:32"}}}};
    const QStringList missedMorning{row(NP, "A", "10.12", "08:00", "08:00", "", "", KE),
                                    row(NP, "B", "10.12", "08:00", "08:00", "", "", KE)};
    const QStringList missedEvening{row(NP, "A", "10.12", "19:30", "19:30", "", "", KE),
                                    row(NP, "B", "10.12", "19:30", "19:30", "", "", KE)};
    const QStringList missedNight{row(NP, "A", "10.12", "22:00", "22:00", "", "", KE),
                                  row(NP, "B", "10.12", "22:00", "22:00", "", "", KE)};
    const QStringList walkedEvening{row(ALI, "B", "10.12", "19:30", "19:31", "", "", KE),
                                    row(ALI, "A", "10.12", "19:32", "19:31", "00:01", "1")};
    struct NowCase {
        const char* name;
        QVector<Round> rounds;
        const char* now;   // nullptr: no clock
        int notPerformed, notYetDue, unchecked, walked;
        QStringList listing;
    } cases[] = {
        {"run at 19:39, nobody out yet", {}, "10.12.2026 19:39", 1, 2, 2, 0, missedMorning},
        {"run at 19:39, a round under way", walked, "10.12.2026 19:39", 1, 1, 3, 1, missedMorning + walkedEvening},
        {"the last minute of the window is still open", {}, "10.12.2026 19:45", 1, 2, 2, 0, missedMorning},
        {"run at 19:46, the window closed", {}, "10.12.2026 19:46", 2, 1, 4, 0, missedMorning + missedEvening},
        {"run the next morning", {}, "11.12.2026 07:00", 3, 0, 6, 0, missedMorning + missedEvening + missedNight},
        {"no clock", {}, nullptr, 3, 0, 6, 0, missedMorning + missedEvening + missedNight},
        {"run before the range", {}, "09.12.2026 12:00", 0, 3, 0, 0, {}},
    };
    for (const NowCase& c : cases) {
        SCOPED_TRACE(c.name);
        MatchInput in = inputOf(ReportKind::Tour, tour, c.rounds, {"10.12.2026 00:00", "10.12.2026 23:59"});
        if (c.now)
            in.nowMin = minutesOf(c.now);
        const MatchResult r = match(in);
        EXPECT_EQ(r.counters.notPerformed, c.notPerformed) << "Memo28";
        EXPECT_EQ(r.counters.notYetDue, c.notYetDue);
        EXPECT_EQ(r.counters.unchecked, c.unchecked) << "Memo29";
        EXPECT_EQ(r.occurrencesInRange, 3);
        EXPECT_EQ(r.walked, c.walked);
        EXPECT_EQ(listingOf(r, ReportKind::Tour), c.listing);
        // Nothing at all is added for an occurrence not yet due.
        int occurrenceRows = 0;
        for (const ScratchRow& s : r.rows)
            occurrenceRows += s.nokta.isEmpty() && !s.reading ? 1 : 0;
        EXPECT_EQ(occurrenceRows, c.notPerformed);
    }
}

// Asked for this tour's rounds only, the readings of rounds that walked no occurrence of the
// tour are left out of the rows, the listing and the reading count; the missed occurrences
// and the tour's own rounds stay as they were.
TEST(TourMatcher, OnlyThisToursRounds)
{
    struct OnlyCase {
        int tourCase;               // index into kTourCases
        Expected expected;          // with only this tour's rounds
        QVector<int> keptListing;   // indexes into the case's listing
    } cases[] = {
        // The 08:16 round walks nothing of "Bina": its reading goes.
        {0, {3, 6, 2, 0, 0, 4, 4, 1}, {0, 1, 2, 3, 4, 5, 7, 8}},
        // The 14:00 round is another tour's: the 10:00 round stays with its order errors.
        {9, {0, 0, 3, 2, 0, 1, 1, 1}, {0, 1, 2}},
        // A tour without start times has no rounds of its own.
        {8, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const OnlyCase& oc : cases) {
        const Case& c = kTourCases[oc.tourCase];
        SCOPED_TRACE(c.name);
        MatchInput in = inputOf(ReportKind::Tour, c.tour, c.rounds, c.range);
        in.onlyThisTour = true;
        const MatchResult r = match(in);
        const Expected& e = oc.expected;
        EXPECT_EQ(r.counters.notPerformed, e.notPerformed) << "Memo28";
        EXPECT_EQ(r.counters.unchecked, e.unchecked) << "Memo29";
        EXPECT_EQ(r.counters.readings, e.readings) << "Memo30";
        EXPECT_EQ(r.counters.orderErrors, e.orderErrors) << "Memo32";
        EXPECT_EQ(r.counters.overLimit, e.overLimit) << "Memo37";
        EXPECT_EQ(r.walked, e.walked);
        QStringList kept;
        for (int i : oc.keptListing)
            kept << c.listing[i];
        EXPECT_EQ(listingOf(r, ReportKind::Tour), kept);
        // The rows stored are the rows counted: every reading row left is one of the tour's.
        int readingRows = 0;
        for (const ScratchRow& s : r.rows)
            readingRows += s.reading ? 1 : 0;
        EXPECT_EQ(readingRows, e.readings);
    }
}
