/*
 * Turns QPainter calls into PDF content operators appended to the document's current output
 * string. updateState only records the pen, brush, opacity, transform and clip. Each draw call
 * first calls prepare, which opens or reuses a q…Q group for the clip and for transforms beyond a
 * translation, and which returns the translation to add to coordinates. setFill and setStroke then
 * write only the colour, alpha, width, cap, join, miter limit and dash that differ from the shared
 * GState d_->gs. closeGroup puts that GState back to the copy saved when the group opened,
 * matching what Q restores.
 */
#include "pdf/PdfPaintEngine.h"

#include "pdf/PdfDocumentPrivate.h"
#include "pdf/PdfSyntax.h"

#include <QPixmap>
#include <QTextItem>

#include <algorithm>
#include <cmath>

namespace Pdf {

PaintEngine::PaintEngine(PdfDocument::Private* d)
    : QPaintEngine(PrimitiveTransform | PixmapTransform | PainterPaths | Antialiasing | ConstantOpacity |
                   AlphaBlend | PaintOutsidePaintEvent),
      d_(d)
{
}

bool PaintEngine::begin(QPaintDevice*)
{
    if (!d_->open)
        return false;
    setActive(true);
    return true;
}

bool PaintEngine::end()
{
    // A group left open by the last drawing is closed here, so every q has its Q.
    closeGroup();
    setActive(false);
    return true;
}

void PaintEngine::updateState(const QPaintEngineState& s)
{
    const DirtyFlags f = s.state();
    if (f & DirtyPen)
        pen_ = s.pen();
    if (f & DirtyBrush)
        brush_ = s.brush();
    if (f & DirtyOpacity)
        opacity_ = s.opacity();
    if (f & DirtyTransform)
        transform_ = s.transform();
    if (f & DirtyClipEnabled)
        clipEnabled_ = s.isClipEnabled();
    if (f & DirtyClipPath) {
        // When both are dirty, a clip path wins over a clip region. The region is turned into a
        // path so that both go through setClip.
        setClip(s.clipPath(), s.clipOperation());
    } else if (f & DirtyClipRegion) {
        QPainterPath path;
        path.addRegion(s.clipRegion());
        setClip(path, s.clipOperation());
    }
    // A change in clip enabling alone bumps the serial, so prepare reopens its group with or
    // without the clip.
    if (f & DirtyClipEnabled)
        ++clipSerial_;
}

void PaintEngine::drawRects(const QRectF* rects, int count)
{
    const QPointF off = prepare();
    // Both setters run before the path, because their state operators must come before it. A
    // rectangle with neither fill nor stroke writes nothing.
    const bool fill = setFill(), stroke = setStroke();
    if (!fill && !stroke)
        return;
    std::string& s = *d_->out;
    for (int i = 0; i < count; ++i) {
        const QRectF& r = rects[i];
        putNum(s, r.x() + off.x());
        s.push_back(' ');
        putNum(s, r.y() + off.y());
        s.push_back(' ');
        putNum(s, r.width());
        s.push_back(' ');
        putNum(s, r.height());
        s.append(" re\n");
    }
    // B fills and then strokes. Rectangles do not depend on the fill rule, so the nonzero
    // operators are used.
    s.append(fill && stroke ? "B\n" : fill ? "f\n" : "S\n");
}

void PaintEngine::drawLines(const QLineF* lines, int count)
{
    const QPointF off = prepare();
    if (!setStroke())
        return;
    std::string& s = *d_->out;
    for (int i = 0; i < count; ++i) {
        point(s, lines[i].p1() + off, " m ");
        point(s, lines[i].p2() + off, " l\n");
    }
    s.append("S\n");
}

void PaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode)
{
    // Fewer than two points make neither a line nor an area.
    if (count < 2)
        return;
    const QPointF off = prepare();
    // A polyline is only stroked. setFill is not called for it, so no fill colour or fill alpha is
    // written.
    const bool fill = mode != PolylineMode && setFill();
    const bool stroke = setStroke();
    if (!fill && !stroke)
        return;
    std::string& s = *d_->out;
    point(s, points[0] + off, " m\n");
    for (int i = 1; i < count; ++i)
        point(s, points[i] + off, " l\n");
    // h closes the subpath so the stroke joins at the first point; a polyline stays open.
    if (mode != PolylineMode)
        s.append("h\n");
    const bool evenOdd = mode == OddEvenMode;
    s.append(fill && stroke ? (evenOdd ? "B*\n" : "B\n") : fill ? (evenOdd ? "f*\n" : "f\n") : "S\n");
}

