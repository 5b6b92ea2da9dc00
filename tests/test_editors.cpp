/*
 * Drives the master-record editors (patrollers, checkpoints, event cards, terminals) and the
 * undefined-card list through real widget events: mouse clicks, key events and navigator buttons.
 * Each test seeds tables with SQL in a fresh TestContext, opens a window, acts on it, and then
 * checks the dataset state, the stored rows read back with scalar queries, and the texts,
 * questions, messages and errors recorded by t.ui. Questions are answered from t.ui.answers, which
 * must be set before the action that asks them. The undefined-card list runs modally, so its
 * handler is queued with whenListOpens before the button click that opens it.
 */
#include "definitions/ui/MasterEditorFRM.h"
#include "definitions/ui/TanimsizKartlarFRM.h"
#include "store/DataModule.h"
#include "store/ui/DatasetGrid.h"
#include "store/ui/DatasetNavigator.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

struct EditorFixture : ::testing::Test {
    // Each test gets its own context, and SetUp opens it before the test body runs.
    TestContext t{QStringLiteral("editors")};
    void SetUp() override
    {
        t.open();
    }
    void undefinedCards(const QStringList& cards)
    {
        // Adds one undefined-card row per entry, bound through the placeholder, all with the same
        // date, time and Kayitno 0.
        for (const QString& c : cards)
            t.exec(QStringLiteral("Insert into tanimsizkartlar (Tarih, Kartno, Saat, Kayitno) "
                                  "values ('2026-12-12', ?, '08:15', 0)"),
                   {c});
    }
    // Expected texts are read from the context's language table, so the checks hold for whatever
    // table is loaded rather than fixed strings.
    QString section(const QString& window, int offset) { return t.ctx.language.section(window).text(offset); }
};

void click(QAbstractButton* b)
{
    // An ASSERT inside a helper returns only from the helper, so a failure here skips the click
    // but the calling test keeps running.
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// Types text as key presses (QTest::keyClicks handles ASCII only; the names are Turkish).
void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        // Key_unknown carrying text lets the line edit insert the character itself, and each QChar
        // gets its own press and release.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// A click on the check box's indicator.
void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// Goes through click, so a disabled navigator button fails the test instead of being silently
// ignored.
void nav(MasterEditorFRM& w, DatasetNavigator::Button b) { click(w.navigator()->button(b)); }

void clickRow(QAbstractItemView* grid, int row, bool twice = false)
{
    // Clicks the centre of the row's first cell, which makes it current; the optional double-click
    // then follows on the same spot.
    const QRect r = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    if (twice)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

// Acts on the undefined-card list as soon as it runs modally. Should it not appear, whatever
// is modal is closed so the test cannot hang.
void whenListOpens(std::function<void(TanimsizKartlarFRM&)> act)
{
    // A zero-delay timer runs on the next event-loop pass, which is the modal loop started by the
    // click, so it must be queued before that click, because the click does not return until the
    // modal window closes.
    QTimer::singleShot(0, qApp, [act] {
        auto* list = qobject_cast<TanimsizKartlarFRM*>(QApplication::activeModalWidget());
        if (!list) {
            ADD_FAILURE() << "the undefined-card list did not open";
            // Closing whatever is modal ends its event loop, so the blocked click returns.
            if (QWidget* m = QApplication::activeModalWidget())
                m->close();
            return;
        }
        act(*list);
        // If the action left the list open, closing it ends the modal loop.
        if (list->isVisible())
            list->close();
    });
}

}   // namespace

TEST_F(EditorFixture, NewPatrollerGetsNumberTakesCardFromListAndStores)
{
    // Record numbers 1, 2 and 7 leave a gap, which lets the next check show how new numbers are
    // chosen.
    t.exec(QStringLiteral("Insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1,'00000000A1','Ayşe','Kaya'),"
                          "(2,'00000000A2','Mehmet','Yılmaz'),(7,'00000000A7','Fatma','Demir')"));
    undefinedCards({QStringLiteral("1234567890"), QStringLiteral("ABCDEF0123")});
    DevriyeFRM w(t.ctx);
    w.show();
    EXPECT_EQ(w.windowTitle(), section(QStringLiteral("DevriyeFRM"), 1));
    ASSERT_EQ(w.grid()->model()->rowCount(), 3);

    nav(w, DatasetNavigator::Insert);
    // The highest number is 7, so the new row gets 8 rather than filling the gap at 3.
    EXPECT_EQ(w.dataset().value(QStringLiteral("Kayitno")).toLongLong(), 8);   // gaps are not reused
    typeText(w.edit(QStringLiteral("Adi")), QStringLiteral("Şükrü"));
    typeText(w.edit(QStringLiteral("Soyadi")), QStringLiteral("Işık"));

    whenListOpens([&](TanimsizKartlarFRM& list) {
        ASSERT_EQ(list.grid()->model()->rowCount(), 2);
        clickRow(list.grid(), 1, true);   // a double-click chooses and closes
    });
    click(w.tanimsizButton());
    // The new row has no card yet, so taking one from the list replaces nothing and asks nothing.
    EXPECT_TRUE(t.ui.questions.isEmpty()) << "no card yet: no question";
    EXPECT_EQ(w.edit(QStringLiteral("Kartno"))->text(), QStringLiteral("ABCDEF0123"));
    // The card box is read-only: a card reaches it only through the list or the dataset.
    EXPECT_TRUE(w.edit(QStringLiteral("Kartno"))->isReadOnly());
    EXPECT_EQ(w.windowTitle(), section(QStringLiteral("DevriyeFRM"), 1)) << "texts loaded again after the list";

    nav(w, DatasetNavigator::Post);
    EXPECT_TRUE(t.ui.messages.isEmpty()) << t.ui.messages.join(QLatin1Char('|')).toStdString();
    // Reading the row back shows the Turkish letters sent by typeText were stored unchanged.
    EXPECT_EQ(t.scalar(QStringLiteral("Select concat(Adi,' ',Soyadi,' ',Kartno) from devriye where Kayitno=8")).toString(),
              QStringLiteral("Şükrü Işık ABCDEF0123"));
    EXPECT_EQ(w.grid()->model()->rowCount(), 4);
    // After the post the grid's current row follows the dataset's record position.
    EXPECT_EQ(w.grid()->currentIndex().row(), w.dataset().recNo());
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('|')).toStdString();
}

