/*
 * Drives the tour-definition window through its own widgets with simulated keys and clicks,
 * against a test database seeded with thirty checkpoints, then checks the turtanim, turnoktalar
 * and tursaat tables with SQL. The fixture's helpers type into boxes, press navigator buttons only
 * after asserting they are enabled, select checkpoint rows by clicking the grid, and read a tour's
 * positions back as one joined text. Messages, questions and errors shown to the user are
 * collected in t.ui, and confirmation questions are answered from t.ui.answers. The last groups
 * also use TourEditor without the window, to build positions and read the stored definition.
 */
#include "definitions/TourDefinition.h"
#include "definitions/ui/TurTanimFRM.h"
#include "store/DataModule.h"
#include "store/ui/DatasetGrid.h"
#include "store/ui/DatasetNavigator.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each character goes out as a press and a release that carry only its text, with Key_unknown as
// the key code. The widget's own key handling therefore runs as for real typing, which a setText
// call would bypass; an empty text sends nothing.
void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Replaces what a box shows, as a user selecting it all and typing would.
void retype(QLineEdit* e, const QString& text)
{
    // Select-all followed by Delete clears the box through key handling, so an empty text leaves
    // the box empty, as the empty-count cases need.
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    typeText(e, text);
}

void press(DatasetNavigator* n, DatasetNavigator::Button b)
{
    // A failed ASSERT here returns only from this helper and the calling test goes on. The enabled
    // check prints the button's enum value so the failing button can be told apart.
    QToolButton* tb = n->button(b);
    ASSERT_NE(tb, nullptr);
    ASSERT_TRUE(tb->isEnabled()) << int(b);
    QTest::mouseClick(tb, Qt::LeftButton);
}

// Each test gets a TestContext named "tours", opened in SetUp before any insert. The thirty
// checkpoints get Kayitno i, Adi "Nokta i" and a card number padded to two digits, e.g. i=7 gives
// "0000000007".
struct TourFixture : ::testing::Test {
    TestContext t{QStringLiteral("tours")};
    void SetUp() override
    {
        t.open();
        // Thirty checkpoints, as a site has them.
        for (int i = 1; i <= 30; ++i)
            t.exec(QStringLiteral("Insert into nokta (Kayitno, Kartno, Adi, IlkNokta) values (?, ?, ?, 'H')"),
                   {i, QStringLiteral("00000000%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Nokta %1").arg(i)});
    }
    // Positions of a tour as "1:Nokta 1,2:,3:Nokta 3".
    QString positionsOf(const QString& kod)
    {
        // Positions are joined in Sirano order, and an empty position (Nokta null) shows as "n:"
        // through ifnull.
        return t.scalar(QStringLiteral("Select group_concat(concat(Sirano,':',ifnull(Nokta,'')) order by Sirano) "
                                       "from turnoktalar where Kod=?"),
                        {kod})
            .toString();
    }
    int count(const QString& table, const QString& kod)
    {
        // The table name is formatted into the statement and only Kod is bound, so only literal
        // table names from the tests belong here.
        return t.scalar(QStringLiteral("Select count(*) from %1 where Kod=?").arg(table), {kod}).toInt();
    }
    void selectCheckpoint(TurTanimFRM& w, int row)
    {
        DatasetGrid* g = w.checkpointGrid();
        // Row is the grid's zero-based model row clicked at column 0; the expectations below rely
        // on row n showing "Nokta n+1".
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, 0)).center());
    }
    // Inserts and stores a tour through the window's widgets.
    void newTour(TurTanimFRM& w, const QString& name, const QString& countText)
    {
        // Insert, name, count, then Post: the count box is retyped so any default text is replaced
        // before the tour is stored.
        press(w.tourEditor(), DatasetNavigator::Insert);
        typeText(w.nameEdit(), name);
        retype(w.countEdit(), countText);
        press(w.tourEditor(), DatasetNavigator::Post);
    }
};

}   // namespace

