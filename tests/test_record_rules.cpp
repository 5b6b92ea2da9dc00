// Record keys and uniqueness rules on the data module's datasets, against the real server.
#include "definitions/ui/MasterEditorFRM.h"
#include "definitions/ui/TanimsizKartlarFRM.h"
#include "definitions/ui/TurTanimFRM.h"
#include "store/DataModule.h"
#include "store/RecordRules.h"
#include "store/ui/RecordRefusalText.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Makes sure the editor sections the rules take their messages from exist in the test's
// language file; a section the delivered file lacks is appended with numbered texts.
void ensureSections(TestContext& t, const QStringList& windows)
{
    const QString file = QStringLiteral("Language/Vemar.ini");
    const LanguageTable table = LanguageTable::load(t.folder.path(file));
    QByteArray extra;
    for (const QString& w : windows) {
        const int at = table.findSection(w);
        if (at > 0 || (table.size() > 0 && table.lines().first().trimmed() == QStringLiteral("***%1***").arg(w)))
            continue;
        extra += QStringLiteral("***%1***\r\n").arg(w).toLatin1();
        for (int i = 1; i <= 40; ++i)
            extra += QStringLiteral("%1 text %2\r\n").arg(w).arg(i).toLatin1();
    }
    if (!extra.isEmpty())
        t.folder.writeFile(file, t.folder.readFile(file) + extra);
}

struct RulesFixture : ::testing::Test {
    TestContext t{QStringLiteral("rules")};
    void SetUp() override
    {
        ensureSections(t, {QStringLiteral("DevriyeFRM"), QStringLiteral("NoktaFRM"), QStringLiteral("OlayFRM"),
                           QStringLiteral("TurTanimFRM")});
        t.open();
    }
    DataModule& dm() { return *t.ctx.data; }
    QString textOf(const QString& window, int offset)
    {
        return t.ctx.language.text(t.ctx.language.findSection(window), offset);
    }
    int count(const QString& table) { return t.scalar(QStringLiteral("select count(*) from ") + table).toInt(); }
};

} // namespace

// New record numbers: highest plus 1, gaps not reused, 1 for an empty table; for every
// dataset that hands out keys.
TEST_F(RulesFixture, NewRowGetsHighestKeyPlusOne)
{
    struct Case {
        const char* dataset;
        const char* table;
        const char* key;
    };
    const Case cases[] = {
        {"DevriyeQ", "devriye", "Kayitno"}, {"NoktaQ", "nokta", "Kayitno"},   {"OlayQ", "olay", "Kayitno"},
        {"TerminalQ", "terminal", "Kayitno"}, {"HaritaQ", "harita", "Kayitno"}, {"AralikQ", "gcdata", "KIMLIK"},
        {"TurTanimQ", "turtanim", "Kayitno"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataset);
        const QString table = QString::fromLatin1(c.table), key = QString::fromLatin1(c.key);
        Dataset& ds = dm().ds(QString::fromLatin1(c.dataset));
        ds.setSql(QStringLiteral("select * from ") + table);
        ds.open();
        ds.append();
        EXPECT_EQ(ds.value(key).toLongLong(), 1) << "empty table";
        ds.cancel();
        for (int k : {1, 2, 7})
            t.exec(QStringLiteral("insert into %1 (%2) values (?)").arg(table, key), {k});
        ds.open();
        ds.append();
        EXPECT_EQ(ds.value(key).toLongLong(), 8) << "keys 1, 2 and 7";
        ds.cancel();
        // A cancelled number is not reserved.
        ds.append();
        EXPECT_EQ(ds.value(key).toLongLong(), 8);
        ds.cancel();
    }
}