TEST_F(EditorFixture, CardOfAnotherPatrollerIsRefusedWithHisName)
{
    t.exec(QStringLiteral("Insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1,'0A1B2C3D4E','Mehmet','Yılmaz')"));
    // The only undefined card is already Mehmet's, so posting the new row collides with his row.
    undefinedCards({QStringLiteral("0A1B2C3D4E")});
    DevriyeFRM w(t.ctx);
    w.show();
    nav(w, DatasetNavigator::Insert);
    typeText(w.edit(QStringLiteral("Adi")), QStringLiteral("Ali"));
    whenListOpens([](TanimsizKartlarFRM& list) { click(list.chooseButton()); });
    click(w.tanimsizButton());
    ASSERT_EQ(w.edit(QStringLiteral("Kartno"))->text(), QStringLiteral("0A1B2C3D4E"));

    nav(w, DatasetNavigator::Post);
    ASSERT_EQ(t.ui.messages.size(), 1);
    // The refusal wraps the other row's Adi in spaces between texts 16 and 17 of the DevriyeFRM
    // section.
    EXPECT_EQ(t.ui.messages.last(), section(QStringLiteral("DevriyeFRM"), 16) + QStringLiteral(" Mehmet ")
                                         + section(QStringLiteral("DevriyeFRM"), 17));
    EXPECT_EQ(w.dataset().state(), Dataset::State::Insert) << "a refused row stays in editing";
    EXPECT_EQ(w.edit(QStringLiteral("Adi"))->text(), QStringLiteral("Ali"));
    EXPECT_TRUE(w.navigator()->button(DatasetNavigator::Post)->isEnabled());
    // While a row is being edited the grid is disabled, so no other record can be chosen.
    EXPECT_FALSE(w.grid()->isEnabled());
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from devriye")).toInt(), 1);

    nav(w, DatasetNavigator::Cancel);
    EXPECT_EQ(w.dataset().state(), Dataset::State::Browse);
    // Cancel drops the insert and shows the browsed row again, which is Mehmet's, the only stored
    // row.
    EXPECT_EQ(w.edit(QStringLiteral("Adi"))->text(), QStringLiteral("Mehmet"));
}