TEST_F(TourFixture, PositionCountBuildsTrimsAndExtendsPositions)
{
    TurTanimFRM w(t.ctx);
    w.show();
    newTour(w, QStringLiteral("Gece Turu"), QStringLiteral("5"));
    ASSERT_TRUE(t.ui.messages.isEmpty()) << t.ui.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(t.scalar(QStringLiteral("Select Adi from turtanim where Kayitno=1")).toString(), QStringLiteral("Gece Turu"));
    EXPECT_EQ(positionsOf(QStringLiteral("1")), QStringLiteral("1:,2:,3:,4:,5:"));
    EXPECT_EQ(w.positionGrid()->model()->rowCount(), 5);

    // Checkpoints into positions 1 to 4 with ">" (each moves on to the next position).
    for (int row : {0, 1, 2, 3}) {
        // Rows 0, 2, 4 and 6 give Nokta 1, 3, 5 and 7, and Button1 places each one and steps to
        // the next position, so position 5 stays empty.
        selectCheckpoint(w, row * 2);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    }
    EXPECT_EQ(positionsOf(QStringLiteral("1")), QStringLiteral("1:Nokta 1,2:Nokta 3,3:Nokta 5,4:Nokta 7,5:"));

    // Lowering the count to 3 drops positions 4 and 5, Nokta 7 included, and keeps 1 to 3 as they
    // were.
    retype(w.countEdit(), QStringLiteral("3"));   // typing edits the stored tour
    press(w.tourEditor(), DatasetNavigator::Post);
    EXPECT_EQ(positionsOf(QStringLiteral("1")), QStringLiteral("1:Nokta 1,2:Nokta 3,3:Nokta 5"));

    // Raising it to 6 adds empty positions 4 to 6 after the three kept ones, and the position grid
    // follows with six rows.
    retype(w.countEdit(), QStringLiteral("6"));
    press(w.tourEditor(), DatasetNavigator::Post);
    EXPECT_EQ(positionsOf(QStringLiteral("1")), QStringLiteral("1:Nokta 1,2:Nokta 3,3:Nokta 5,4:,5:,6:"));
    EXPECT_EQ(w.positionGrid()->model()->rowCount(), 6);

    // An empty count leaves the positions alone; 0 removes them all.
    retype(w.countEdit(), QString());
    press(w.tourEditor(), DatasetNavigator::Post);
    // Six rows remain because the preceding Post stored an empty count.
    EXPECT_EQ(count(QStringLiteral("turnoktalar"), QStringLiteral("1")), 6);
    retype(w.countEdit(), QStringLiteral("0"));
    press(w.tourEditor(), DatasetNavigator::Post);
    EXPECT_EQ(count(QStringLiteral("turnoktalar"), QStringLiteral("1")), 0);
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('|')).toStdString();
}

TEST_F(TourFixture, DeleteAsksAndRemovesOnlyThatTourWithItsRows)
{
    TurTanimFRM w(t.ctx);
    w.show();
    newTour(w, QStringLiteral("Sabah Turu"), QStringLiteral("3"));
    // The second tour gets number 2 with two positions, while the first keeps three; their start
    // times are inserted directly below.
    newTour(w, QStringLiteral("Akşam Turu"), QStringLiteral("2"));
    for (const QString& kod : {QStringLiteral("1"), QStringLiteral("2")})
        t.exec(QStringLiteral("Insert into tursaat (Kod, Saat, SaatNum) values (?, '08:00', 480)"), {kod});
    press(w.tourMover(), DatasetNavigator::First);
    ASSERT_EQ(w.tour().tourNumber(), QStringLiteral("1"));

    // Answering no to the confirmation must leave the tour, its start time and its three positions
    // in place.
    t.ui.answers = {false};
    press(w.tourEditor(), DatasetNavigator::Delete);
    ASSERT_EQ(t.ui.questions.size(), 1);
    EXPECT_EQ(t.ui.questions.first(), QStringLiteral("Kayıtı Silmek İstediğinizden Eminmisiniz?"));
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from turtanim")).toInt(), 2);
    EXPECT_EQ(count(QStringLiteral("tursaat"), QStringLiteral("1")), 1);
    EXPECT_EQ(count(QStringLiteral("turnoktalar"), QStringLiteral("1")), 3);

    // Answering yes removes tour 1 with its tursaat and turnoktalar rows, while tour 2's rows
    // stay.
    t.ui.answers = {true};
    press(w.tourEditor(), DatasetNavigator::Delete);
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from turtanim")).toInt(), 1);
    EXPECT_EQ(count(QStringLiteral("tursaat"), QStringLiteral("1")), 0);
    EXPECT_EQ(count(QStringLiteral("turnoktalar"), QStringLiteral("1")), 0);
    EXPECT_EQ(count(QStringLiteral("tursaat"), QStringLiteral("2")), 1);
    EXPECT_EQ(count(QStringLiteral("turnoktalar"), QStringLiteral("2")), 2);
    // The tour now current is shown with its own rows.
    EXPECT_EQ(w.tour().tourNumber(), QStringLiteral("2"));
    // The grids are reloaded for tour 2 after the delete: two positions and one start time.
    EXPECT_EQ(w.positionGrid()->model()->rowCount(), 2);
    EXPECT_EQ(w.startGrid()->model()->rowCount(), 1);
}

