// The checkpoint, event and impact reports' computation on records in memory: no server.
#include "base/UserInterface.h"
#include "reports/CheckpointReport.h"
#include "reports/EventReport.h"
#include "reports/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// A record: name, checkpoint, date, time, event (nullptr: NULL).
struct R {
    // These fields take null pointers; text() turns a null pointer into a null QString, so a case
    // can give a reading with no checkpoint or no event.
    const char *adi, *soyadi, *nokta;
    QDate tarih;
    const char* saat;
    // Defaults to no event, so a record written with five values is a plain visit.
    const char* olay = nullptr;
};

// A null pointer gives a null QString and any other pointer gives its UTF-8 text, so the cases can
// set a missing value apart from an empty one.
QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Fills any Reading type that has these six fields, so both reports' inputs come from one record
// list, in the same order.
template <typename Reading>
QVector<Reading> readings(const std::vector<R>& rs)
{
    QVector<Reading> out;
    for (const R& r : rs) {
        Reading x;
        x.adi = text(r.adi);
        x.soyadi = text(r.soyadi);
        x.nokta = text(r.nokta);
        x.tarih = r.tarih;
        x.saat = text(r.saat);
        x.olay = text(r.olay);
        out << x;
    }
    return out;
}

// Keeps the names in the order given, duplicates included, and checks every one. The cases that
// list a name twice expect each matching reading to appear twice.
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

// A reading with no date gives a null date text, and that shows as "-" in the expected row, as in
// "- 08:10".
QString nullable(const QString& s) { return s.isNull() ? QStringLiteral("-") : s; }

// Records how compute drives the progress sink: the maximum passed to start, the last position
// passed to step, and how many times finish was called.
class CountingProgress : public ProgressSink {
public:
    void start(int maximum, const QString&) override { max = maximum; }
    void step(int position) override { last = position; }
    void finish() override { ++finished; }
    // max starts at -1 so that a compute that never calls start fails the check against the input
    // size.
    int max = -1, last = 0, finished = 0;
};

// Two days in a row, which the expected rows show as "10.12" and "11.12".
const QDate d10(2026, 12, 10), d11(2026, 12, 11);
}

TEST(CheckpointReportCompute, Table)
{
    struct Case {
        const char* what;
        std::vector<R> readings;
        std::initializer_list<const char*> names;
        // Expected rows in output order, each built as the loop below joins the row's fields.
        std::vector<std::string> rows;   // Nokta/Devriye/Tarih Saat/Aciklama
    };
    const Case cases[] = {
        {"several patrollers at one checkpoint are listed together, in reading order",
         {{"Ali", "Kaya", "Kapı 3", d10, "22:10"}, {"Ece", "Su", "Kapı 3", d10, "23:40"}, {"Ali", "Kaya", "Kapı 3", d11, "01:05"}},
         {"Kapı 3"},
         {"Kapı 3/Ali Kaya/10.12 22:10/*OK*", "Kapı 3/Ece Su/10.12 23:40/*OK*", "Kapı 3/Ali Kaya/11.12 01:05/*OK*"}},
        {"two checkpoints of one name: every reading of either is listed twice",
         {{"Ali", "Kaya", "Kapı", d10, "08:10"}},
         {"Kapı", "Depo", "Kapı"},
         {"Kapı/Ali Kaya/10.12 08:10/*OK*", "Kapı/Ali Kaya/10.12 08:10/*OK*"}},
        {"a renamed checkpoint's old readings match no item",
         {{"Ali", "Kaya", "Eski Kapı", d10, "08:10"}, {"Ali", "Kaya", "Yeni Kapı", d11, "08:10"}},
         {"Yeni Kapı"},
         {"Yeni Kapı/Ali Kaya/11.12 08:10/*OK*"}},
        {"a checkpoint not checked is left out; an empty or missing checkpoint name matches no item",
         {{"Ali", "Kaya", "Depo", d10, "08:10"}, {"Ali", "Kaya", "", d10, "08:20"}, {"Ali", "Kaya", nullptr, d10, "08:30"}},
         {"Kapı", ""},
         {}},
        {"a visit carrying an event shows the event, an empty event text as empty",
         {{"Ali", "Kaya", "Kapı", d10, "08:10", "Cam Kırık"}, {"Ali", "Kaya", "Kapı", d10, "08:20", ""}},
         {"Kapı"},
         {"Kapı/Ali Kaya/10.12 08:10/Cam Kırık", "Kapı/Ali Kaya/10.12 08:20/"}},
        {"texts are cut to their columns; a reading without a date keeps a NULL date",
         {{"Abcdefghijklmnopqrst", "Uvwxyzabcdefghijklmn", "Kapı", QDate(), "08:10", "Yangın alarmı bölge 12345"}},
         {"Kapı"},
         {"Kapı/Abcdefghijklmnopqrst Uvwxyzabcdefghijklm/- 08:10/Yangın alarmı bölge "}},
    };
    // Each case runs compute on its readings with all its names checked and compares the joined
    // rows in order.
    for (const Case& c : cases) {
        const auto in = readings<CheckpointReport::Reading>(c.readings);
        CountingProgress progress;
        std::vector<std::string> got;
        for (const CheckpointReport::Row& r : CheckpointReport::compute(in, checked(c.names), progress))
            got.push_back((r.nokta + QLatin1Char('/') + r.devriye + QLatin1Char('/') + nullable(r.tarih) + QLatin1Char(' ') +
                           r.saat + QLatin1Char('/') + r.aciklama)
                              .toStdString());
        EXPECT_EQ(got, c.rows) << c.what;
        // Progress counts input readings, not output rows. The fourth case has three readings and
        // no matching row, yet start gets 3 and the last step is 3.
        EXPECT_EQ(progress.max, int(in.size())) << c.what;
        EXPECT_EQ(progress.last, int(in.size())) << c.what;
        EXPECT_EQ(progress.finished, 0) << c.what;   // the run finishes it after storing
    }
    // The descriptor has separate date and time columns, while the test joins them with a space.
    EXPECT_EQ(CheckpointReport::descriptor().columnNames(), QStringList({"Nokta", "Devriye", "Tarih", "Saat", "Aciklama"}));
}