TEST_F(EditorFixture, ReplacingACardAsksFirstAndNoKeepsIt)
{
    t.exec(QStringLiteral("Insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1,'00000000A1','Ayşe','Kaya')"));
    undefinedCards({QStringLiteral("FEDCBA9876")});
    DevriyeFRM w(t.ctx);
    w.show();

    // The answer false is taken for the question asked because the row already has a card.
    t.ui.answers = {false};
    whenListOpens([](TanimsizKartlarFRM& list) { click(list.chooseButton()); });
    click(w.tanimsizButton());
    ASSERT_EQ(t.ui.questions.size(), 1);
    EXPECT_EQ(t.ui.questions.first(), section(QStringLiteral("DevriyeFRM"), 18));
    EXPECT_EQ(w.edit(QStringLiteral("Kartno"))->text(), QStringLiteral("00000000A1"));
    // After "no" the card stays as it was and the dataset is not put into editing.
    EXPECT_FALSE(w.dataset().isEditing());

    t.ui.answers = {true};
    whenListOpens([](TanimsizKartlarFRM& list) { click(list.chooseButton()); });
    click(w.tanimsizButton());
    EXPECT_EQ(w.edit(QStringLiteral("Kartno"))->text(), QStringLiteral("FEDCBA9876"));
    nav(w, DatasetNavigator::Post);
    EXPECT_EQ(t.scalar(QStringLiteral("Select Kartno from devriye where Kayitno=1")).toString(),
              QStringLiteral("FEDCBA9876"));
}

TEST_F(EditorFixture, EmptyListLeavesCardEmptyAndStoreIsRefused)
{
    DevriyeFRM w(t.ctx);
    w.show();
    // Typing into an empty table begins the first row, numbered 1.
    typeText(w.edit(QStringLiteral("Adi")), QStringLiteral("Zeynep"));
    // Typing alone starts an insert, with no navigator click.
    ASSERT_EQ(w.dataset().state(), Dataset::State::Insert);
    EXPECT_EQ(w.dataset().value(QStringLiteral("Kayitno")).toLongLong(), 1);
    whenListOpens([](TanimsizKartlarFRM& list) {
        EXPECT_EQ(list.grid()->model()->rowCount(), 0);
        click(list.chooseButton());
    });
    click(w.tanimsizButton());
    EXPECT_TRUE(w.edit(QStringLiteral("Kartno"))->text().isEmpty());

    nav(w, DatasetNavigator::Post);
    ASSERT_EQ(t.ui.messages.size(), 1);
    // Offset 15 is the text for a row stored without a card; the row stays in editing and nothing
    // is written.
    EXPECT_EQ(t.ui.messages.first(), section(QStringLiteral("DevriyeFRM"), 15));
    EXPECT_TRUE(w.dataset().isEditing());
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from devriye")).toInt(), 0);
}

TEST_F(EditorFixture, EditBoxesHoldNoMoreThanTheirColumnsAndChecksStoreEH)
{
    NoktaFRM w(t.ctx);
    w.show();
    QLineEdit* name = w.edit(QStringLiteral("Adi"));
    // The box length equals the column width: of the 30 typed characters only the first 20 get in.
    EXPECT_EQ(name->maxLength(), 20);
    typeText(name, QStringLiteral("Kazan Dairesi Arka Kapı Girişi"));   // 30 characters
    EXPECT_EQ(w.dataset().text(QStringLiteral("Adi")), QStringLiteral("Kazan Dairesi Arka K"));
    tick(w.checkBox());
    EXPECT_EQ(w.dataset().text(QStringLiteral("IlkNokta")), QStringLiteral("E"));
    // The card is set on the dataset directly, bypassing the edit box, so the post has one.
    w.dataset().setValue(QStringLiteral("Kartno"), QStringLiteral("00C0FFEE00"));
    nav(w, DatasetNavigator::Post);
    EXPECT_EQ(t.scalar(QStringLiteral("Select concat(Adi,'/',IlkNokta) from nokta")).toString(),
              QStringLiteral("Kazan Dairesi Arka K/E"));
    tick(w.checkBox());   // unticking edits the stored row
    nav(w, DatasetNavigator::Post);
    EXPECT_EQ(t.scalar(QStringLiteral("Select IlkNokta from nokta")).toString(), QStringLiteral("H"));

    // Delete asks; "no" keeps the row, "yes" removes it.
    t.ui.answers = {false};
    // Answers are used in order, one per delete question, and the final count of two covers both.
    nav(w, DatasetNavigator::Delete);
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from nokta")).toInt(), 1);
    t.ui.answers = {true};
    nav(w, DatasetNavigator::Delete);
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from nokta")).toInt(), 0);
    EXPECT_EQ(t.ui.questions.size(), 2);

    // The event-card editor is checked without being shown: same name length, a read-only card
    // box, and no check box at all.
    OlayFRM o(t.ctx);
    EXPECT_EQ(o.edit(QStringLiteral("Adi"))->maxLength(), 20);
    EXPECT_TRUE(o.edit(QStringLiteral("Kartno"))->isReadOnly());
    EXPECT_EQ(o.checkBox(), nullptr);
}

