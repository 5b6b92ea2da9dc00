// The map report: the places and lists (pure), the day's readings by round start date, the
// window HaritaRaporuFRM and velmarond-cli report map.
#include "base/ui/MapView.h"
#include "reports/MapReport.h"
#include "reports/ui/HaritaRaporuFRM.h"
#include "store/DataModule.h"
#include "store/Schema.h"
#include "tests/ReportsFixture.h"

#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {
using MapPositions::Position;
using MapReport::Checkpoint;
using MapReport::Place;

QStringList names(const QVector<Place>& places)
{
    QStringList out;
    for (const Place& p : places)
        out << p.nokta;
    return out;
}
} // namespace

TEST(MapReportPlaces, OrphansAndSecondRowsSkippedEveryPlaceKept)
{
    const QVector<Checkpoint> checkpoints = {{1, "Ana Kapı"}, {2, "Depo"}, {3, "Depo"}, {4, "Otopark"}, {5, "Kapı 3"}};
    const QVector<Position> rows = {{1, "Depo", {10, 10}},     {2, "Silinen", {20, 20}}, {3, "Ana Kapı", {30, 30}},
                                    {4, "Depo", {40, 40}},     {5, "ana kapı", {50, 50}}, {6, "Otopark", {60, 60}},
                                    {7, "KAPI 3", {70, 70}}};
    // The server's answer per row: the first checkpoint it finds equal by its collation.
    const QHash<qint64, qint64> match = {{1, 2}, {3, 1}, {4, 2}, {5, 1}, {6, 4}, {7, 5}};
    const QVector<Place> places = MapReport::places(rows, checkpoints, match);
    // The orphan matches nothing; Depo's and Ana Kapı's second rows are skipped (the name in
    // other letter case is the same checkpoint); a place is named as its checkpoint.
    EXPECT_EQ(names(places), QStringList({"Depo", "Ana Kapı", "Otopark", "Kapı 3"}));
    EXPECT_EQ(places[0].kayitno, 2);   // the first checkpoint of the name
    EXPECT_EQ(places[0].pos, QPointF(10, 10));
    EXPECT_EQ(places[3].pos, QPointF(70, 70));

    // Far more than a hundred or two hundred: all are kept.
    QVector<Checkpoint> many;
    QVector<Position> manyRows;
    QHash<qint64, qint64> manyMatch;
    for (int i = 0; i < 450; ++i) {
        many.push_back({i + 1, QStringLiteral("N%1").arg(i)});
        manyRows.push_back({i + 1, QStringLiteral("N%1").arg(i), QPointF(i, i)});
        manyMatch.insert(i + 1, i + 1);
    }
    EXPECT_EQ(MapReport::places(manyRows, many, manyMatch).size(), 450);
}

TEST(MapReportPlaces, ListsFilledInReadingOrderAndEmptiedAgain)
{
    QVector<Place> places = {{1, "A", {0, 0}, {"old line"}}, {2, "B", {0, 0}, {}}};
    MapReport::fill(places, {{"A", "Ali Veli", "23:50"}, {"C", "Nobody", "01:00"}, {"A", "Ali Veli", "23:55"},
                             {"A", "Ayşe Kaya", "00:10"}});
    EXPECT_EQ(places[0].lines, QStringList({"Ali Veli 23:50", "Ali Veli 23:55", "Ayşe Kaya 00:10"}));
    EXPECT_TRUE(places[1].lines.isEmpty());
    // Readings the server matched to a checkpoint go to its place whatever their spelling.
    MapReport::fill(places, {{"b", "Ali Veli", "10:00", 2}, {"A", "Ayşe Kaya", "10:05", 2}});
    EXPECT_TRUE(places[0].lines.isEmpty());
    EXPECT_EQ(places[1].lines, QStringList({"Ali Veli 10:00", "Ayşe Kaya 10:05"}));
    MapReport::fill(places, {});
    EXPECT_TRUE(places[0].lines.isEmpty());
    EXPECT_TRUE(places[1].lines.isEmpty());
}

TEST(MapReportPlaces, CommandLineDates)
{
    const struct {
        const char* text;
        QDate date;
    } cases[] = {{"12.12.2026", QDate(2026, 12, 12)}, {" 1.2.2027 ", QDate(2027, 2, 1)}, {"31.02.2026", QDate()},
                 {"2026-12-12", QDate()},            {"12.12.26", QDate()},            {"", QDate()},
                 {"bugün", QDate()}};
    for (const auto& c : cases)
        EXPECT_EQ(MapReport::parseDate(QString::fromUtf8(c.text)), c.date) << c.text;
}

