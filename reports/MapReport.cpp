/*
 * Draws the site map with each placed checkpoint and, under or beside it, a black list of who read
 * it on one day. open() loads the picture and the places once. report() reads the checkpoints
 * again, renames, moves and adds places by record number, and refills every list from that day's
 * readings. listRects() lays the lists out greedily so they avoid point names and earlier lists.
 * bounds(), paint() and both writers each call it afresh, so one Map gets the same layout
 * everywhere. Geometry is in picture pixels; only paintPage() scales.
 */
#include "reports/MapReport.h"

#include "base/AppContext.h"
#include "pdf/PdfDocument.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "store/DirectQuery.h"
#include "store/Schema.h"

#include <algorithm>

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

namespace MapReport {

namespace {
constexpr qreal kListGap = 20;      // from the point to the list's top
constexpr qreal kListWidth = 150;   // at least
constexpr qreal kListPadding = 3;
constexpr int kListMinLines = 2;    // an empty list is still a visible black box
constexpr qreal kCross = 10;        // half the highlight cross
const QColor kLime(0, 255, 0);

// A pixel size keeps the list text in picture pixels, so it zooms with the map. listSize() and
// paint() both use this font, so the measured boxes fit the drawn text.
QFont listFont()
{
    QFont f;
    f.setPixelSize(12);
    return f;
}
}

// The `placed` set keeps only the first row per checkpoint, in row order. Example: rows 11 and 12
// both matched to checkpoint 5 give one place, at row 11's position and named as checkpoint 5. A
// row absent from `match` reads as 0 and is skipped, as is one whose checkpoint is not in
// `checkpoints`.
QVector<Place> places(const QVector<MapPositions::Position>& rows, const QVector<Checkpoint>& checkpoints,
                      const QHash<qint64, qint64>& match)
{
    QHash<qint64, QString> nameOf;
    for (const Checkpoint& c : checkpoints)
        nameOf.insert(c.kayitno, c.adi);
    QVector<Place> out;
    QSet<qint64> placed;
    for (const MapPositions::Position& r : rows) {
        const qint64 k = match.value(r.kayitno, 0);
        if (k <= 0 || !nameOf.contains(k) || placed.contains(k))
            continue;
        placed.insert(k);
        out.push_back(Place{k, nameOf.value(k), r.pos, {}});
    }
    return out;
}

// Readings go into two buckets: by checkpoint record number when it is positive, else by the
// reading's name as stored. A place takes its record-number bucket when that has any line, and
// otherwise the bucket of exactly its name. A place with neither gets an empty list, replacing
// what it held.
void fill(QVector<Place>& places, const QVector<Reading>& readings)
{
    QHash<qint64, QStringList> byCheckpoint;
    QHash<QString, QStringList> byName;
    for (const Reading& r : readings) {
        const QString line = r.adSoyad + QLatin1Char(' ') + r.saat;
        if (r.kayitno > 0)
            byCheckpoint[r.kayitno] << line;
        else
            byName[r.nokta] << line;
    }
    for (Place& p : places)
        p.lines = byCheckpoint.contains(p.kayitno) ? byCheckpoint.value(p.kayitno) : byName.value(p.nokta);
}

// The form is one or two digits for day and month, four for the year, with blanks around allowed.
// A text of that form naming no real day, such as day 31 of a 30-day month, also gives QDate's
// invalid date.
QDate parseDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return QDate();
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QVector<Checkpoint> readCheckpoints(DataModule& dm)
{
    DirectQuery q(dm.db(), QStringLiteral("select Kayitno, Adi from nokta order by Kayitno"));
    QVector<Checkpoint> out;
    while (q.next())
        out.push_back(Checkpoint{qint64(q.number(0)), q.text(1)});
    return out;
}

// For each harita row the subquery picks the lowest nokta record number of an equal name, so a
// name shared by two checkpoints places only the lower one. A row with no such checkpoint yields
// NULL and is left out below.
QHash<qint64, qint64> matchPositionNames(DataModule& dm)
{
    // The server compares the names by the columns' collation (Turkish, letter case not
    // minded: "KAPI 3" is "Kapı 3", "Depo " is "depo"), as the movement rows are matched.
    DirectQuery q(dm.db(), QStringLiteral("select h.Kayitno, (select min(n.Kayitno) from nokta n where n.Adi = h.Nokta) "
                                          "from harita h"));
    QHash<qint64, qint64> out;
    while (q.next())
        if (!q.isNull(1))
            out.insert(qint64(q.number(0)), qint64(q.number(1)));
    return out;
}

QVector<Place> readPlaces(DataModule& dm)
{
    const QVector<MapPositions::Position> rows = MapPositions::read(dm);
    return places(rows, readCheckpoints(dm), matchPositionNames(dm));
}

// Rounds are picked by TarihBasla in the half-open span from midnight of `day` to midnight of the
// next day. "Olay is null" is needed because "Olay <> ?" is not true for a NULL Olay, so readings
// without an event would otherwise be lost. Ordering by KIMLIK, then n.Kayitno, fixes the line
// order in each list.
QVector<Reading> readReadings(DataModule& dm, const QDate& day, const QString& impactOlay)
{
    DirectQuery q(dm.db(),
                  QStringLiteral("select g.Nokta, g.AdSoyad, g.Saat, n.Kayitno from gcdata g join nokta n on n.Adi = g.Nokta "
                                 "where g.Kartno is not null and g.TarihBasla >= ? and g.TarihBasla < ? "
                                 "and (g.Olay is null or g.Olay <> ?) order by g.KIMLIK, n.Kayitno"),
                  {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)), impactOlay});
    QVector<Reading> out;
    while (q.next()) {
        Reading r{q.text(0), q.text(1), q.text(2)};
        r.kayitno = qint64(q.number(3));
        out.push_back(std::move(r));
    }
    return out;
}