TEST_F(TourFixture, ArrowsStayAtTheEndsAndSayWhyWithoutPositions)
{
    TurTanimFRM w(t.ctx);
    w.show();
    auto* right = w.findChild<QPushButton*>(QStringLiteral("Button1"));
    auto* left = w.findChild<QPushButton*>(QStringLiteral("Button2"));

    // A tour without positions: nothing happens, and the user is told why.
    newTour(w, QStringLiteral("Boş Tur"), QString());
    // With no positions, each arrow shows one message and stores nothing, which gives the two
    // messages checked next.
    QTest::mouseClick(right, Qt::LeftButton);
    QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_EQ(t.ui.messages.size(), 2);
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from turnoktalar")).toInt(), 0);

    retype(w.countEdit(), QStringLiteral("3"));
    press(w.tourEditor(), DatasetNavigator::Post);
    Dataset& pos = w.tour().positions();
    // recNo is zero-based, so last() on three positions is record 2.
    pos.last();
    // Row 29 is Nokta 30. Pressing ">" on the last position leaves the cursor there, and the next
    // placement (row 28, Nokta 29) overwrites position 3.
    selectCheckpoint(w, 29);
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ(pos.recNo(), 2) << "stays on the last position";
    selectCheckpoint(w, 28);
    QTest::mouseClick(right, Qt::LeftButton);   // the same (last) position again
    EXPECT_EQ(positionsOf(QStringLiteral("1")), QStringLiteral("1:,2:,3:Nokta 29"));

    pos.first();
    selectCheckpoint(w, 0);
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ(pos.recNo(), 1);
    pos.first();
    QTest::mouseClick(left, Qt::LeftButton);
    // "<" on the first position leaves the cursor at record 0 and changes no position.
    EXPECT_EQ(pos.recNo(), 0) << "stays on the first position";
    EXPECT_EQ(positionsOf(QStringLiteral("1")), QStringLiteral("1:,2:,3:Nokta 29"));

    // The same checkpoint may take two positions.
    pos.first();
    // Nokta 29 already holds position 3 and is accepted at position 1 too; the message count stays
    // at 2, so no warning is shown.
    selectCheckpoint(w, 28);
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ(positionsOf(QStringLiteral("1")), QStringLiteral("1:Nokta 29,2:,3:Nokta 29"));
    EXPECT_EQ(t.ui.messages.size(), 2);
}

TEST_F(TourFixture, CancelledNewTourTakesItsStoredStartTimesAlong)
{
    TurTanimFRM w(t.ctx);
    w.show();
    newTour(w, QStringLiteral("Gündüz Turu"), QStringLiteral("2"));

    press(w.tourEditor(), DatasetNavigator::Insert);
    // The new tour's number is already known while it is still being inserted.
    ASSERT_EQ(w.tour().tourNumber(), QStringLiteral("2"));
    typeText(w.nameEdit(), QStringLiteral("Vazgeçilen"));
    // Page index 1 holds the start-time grid and editor.
    w.pages()->setCurrentIndex(1);
    press(w.startEditor(), DatasetNavigator::Insert);
    // "0730" is stored as SaatNum 450, that is 7*60+30.
    retype(w.startTimeEdit(), QStringLiteral("0730"));
    press(w.startEditor(), DatasetNavigator::Post);
    ASSERT_EQ(t.scalar(QStringLiteral("Select SaatNum from tursaat where Kod='2'")).toInt(), 450)
        << "a start time can be stored while its tour is still being inserted";

    // Cancelling the insert deletes the start times already stored under number 2, and the window
    // returns to tour 1.
    press(w.tourEditor(), DatasetNavigator::Cancel);
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from tursaat")).toInt(), 0);
    EXPECT_EQ(w.tour().tourNumber(), QStringLiteral("1"));

    // The next new tour gets the same number and starts without foreign start times.
    newTour(w, QStringLiteral("Yeni Tur"), QString());
    // Number 2 is handed out again because the cancelled tour was never stored.
    EXPECT_EQ(w.tour().tourNumber(), QStringLiteral("2"));
    EXPECT_EQ(w.startGrid()->model()->rowCount(), 0);

    // Closing the window in the middle of a new tour cleans up the same way; a stored
    // tour's start times stay.
    t.exec(QStringLiteral("Insert into tursaat (Kod, Saat, SaatNum) values ('1', '06:00', 360)"));
    press(w.tourEditor(), DatasetNavigator::Insert);
    w.pages()->setCurrentIndex(1);
    press(w.startEditor(), DatasetNavigator::Insert);
    retype(w.startTimeEdit(), QStringLiteral("2200"));
    press(w.startEditor(), DatasetNavigator::Post);
    ASSERT_EQ(count(QStringLiteral("tursaat"), QStringLiteral("3")), 1);
    // Closing the window during an insert removes tour 3's start times, while the one inserted
    // directly for tour 1 survives.
    w.close();
    EXPECT_EQ(count(QStringLiteral("tursaat"), QStringLiteral("3")), 0);
    EXPECT_EQ(count(QStringLiteral("tursaat"), QStringLiteral("1")), 1);
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('|')).toStdString();
}

