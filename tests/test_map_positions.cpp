// Checkpoint positions on the site map: the picture checks, the map view's mouse handling and
// the position window KordinatTanimFRM against the database.
#include "base/ui/MapView.h"
#include "definitions/MapPositions.h"
#include "definitions/ui/KordinatTanimFRM.h"
#include "definitions/ui/MasterEditorFRM.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A picture of w x h pixels, a colour gradient so any mistake in scale shows.
QString writePicture(const QString& path, int w, int h)
{
    // Red grows with x and green with y, so each pixel shows where it sits; for w = 300 the pixel
    // x = 150 gets red 150*255/300 = 127, and the last column stays just under 255 because of
    // integer division.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    // QImage::save picks the format from the suffix, so the same helper writes the .png and .jpg
    // pictures the tests need.
    EXPECT_TRUE(img.save(path));
    return path;
}

// Bitwise CRC-32 as PNG chunks require: start at all ones, shift right eight times per byte,
// invert at the end. `0u - (c & 1u)` is all ones when the low bit is set and zero otherwise, so
// the polynomial is XORed in only for odd values, without a branch.
quint32 crc32Of(const QByteArray& data)
{
    quint32 c = 0xffffffffu;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

// A PNG whose header states 20000 x 20000 pixels and whose pixel data is a few bytes of
// nothing: judged by its header alone, it must be refused before anything is decoded.
QString writeHugePngHeader(const QString& path)
{
    // The eight-byte PNG signature; the explicit length keeps the byte count fixed whatever the
    // literal holds.
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    // Each chunk is written as its data length (big-endian, the type not counted), then type and
    // data, then the CRC over type and data. The stream appends, so chunks follow one another in
    // call order.
    auto chunk = [&b](const char* type, const QByteArray& data) {
        QByteArray body = QByteArray(type, 4) + data;
        QDataStream s(&b, QIODevice::Append);
        s.setByteOrder(QDataStream::BigEndian);
        s << quint32(data.size());
        s.writeRawData(body.constData(), int(body.size()));
        s << crc32Of(body);
    };
    QByteArray ihdr;
    {
        QDataStream s(&ihdr, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::BigEndian);
        // IHDR fields in order: width, height, bit depth 8, colour type 2 (RGB), then compression,
        // filter and interlace methods, all 0. That is 400 million pixels, far beyond any picture
        // a loader should decode.
        s << quint32(20000) << quint32(20000) << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    }
    chunk("IHDR", ihdr);
    // Sixteen zero bytes are no valid compressed stream, so a loader that decodes before checking
    // the header cannot report TooLarge.
    chunk("IDAT", QByteArray(16, '\0'));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
    return path;
}

// sendEvent delivers synchronously, so the widget has handled the event when this returns.
// `button` is the button that changed and `buttons` the state after it, which is why a release
// passes NoButton.
void mouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void clickAt(QWidget* w, const QPoint& pos)
{
    mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// Ten moves with the left button held and no button changing, as a real drag arrives; from
// (300,250) to (150,100) the first step is (300,250) + (-150,-150)*1/10 = (285,235).
void dragFromTo(QWidget* w, const QPoint& from, const QPoint& to)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 10; ++i)
        mouse(w, QEvent::MouseMove, from + (to - from) * i / 10, Qt::NoButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The delta goes in angleDelta's y, where one notch is 120. Pixel delta is empty and the event is
// not inverted.
void wheel(QWidget* w, const QPoint& pos, int delta)
{
    QWheelEvent e(QPointF(pos), w->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(MapImages, RefusedByHeaderBeforeDecoding)
{
    QTemporaryDir dir;
    const QString good = writePicture(dir.filePath("site.png"), 300, 200);
    const QString text = dir.filePath("notes.png");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all\n");
    }
    const QString huge = writeHugePngHeader(dir.filePath("huge.png"));
    using P = MapPositions::ImageProblem;
    // An empty path counts as NoPath, while a folder counts as Missing like an absent file, not as
    // NotAPicture.
    const struct {
        QString path;
        P problem;
    } cases[] = {{QString(), P::NoPath},
                 {dir.filePath("gone.jpg"), P::Missing},
                 {dir.path(), P::Missing},
                 {text, P::NotAPicture},
                 {huge, P::TooLarge},
                 {good, P::None}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const MapPositions::MapImage m = MapPositions::loadImage(c.path);
        EXPECT_EQ(m.problem, c.problem);
        // A picture is returned exactly when there is no problem; a refused file never leaves a
        // partly decoded image.
        EXPECT_EQ(m.image.isNull(), c.problem != P::None);
    }
    // The refused file still reports the size its header stated.
    EXPECT_EQ(MapPositions::loadImage(huge).headerSize, QSize(20000, 20000));
    EXPECT_EQ(MapPositions::loadImage(good).image.size(), QSize(300, 200));
}

TEST(MapPositionRows, FirstRowPerNameKept)
{
    const QVector<MapPositions::Position> rows = {
        {1, "Kapı", {10, 10}}, {2, "Depo", {20, 20}}, {3, "Kapı", {30, 30}}, {4, "kapı", {40, 40}}};
    const auto kept = MapPositions::firstPerName(rows);
    // Row 3 is dropped as a second "Kapı"; "kapı" differs in case and stays. Order is kept, so the
    // first row's point and the lowercase name come out first and last.
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[0].pos, QPointF(10, 10));
    EXPECT_EQ(kept[2].nokta, "kapı");   // names are compared as written
}

// The view reports clicks in picture pixels whatever the zoom and the pan, a drag pans and
// reports nothing, the wheel zooms around the mouse.
TEST(MapViewMouse, ClicksInPicturePixelsDragsPan)
{
    MapView view;
    view.resize(400, 300);
    // A 1200 x 900 scene with nothing painted: only the mapping between control and scene is under
    // test.
    view.setContent(QRectF(0, 0, 1200, 900), [](QPainter&) {});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QList<QPointF> clicks;
    QObject::connect(&view, &MapView::clicked, [&](const QPointF& at, Qt::MouseButton) { clicks << at; });
    QWidget* vp = view.viewport();

    wheel(vp, QPoint(200, 150), 240);   // two notches in
    // Each notch multiplies the zoom by 1.25: two notches give 1.25² = 1.5625, and one notch back
    // gives 1.25.
    EXPECT_NEAR(view.zoom(), 1.5625, 1e-6);
    wheel(vp, QPoint(200, 150), -120);
    EXPECT_NEAR(view.zoom(), 1.25, 1e-6);

    const int h0 = view.horizontalScrollBar()->value(), v0 = view.verticalScrollBar()->value();
    dragFromTo(vp, QPoint(300, 250), QPoint(150, 100));
    // Moving the mouse 150 control pixels up and left scrolls each bar by 150, whatever the zoom.
    EXPECT_EQ(view.horizontalScrollBar()->value(), h0 + 150);
    EXPECT_EQ(view.verticalScrollBar()->value(), v0 + 150);
    EXPECT_TRUE(clicks.isEmpty()) << "a drag must not place anything";

    // A picture pixel in the middle of what the view shows now.
    const QPointF middle = view.mapToScene(vp->rect()).boundingRect().center();
    // Aiming at a pixel's centre (+0.5) keeps the round trip within one pixel, since mapFromScene
    // rounds to whole control pixels.
    const QPointF target(std::floor(middle.x()) + 0.5, std::floor(middle.y()) + 0.5);
    const QPoint at = view.mapFromScene(target);
    ASSERT_TRUE(vp->rect().contains(at));
    // More than 20 pixels between control and scene coordinates means a handler that reported raw
    // control positions would fail the checks below.
    EXPECT_GT((at - QPoint(int(target.x()), int(target.y()))).manhattanLength(), 20)
        << "zoomed and panned: the control's pixels are not the picture's";
    clickAt(vp, at);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_NEAR(clicks[0].x(), target.x(), 1.0);
    EXPECT_NEAR(clicks[0].y(), target.y(), 1.0);
}

namespace {
// Checkpoints 2 and 3 share the name "Depo" for the shared-row case; the datasets are opened after
// the inserts so they hold these rows.
struct MapWindowFixture : ::testing::Test {
    TestContext t{QStringLiteral("mappos")};
    QString picture;
    void SetUp() override
    {
        t.open();
        picture = writePicture(t.folder.path("site.png"), 1200, 900);
        t.exec("insert into terminal (Kayitno, Terminal, Harita) values (1, '1', ?)", {picture});
        t.exec("insert into nokta (Kayitno, Kartno, Adi) values (1, 'C1', 'Ana Kapı'), (2, 'C2', 'Depo'), "
               "(3, 'C3', 'Depo')");
        t.ctx.data->openInitial("TerminalQ");
        t.ctx.data->openInitial("NoktaQ");
    }
    // placeAt acts on NoktaQ's current record, so each test first locates the checkpoint it
    // places.
    void current(qint64 kayitno) { ASSERT_TRUE(t.ctx.data->NoktaQ().locate("Kayitno", kayitno)); }
    QString rows()
    {
        // One string of Nokta@Yatay,Dusey in key order. With no rows MySQL's group_concat gives
        // NULL, which reads as an empty string.
        return t.scalar("select group_concat(concat(Nokta, '@', Yatay, ',', Dusey) order by Kayitno separator ' | ') "
                        "from harita")
            .toString();
    }
    QString storedPath() { return t.scalar("select Harita from terminal where Kayitno = 1").toString(); }
    QString text(int offset) { return t.ctx.language.section("KordinatTanimFRM").text(offset); }
};
}

TEST_F(MapWindowFixture, PlacingTwiceKeepsOneRowAndNamesShareIt)
{
    KordinatTanimFRM w(t.ctx);
    ASSERT_TRUE(w.hasImage());
    current(1);
    w.placeAt({100.4, 80.9});
    w.placeAt({640.2, 410.7});
    // Only the second placing is left, and the fractions are cut, not rounded: 410.7 is stored as
    // 410.
    EXPECT_EQ(rows(), "Ana Kapı@640,410");
    // Two checkpoints of one name share a row: placing the second replaces the first's.
    current(2);
    w.placeAt({50, 60});
    current(3);
    w.placeAt({70, 80});
    EXPECT_EQ(rows(), "Ana Kapı@640,410 | Depo@70,80");
    EXPECT_EQ(w.positions().size(), 2);
    // Keys by the record rule, taken after the old row is gone: the highest left plus one.
    EXPECT_EQ(t.scalar("select max(Kayitno) from harita").toInt(), 2);
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join('\n').toStdString();
}

TEST_F(MapWindowFixture, PannedAndZoomedClickStoresPicturePixelsDragPlacesNothing)
{
    KordinatTanimFRM w(t.ctx);
    w.resize(700, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    current(2);
    MapView* view = w.map();
    QWidget* vp = view->viewport();
    wheel(vp, vp->rect().center(), 360);   // zoomed in 1.25^3
    dragFromTo(vp, QPoint(250, 200), QPoint(100, 80));
    EXPECT_EQ(rows(), "") << "pressing to drag placed the checkpoint";

    const QPointF middle = view->mapToScene(vp->rect()).boundingRect().center();
    // The picture pixel under the middle of the zoomed and panned view; the click aims at its
    // centre.
    const QPoint pixel(int(middle.x()), int(middle.y()));
    const QPoint at = view->mapFromScene(QPointF(pixel) + QPointF(0.5, 0.5));
    ASSERT_TRUE(vp->rect().contains(at));
    EXPECT_NE(at, pixel);
    clickAt(vp, at);
    // The stored position is that whole picture pixel, not the control position of the click.
    EXPECT_EQ(rows(), QStringLiteral("Depo@%1,%2").arg(pixel.x()).arg(pixel.y()));

    // Reopened, the point is drawn where it was placed: at that picture pixel.
    KordinatTanimFRM again(t.ctx);
    ASSERT_EQ(again.positions().size(), 1);
    EXPECT_EQ(again.positions()[0].pos, QPointF(pixel));
}

TEST_F(MapWindowFixture, ThreeHundredPositionsAreAllShown)
{
    // A grid of 30 columns and 10 rows: the last position, i = 299, lands at (29*40+5, 9*80+5) =
    // (1165, 725), inside the 1200 x 900 picture.
    for (int i = 0; i < 300; ++i)
        t.exec("insert into harita (Kayitno, Nokta, Yatay, Dusey) values (?, ?, ?, ?)",
               {i + 1, QStringLiteral("N%1").arg(i), (i % 30) * 40 + 5, (i / 30) * 80 + 5});
    KordinatTanimFRM w(t.ctx);
    EXPECT_EQ(w.positions().size(), 300);
    // The last one is painted: its red point is in the picture the view shows.
    QImage shot(1200, 900, QImage::Format_RGB32);
    {
        QPainter p(&shot);
        MapPositions::paintMap(p, MapPositions::loadImage(picture).image, w.positions(), QString());
    }
    // The gradient there is red 1165*255/1200 = 247 and green 725*255/900 = 205, so red alone
    // proves nothing; green under 60 can come only from the drawn point.
    const QColor last = shot.pixelColor(29 * 40 + 5, 9 * 80 + 5);
    EXPECT_GT(last.red(), 200);
    EXPECT_LT(last.green(), 60);
}

TEST_F(MapWindowFixture, ChoosingTheMapKeepsThePathOnCancelAndRefusesBadPictures)
{
    KordinatTanimFRM w(t.ctx);
    const QString before = storedPath();

    // Cancelled file dialog: the stored path stays.
    w.HaritaAcClick();
    EXPECT_EQ(storedPath(), before);
    EXPECT_TRUE(t.ui.messages.isEmpty());

    QFile notPicture(t.folder.path("notlar.jpg"));
    ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
    notPicture.write("<html>not a picture</html>");
    notPicture.close();
    const struct {
        QString path;
        int offset;
    } bad[] = {{notPicture.fileName(), 5},
               {writeHugePngHeader(t.folder.path("poster.png")), 6},
               {t.folder.path("yok.png"), 4}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.path.toStdString());
        t.ui.messages.clear();
        t.ui.fileAnswers.push_back(c.path);
        w.HaritaAcClick();
        ASSERT_EQ(t.ui.messages.size(), 1);
        EXPECT_TRUE(t.ui.messages[0].startsWith(text(c.offset))) << t.ui.messages[0].toStdString();
        EXPECT_TRUE(t.ui.messages[0].contains(c.path));
        EXPECT_EQ(storedPath(), before) << "nothing is stored";
        // A refused choice leaves the picture already shown in place.
        EXPECT_TRUE(w.hasImage());
    }

    const QString other = writePicture(t.folder.path("yeni.jpg"), 320, 240);
    t.ui.fileAnswers.push_back(other);
    w.HaritaAcClick();
    EXPECT_EQ(storedPath(), other);
    // The scene takes the new picture's size, so positions stay in that picture's pixels.
    EXPECT_EQ(w.map()->sceneRect(), QRectF(0, 0, 320, 240));
    EXPECT_TRUE(t.ui.errors.isEmpty());
}

TEST_F(MapWindowFixture, MissingOrUnreadablePictureGivesTheEmptyMapAndAMessage)
{
    t.exec("insert into harita (Kayitno, Nokta, Yatay, Dusey) values (1, 'Depo', 10, 10)");
    QFile broken(t.folder.path("bozuk.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // It begins with the PNG signature, then breaks off: it passes the signature yet cannot
    // decode, and so gets the same text as a file that is not a picture.
    broken.write("\x89PNG\r\n\x1a\n-- cut short");
    broken.close();
    const struct {
        QString path;
        int offset;
    } cases[] = {{t.folder.path("silindi.png"), 4}, {broken.fileName(), 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        t.exec("update terminal set Harita = ? where Kayitno = 1", {c.path});
        // The terminal dataset is reopened so the window built next reads the new path.
        t.ctx.data->openInitial("TerminalQ");
        KordinatTanimFRM w(t.ctx);
        EXPECT_FALSE(w.hasImage());
        EXPECT_TRUE(w.status()->text().startsWith(text(c.offset))) << w.status()->text().toStdString();
        // A click on the empty map still stores the position.
        current(2);
        w.placeAt({5, 5});
        EXPECT_EQ(rows(), "Depo@5,5");
        // Resetting the row means the next case's "Depo@5,5" can only come from its own click.
        t.exec("update harita set Yatay = 10, Dusey = 10");
        EXPECT_FALSE(w.map()->grab().isNull());
    }
    EXPECT_TRUE(t.ui.errors.isEmpty());
}

namespace {
// Whether the view shows a red point at a picture pixel (the point's middle).
bool redAt(MapView* view, const QPointF& pixel)
{
    // Only the viewport is grabbed, so scene points mapped by mapFromScene index the shot
    // directly; a point off screen counts as not red.
    const QImage shot = view->viewport()->grab().toImage();
    const QPoint at = view->mapFromScene(pixel);
    if (!shot.rect().contains(at))
        return false;
    const QColor c = shot.pixelColor(at);
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}
}

// Without a map picture (none chosen, or the file gone) clicks on the empty field store the
// position, and every stored position is drawn on that field, also one beyond its first size.
TEST_F(MapWindowFixture, WithoutAPictureClicksStorePositionsAndThePointsAreDrawn)
{
    t.exec("insert into harita (Kayitno, Nokta, Yatay, Dusey) values (1, 'Eski', 900, 700)");
    for (const QString& path : {QString(), t.folder.path("silindi.png")}) {
        SCOPED_TRACE(path.toStdString());
        // Each case starts from the one row 'Eski' stored beforehand.
        t.exec("delete from harita where Nokta <> 'Eski'");
        t.exec("update terminal set Harita = ? where Kayitno = 1", {path});
        t.ctx.data->openInitial("TerminalQ");
        KordinatTanimFRM w(t.ctx);
        w.resize(1300, 1000);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_FALSE(w.hasImage());
        MapView* view = w.map();
        // Without a picture the field still covers every stored position, including one beyond its
        // first size.
        EXPECT_TRUE(view->sceneRect().contains(QPointF(900, 700)));
        EXPECT_TRUE(redAt(view, {900, 700})) << "a position kept from an earlier map is drawn";

        // The picture pixel a click at a place of the control lands on.
        auto clickNear = [&](const QPointF& pixel) {
            const QPoint at = view->mapFromScene(pixel);
            clickAt(view->viewport(), at);
            const QPointF landed = view->mapToScene(at);
            // The position is cut to whole pixels, as placing stores it, so the expected rows
            // match exactly.
            return QPoint(int(std::floor(landed.x())), int(std::floor(landed.y())));
        };
        current(1);
        const QPoint first = clickNear({120.5, 90.5});
        current(2);
        const QPoint second = clickNear({300.5, 200.5});
        EXPECT_LE((first - QPoint(120, 90)).manhattanLength(), 2);
        EXPECT_EQ(rows(), QStringLiteral("Eski@900,700 | Ana Kapı@%1,%2 | Depo@%3,%4")
                              .arg(first.x()).arg(first.y()).arg(second.x()).arg(second.y()));
        EXPECT_EQ(w.positions().size(), 3);
        // The short wait lets the new points be repainted before the viewport is grabbed.
        QTest::qWait(20);
        EXPECT_TRUE(redAt(view, first));
        EXPECT_TRUE(redAt(view, second));
        EXPECT_FALSE(redAt(view, {450, 300})) << "the field itself is not red";
    }
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join('\n').toStdString();
}

TEST_F(MapWindowFixture, CheckpointWindowButtonOpensTheMapWindow)
{
    NoktaFRM editor(t.ctx);
    QString opened;
    // The modal hook replaces running the dialog: it records which window was opened and accepts
    // it without showing it.
    t.ui.modal = [&](QDialog& d) {
        opened = d.objectName();
        return int(QDialog::Accepted);
    };
    QPushButton* b = editor.findChild<QPushButton*>("AdvGlassButton_Harita");
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(opened, "KordinatTanimFRM");
    EXPECT_TRUE(t.ui.messages.isEmpty());
}
