// A window's section of the language file, and the one rule by which windows apply its texts.
#include "base/LanguageTable.h"
#include "base/ui/WindowTexts.h"
#include "tests/support/TestSupport.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

const LanguageTable kFile(QStringList{QStringLiteral("***AnaMenuFRM***"), QStringLiteral("m1"), QStringLiteral("m2"),
                                      QStringLiteral("  ***SirketFRM***\r"), QStringLiteral("s1"), QStringLiteral("s2")});

} // namespace

TEST(TextSection, NamesItsWindowAndReadsFromItsMarker)
{
    const TextSection sirket = kFile.section(QStringLiteral("SirketFRM"));
    EXPECT_TRUE(sirket.found());
    EXPECT_EQ(sirket.index(), 3);
    EXPECT_EQ(sirket.windowName(), QStringLiteral("SirketFRM"));
    EXPECT_EQ(sirket.text(2), QStringLiteral("s2"));

    // A marker on the first line is found, even though its index is 0.
    EXPECT_TRUE(kFile.section(QStringLiteral("AnaMenuFRM")).found());

    // No marker: the section starts at line 0, so its texts are the file's first lines.
    const TextSection ziller = kFile.section(QStringLiteral("ZillerFRM"));
    EXPECT_FALSE(ziller.found());
    EXPECT_EQ(ziller.index(), 0);
    EXPECT_EQ(ziller.text(1), QStringLiteral("m1"));

    // Past the end of the file: an error that says so and names the window.
    try {
        sirket.text(3);
        FAIL() << "no error";
    } catch (const LanguageError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("past the end"), std::string::npos) << what;
        EXPECT_NE(what.find("SirketFRM"), std::string::npos) << what;
    }

    // A section is a value: it keeps the lines it was taken from.
    LanguageTable table = kFile;
    const TextSection kept = table.section(QStringLiteral("SirketFRM"));
    table = LanguageTable(QStringList{QStringLiteral("other")});
    EXPECT_EQ(kept.text(1), QStringLiteral("s1"));
}

// One failure policy for every window: a missing section gives the file's first lines; the
// first offset past the end stops the application with one error on the general error
// display; the texts set before it stay and every later control keeps its designed caption,
// even where a later offset would have been readable.
TEST(WindowTexts, StopsAtTheFirstOffsetPastTheEndWithOneError)
{
    struct Case {
        const char* name;
        const char* window;
        QList<int> offsets;            // applied in this order
        QStringList shown;             // what each control shows afterwards ("D<k>": designed)
        int errors;
    };
    const Case cases[] = {
        {"every offset in the section", "SirketFRM", {1, 2}, {"s1", "s2"}, 0},
        {"file ends within the window's offsets", "SirketFRM", {1, 2, 3, 4}, {"s1", "s2", "D3", "D4"}, 1},
        {"missing section: the first lines", "ZillerFRM", {1, 2, 4}, {"m1", "m2", "s1"}, 0},
        {"stopped: a readable later offset keeps its design", "SirketFRM", {1, 7, 2}, {"s1", "D7", "D2"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        // Through set(): a control past the stop is not touched at all.
        QMap<int, QString> controls;
        for (int k : c.offsets)
            controls[k] = QStringLiteral("D%1").arg(k);
        WindowTexts texts(&ui, kFile.section(QString::fromLatin1(c.window)));
        for (int k : c.offsets)
            texts.set(k, [&controls, k](const QString& t) { controls[k] = t; });
        // Through at(): the designed text comes back once the application has stopped.
        WindowTexts again(&ui, kFile.section(QString::fromLatin1(c.window)));
        for (int i = 0; i < c.offsets.size(); ++i) {
            const int k = c.offsets[i];
            EXPECT_EQ(controls[k], c.shown[i]) << "set, offset " << k;
            EXPECT_EQ(again.at(k, QStringLiteral("D%1").arg(k)), c.shown[i]) << "at, offset " << k;
        }
        EXPECT_EQ(texts.stopped(), c.errors > 0);
        EXPECT_EQ(ui.errors.size(), 2 * c.errors) << ui.errors.join(QLatin1Char('|')).toStdString();
    }
}