TEST(EventReportCompute, Table)
{
    struct Case {
        const char* what;
        std::vector<R> readings;
        std::initializer_list<const char*> names;
        std::vector<std::string> rows;   // Devriye/Nokta/Tarih Saat/Aciklama
    };
    const Case cases[] = {
        {"an event is listed with its checkpoint and the event's name",
         {{"Ali", "Kaya", "Kapı", d10, "08:10", "Cam Kırık"}, {"Ece", "Su", "", d10, "08:15", "Darbe"}},
         {"Ali Kaya", "Ece Su"},
         {"Ali Kaya/Kapı/10.12 08:10/Cam Kırık", "Ece Su//10.12 08:15/Darbe"}},
        {"an empty event text is listed with an empty Aciklama",
         {{"Ali", "Kaya", "Kapı", d10, "08:10", ""}},
         {"Ali Kaya"},
         {"Ali Kaya/Kapı/10.12 08:10/"}},
        {"only checked patrollers, a name checked twice gives every row twice",
         {{"Ali", "Kaya", "Kapı", d10, "08:10", "Yangın"}, {"Ece", "Su", "Depo", d11, "09:00", "Su Baskını"}},
         {"Ece Su", "Ece Su"},
         {"Ece Su/Depo/11.12 09:00/Su Baskını", "Ece Su/Depo/11.12 09:00/Su Baskını"}},
    };
    for (const Case& c : cases) {
        const auto in = readings<EventReport::Reading>(c.readings);
        CountingProgress progress;
        std::vector<std::string> got;
        // Event rows are keyed by the patroller's full name, "Ali Kaya", while checkpoint rows are
        // keyed by checkpoint.
        for (const EventReport::Row& r : EventReport::compute(in, checked(c.names), progress))
            got.push_back((r.devriye + QLatin1Char('/') + r.nokta + QLatin1Char('/') + r.tarih + QLatin1Char(' ') + r.saat +
                           QLatin1Char('/') + r.aciklama)
                              .toStdString());
        EXPECT_EQ(got, c.rows) << c.what;
        // Only the last step is checked here; the steps still count every reading, matched or not.
        EXPECT_EQ(progress.last, int(in.size())) << c.what;
    }
    // Both reports fill one scratch table through one template; each writes a workbook of its
    // own, so that one never overwrites the other.
    const ReportDescriptor& events = EventReport::descriptor(EventReport::Kind::Events);
    const ReportDescriptor& impacts = EventReport::descriptor(EventReport::Kind::Impacts);
    // Both are compared by their text, so the two descriptors may hold separate copies of the same
    // name.
    EXPECT_STREQ(events.scratchTable, impacts.scratchTable);
    EXPECT_STREQ(events.templateBase, impacts.templateBase);
    // The workbook and window names are the only fields shown to differ between the two kinds.
    EXPECT_STREQ(events.workbook, "Olay Raporu");
    EXPECT_STREQ(impacts.workbook, "Darbe Raporu");
    EXPECT_STREQ(events.windowName, "OlayRaporuFRM");
    EXPECT_STREQ(impacts.windowName, "DarbeRaporuFRM");
    // Unlike the checkpoint report, these columns include TarihBasla and SaatBasla, which the row
    // check above never reads.
    EXPECT_EQ(events.columnNames(),
              QStringList({"Devriye", "Nokta", "Tarih", "Saat", "TarihBasla", "SaatBasla", "Aciklama"}));
}