TEST_F(EditorFixture, KeyboardAloneInsertsStoresAndGivesUp)
{
    t.exec(QStringLiteral("Insert into olay (Kayitno, Adi, Kartno) values (1,'Yangın','00000000F1')"));
    OlayFRM w(t.ctx);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QLineEdit* name = w.edit(QStringLiteral("Adi"));
    name->setFocus();
    // Ctrl+N starts an insert and Ctrl+S posts it; the new row is numbered 2, one past the stored
    // 1.
    QTest::keyClick(name, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(w.dataset().state(), Dataset::State::Insert);
    typeText(name, QStringLiteral("Su Baskını"));
    w.dataset().setValue(QStringLiteral("Kartno"), QStringLiteral("00000000F7"));
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(t.scalar(QStringLiteral("Select Adi from olay where Kayitno=2")).toString(), QStringLiteral("Su Baskını"));

    // Escape gives up an edit first, and only then closes the window.
    typeText(name, QStringLiteral("!"));
    ASSERT_TRUE(w.dataset().isEditing());
    // The first Escape cancels the edit and restores the stored name while the window stays open;
    // only the second one closes it.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_FALSE(w.dataset().isEditing());
    EXPECT_EQ(name->text(), QStringLiteral("Su Baskını"));
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(EditorFixture, EventCardPickerAsksWithItsOwnOffsets)
{
    t.exec(QStringLiteral("Insert into olay (Kayitno, Adi, Kartno) values (1,'Yangın','00000000F1')"));
    undefinedCards({QStringLiteral("00000000F2")});
    OlayFRM w(t.ctx);
    w.show();
    t.ui.answers = {false};
    whenListOpens([](TanimsizKartlarFRM& list) { click(list.chooseButton()); });
    click(w.tanimsizButton());
    ASSERT_EQ(t.ui.questions.size(), 1);
    // The event-card editor asks its replace question with offset 16, where the patroller editor
    // uses 18.
    EXPECT_EQ(t.ui.questions.first(), section(QStringLiteral("OlayFRM"), 16));
}

// The event-card and checkpoint editors show their record rules' texts from their own sections
// (the event-card section numbers its messages differently): a used card names the other row,
// the reader's impact card is nobody's card.
TEST_F(EditorFixture, RefusedStoresShowTheEditorsOwnTexts)
{
    t.exec(QStringLiteral("Insert into olay (Kayitno, Adi, Kartno) values (1,'Yangın','00000000F1')"));
    t.exec(QStringLiteral("Insert into nokta (Kayitno, Adi, Kartno) values (1,'Depo','00000000C1')"));
    struct Case {
        const char* window;
        const char* card;
        // A second text of -1 means the message is the first text alone, and otherName is not
        // used.
        int first, second;   // second -1: one text
        const char* otherName;
    };
    const Case cases[] = {
        {"OlayFRM", "00000000F1", 14, 15, "Yangın"},
        {"OlayFRM", "FFCCCCAAAA", 18, -1, ""},
        {"NoktaFRM", "00000000C1", 16, 17, "Depo"},
        {"NoktaFRM", "ffccccaaaa", 20, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.card);
        const QString window = QString::fromLatin1(c.window);
        // Holding the base type lets one loop body drive both editor classes.
        std::unique_ptr<MasterEditorFRM> w;
        if (window == QLatin1String("OlayFRM"))
            w = std::make_unique<OlayFRM>(t.ctx);
        else
            w = std::make_unique<NoktaFRM>(t.ctx);
        w->show();
        // Clearing per case makes the size check count only this case's post.
        t.ui.messages.clear();
        nav(*w, DatasetNavigator::Insert);
        typeText(w->edit(QStringLiteral("Adi")), QStringLiteral("Yeni"));
        w->dataset().setValue(QStringLiteral("Kartno"), QString::fromLatin1(c.card));
        nav(*w, DatasetNavigator::Post);
        QString expected = section(window, c.first);
        if (c.second >= 0)
            expected += QLatin1Char(' ') + QString::fromUtf8(c.otherName) + QLatin1Char(' ') + section(window, c.second);
        ASSERT_EQ(t.ui.messages.size(), 1);
        EXPECT_EQ(t.ui.messages.first(), expected);
        EXPECT_TRUE(w->dataset().isEditing());
        // Cancelling before closing leaves no pending insert, so each table keeps only its seeded
        // row.
        nav(*w, DatasetNavigator::Cancel);
        w->close();
    }
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from olay")).toInt(), 1);
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from nokta")).toInt(), 1);
}

TEST_F(EditorFixture, TerminalEditorShowsGridOrDeletePolicy)
{
    t.exec(QStringLiteral("Insert into terminal (Kayitno, Terminal, ComPort, SilmeDurum, KartAralik) "
                          "values (1,'0000123456','/dev/ttyUSB0','H',0)"));
    {
        TerminalFRM w(t.ctx);
        w.show();
        EXPECT_FALSE(w.deletePolicyMode());
        EXPECT_TRUE(w.grid()->isVisible());
        EXPECT_FALSE(w.checkBox()->isVisible());
        EXPECT_EQ(w.tanimsizButton(), nullptr);
        EXPECT_EQ(w.edit(QStringLiteral("Terminal"))->text(), QStringLiteral("0000123456"));
        QLineEdit* interval = w.edit(QStringLiteral("KartAralik"));
        interval->selectAll();
        // Selecting everything first makes the typing replace the old value; the letter is
        // rejected and only 5 remains.
        typeText(interval, QStringLiteral("x5"));   // only digits get in
        EXPECT_EQ(interval->text(), QStringLiteral("5"));
        nav(w, DatasetNavigator::Post);
        EXPECT_EQ(t.scalar(QStringLiteral("Select KartAralik from terminal")).toInt(), 5);
    }
    {
        // In delete-policy mode the grid is hidden and the check box edits SilmeDurum of the
        // terminal row.
        TerminalFRM w(t.ctx, nullptr, TerminalFRM::Mode::DeletePolicy);
        w.show();
        EXPECT_TRUE(w.deletePolicyMode());
        EXPECT_FALSE(w.grid()->isVisible());
        ASSERT_TRUE(w.checkBox()->isVisible());
        EXPECT_EQ(w.checkBox()->text(), section(QStringLiteral("TerminalFRM"), 14));
        // The window height is the panel's size hint plus 100.
        EXPECT_EQ(w.height(), w.panel()->sizeHint().height() + 100);
        EXPECT_FALSE(w.checkBox()->isChecked());
        tick(w.checkBox());
        nav(w, DatasetNavigator::Post);
        EXPECT_EQ(t.scalar(QStringLiteral("Select SilmeDurum from terminal")).toString(), QStringLiteral("E"));
        // Closing with a pending change gives it up instead of leaving it in the terminal row.
        tick(w.checkBox());
        EXPECT_TRUE(w.dataset().isEditing());
        w.close();
        // Closing cancels the pending tick on the data module's terminal query, so the stored
        // value stays E.
        EXPECT_FALSE(t.ctx.data->TerminalQ().isEditing());
        EXPECT_EQ(t.scalar(QStringLiteral("Select SilmeDurum from terminal")).toString(), QStringLiteral("E"));
    }
}

TEST_F(EditorFixture, FetchFromTheListRunsTheFetchItWasGivenOrSaysItIsMissing)
{
    {
        // Built without a fetch callable, the fetch button only shows a message saying the fetch
        // is missing.
        TanimsizKartlarFRM list(t.ctx);
        list.show();
        click(list.fetchButton());
        ASSERT_EQ(t.ui.messages.size(), 1) << "without the main window's fetch it says so";
    }

    int fetches = 0;
    // The third argument is the callable the fetch button runs; here it adds one undefined-card
    // row.
    TanimsizKartlarFRM list(t.ctx, nullptr, [&] {
        ++fetches;
        t.exec(QStringLiteral("Insert into tanimsizkartlar (Tarih, Kartno, Saat, Kayitno) values "
                              "('2026-12-13','0102030405','21:40',0)"));
    });
    list.show();
    click(list.fetchButton());
    EXPECT_EQ(fetches, 1);
    // The count is still the one message from the first block, so a fetch that runs adds no
    // message.
    EXPECT_EQ(t.ui.messages.size(), 1);
    EXPECT_EQ(list.grid()->model()->rowCount(), 1);
    // The stored date is shown in column 1 as day.month.year, which shows the grid was reloaded
    // after the fetch.
    EXPECT_EQ(list.grid()->model()->index(0, 1).data().toString(), QStringLiteral("13.12.2026"));
    EXPECT_EQ(list.windowTitle(), section(QStringLiteral("TanimsizKartlarFRM"), 1));
    list.close();

    // An editor hands its list the fetch it was given (the main window's).
    DevriyeFRM editor(t.ctx);
    // The editor passes the callable it was given to the list it opens, which brings the count to
    // 2.
    editor.setUndefinedCardFetch([&] { ++fetches; });
    editor.show();
    whenListOpens([](TanimsizKartlarFRM& l) { click(l.fetchButton()); });
    click(editor.tanimsizButton());
    EXPECT_EQ(fetches, 2);
}

// Windows apply their texts by one rule: without their marker they take the file's first
// lines; the first offset past the end of the file is shown once by the general error display,
// the texts set before it stay and the controls from there on keep their designed captions.
TEST_F(EditorFixture, WindowTextsFromAMissingSectionOrAShortFile)
{
    // The TanimsizKartlarFRM section holds only three texts, so the fetch button's offset lies
    // past the end of the file.
    t.ctx.language = LanguageTable(QStringList{QStringLiteral("***AnaMenuFRM***"), QStringLiteral("first"),
                                               QStringLiteral("second"), QStringLiteral("***TanimsizKartlarFRM***"),
                                               QStringLiteral("Liste"), QStringLiteral("Panel"), QStringLiteral("Seç")});
    {
        TanimsizKartlarFRM list(t.ctx);
        list.show();
        EXPECT_EQ(list.windowTitle(), QStringLiteral("Liste"));
        EXPECT_EQ(list.chooseButton()->text(), QStringLiteral("Seç"));
        EXPECT_EQ(list.fetchButton()->text(), QStringLiteral("Tanımsız Kartları Çek"));   // designed
        // The column header keeps its designed caption because its offset also lies beyond the
        // file.
        EXPECT_EQ(list.grid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Saat"));
        // Only the first out-of-range offset is reported, so exactly one error is recorded.
        EXPECT_EQ(t.ui.errors.size(), 1) << t.ui.errors.join(QLatin1Char('|')).toStdString();
        list.close();
    }
    // Errors are cleared so the next count covers the patroller window alone.
    t.ui.errors.clear();
    DevriyeFRM w(t.ctx);
    w.show();
    // With no DevriyeFRM marker, offset 1 reads the file's line at index 1, which is "first".
    EXPECT_EQ(w.windowTitle(), QStringLiteral("first"));   // no DevriyeFRM marker: line 1 of the file
    EXPECT_EQ(t.ui.errors.size(), 1) << t.ui.errors.join(QLatin1Char('|')).toStdString();
}

namespace {
// Records every URL passed to its open slot, so opening help is captured instead of launching a
// program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& u) { urls << u; }
};
}

TEST_F(EditorFixture, HelpOpensTheWindowsPageAsAFileUrl)
{
    t.folder.writeFile(QStringLiteral("Help_Turkish/Nokta.html"), "<html><body>Nokta</body></html>");
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    NoktaFRM w(t.ctx);
    w.HelpClick();
    // The handler is removed before the ASSERT below, because a failing ASSERT returns early and
    // would leave it registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(t.folder.path(QStringLiteral("Help_Turkish/Nokta.html"))));

    // The map button opens the map position window, modally, instead of failing.
    QString opened;
    // The modal hook records the dialog's object name and answers Accepted without showing the
    // dialog.
    t.ui.modal = [&](QDialog& d) {
        opened = d.objectName();
        return int(QDialog::Accepted);
    };
    click(w.findChild<QPushButton*>(QStringLiteral("AdvGlassButton_Harita")));
    EXPECT_EQ(opened, QStringLiteral("KordinatTanimFRM"));
    EXPECT_TRUE(t.ui.messages.isEmpty());
    EXPECT_TRUE(t.ui.errors.isEmpty());
}

#include "test_editors.moc"
