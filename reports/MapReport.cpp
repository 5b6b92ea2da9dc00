#include "reports/MapReport.h"

#include "base/AppContext.h"
#include "pdf/PdfDocument.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "store/DirectQuery.h"
#include "store/Schema.h"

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

QFont listFont()
{
    QFont f;
    f.setPixelSize(12);
    return f;
}
}

QVector<Place> places(const QVector<MapPositions::Position>& rows, const QVector<Checkpoint>& checkpoints)
{
    QHash<QString, qint64> byName;
    for (const Checkpoint& c : checkpoints)
        if (!byName.contains(c.adi))
            byName.insert(c.adi, c.kayitno);
    QVector<Place> out;
    QSet<qint64> placed;
    for (const MapPositions::Position& r : rows) {
        const auto it = byName.constFind(r.nokta);
        if (it == byName.constEnd() || placed.contains(*it))
            continue;
        placed.insert(*it);
        out.push_back(Place{*it, r.nokta, r.pos, {}});
    }
    return out;
}

void fill(QVector<Place>& places, const QVector<Reading>& readings)
{
    QHash<QString, QStringList> lines;
    for (const Reading& r : readings)
        lines[r.nokta] << r.adSoyad + QLatin1Char(' ') + r.saat;
    for (Place& p : places)
        p.lines = lines.value(p.nokta);
}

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

QVector<Reading> readReadings(DataModule& dm, const QDate& day, const QString& impactOlay)
{
    DirectQuery q(dm.db(),
                  QStringLiteral("select Nokta, AdSoyad, Saat from gcdata where Kartno is not null "
                                 "and TarihBasla >= ? and TarihBasla < ? and (Olay is null or Olay <> ?) "
                                 "order by KIMLIK"),
                  {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)), impactOlay});
    QVector<Reading> out;
    while (q.next())
        out.push_back(Reading{q.text(0), q.text(1), q.text(2)});
    return out;
}

Map open(AppContext& ctx)
{
    Map m;
    m.path = MapPositions::mapFile(ctx, MapPositions::mapPath(*ctx.data));
    m.image = MapPositions::loadImage(m.path);
    if (m.image.problem == MapPositions::ImageProblem::None)
        m.places = places(MapPositions::read(*ctx.data), readCheckpoints(*ctx.data));
    return m;
}

void report(AppContext& ctx, Map& map, const QDate& day)
{
    map.day = day;
    if (map.places.isEmpty())
        return;
    fill(map.places, readReadings(*ctx.data, day, Schema::storedImpactLabel(ctx.impactLabel)));
}

QRectF listRect(const Place& place)
{
    const QFontMetricsF fm(listFont());
    qreal w = kListWidth;
    for (const QString& l : place.lines)
        w = qMax(w, fm.horizontalAdvance(l) + 2 * kListPadding + 2);
    const qreal h = qMax<qsizetype>(place.lines.size(), kListMinLines) * fm.height() + 2 * kListPadding;
    return QRectF(place.pos.x(), place.pos.y() + kListGap, w, h);
}

QRectF bounds(const Map& map)
{
    QRectF r = MapPositions::mapRect(map.image.image);
    for (const Place& p : map.places)
        r = r.united(listRect(p));
    return r;
}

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
    for (const Place& pl : map.places) {
        const QRectF r = listRect(pl);
        p.fillRect(r, Qt::black);
        p.setPen(kLime);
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