// Card uniqueness and presence, as one table of cases: the rows already stored, the row to
// store, whether it is stored, the reason kept on the dataset and the editor text it reads as.
// The rule itself shows nothing; the window that stored shows the text.
TEST_F(RulesFixture, CardRules)
{
    struct Case {
        const char* name;
        const char* window;     // the editor whose section holds the messages
        const char* dataset;
        const char* table;
        const char* setup;      // statement run before the case (may be empty)
        bool editExisting;      // edit row Kayitno 1 instead of appending
        const char* card;
        bool stored;
        int first, second;      // message offsets; second -1: one text; first -1: no message
        const char* otherName;
    };
    using R = RecordRefusal::Rule;
    const auto ruleOf = [](const Case& c) {
        return c.first < 0 ? R::None : c.second >= 0 ? R::CardUsed : *c.card ? R::ImpactCard : R::CardMissing;
    };
    const Case cases[] = {
        {"checkpoint card used by another checkpoint", "NoktaFRM", "NoktaQ", "nokta",
         "insert into nokta (Kayitno, Kartno, Adi) values (1, 'AB12CD34EF', 'Ana Kapı')", false, "AB12CD34EF", false,
         16, 17, "Ana Kapı"},
        {"patroller card used by another patroller", "DevriyeFRM", "DevriyeQ", "devriye",
         "insert into devriye (Kayitno, Kartno, Adi) values (1, '00000000A1', 'Şükrü')", false, "00000000A1", false,
         16, 17, "Şükrü"},
        {"event card used by another event card", "OlayFRM", "OlayQ", "olay",
         "insert into olay (Kayitno, Kartno, Adi) values (1, '00000000E1', 'Yangın')", false, "00000000E1", false, 14,
         15, "Yangın"},
        {"patroller with a checkpoint's card", "DevriyeFRM", "DevriyeQ", "devriye",
         "insert into nokta (Kayitno, Kartno, Adi) values (1, '0000000C01', 'Depo')", false, "0000000C01", true, -1,
         -1, ""},
        {"own unchanged card on edit", "DevriyeFRM", "DevriyeQ", "devriye",
         "insert into devriye (Kayitno, Kartno, Adi) values (1, '00000000A1', 'Ali')", true, "00000000A1", true, -1,
         -1, ""},
        {"patroller without a card", "DevriyeFRM", "DevriyeQ", "devriye", "", false, "", false, 15, -1, ""},
        {"checkpoint without a card", "NoktaFRM", "NoktaQ", "nokta", "", false, "", false, 15, -1, ""},
        {"event card without a card", "OlayFRM", "OlayQ", "olay", "", false, "", false, 13, -1, ""},
        // The reader's impact card is nobody's card, whatever letter case it is typed in.
        {"patroller with the impact card", "DevriyeFRM", "DevriyeQ", "devriye", "", false, "FFCCCCAAAA", false, 20, -1, ""},
        {"checkpoint with the impact card", "NoktaFRM", "NoktaQ", "nokta", "", false, "ffccccaaaa", false, 20, -1, ""},
        {"event card with the impact card", "OlayFRM", "OlayQ", "olay", "", false, "FFCCCCAAAA", false, 18, -1, ""},
        {"patroller's card changed to the impact card", "DevriyeFRM", "DevriyeQ", "devriye",
         "insert into devriye (Kayitno, Kartno, Adi) values (1, '00000000A1', 'Ali')", true, "FFCCCCAAAA", false, 20, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* tbl : {"devriye", "nokta", "olay"})
            t.exec(QStringLiteral("delete from ") + QLatin1String(tbl));
        if (*c.setup)
            t.exec(QString::fromUtf8(c.setup));
        t.ui.messages.clear();
        const QString window = QString::fromLatin1(c.window);
        const QString table = QString::fromLatin1(c.table);
        const int before = count(table);

        Dataset& ds = dm().ds(QString::fromLatin1(c.dataset));
        ds.setSql(QStringLiteral("select * from ") + table);
        ds.open();
        if (c.editExisting) {
            ASSERT_TRUE(ds.locate(QStringLiteral("Kayitno"), 1));
            ds.edit();
            ds.setValue(QStringLiteral("Adi"), QStringLiteral("Ali Veli"));
        } else {
            ds.append();
            ds.setValue(QStringLiteral("Adi"), QStringLiteral("Yeni"));
        }
        ds.setValue(QStringLiteral("Kartno"), QString::fromLatin1(c.card));
        const bool posted = ds.post();
        EXPECT_EQ(posted, c.stored);
        EXPECT_TRUE(t.ui.messages.isEmpty()) << t.ui.messages.join(QLatin1Char('|')).toStdString();
        const RecordRefusal expectedReason{ruleOf(c), c.stored ? QString() : table,
                                           c.second >= 0 ? QString::fromUtf8(c.otherName) : QString()};
        EXPECT_EQ(ds.refusal, expectedReason) << int(ds.refusal.rule) << " " << ds.refusal.table.toStdString() << " "
                                              << ds.refusal.otherName.toStdString();
        if (c.stored) {
            EXPECT_EQ(count(table), before + (c.editExisting ? 0 : 1));
        } else {
            // Refused: nothing stored, the row stays in editing with the user's values.
            EXPECT_TRUE(ds.isEditing());
            EXPECT_EQ(ds.text(QStringLiteral("Kartno")), QString::fromLatin1(c.card));
            EXPECT_EQ(count(table), before);
            QString expected = textOf(window, c.first);
            EXPECT_FALSE(expected.isEmpty());
            if (c.second >= 0)
                expected += QLatin1Char(' ') + QString::fromUtf8(c.otherName) + QLatin1Char(' ') + textOf(window, c.second);
            EXPECT_EQ(recordRefusalText(t.ctx.language, ds.refusal), expected);
            ds.cancel();
        }
    }
}

