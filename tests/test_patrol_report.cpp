// The patrol report's computation on readings in memory: no server.
#include "base/UserInterface.h"
#include "reports/PatrolReport.h"
#include "reports/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// A reading: name, checkpoint, date, time, patroller, round start date and time.
struct R {
    const char *adi, *soyadi, *nokta;
    QDate tarih;
    const char* saat;
    // A negative number stands for a NULL patroller number; see kayitno Null below.
    int kayitno;
    QDate tarihBasla;
    const char* saatBasla;
    // Defaults to null so most cases need not name it; a null pointer gives a null event text.
    const char* olay = nullptr;
};

// Converts a test reading into the report's input. Null C strings become null QStrings, which
// differ from "" (the NULL and empty checkpoint case relies on this).
PatrolReport::Reading reading(const R& r)
{
    auto text = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
    PatrolReport::Reading out;
    out.adi = text(r.adi);
    out.soyadi = text(r.soyadi);
    out.nokta = text(r.nokta);
    out.tarih = r.tarih;
    out.saat = text(r.saat);
    out.olay = text(r.olay);
    out.kayitno = r.kayitno;
    out.kayitnoNull = r.kayitno < 0;
    // An invalid round-start date gives a null QDateTime; a valid one becomes midnight of that
    // day, and the start time travels separately as text in saatBasla.
    out.tarihBasla = r.tarihBasla.isValid() ? QDateTime(r.tarihBasla, QTime(0, 0)) : QDateTime();
    out.saatBasla = text(r.saatBasla);
    return out;
}

// Builds a NameList with every given name checked and the current index set to 0. A name given
// twice stays twice, which makes compute emit each of its rows twice.
NameList checked(std::initializer_list<const char*> names)
{
    NameList n;
    QStringList all;
    for (const char* s : names)
        all << QString::fromUtf8(s);
    n.fill(all);
    n.checkAll();
    n.setCurrent(0);
    return n;
}

// Devriye / Nokta / Tarih / Saat / Sure of a row, "-" for a NULL checkpoint.
std::string brief(const PatrolReport::Row& r)
{
    // With a NULL checkpoint the text is "Ali Kaya/-/10.12 08:10/00:10"; with an empty one it is
    // "Ali Kaya//10.12 08:20/00:10". This keeps NULL and empty apart in the expected strings.
    return (r.devriye + QLatin1Char('/') + (r.nokta.isNull() ? QStringLiteral("-") : r.nokta) + QLatin1Char('/') +
            r.tarih + QLatin1Char(' ') + r.saat + QLatin1Char('/') + r.sure)
        .toStdString();
}

// Records the maximum passed to start, the last position passed to step, and how many times finish
// was called. The table test uses these to check the progress calls compute makes.
class CountingProgress : public ProgressSink {
public:
    void start(int maximum, const QString&) override { max = maximum; }
    void step(int position) override { last = position; }
    void finish() override { ++finished; }
    int max = -1, last = 0, finished = 0;
};

// d10 at 08:20 to d14 at 12:20 is 4×24+4 = 100 hours. d31 and jan1 straddle the year change.
const QDate d10(2026, 12, 10), d11(2026, 12, 11), d14(2026, 12, 14), d31(2026, 12, 31), jan1(2027, 1, 1);
}