TEST_F(TourFixture, MovingBetweenToursShowsEachTourRows)
{
    t.exec(QStringLiteral("Insert into turtanim (Kayitno, Adi, NoktaSay, Sirali) values "
                          "(1,'Sabah',2,'E'),(2,'Öğle',1,'H'),(3,'Gece',3,'E')"));
    t.exec(QStringLiteral("Insert into tursaat (Kod, Saat, SaatNum) values ('1','08:00',480),('1','06:30',390),"
                          "('3','22:00',1320)"));
    t.exec(QStringLiteral("Insert into turnoktalar (Sirano, Nokta, Kod) values (1,'Nokta 1','1'),(2,'Nokta 2','1'),"
                          "(1,'Nokta 9','2')"));
    TurTanimFRM w(t.ctx);
    w.show();
    // The window opens on the first tour, Kayitno 1.
    EXPECT_EQ(w.nameEdit()->text(), QStringLiteral("Sabah"));
    EXPECT_EQ(w.startGrid()->model()->rowCount(), 2);
    // Start times are listed by time, so 06:30 (390) comes before 08:00 (480) even though it was
    // inserted second.
    EXPECT_EQ(w.startGrid()->model()->index(0, 0).data().toString(), QStringLiteral("06:30")) << "in time order";
    EXPECT_EQ(w.positionGrid()->model()->rowCount(), 2);

    press(w.tourMover(), DatasetNavigator::Next);
    EXPECT_EQ(w.nameEdit()->text(), QStringLiteral("Öğle"));
    EXPECT_EQ(w.startGrid()->model()->rowCount(), 0);
    // Column 1 of the position grid shows the checkpoint name.
    EXPECT_EQ(w.positionGrid()->model()->index(0, 1).data().toString(), QStringLiteral("Nokta 9"));

    press(w.tourMover(), DatasetNavigator::Last);
    EXPECT_EQ(w.startGrid()->model()->index(0, 0).data().toString(), QStringLiteral("22:00"));
    // Tour 3 has no turnoktalar rows, so its position grid is empty.
    EXPECT_EQ(w.positionGrid()->model()->rowCount(), 0);
}

TEST_F(TourFixture, FirstTourBegunByTypingKeepsItsStartTimes)
{
    TurTanimFRM w(t.ctx);
    w.show();
    w.activateWindow();
    // The window must be active before focus is moved, otherwise the focus change that triggers
    // the message below is not delivered.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // No tour yet: no start time can be added, and the count field sends the user to the name.
    EXPECT_FALSE(w.startEditor()->button(DatasetNavigator::Insert)->isEnabled());
    EXPECT_FALSE(w.startTimeEdit()->isEnabled());
    // Focusing the count box while no tour exists shows text 21 of the window's section and sends
    // focus back to the name box.
    w.countEdit()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_EQ(t.ui.messages.first(), t.ctx.language.section(QStringLiteral("TurTanimFRM")).text(21));
    EXPECT_EQ(QApplication::focusWidget(), w.nameEdit());

    typeText(w.nameEdit(), QStringLiteral("İlk Tur"));   // typing begins the first tour, number 1
    ASSERT_EQ(w.tour().tourNumber(), QStringLiteral("1"));
    w.pages()->setCurrentIndex(1);
    press(w.startEditor(), DatasetNavigator::Insert);
    // Three digits are refused with a message, and the start-time record stays in editing so the
    // user can correct it.
    retype(w.startTimeEdit(), QStringLiteral("213"));   // a digit short: not stored
    press(w.startEditor(), DatasetNavigator::Post);
    EXPECT_EQ(t.ui.messages.size(), 2);
    EXPECT_TRUE(w.tour().startTimes().isEditing());
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from tursaat")).toInt(), 0);
    // "2130" is stored as 21:30 with SaatNum 1290, that is 21*60+30.
    retype(w.startTimeEdit(), QStringLiteral("2130"));
    press(w.startEditor(), DatasetNavigator::Post);
    EXPECT_EQ(w.startGrid()->model()->rowCount(), 1) << "the stored time is listed under the new tour";
    press(w.tourEditor(), DatasetNavigator::Post);
    EXPECT_EQ(t.scalar(QStringLiteral("Select concat(Kod,' ',Saat,' ',SaatNum) from tursaat")).toString(),
              QStringLiteral("1 21:30 1290"));
    EXPECT_EQ(w.startGrid()->model()->rowCount(), 1);
}