// The tour name is required; tour start times: hour above 23 discards the entry, a missing
// time is refused, a valid one gets SaatNum, and the start time belongs to the current tour.
TEST_F(RulesFixture, TourRules)
{
    Dataset& tour = dm().TurTanimQ();
    tour.setSql(QStringLiteral("select * from turtanim"));
    tour.open();
    tour.append();
    EXPECT_FALSE(tour.post());
    EXPECT_EQ(tour.refusal, (RecordRefusal{RecordRefusal::Rule::TourNameMissing, QStringLiteral("turtanim"), {}}));
    EXPECT_EQ(recordRefusalText(t.ctx.language, tour.refusal), textOf(QStringLiteral("TurTanimFRM"), 28));
    EXPECT_TRUE(t.ui.messages.isEmpty());
    EXPECT_TRUE(tour.isEditing());
    tour.setValue(QStringLiteral("Adi"), QStringLiteral("Gece Turu"));
    ASSERT_TRUE(tour.post());
    EXPECT_FALSE(tour.refusal.refused());
    EXPECT_EQ(count(QStringLiteral("turtanim")), 1);

    struct Case {
        const char* saat;
        bool stored;
        int message;       // -1: none
        bool stillEditing;
        int saatNum;
        RecordRefusal::Rule rule;
    };
    const Case cases[] = {
        {"24:00", false, RecordRefusalOffsets::kHourAbove23, false, 0, RecordRefusal::Rule::HourAbove23},
        {"", false, 27, true, 0, RecordRefusal::Rule::StartTimeMissing},
        {"23:59", true, -1, false, 1439, RecordRefusal::Rule::None},
        {"07:30", true, -1, false, 450, RecordRefusal::Rule::None},
    };
    Dataset& times = dm().TurSaatQ();
    times.setSql(QStringLiteral("select * from tursaat"));
    times.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saat);
        t.ui.messages.clear();
        const int before = count(QStringLiteral("tursaat"));
        times.append();
        EXPECT_EQ(times.text(QStringLiteral("Kod")), tour.text(QStringLiteral("Kayitno")));
        times.setValue(QStringLiteral("Saat"), QString::fromLatin1(c.saat));
        EXPECT_EQ(times.post(), c.stored);
        EXPECT_EQ(times.isEditing(), c.stillEditing);
        EXPECT_EQ(times.refusal.rule, c.rule);
        EXPECT_TRUE(t.ui.messages.isEmpty());
        if (c.message >= 0) {
            EXPECT_EQ(times.refusal.table, QStringLiteral("tursaat"));
            EXPECT_EQ(recordRefusalText(t.ctx.language, times.refusal), textOf(QStringLiteral("TurTanimFRM"), c.message));
        }
        if (c.stored) {
            EXPECT_EQ(count(QStringLiteral("tursaat")), before + 1);
            EXPECT_EQ(t.scalar(QStringLiteral("select SaatNum from tursaat where Saat=?"), {QString::fromLatin1(c.saat)})
                          .toInt(),
                      c.saatNum);
            EXPECT_EQ(t.scalar(QStringLiteral("select Kod from tursaat where Saat=?"), {QString::fromLatin1(c.saat)})
                          .toString(),
                      QStringLiteral("1"));
        } else {
            EXPECT_EQ(count(QStringLiteral("tursaat")), before);
        }
        times.cancel();
    }
    // An hour that is no number: the store ends with an error, nothing stored.
    times.append();
    times.setValue(QStringLiteral("Saat"), QStringLiteral("ab:cd"));
    EXPECT_THROW(times.post(), std::exception);
    times.cancel();
}