void PaintEngine::drawPath(const QPainterPath& path)
{
    if (path.isEmpty())
        return;
    const QPointF off = prepare();
    const bool fill = setFill(), stroke = setStroke();
    if (!fill && !stroke)
        return;
    std::string& s = *d_->out;
    putPath(s, path, off);
    const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
    s.append(fill && stroke ? (evenOdd ? "B*\n" : "B\n") : fill ? (evenOdd ? "f*\n" : "f\n") : "S\n");
}

void PaintEngine::drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr)
{
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
}

void PaintEngine::drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags)
{
    if (image.isNull() || r.isEmpty())
        return;
    const QPointF off = prepare();
    // The source rectangle is rounded out to whole pixels and cut to the image, so a source
    // outside the image gives an empty part and nothing is drawn.
    const int id = d_->imageObject(image, sr.toAlignedRect().intersected(image.rect()));
    if (id < 0)
        return;
    // Images use the fill alpha with only the painter's opacity; -1 leaves the stroke alpha as it
    // is.
    d_->setAlpha(qBound(0, qRound(opacity_ * 255), 255), -1);
    std::string& s = *d_->out;
    // The matrix maps the image's unit square onto r with y flipped, so its top edge lands on
    // r.top(). For x 10, y 20, width 100 and height 50, the operands are 100 0 0 -50 10 70.
    s.append("q ");
    putNum(s, r.width());
    s.append(" 0 0 ");
    putNum(s, -r.height());
    s.push_back(' ');
    putNum(s, r.x() + off.x());
    s.push_back(' ');
    putNum(s, r.bottom() + off.y());
    s.append(" cm /I");
    // Image resource names start at /I1, so entry id is written as id + 1.
    putInt(s, id + 1);
    s.append(" Do Q\n");
}

void PaintEngine::drawTextItem(const QPointF& p, const QTextItem& item)
{
    // Text is drawn in the pen's colour, so with no pen there is nothing to draw.
    if (pen_.style() == Qt::NoPen)
        return;
    const QString text = item.text();
    if (text.isEmpty())
        return;
    const Shaped* shaped = &d_->shape(text, item.font());
    Shaped spread;
    // Justified lines are wider than their text: the difference goes to the spaces.
    const qreal extra = item.width() - shaped->width;
    // Only a gap of more than half a unit is spread, and only when there are spaces inside the
    // trimmed text. An empty result from justified keeps the plain shaping. shaped may point at
    // spread, which lives until the method returns.
    if (std::abs(extra) > 0.5 && text.trimmed().contains(QLatin1Char(' '))) {
        spread = d_->justified(text, item.font(), extra);
        if (!spread.text.isEmpty())
            shaped = &spread;
    }
    const QPointF off = prepare();
    const QColor color = pen_.color();
    // The colour's alpha is multiplied by the opacity: 0.5 and 0.5 give qRound(63.75) = 64.
    const int alpha = qBound(0, qRound(color.alphaF() * opacity_ * 255), 255);
    if (alpha == 0)
        return;
    d_->setAlpha(alpha, -1);
    d_->drawText(shaped->text, p + off, color);
}

void PaintEngine::closeGroup()
{
    if (!group_)
        return;
    d_->out->append("Q\n");
    // Q brings the viewer back to its state at q, so the cached GState goes back to the copy taken
    // then. Without this, later calls would skip operators that are needed again.
    d_->gs = groupSaved_;
    group_ = false;
}

