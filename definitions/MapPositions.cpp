/*
 * Reads, stores and draws checkpoint positions on the terminal's site map. read turns every Harita
 * row into a Position, and firstPerName thins the result to one row per checkpoint name. place
 * replaces a checkpoint's rows inside one transaction. mapPath, mapFile and setMapPath get and set
 * the map path of the terminal row, and loadImage checks a picture's file and header before it
 * decodes the pixels. mapRect sizes the drawing area; paintMap fills it with the picture or an
 * empty field, then draws a point for each position, and pointRect gives the area that paintPoint
 * covers.
 */
#include "definitions/MapPositions.h"

#include "base/AppContext.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>

namespace MapPositions {

namespace {
// The TerminalQ field that holds the map path: mapPath reads it and setMapPath writes it.
const QString kHarita = QStringLiteral("Harita");
// Radius of the drawn point, also used by pointRect and nameBaseline so the name starts just right
// of the point.
constexpr qreal kPointRadius = 5;
// The field shown instead of a picture.
constexpr QSizeF kEmptyField(640, 400);
}

QVector<Position> read(DataModule& dm)
{
    Dataset& q = dm.openInitial(QStringLiteral("HaritaQ"));
    QVector<Position> out;
    out.reserve(q.recordCount());
    // Field indexes are looked up once by name, so the loop reads each value by index without a
    // name lookup per row.
    const int k = q.fieldIndex(QStringLiteral("Kayitno")), n = q.fieldIndex(QStringLiteral("Nokta")),
              x = q.fieldIndex(QStringLiteral("Yatay")), y = q.fieldIndex(QStringLiteral("Dusey"));
    for (int r = 0; r < q.recordCount(); ++r) {
        Position p;
        p.kayitno = q.valueAt(r, k).toLongLong();
        p.nokta = q.valueAt(r, n).toString();
        // Yatay becomes x and Dusey becomes y, both in picture pixels.
        p.pos = QPointF(q.valueAt(r, x).toDouble(), q.valueAt(r, y).toDouble());
        out.push_back(std::move(p));
    }
    return out;
}

QVector<Position> firstPerName(const QVector<Position>& rows)
{
    QVector<Position> out;
    QSet<QString> seen;
    // Keeps the first row of each name in input order: rows A(1), B(2), A(3) give A(1), B(2).
    // Names are compared as exact text, so names that differ in case or spacing count as
    // different.
    for (const Position& p : rows) {
        if (seen.contains(p.nokta))
            continue;
        seen.insert(p.nokta);
        out.push_back(p);
    }
    return out;
}

void place(DataModule& dm, const QString& checkpoint, const QPointF& pos)
{
    // The old rows go and the new one comes in one transaction: a failed store keeps the old
    // position instead of leaving the checkpoint without one.
    QSqlDatabase& db = dm.db();
    // If no transaction can be started, inTransaction is false and the delete and insert run
    // without one: nothing is then rolled back or committed here.
    const bool inTransaction = db.transaction();
    try {
        Dataset del(QStringLiteral("UpdateQ"), &db);   // a statement of its own
        del.setSql(QStringLiteral("delete from harita where Nokta = ?"), {checkpoint});
        del.exec();
        // HaritaQ is reopened after the delete, so the append goes into a fresh result that no
        // longer holds the deleted rows.
        Dataset& q = dm.openInitial(QStringLiteral("HaritaQ"));
        q.append();   // the record rule gives the row its Kayitno
        q.setValue(QStringLiteral("Nokta"), checkpoint);
        q.setValue(QStringLiteral("Yatay"), pos.x());
        q.setValue(QStringLiteral("Dusey"), pos.y());
        // A refused post is not an error to the caller: the pending row is dropped, the delete is
        // rolled back and place returns normally, so the old position stays.
        if (!q.post()) {
            q.cancel();
            if (inTransaction)
                db.rollback();
            return;
        }
    } catch (...) {
        // An exception can arrive while a row is being appended. That row is cancelled before the
        // rollback so HaritaQ is not left editing, and the exception then goes on to the caller.
        if (dm.HaritaQ().isEditing())
            dm.HaritaQ().cancel();
        if (inTransaction)
            db.rollback();
        throw;
    }
    // Only a failed commit throws; a successful commit makes the delete and the new row take
    // effect together.
    if (inTransaction && !db.commit())
        throw DbError(db.lastError().text().toStdString());
}

QString mapPath(DataModule& dm)
{
    Dataset& t = dm.TerminalQ();
    if (!t.isOpen())
        dm.openInitial(QStringLiteral("TerminalQ"));
    // No terminal row, or a TerminalQ without a Harita column, means there is no map: the empty
    // path makes loadImage report NoPath.
    if (t.isEmpty() || !t.hasField(kHarita))
        return QString();
    return t.text(kHarita).trimmed();
}

QString mapFile(const AppContext& ctx, const QString& stored)
{
    // Empty and absolute paths pass through unchanged; only a relative path is resolved through
    // ctx.path.
    if (stored.isEmpty() || !QFileInfo(stored).isRelative())
        return stored;
    return ctx.path(stored);
}

bool setMapPath(DataModule& dm, const QString& path)
{
    Dataset& t = dm.TerminalQ();
    if (!t.isOpen())
        dm.openInitial(QStringLiteral("TerminalQ"));
    // With no row there is nothing to edit, and the caller reports this as no terminal.
    if (t.isEmpty())
        return false;
    t.edit();
    t.setValue(kHarita, path);
    // When the post is refused, the edit is cancelled so TerminalQ is not left editing with the
    // unsaved path.
    if (!t.post()) {
        t.cancel();
        return false;
    }
    return true;
}

MapImage loadImage(const QString& path)
{
    MapImage m;
    // A blank path keeps the default NoPath and a null image. Each later check returns at its
    // first failure, so problem names the earliest step that failed.
    if (path.trimmed().isEmpty())
        return m;
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile()) {
        m.problem = ImageProblem::Missing;
        return m;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // size() reads only the header, so the limits below are checked before any pixel memory is
    // taken. headerSize is kept even on failure, for the TooLarge message.
    const QSize size = reader.size();   // the header only
    m.headerSize = size;
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
        m.problem = ImageProblem::NotAPicture;
        return m;
    }
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
        qint64(size.width()) * size.height() > kMaxImagePixels) {
        m.problem = ImageProblem::TooLarge;
        return m;
    }
    // The allocation limit is in megabytes, at four bytes a pixel: 60,000,000 × 4 / 1,048,576
    // truncates to 228, and adding one gives 229, so the largest allowed picture still fits.
    reader.setAllocationLimit(int(kMaxImagePixels * 4 / (1024 * 1024)) + 1);
    QImage image;
    // A decode failure after a good header, such as a cut-off file, is also reported as
    // NotAPicture.
    if (!reader.read(&image) || image.isNull()) {
        m.problem = ImageProblem::NotAPicture;
        return m;
    }
    m.image = std::move(image);
    m.problem = ImageProblem::None;
    return m;
}