// The lists move and zoom with their points (drawn in picture pixels), and the highlight
// cross is lime, 3 pixels wide, 20 across.
TEST(MapReportPaint, ListsUnderTheirPointsAndTheCross)
{
    MapReport::Map map;
    map.image.image = QImage(400, 300, QImage::Format_RGB32);
    map.image.image.fill(Qt::white);
    map.image.problem = MapPositions::ImageProblem::None;
    map.places = {{1, "Kapı", {100, 100}, {"Ali Veli 23:50"}}, {2, "Depo", {300, 250}, {}}};
    const QRectF list = MapReport::listRects(map)[0];
    EXPECT_EQ(list.topLeft(), QPointF(100, 120));
    EXPECT_GE(list.width(), 150);
    // A list that would reach past the picture is moved into it.
    EXPECT_EQ(MapReport::bounds(map), QRectF(0, 0, 400, 300));

    QImage out(MapReport::bounds(map).size().toSize(), QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        QPainter p(&out);
        MapReport::paint(p, map, 1);
    }
    EXPECT_EQ(out.pixelColor(103, 122), QColor(Qt::black));    // the list box
    EXPECT_EQ(out.pixelColor(303, 272), QColor(Qt::black));    // the empty one is a black box too
    EXPECT_EQ(out.pixelColor(100, 100).red(), 255);            // the red point
    EXPECT_EQ(out.pixelColor(100, 100).green(), 0);
    const QColor cross = out.pixelColor(300 + 8, 250 + 8);     // beyond the point's radius
    EXPECT_EQ(cross, QColor(0, 255, 0));
    EXPECT_NE(out.pixelColor(300 + 12, 250 + 12), QColor(0, 255, 0));   // 10 pixels each way
    EXPECT_NE(out.pixelColor(100 + 8, 100 + 8), QColor(0, 255, 0));     // only the chosen place
}