QPointF PaintEngine::prepare()
{
    // Anything beyond a translation (scale, rotation, shear, projection) needs its own matrix.
    const bool complex = transform_.type() > QTransform::TxTranslate;
    const bool needGroup = clipEnabled_ || complex;
    // An open group is reused only if a group is still needed, the clip has not changed since it
    // opened, the transform kind is the same and, for a complex transform, so is the matrix.
    if (group_ && (!needGroup || groupClip_ != clipSerial_ || groupComplex_ != complex ||
                   (complex && groupTransform_ != transform_)))
        closeGroup();
    if (needGroup && !group_) {
        std::string& s = *d_->out;
        s.append("q\n");
        groupSaved_ = d_->gs;
        if (clipEnabled_) {
            putPath(s, clip_, QPointF());
            // The clip is written before the matrix and in the coordinates that setClip mapped it
            // to, so the group's cm does not transform it again.
            s.append(clip_.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n");
        }
        if (complex)
            putMatrix(s, transform_);
        group_ = true;
        groupClip_ = clipSerial_;
        groupComplex_ = complex;
        groupTransform_ = transform_;
    }
    // In a complex group the matrix already carries the translation, so nothing is added.
    // Otherwise dx and dy are added to each coordinate.
    return complex ? QPointF() : QPointF(transform_.dx(), transform_.dy());
}

void PaintEngine::pageStarted()
{
    // A new page's contents start outside any group, so the flag is only cleared and no Q is
    // written.
    group_ = false;
}

void PaintEngine::point(std::string& s, const QPointF& p, const char* op)
{
    putNum(s, p.x());
    s.push_back(' ');
    putNum(s, p.y());
    s.append(op);
}

void PaintEngine::putPath(std::string& s, const QPainterPath& path, const QPointF& off)
{
    const int n = path.elementCount();
    QPointF start;
    int sinceMove = 0;
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            start = e;
            sinceMove = 0;
            point(s, QPointF(e) + off, " m\n");
            break;
        case QPainterPath::LineToElement:
            point(s, QPointF(e) + off, " l\n");
            ++sinceMove;
            break;
        case QPainterPath::CurveToElement:
            // A curve needs the two data elements after it. With fewer left it writes nothing and
            // i is not advanced.
            if (i + 2 < n) {
                point(s, QPointF(e) + off, " ");
                point(s, QPointF(path.elementAt(i + 1)) + off, " ");
                point(s, QPointF(path.elementAt(i + 2)) + off, " c\n");
                i += 2;
                ++sinceMove;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
        // A subpath back at its start is closed, so a stroke joins its corners there.
        const bool last = i + 1 >= n || path.elementAt(i + 1).type == QPainterPath::MoveToElement;
        if (last && sinceMove > 1 && QPointF(path.elementAt(i)) == start)
            s.append("h\n");
    }
}

void PaintEngine::setClip(const QPainterPath& path, Qt::ClipOperation op)
{
    if (op == Qt::NoClip) {
        clipEnabled_ = false;
        clip_ = QPainterPath();
    } else {
        const QPainterPath mapped = transform_.map(path);
        // Clip paths are kept mapped through the transform that is current when they are set.
        // IntersectClip narrows an active clip; any other operation replaces it.
        clip_ = op == Qt::IntersectClip && clipEnabled_ ? clip_.intersected(mapped) : mapped;
        clipEnabled_ = true;
    }
    // Every clip change bumps the serial, so the next prepare reopens its group with the new clip.
    ++clipSerial_;
}

bool PaintEngine::setFill()
{
    if (brush_.style() == Qt::NoBrush)
        return false;
    const QColor c = brush_.color();
    // The colour's alpha times the opacity, scaled to 0..255; a fully transparent fill draws
    // nothing.
    const int alpha = qBound(0, qRound(c.alphaF() * opacity_ * 255), 255);
    if (alpha == 0)
        return false;
    GState& gs = d_->gs;
    // Only the RGB part is compared, because alpha is set separately through an ExtGState.
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    if (!gs.fillKnown || gs.fill != rgb) {
        putColor(*d_->out, rgb, "rg");
        gs.fill = rgb;
        gs.fillKnown = true;
    }
    d_->setAlpha(alpha, -1);
    return true;
}

bool PaintEngine::setStroke()
{
    if (pen_.style() == Qt::NoPen)
        return false;
    const QColor c = pen_.color();
    const int alpha = qBound(0, qRound(c.alphaF() * opacity_ * 255), 255);
    if (alpha == 0)
        return false;
    GState& gs = d_->gs;
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    if (!gs.strokeKnown || gs.stroke != rgb) {
        putColor(*d_->out, rgb, "RG");
        gs.stroke = rgb;
        gs.strokeKnown = true;
    }
    // -1 leaves the fill alpha as it is.
    d_->setAlpha(-1, alpha);
    double w = pen_.widthF();
    if (w <= 0 || pen_.isCosmetic()) {
        // A cosmetic pen is as wide on the device whatever the transform.
        w = w <= 0 ? 1 : w;
        if (transform_.type() > QTransform::TxTranslate) {
            const double det = std::sqrt(std::abs(transform_.determinant()));
            if (det > 0)
                w /= det;
        }
    }
    setLineWidth(w);
    setCapAndJoin();
    setDash(w);
    return true;
}

void PaintEngine::setLineWidth(double w)
{
    GState& gs = d_->gs;
    // Widths are kept in hundredths, as in GState, so differences smaller than that write no new
    // operator.
    const long long cw = centi(w);
    if (cw != gs.lineWidth) {
        std::string& s = *d_->out;
        putCenti(s, cw);
        s.append(" w\n");
        gs.lineWidth = cw;
    }
}

void PaintEngine::setCapAndJoin()
{
    GState& gs = d_->gs;
    std::string& s = *d_->out;
    // Flat maps to 0, round to 1 and any other cap to 2. For joins, round maps to 1, bevel to 2
    // and any other join to 0 (miter).
    const int cap = pen_.capStyle() == Qt::FlatCap ? 0 : pen_.capStyle() == Qt::RoundCap ? 1 : 2;
    if (cap != gs.cap) {
        putInt(s, cap);
        s.append(" J\n");
        gs.cap = cap;
    }
    const int join = pen_.joinStyle() == Qt::RoundJoin ? 1 : pen_.joinStyle() == Qt::BevelJoin ? 2 : 0;
    if (join != gs.join) {
        putInt(s, join);
        s.append(" j\n");
        gs.join = join;
    }
    // The miter limit only matters for miter joins. It is kept at 1 or more.
    if (join == 0) {
        const long long miter = centi(std::max(1.0, pen_.miterLimit()));
        if (miter != gs.miter) {
            putCenti(s, miter);
            s.append(" M\n");
            gs.miter = miter;
        }
    }
}

// The pen's dashes, in device pixels of a pen w wide.
void PaintEngine::setDash(double w)
{
    GState& gs = d_->gs;
    std::string dash(1, '[');
    // A solid pen writes an empty dash array with phase 0.
    if (pen_.style() == Qt::SolidLine) {
        dash += "]0";
    } else {
        const QList<qreal> pattern = pen_.dashPattern();
        for (int i = 0; i < pattern.size(); ++i) {
            if (i)
                dash.push_back(' ');
            // Qt's dash pattern is in units of the pen width, so each entry is scaled by w: the
            // dash pattern 4 2 with a pen 1.5 wide gives [6 3].
            putNum(dash, pattern[i] * w);
        }
        dash += "]";
        putNum(dash, pen_.dashOffset() * w);
    }
    // The whole operand text is compared as a string, so an identical pattern writes nothing.
    if (!gs.dashKnown || dash != gs.dash) {
        std::string& s = *d_->out;
        s.append(dash);
        s.append(" d\n");
        gs.dash = dash;
        gs.dashKnown = true;
    }
}

} // namespace Pdf