QString imageFilter()
{
    return QString::fromUtf8(kImageFilter);
}

QRectF mapRect(const QImage& image, const QVector<Position>& positions)
{
    // With a picture, the area is exactly its pixel rectangle, and positions outside it do not
    // enlarge it.
    if (!image.isNull())
        return QRectF(0, 0, image.width(), image.height());
    // Room right of a point for its name and below it for the point itself.
    constexpr qreal kNameRoom = 160, kBelowRoom = 40;
    QRectF r(QPointF(0, 0), kEmptyField);
    for (const Position& p : positions)
        r = r.united(QRectF(0, 0, qMax<qreal>(0, p.pos.x()) + kNameRoom, qMax<qreal>(0, p.pos.y()) + kBelowRoom));
    return r;
}

namespace {
QFont nameFont(QFont f)
{
    // pointRect and paintPoint both pass their font through here, so the measured name and the
    // drawn name get the same pixel size and weight.
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}
QPointF nameBaseline(const QPointF& pos)
{
    // The baseline sits 3 pixels past the point's edge and 4 below its centre: a point at (100,
    // 50) starts its name at (108, 54).
    return pos + QPointF(kPointRadius + 3, 4);
}
}

QRectF pointRect(const QPointF& pos, const QString& name)
{
    const QFontMetricsF fm(nameFont(QFont()));
    const QPointF at = nameBaseline(pos);
    // The halo drawn around the name adds a pixel or two on every side.
    const QRectF text(at.x() - 2, at.y() - fm.ascent() - 2, fm.horizontalAdvance(name) + 4, fm.height() + 4);
    // The point's box is one pixel wider than the radius on each side, to hold the outline: 12 ×
    // 12 around the centre.
    const QRectF point(pos.x() - kPointRadius - 1, pos.y() - kPointRadius - 1, 2 * kPointRadius + 2, 2 * kPointRadius + 2);
    // An empty name has no text box, so only the point is covered.
    return name.isEmpty() ? point : point.united(text);
}

void paintPoint(QPainter& p, const QPointF& pos, const QString& name)
{
    // save and restore leave the caller's pen, brush, font and render hints as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::red);
    p.drawEllipse(pos, kPointRadius, kPointRadius);
    const QFont f = nameFont(p.font());
    p.setFont(f);
    const QPointF at = nameBaseline(pos);
    // A light halo keeps the name readable on any picture.
    QPainterPath path;
    path.addText(at, f, name);
    // The halo is the name's outline, stroked 3 pixels wide in nearly opaque white. It is drawn
    // before the red text, so the text lies on top of it.
    p.setPen(QPen(QColor(255, 255, 255, 220), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::red);
    p.drawText(at, name);
    p.restore();
}

void paintMap(QPainter& p, const QImage& image, const QVector<Position>& positions, const QString& emptyText)
{
    const QRectF r = mapRect(image, positions);
    if (image.isNull()) {
        p.fillRect(r, QColor(192, 192, 192));   // silver
        p.setPen(Qt::black);
        // The outline is shrunk by one pixel at the right and bottom so its 1-pixel line stays
        // inside r.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, emptyText);
    } else {
        p.drawImage(r.topLeft(), image);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    // Points are drawn last so they lie above the picture or the empty field. They follow the
    // order of positions, so a later point covers an earlier one where they overlap.
    for (const Position& pos : positions)
        paintPoint(p, pos.pos, pos.nokta);
}
}