// A refusal reads as a text of its rule's own editor section, whichever window loaded its texts
// last. Every line of the file is made unique, so a text taken from another section shows.
TEST_F(RulesFixture, MessagesComeFromTheRulesOwnEditorWhicheverWindowWasShownLast)
{
    QStringList lines = t.ctx.language.lines();
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].trimmed().startsWith(QStringLiteral("***")))
            lines[i] += QStringLiteral(" #%1").arg(i);
    t.ctx.language = LanguageTable(lines);
    t.exec(QStringLiteral("insert into nokta (Kayitno, Kartno, Adi) values (1, 'AB12CD34EF', 'Ana Kapı')"));

    struct Case {
        const char* shownLast;   // the window shown, with its texts, just before the store
        const char* dataset;
        const char* table;
        const char* card;        // nullptr: a table without cards (the tour)
        const char* editor;      // the section the message must come from
        int first, second;       // message offsets; second -1: one text
        const char* otherName;
    };
    const Case cases[] = {
        {"NoktaFRM", "DevriyeQ", "devriye", "", "DevriyeFRM", 15, -1, ""},
        {"OlayFRM", "NoktaQ", "nokta", "AB12CD34EF", "NoktaFRM", 16, 17, "Ana Kapı"},
        {"TanimsizKartlarFRM", "OlayQ", "olay", "", "OlayFRM", 13, -1, ""},
        {"DevriyeFRM", "TurTanimQ", "turtanim", nullptr, "TurTanimFRM", 28, -1, ""},
        {"TurTanimFRM", "NoktaQ", "nokta", "", "NoktaFRM", 15, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 after %2").arg(QLatin1String(c.dataset), QLatin1String(c.shownLast)).toStdString());
        const QString shown = QString::fromLatin1(c.shownLast);
        {
            std::unique_ptr<QDialog> w;
            if (shown == QLatin1String("DevriyeFRM"))
                w = std::make_unique<DevriyeFRM>(t.ctx);
            else if (shown == QLatin1String("NoktaFRM"))
                w = std::make_unique<NoktaFRM>(t.ctx);
            else if (shown == QLatin1String("OlayFRM"))
                w = std::make_unique<OlayFRM>(t.ctx);
            else if (shown == QLatin1String("TurTanimFRM"))
                w = std::make_unique<TurTanimFRM>(t.ctx);
            else
                w = std::make_unique<TanimsizKartlarFRM>(t.ctx);
            w->show();
            QApplication::processEvents();
            EXPECT_EQ(w->windowTitle(), textOf(shown, 1)) << "the other window loaded its texts";
            w->close();
        }
        t.ui.messages.clear();
        const QString table = QString::fromLatin1(c.table), editor = QString::fromLatin1(c.editor);
        Dataset& ds = dm().ds(QString::fromLatin1(c.dataset));
        ds.setSql(QStringLiteral("select * from ") + table);
        ds.open();
        ds.append();
        if (c.card)
            ds.setValue(QStringLiteral("Kartno"), QString::fromLatin1(c.card));
        EXPECT_FALSE(ds.post());
        QString expected = textOf(editor, c.first);
        if (c.second >= 0)
            expected += QLatin1Char(' ') + QString::fromUtf8(c.otherName) + QLatin1Char(' ') + textOf(editor, c.second);
        EXPECT_EQ(recordRefusalText(t.ctx.language, ds.refusal).toStdString(), expected.toStdString());
        ds.cancel();
    }
}