// Places are read only when the picture loaded, so a Map without a picture has none; lists start
// empty.
Map open(AppContext& ctx)
{
    Map m;
    m.path = MapPositions::mapFile(ctx, MapPositions::mapPath(*ctx.data));
    m.image = MapPositions::loadImage(m.path);
    if (m.image.problem == MapPositions::ImageProblem::None)
        m.places = readPlaces(*ctx.data);
    return m;
}

void report(AppContext& ctx, Map& map, const QDate& day)
{
    map.day = day;
    if (map.image.problem != MapPositions::ImageProblem::None)
        return;   // no map: nothing is placed on it
    // The checkpoints as they are now: renamed ones take their new name, positions placed
    // meanwhile are added, a moved position moves.
    const QVector<Checkpoint> checkpoints = readCheckpoints(*ctx.data);
    QHash<qint64, QString> nameOf;
    for (const Checkpoint& c : checkpoints)
        nameOf.insert(c.kayitno, c.adi);
    const QVector<Place> now = places(MapPositions::read(*ctx.data), checkpoints, matchPositionNames(*ctx.data));
    QHash<qint64, QPointF> posOf;
    for (const Place& p : now)
        posOf.insert(p.kayitno, p.pos);
    QSet<qint64> gone, shown;
    // Places are matched by record number and keep their order, on which the greedy layout
    // depends. A surviving one takes its present name, and its present position when it is still
    // placed, else its old one.
    for (Place& p : map.places) {
        shown.insert(p.kayitno);
        if (!nameOf.contains(p.kayitno)) {
            gone.insert(p.kayitno);   // deleted meanwhile: its list stays as it was
            continue;
        }
        p.nokta = nameOf.value(p.kayitno);
        p.pos = posOf.value(p.kayitno, p.pos);
    }
    for (const Place& p : now)
        if (!shown.contains(p.kayitno))
            map.places.push_back(p);

    // fill() replaces every list, those of deleted checkpoints included, so all lists are copied
    // by index first. fill() neither adds nor reorders places, so index i names the same place
    // afterwards.
    QVector<QStringList> kept;
    for (const Place& p : map.places)
        kept.push_back(p.lines);
    fill(map.places, readReadings(*ctx.data, day, Schema::storedImpactLabel(ctx.impactLabel)));
    for (int i = 0; i < map.places.size(); ++i)
        if (gone.contains(map.places[i].kayitno))
            map.places[i].lines = kept[i];
}

// Width is the larger of 150 and the widest line plus both paddings plus 2; the 2 matches the
// 1-pixel text indent in paint(). Height counts at least two lines: one reading gives 2 × line
// height + 6, five readings 5 × line height + 6.
QSizeF listSize(const Place& place)
{
    const QFontMetricsF fm(listFont());
    qreal w = kListWidth;
    for (const QString& l : place.lines)
        w = qMax(w, fm.horizontalAdvance(l) + 2 * kListPadding + 2);
    const qreal h = qMax<qsizetype>(place.lines.size(), kListMinLines) * fm.height() + 2 * kListPadding;
    return QSizeF(w, h);
}