TEST(TourCore, BuilderRefusesACountThatIsNoWholeNumber)
{
    TestContext t(QStringLiteral("tourcore"));
    t.open();
    t.exec(QStringLiteral("Insert into turtanim (Kayitno, Adi) values (4,'Tur')"));
    // TourEditor is used here without the window, over the single tour 4.
    TourEditor tour(t.ctx);
    tour.open();
    // "3,5" throws invalid_argument before any row is written, as the zero count after it shows.
    EXPECT_THROW(tour.buildPositions(QStringLiteral("3,5")), std::invalid_argument);
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from turnoktalar")).toInt(), 0);
    // Surrounding spaces are accepted, giving positions with Sirano 1 and 2 under Kod 4.
    tour.buildPositions(QStringLiteral(" 2 "));
    EXPECT_EQ(t.scalar(QStringLiteral("Select group_concat(Sirano order by Sirano) from turnoktalar where Kod='4'"))
                  .toString(),
              QStringLiteral("1,2"));
    // The reports load the same definition: two empty positions, no start times.
    const TourDefinition stored = tour.stored();
    EXPECT_EQ(stored.kayitno, 4);
    ASSERT_EQ(stored.positions.size(), 2);
    // Index 1 is the second position, so its sirano is 2.
    EXPECT_EQ(stored.positions[1].sirano, 2.0);
    EXPECT_TRUE(stored.positions[1].nokta.isEmpty());
    EXPECT_TRUE(stored.starts.isEmpty());
}

// A store the record rules refuse shows the rule's text from the tour window's own section: a
// tour without a name, a start time past 23 o'clock (discarded); nothing is stored.
TEST_F(TourFixture, RefusedStoresShowTheTourWindowsTexts)
{
    // Both refusal texts are taken from the TurTanimFRM section: text 28 for a missing name and
    // text 29 for an hour past 23.
    const TextSection texts = t.ctx.language.section(QStringLiteral("TurTanimFRM"));
    TurTanimFRM w(t.ctx);
    w.show();
    press(w.tourEditor(), DatasetNavigator::Insert);
    // A Post with an empty name is refused, the tour stays in editing and no turtanim row is
    // written.
    press(w.tourEditor(), DatasetNavigator::Post);
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_EQ(t.ui.messages.first(), texts.text(28));
    EXPECT_TRUE(w.tour().tours().isEditing());
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from turtanim")).toInt(), 0);
    // The cancel ends the refused insert, so newTour can start a fresh one.
    press(w.tourEditor(), DatasetNavigator::Cancel);

    newTour(w, QStringLiteral("Gece Turu"), QString());
    t.ui.messages.clear();
    w.pages()->setCurrentIndex(1);
    press(w.startEditor(), DatasetNavigator::Insert);
    retype(w.startTimeEdit(), QStringLiteral("2400"));
    press(w.startEditor(), DatasetNavigator::Post);
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_EQ(t.ui.messages.first(), texts.text(29));
    // Unlike the too-short time, "2400" is discarded and the start-time editor leaves editing.
    EXPECT_FALSE(w.tour().startTimes().isEditing()) << "the hour above 23 is discarded";
    EXPECT_EQ(t.scalar(QStringLiteral("Select count(*) from tursaat")).toInt(), 0);
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('|')).toStdString();
}