TEST(PatrolReportCompute, Table)
{
    struct Case {
        const char* what;
        std::vector<R> readings;
        std::initializer_list<const char*> names;
        std::vector<std::string> rows;
    };
    // Each case lists the input readings, the names checked, and the expected rows in brief form,
    // in order. The what text labels any failure.
    const Case cases[] = {
        {"first reading from the round start, the next from the previous reading",
         {{"Ali", "Kaya", "A", d10, "08:10", 1, d10, "08:00"}, {"Ali", "Kaya", "B", d10, "08:25", 1, d10, "08:00"}},
         {"Ali Kaya"},
         {"Ali Kaya/A/10.12 08:10/00:10", "Ali Kaya/B/10.12 08:25/00:15"}},
        {"another patroller's round starting at the same minute is not joined",
         {{"Ali", "Kaya", "A", d10, "08:10", 1, d10, "08:00"}, {"Ece", "Su", "B", d10, "08:25", 2, d10, "08:00"}},
         {"Ali Kaya", "Ece Su"},
         {"Ali Kaya/A/10.12 08:10/00:10", "Ece Su/B/10.12 08:25/00:25"}},
        {"the same start time on another day is another round",
         {{"Ali", "Kaya", "A", d10, "08:10", 1, d10, "08:00"}, {"Ali", "Kaya", "B", d11, "08:05", 1, d11, "08:00"}},
         {"Ali Kaya"},
         {"Ali Kaya/A/10.12 08:10/00:10", "Ali Kaya/B/11.12 08:05/00:05"}},
        {"a reading of a name not checked still ends the previous interval",
         {{"Yok", "Kimse", "A", d10, "08:10", 1, d10, "08:00"}, {"Ali", "Kaya", "B", d10, "08:25", 1, d10, "08:00"}},
         {"Ali Kaya"},
         {"Ali Kaya/B/10.12 08:25/00:15"}},
        {"a name checked twice gives every row twice",
         {{"Ali", "Kaya", "A", d10, "08:10", 1, d10, "08:00"}},
         {"Ali Kaya", "Ali Kaya"},
         {"Ali Kaya/A/10.12 08:10/00:10", "Ali Kaya/A/10.12 08:10/00:10"}},
        {"100 hours and more are kept whole; a round over New Year",
         {{"Ali", "Kaya", "A", d14, "12:20", 1, d10, "08:20"},
          {"Ali", "Kaya", "I", d31, "23:58", 1, d31, "23:50"},
          {"Ali", "Kaya", "J", jan1, "00:07", 1, d31, "23:50"}},
         {"Ali Kaya"},
         {"Ali Kaya/A/14.12 12:20/100:00", "Ali Kaya/I/31.12 23:58/00:08", "Ali Kaya/J/01.01 00:07/00:09"}},
        {"a NULL checkpoint stays NULL, an empty one empty; a 41-character name is cut to 40",
         {{"Ali", "Kaya", nullptr, d10, "08:10", 1, d10, "08:00"},
          {"Ali", "Kaya", "", d10, "08:20", 1, d10, "08:00"},
          {"Abcdefghijklmnopqrst", "Uvwxyzabcdefghijklmn", "D", d10, "09:00", 4, d10, "08:30"}},
         {"Ali Kaya", "Abcdefghijklmnopqrst Uvwxyzabcdefghijklmn"},
         {"Ali Kaya/-/10.12 08:10/00:10", "Ali Kaya//10.12 08:20/00:10",
          "Abcdefghijklmnopqrst Uvwxyzabcdefghijklm/D/10.12 09:00/00:30"}},
        {"a reading without a round start is no error while its name is not checked",
         {{"Yok", "Kimse", "L", d11, "09:10", -1, QDate(), nullptr}},
         {"Ali Kaya"},
         {}},
    };
    for (const Case& c : cases) {
        QVector<PatrolReport::Reading> in;
        for (const R& r : c.readings)
            in << reading(r);
        CountingProgress progress;
        const QVector<PatrolReport::Row> out = PatrolReport::compute(in, checked(c.names), progress);
        std::vector<std::string> got;
        for (const PatrolReport::Row& r : out)
            got.push_back(brief(r));
        EXPECT_EQ(got, c.rows) << c.what;
        // Both max and last equal the number of readings, including readings of names that are not
        // checked. Progress therefore runs over every input reading, not only over the rows
        // produced.
        EXPECT_EQ(progress.max, int(in.size())) << c.what;
        EXPECT_EQ(progress.last, int(in.size())) << c.what;
        EXPECT_EQ(progress.finished, 0) << c.what;   // the run finishes it after storing
    }
}

TEST(PatrolReportCompute, ColumnsOfARow)
{
    R r{"Ali", "Kaya", "A", d31, "23:58", 1, d31, "23:50"};
    QVector<PatrolReport::Reading> in{reading(r)};
    NullProgress p;
    const auto plain = PatrolReport::compute(in, checked({"Ali Kaya"}), p);
    ASSERT_EQ(plain.size(), 1);
    // With no event text the description column holds "*OK*".
    EXPECT_EQ(plain[0].aciklama, QStringLiteral("*OK*"));
    EXPECT_EQ(plain[0].saatBasla, QStringLiteral("23:50"));
    EXPECT_EQ(plain[0].tarihBasla, QStringLiteral("31.12"));
    // Days since 1899-12-30 with the time as the fraction: the reading's own date and time.
    EXPECT_DOUBLE_EQ(plain[0].zaman, 46387 + (23 * 60 + 58) / 1440.0);

    // The 25-character event text comes back as its first 20 characters, "Yangın alarmı bölge "
    // with its trailing space, so the column holds 20 characters.
    r.olay = "Yangın alarmı bölge 12345";   // an event text is cut to its column
    in = {reading(r)};
    EXPECT_EQ(PatrolReport::compute(in, checked({"Ali Kaya"}), p)[0].aciklama, QStringLiteral("Yangın alarmı bölge "));

    // The row fields the scratch columns name are the row's fields, in the schema's order.
    EXPECT_EQ(PatrolReport::descriptor().columnNames(),
              QStringList({"Devriye", "Nokta", "Tarih", "Saat", "Sure", "Aciklama", "SaatBasla", "TarihBasla", "Zaman"}));
}

// Each reading below has a part that cannot form a date and time. The missing start time yields "'
// '", the unpadded "8:10" is rejected, and the missing date leaves only " 08:10".
TEST(PatrolReportCompute, ReadingsThatCannotBeMeasuredStopTheRun)
{
    struct Case {
        R reading;
        const char* message;
    } cases[] = {
        {{"Ali", "Kaya", "A", d10, "08:10", 1, d10, nullptr},
         "' ' is not a valid date and time (reading of Ali Kaya at 10.12.2026 08:10 has no round start)"},
        {{"Ali", "Kaya", "A", d10, "8:10", 1, d10, "08:00"}, "'10.12.2026 8:10' is not a valid date and time"},
        {{"Ali", "Kaya", "A", QDate(), "08:10", 1, d10, "08:00"}, "' 08:10' is not a valid date and time"},
    };
    for (const Case& c : cases) {
        NullProgress p;
        try {
            // Should compute return normally, control reaches ADD_FAILURE, so a reading that is
            // silently accepted fails the test.
            PatrolReport::compute({reading(c.reading)}, checked({"Ali Kaya"}), p);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ReportError& e) {
            EXPECT_EQ(e.text().toStdString(), c.message);
        }
    }
}