QRectF labelRect(const Place& place)
{
    return MapPositions::pointRect(place.pos, place.nokta);
}

namespace {
// Moves a rectangle into an area: left or up at the right and lower edges; a rectangle
// larger than the area starts at its left or top edge.
QRectF keepInside(QRectF r, const QRectF& area)
{
    // Right and bottom are pulled in first, then left and top pushed out, so the later moves win
    // for an oversized rectangle. Example: area 0–100 wide, rectangle 150 wide at x 20: moveRight
    // puts its left at −50, then moveLeft sets it to 0.
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}
}

namespace {
// Moves of a list from its usual place, nearest first, up to 240 pixels each way.
const QVector<QPointF>& searchOffsets()
{
    // Built once on first use. It holds every multiple of 8 from −240 to 240 on both axes, 61 × 61
    // points less the origin, 3720 offsets. The stable sort keeps generation order (top row first,
    // then left to right) among equal distances, so (0, −8) precedes (−8, 0), (8, 0) and (0, 8).
    static const QVector<QPointF> offsets = [] {
        constexpr int kStep = 8, kReach = 240;
        QVector<QPointF> out;
        for (int dy = -kReach; dy <= kReach; dy += kStep)
            for (int dx = -kReach; dx <= kReach; dx += kStep)
                if (dx != 0 || dy != 0)
                    out.push_back(QPointF(dx, dy));
        std::stable_sort(out.begin(), out.end(), [](const QPointF& a, const QPointF& b) {
            return a.x() * a.x() + a.y() * a.y() < b.x() * b.x() + b.y() * b.y();
        });
        return out;
    }();
    return offsets;
}
}

// Lists are placed one after another in places order. Each avoids every point's name, its own
// included, and the lists already placed, so an earlier place gets the better spot.
QVector<QRectF> listRects(const Map& map)
{
    const QRectF area = MapPositions::mapRect(map.image.image);
    QVector<QRectF> labels;
    labels.reserve(map.places.size());
    for (const Place& p : map.places)
        labels.push_back(labelRect(p));
    QVector<QRectF> out;
    out.reserve(map.places.size());
    for (int i = 0; i < map.places.size(); ++i) {
        const Place& pl = map.places[i];
        const QSizeF size = listSize(pl);
        const QPointF at = pl.pos;
        const QRectF& own = labels[i];
        // Under the point (the usual place), under it reaching left, above it, right of its
        // name, left of the point.
        const QRectF wanted[] = {
            QRectF(QPointF(at.x(), at.y() + kListGap), size),
            QRectF(QPointF(at.x() - size.width(), at.y() + kListGap), size),
            QRectF(QPointF(at.x(), own.top() - 4 - size.height()), size),
            QRectF(QPointF(at.x() - size.width(), own.top() - 4 - size.height()), size),
            QRectF(QPointF(own.right() + 4, at.y() - size.height() / 2), size),
            QRectF(QPointF(own.left() - 4 - size.width(), at.y() - size.height() / 2), size),
        };
        auto coversLabel = [&](const QRectF& r) {
            for (int j = 0; j < labels.size(); ++j)
                if (r.intersects(labels[j]))
                    return true;
            return false;
        };
        auto coversList = [&](const QRectF& r) {
            for (const QRectF& o : out)
                if (r.intersects(o))
                    return true;
            return false;
        };
        QRectF chosen, clearOfLabels;
        // A candidate is clamped into the picture and then tested. One covering any name is
        // rejected. One clear of names and lists is taken. The first one clear of names but over a
        // list is remembered as a fallback.
        auto consider = [&](const QRectF& w) {
            const QRectF r = keepInside(w, area);
            if (coversLabel(r))
                return false;
            if (!coversList(r))
                return true;
            if (clearOfLabels.isNull())
                clearOfLabels = r;
            return false;
        };
        for (const QRectF& w : wanted)
            if (consider(w)) {
                chosen = keepInside(w, area);
                break;
            }
        // Crowded there (or at an edge): the nearest free place around the usual one.
        if (chosen.isNull() && clearOfLabels.isNull())
            for (const QPointF& d : searchOffsets()) {
                const QRectF w(wanted[0].topLeft() + d, size);
                if (consider(w)) {
                    chosen = keepInside(w, area);
                    break;
                }
            }
        // Last resort: the remembered fallback, which overlaps a list, or else the usual place
        // clamped, which may cover names.
        if (chosen.isNull())
            chosen = !clearOfLabels.isNull() ? clearOfLabels : keepInside(wanted[0], area);
        out.push_back(chosen);
    }
    return out;
}