// Two workstations (on two nodes of a cluster, when the tests run on one) begin a new record of
// the same table at the same moment: both are handed the same highest + 1. The one that stores
// second meets the first one's key (a duplicate key on one server, a certification conflict on
// a cluster) and is given the next number; neither shows a server error.
TEST_F(RulesFixture, TwoWorkstationsAddingAtOnceGetKeysOfTheirOwn)
{
    AppContext other;
    ScriptedUi otherUi;
    other.ui = &otherUi;
    other.connection = TestServer::entry(QStringLiteral("velmarond"), TestServer::otherServer());
    other.databaseName = t.ctx.databaseName;
    other.language = t.ctx.language;
    other.data = std::make_unique<DataModule>(other);
    ASSERT_TRUE(other.data->bootstrap().ok);

    const struct {
        const char* dataset;
        const char* table;
        const char* key;
        const char* field;   // a text field to tell the rows apart
    } cases[] = {{"DevriyeQ", "devriye", "Kayitno", "Adi"}, {"NoktaQ", "nokta", "Kayitno", "Adi"},
                 {"OlayQ", "olay", "Kayitno", "Adi"},       {"TerminalQ", "terminal", "Kayitno", "Terminal"},
                 {"AralikQ", "gcdata", "KIMLIK", "Adi"},     {"TurTanimQ", "turtanim", "Kayitno", "Adi"}};
    int card = 0;
    for (const auto& c : cases) {
        const QString table = QString::fromLatin1(c.table), key = QString::fromLatin1(c.key);
        t.exec(QStringLiteral("insert into %1 (%2) values (7)").arg(table, key));
        Dataset& mine = dm().ds(QString::fromLatin1(c.dataset));
        Dataset& theirs = other.data->ds(QString::fromLatin1(c.dataset));
        for (Dataset* d : {&mine, &theirs}) {
            d->setSql(QStringLiteral("select * from %1").arg(table));
            d->open();
            d->append();
            EXPECT_EQ(d->value(key).toLongLong(), 8) << c.table;
            d->setValue(QString::fromLatin1(c.field), d == &mine ? QStringLiteral("mine") : QStringLiteral("theirs"));
            if (d->hasField(QStringLiteral("Kartno")))
                d->setValue(QStringLiteral("Kartno"), QStringLiteral("00000000%1").arg(++card, 2, 10, QLatin1Char('0')));
        }
        ASSERT_TRUE(mine.post()) << c.table;
        ASSERT_TRUE(theirs.post()) << c.table;
        EXPECT_EQ(theirs.value(key).toLongLong(), 9) << c.table;
        EXPECT_EQ(t.scalar(QStringLiteral("select %1 from %2 where %3 = 'theirs'").arg(key, table, QString::fromLatin1(c.field)))
                      .toLongLong(),
                  9)
            << c.table;
        EXPECT_EQ(count(table), 3) << c.table;
    }
    EXPECT_TRUE(t.ui.errors.isEmpty());
    EXPECT_TRUE(otherUi.errors.isEmpty());
    EXPECT_TRUE(otherUi.messages.isEmpty()) << otherUi.messages.join(QLatin1Char('\n')).toStdString();
}