// Lists stay inside the picture at its edges and corners, and where there is room they leave
// the other points and their names uncovered.
TEST(MapReportPaint, ListsStayInsideThePictureAndOffOtherNames)
{
    const QStringList three = {"Ali Veli 23:50", "Ayşe Kaya 23:55", "Mehmet Yılmaz 00:10"};
    MapReport::Map map;
    map.image.image = QImage(400, 300, QImage::Format_RGB32);
    map.image.image.fill(Qt::white);
    map.image.problem = MapPositions::ImageProblem::None;
    const QRectF picture(0, 0, 400, 300);
    const struct {
        const char* name;
        QVector<QPointF> points;
    } cases[] = {
        {"corners", {{0, 0}, {399, 0}, {0, 299}, {399, 299}}},
        {"edges", {{200, 0}, {399, 150}, {200, 299}, {0, 150}}},
        {"near the lower right", {{390, 290}, {380, 270}}},
        {"neighbours one above the other", {{100, 100}, {100, 125}, {100, 150}}},
        {"neighbours side by side", {{100, 100}, {160, 110}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map.places.clear();
        for (int i = 0; i < c.points.size(); ++i)
            map.places.push_back({i + 1, QStringLiteral("Nokta %1").arg(i + 1), c.points[i], three});
        const QVector<QRectF> lists = MapReport::listRects(map);
        ASSERT_EQ(lists.size(), map.places.size());
        for (int i = 0; i < lists.size(); ++i) {
            EXPECT_TRUE(picture.contains(lists[i])) << i << ": " << lists[i].x() << "," << lists[i].y() << " "
                                                    << lists[i].width() << "x" << lists[i].height();
            // Room for three lines.
            EXPECT_GE(lists[i].height(), 3 * 12.0);
            for (int j = 0; j < lists.size(); ++j)
                EXPECT_FALSE(lists[i].intersects(MapReport::labelRect(map.places[j])))
                    << "list " << i << " covers the point or name of " << j;
        }
        EXPECT_EQ(MapReport::bounds(map), picture);
    }
}

namespace {
struct MapReportFixture : ::testing::Test {
    TestContext t{QStringLiteral("mapreport")};
    QString picture;
    const QDate day{2026, 12, 12};
    void SetUp() override
    {
        t.open();
        picture = t.folder.path("site.png");
        QImage img(800, 600, QImage::Format_RGB32);
        img.fill(QColor(230, 230, 210));
        ASSERT_TRUE(img.save(picture));
        t.exec("insert into terminal (Kayitno, Terminal, Harita) values (1, '1', ?)", {picture});
        t.exec("insert into nokta (Kayitno, Kartno, Adi) values (1, 'C1', 'Ana Kapı'), (2, 'C2', 'Depo')");
        // An orphan (renamed checkpoint) and a second row for Ana Kapı.
        t.exec("insert into harita (Kayitno, Nokta, Yatay, Dusey) values (1, 'Ana Kapı', 100, 100), "
               "(2, 'Eski Depo', 50, 50), (3, 'Depo', 500, 300), (4, 'Ana Kapı', 700, 500)");
        const QDate before = day.addDays(-1), after = day.addDays(1);
        // Round of the 12th started 23:40: its readings before and after midnight are listed,
        // a visit with an event too, the same checkpoint read twice twice.
        addMove(t, {"Ali", "Veli", "Ana Kapı", day, "23:50", 1, day, "23:40"});
        addMove(t, {"Ali", "Veli", "Depo", after, "00:20", 1, day, "23:40"});
        Move event{"Ali", "Veli", "Ana Kapı", day, "23:55", 1, day, "23:40"};
        event.olay = QStringLiteral("Yangın");
        addMove(t, event);
        // An impact record is no visit.
        Move impact{"Ali", "Veli", "Depo", day, "23:58", 1, day, "23:40"};
        impact.olay = Schema::storedImpactLabel(t.ctx.impactLabel);
        addMove(t, impact);
        // Round started the day before: its reading on the 12th is not listed.
        addMove(t, {"Ayşe", "Kaya", "Depo", day, "00:10", 2, before, "23:50"});
        // Round of the 13th: not listed.
        addMove(t, {"Ayşe", "Kaya", "Ana Kapı", after, "08:00", 2, after, "07:55"});
        // The orphan's readings: no list to show them in.
        addMove(t, {"Ayşe", "Kaya", "Eski Depo", day, "09:00", 2, day, "08:55"});
        t.ctx.data->openInitial("TerminalQ");
    }
};
const QStringList kAnaKapi = {"Ali Veli 23:50", "Ali Veli 23:55"};
const QStringList kDepo = {"Ali Veli 00:20"};
} // namespace

TEST_F(MapReportFixture, ListsByRoundStartDate)
{
    MapReport::Map map = MapReport::open(t.ctx);
    ASSERT_EQ(map.image.problem, MapPositions::ImageProblem::None);
    ASSERT_EQ(names(map.places), QStringList({"Ana Kapı", "Depo"}));
    EXPECT_EQ(map.places[0].pos, QPointF(100, 100));
    MapReport::report(t.ctx, map, day);
    EXPECT_EQ(map.places[0].lines, kAnaKapi);
    EXPECT_EQ(map.places[1].lines, kDepo);
    EXPECT_EQ(MapReport::listingText(map), "Ana Kapı: Ali Veli 23:50, Ali Veli 23:55\nDepo: Ali Veli 00:20\n");
    MapReport::report(t.ctx, map, day.addDays(-1));
    EXPECT_EQ(map.places[1].lines, QStringList({"Ayşe Kaya 00:10"}));
    EXPECT_TRUE(map.places[0].lines.isEmpty());
}

TEST_F(MapReportFixture, RelativeMapPathIsTakenInTheProgramFolder)
{
    t.exec("update terminal set Harita = 'site.png' where Kayitno = 1");
    t.ctx.data->openInitial("TerminalQ");
    const MapReport::Map map = MapReport::open(t.ctx);
    EXPECT_EQ(map.image.problem, MapPositions::ImageProblem::None);
    EXPECT_EQ(map.path, picture);
    EXPECT_EQ(map.places.size(), 2);
}

TEST_F(MapReportFixture, WindowFillsListsOnRaporlaAndHighlightsTheChosenPlace)
{
    HaritaRaporuFRM w(t.ctx);
    w.resize(900, 650);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.dateEdit()->date(), QDate::currentDate());
    ASSERT_EQ(w.placeList()->count(), 2);
    EXPECT_TRUE(w.report().places[0].lines.isEmpty());
    w.dateEdit()->setDate(day);
    EXPECT_TRUE(w.report().places[0].lines.isEmpty()) << "changing the date alone does nothing";
    QTest::mouseClick(w.findChild<QPushButton*>("AdvGlassButton_Yaz"), Qt::LeftButton);
    EXPECT_EQ(w.report().places[0].lines, kAnaKapi);
    EXPECT_EQ(w.report().places[1].lines, kDepo);

    // The list stays under its point however the map is zoomed and panned.
    MapView* view = w.map();
    view->setZoom(2);
    view->centerOn(QPointF(500, 300));
    const QImage shot = view->viewport()->grab().toImage();
    const QRectF list = MapReport::listRects(w.report())[1];
    const QPoint inList = view->mapFromScene(list.topLeft() + QPointF(2, 2));
    const QPoint onPoint = view->mapFromScene(QPointF(500, 300));
    ASSERT_TRUE(shot.rect().contains(inList));
    EXPECT_EQ(shot.pixelColor(inList), QColor(Qt::black));
    EXPECT_GT(shot.pixelColor(onPoint).red(), 200);
    EXPECT_LT(shot.pixelColor(onPoint).green(), 60);

    w.placeList()->setCurrentRow(1);
    EXPECT_EQ(w.highlighted(), 1);
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join('\n').toStdString();

    // PDF from the window: one page.
    const QString pdf = t.folder.path("pencere.pdf");
    t.ui.fileAnswers.push_back(pdf);
    w.PdfClick();
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(w.status()->text().contains(pdf));
}

// "Raporla" reads the checkpoints again: a checkpoint renamed after the window opened keeps its
// place under its new name, one placed meanwhile is added, and a reading is matched to its
// checkpoint as the server compares names (Turkish, letter case not minded: I is ı, not i).
TEST_F(MapReportFixture, RaporlaReadsTheCheckpointsAgainAndMatchesNamesAsTheServerDoes)
{
    HaritaRaporuFRM w(t.ctx);
    ASSERT_EQ(w.placeList()->count(), 2);

    t.exec("update nokta set Adi = 'Ambar' where Kayitno = 2");
    t.exec("insert into nokta (Kayitno, Kartno, Adi) values (3, 'C3', 'Kapı 3')");
    t.exec("insert into harita (Kayitno, Nokta, Yatay, Dusey) values (5, 'KAPI 3', 300, 100)");
    addMove(t, {"Can", "Er", "ANA KAPI", day, "23:59", 3, day, "23:40"});
    addMove(t, {"Can", "Er", "ambar", day, "23:45", 3, day, "23:40"});
    addMove(t, {"Can", "Er", "kapı 3", day, "23:46", 3, day, "23:40"});
    addMove(t, {"Can", "Er", "KAPI 3 ", day, "23:47", 3, day, "23:40"});
    addMove(t, {"Can", "Er", "Kapi 3", day, "23:48", 3, day, "23:40"});   // dotted i: another name

    w.dateEdit()->setDate(day);
    w.RaporlaClick();
    const QVector<Place>& places = w.report().places;
    ASSERT_EQ(names(places), QStringList({"Ana Kapı", "Ambar", "Kapı 3"}));
    EXPECT_EQ(places[1].kayitno, 2);
    EXPECT_EQ(places[1].pos, QPointF(500, 300));
    EXPECT_EQ(places[2].pos, QPointF(300, 100));
    EXPECT_EQ(places[0].lines, QStringList(kAnaKapi) << "Can Er 23:59");
    EXPECT_EQ(places[1].lines, QStringList({"Can Er 23:45"}));
    EXPECT_EQ(places[2].lines, QStringList({"Can Er 23:46", "Can Er 23:47"}));
    ASSERT_EQ(w.placeList()->count(), 3);
    EXPECT_EQ(w.placeList()->item(1)->text(), "Ambar");
    EXPECT_EQ(w.placeList()->item(2)->text(), "Kapı 3");

    // A checkpoint deleted meanwhile keeps its list as it was.
    t.exec("delete from nokta where Kayitno = 3");
    w.dateEdit()->setDate(day.addDays(-1));
    w.RaporlaClick();
    ASSERT_EQ(w.report().places.size(), 3);
    EXPECT_EQ(w.report().places[2].lines, QStringList({"Can Er 23:46", "Can Er 23:47"}));
    EXPECT_TRUE(w.report().places[0].lines.isEmpty());
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join('\n').toStdString();
}

// A point in the picture's lower right corner: its list of three readings is inside the
// picture and the third line shows in the window.
TEST_F(MapReportFixture, ListAtTheCornerShowsItsThirdLineInTheWindow)
{
    t.exec("update harita set Yatay = 795, Dusey = 595 where Kayitno = 1");
    addMove(t, {"Can", "Er", "Ana Kapı", day, "23:59", 3, day, "23:40"});
    HaritaRaporuFRM w(t.ctx);
    w.resize(900, 650);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.dateEdit()->setDate(day);
    w.RaporlaClick();
    ASSERT_EQ(w.report().places[0].lines.size(), 3);
    const QRectF list = MapReport::listRects(w.report())[0];
    EXPECT_TRUE(QRectF(0, 0, 800, 600).contains(list));
    EXPECT_EQ(w.map()->sceneRect(), QRectF(0, 0, 800, 600));
    MapView* view = w.map();
    view->setZoom(1);
    view->centerOn(list.center());
    QTest::qWait(20);
    const QImage shot = view->viewport()->grab().toImage();
    // Lime text in the lowest third of the list: the third line is drawn and not cut off.
    int lime = 0;
    for (qreal y = list.top() + list.height() * 2 / 3; y < list.bottom() - 1; y += 1)
        for (qreal x = list.left() + 2; x < list.right() - 2; x += 1) {
            const QPoint at = view->mapFromScene(QPointF(x, y));
            if (!shot.rect().contains(at))
                continue;
            const QColor c = shot.pixelColor(at);
            lime += c.green() > 150 && c.red() < 100 && c.blue() < 100 ? 1 : 0;
        }
    EXPECT_GT(lime, 20);
}

TEST_F(MapReportFixture, MissingOrUnreadablePictureGivesTheEmptyMapAndAMessage)
{
    QFile junk(t.folder.path("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    const struct {
        QString path;
        int offset;
    } cases[] = {{t.folder.path("gone.png"), 7}, {junk.fileName(), 8}};
    for (const auto& c : cases) {
        t.exec("update terminal set Harita = ? where Kayitno = 1", {c.path});
        t.ctx.data->openInitial("TerminalQ");
        HaritaRaporuFRM w(t.ctx);
        EXPECT_TRUE(w.report().places.isEmpty());
        EXPECT_EQ(w.placeList()->count(), 0);
        EXPECT_TRUE(w.status()->text().startsWith(t.ctx.language.section("HaritaRaporuFRM").text(c.offset)))
            << w.status()->text().toStdString();
        w.RaporlaClick();   // nothing to fill, nothing fails
        EXPECT_FALSE(w.map()->grab().isNull());
    }
    EXPECT_TRUE(t.ui.errors.isEmpty());
}

namespace {
struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun cli(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"));
    p.setArguments(QStringList{"--program-folder", folder} + args);
    p.start();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QString tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST_F(MapReportFixture, CommandLineWritesOnePagePdfAndPngAndRefusesBadInput)
{
    const QString folder = t.folder.root();
    const QString pdf = t.folder.path("harita.pdf"), png = t.folder.path("harita.png");
    CliRun r = cli(folder, {"report", "map", "--date", "12.12.2026", "--pdf", pdf, "--png", png});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Ana Kapı: Ali Veli 23:50, Ali Veli 23:55\nDepo: Ali Veli 00:20\n");
    EXPECT_TRUE(tool("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+1\\n")));
    const QString text = tool("pdftotext", {"-layout", pdf, "-"}).simplified();
    for (const char* expected : {"Harita Raporu 12.12.2026", "Ana Kapı", "Depo", "Ali Veli 23:50", "Ali Veli 23:55",
                                 "Ali Veli 00:20"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Ayşe"));
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 800);
    EXPECT_EQ(picture.pixelColor(103, 122), QColor(Qt::black));   // Ana Kapı's list

    // Bad input: English on standard error, exit 1, nothing written.
    QFile::remove(pdf);
    r = cli(folder, {"report", "map", "--date", "31.02.2026", "--pdf", pdf});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Cannot read the date \"31.02.2026\"")) << r.err.toStdString();
    t.exec("update terminal set Harita = ? where Kayitno = 1", {t.folder.path("gone.png")});
    r = cli(folder, {"report", "map", "--date", "12.12.2026", "--pdf", pdf});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("does not exist")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
}