QRectF bounds(const Map& map)
{
    QRectF r = MapPositions::mapRect(map.image.image);
    for (const QRectF& list : listRects(map))
        r = r.united(list);   // only a list larger than the picture reaches beyond it
    return r;
}

// paintMap() draws the picture, points and names, or `emptyText`, from the places turned into
// positions. The lists go on top, then the cross. save()/restore() keep the font, pen and
// antialiasing from reaching the caller.
void paint(QPainter& p, const Map& map, int highlight, const QString& emptyText)
{
    QVector<MapPositions::Position> points;
    points.reserve(map.places.size());
    for (const Place& pl : map.places)
        points.push_back(MapPositions::Position{pl.kayitno, pl.nokta, pl.pos});
    MapPositions::paintMap(p, map.image.image, points, emptyText);

    p.save();
    const QFont f = listFont();
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QVector<QRectF> lists = listRects(map);
    for (int i = 0; i < map.places.size(); ++i) {
        const Place& pl = map.places[i];
        const QRectF& r = lists[i];
        p.fillRect(r, Qt::black);
        p.setPen(kLime);
        // The first baseline lies one padding plus the ascent below the box top. Each further line
        // is one font height lower, the same step listSize() counts.
        qreal y = r.top() + kListPadding + fm.ascent();
        for (const QString& line : pl.lines) {
            p.drawText(QPointF(r.left() + kListPadding + 1, y), line);
            y += fm.height();
        }
    }
    if (highlight >= 0 && highlight < map.places.size()) {
        const QPointF c = map.places[highlight].pos;
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kLime, 3));
        p.drawLine(c + QPointF(-kCross, -kCross), c + QPointF(kCross, kCross));
        p.drawLine(c + QPointF(-kCross, kCross), c + QPointF(kCross, -kCross));
    }
    p.restore();
}

// The report starts 1.5 title lines down. Its scale is the smaller ratio so all of it fits; it is
// centred across and top-aligned. Example: bounds 2000 × 1000 into an area 1000 × 800 give s =
// min(0.5, 0.8) = 0.5, a 1000 × 500 report with no horizontal shift.
void paintPage(QPainter& p, const QRectF& page, const Map& map, const QString& title)
{
    p.save();
    QFont tf;
    tf.setPointSizeF(12);
    tf.setBold(true);
    p.setFont(tf);
    const QFontMetricsF fm(tf, p.device());
    p.setPen(Qt::black);
    p.drawText(QPointF(page.left(), page.top() + fm.ascent()), title);
    const QRectF area(page.left(), page.top() + fm.height() * 1.5, page.width(), page.height() - fm.height() * 1.5);
    const QRectF b = bounds(map);
    const qreal s = qMin(area.width() / b.width(), area.height() / b.height());
    p.translate(area.left() + (area.width() - b.width() * s) / 2, area.top());
    p.scale(s, s);
    p.translate(-b.topLeft());
    paint(p, map);
    p.restore();
}

QString listingText(const Map& map)
{
    QString out;
    for (const Place& p : map.places)
        out += p.nokta + QLatin1Char(':') + (p.lines.isEmpty() ? QString() : QLatin1Char(' ') + p.lines.join(QStringLiteral(", "))) +
               QLatin1Char('\n');
    return out;
}

// The page turns landscape when the report is wider than tall. The painter lives in the inner
// block so it has ended before close() finishes the file. A failed open() or close() returns false
// with `error` as that call left it.
bool writePdf(const Map& map, const QString& path, const QString& title, QString* error)
{
    const QRectF b = bounds(map);
    const QPageLayout layout(QPageSize(QPageSize::A4), b.width() > b.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    PdfDocument pdf(layout, 300);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Velmarond"));
    if (!pdf.open(path, error))
        return false;
    {
        QPainter p(&pdf);
        const QRect page = layout.paintRectPixels(pdf.resolution());
        paintPage(p, QRectF(0, 0, page.width(), page.height()), map, title);
    }
    return pdf.close(error);
}

// The image is exactly the bounds' size. It is filled white first, so any part outside the picture
// under an oversized list is white. The translate brings the bounds' top-left to pixel (0, 0).
bool writePng(const Map& map, const QString& path, QString* error)
{
    const QRectF b = bounds(map);
    QImage out(b.size().toSize(), QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        QPainter p(&out);
        p.translate(-b.topLeft());
        paint(p, map);
    }
    if (!out.save(path, "PNG")) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}
}
