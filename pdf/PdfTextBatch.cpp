// Text batching: texts shaped once, drawn at many places as one text object (one position
// and one string of glyph ids per text, font and colour set only where they change), and
// plain strings drawn with the font alone.
#include "pdf/PdfDocumentPrivate.h"
#include "pdf/PdfSyntax.h"

#include <QGlyphRun>
#include <QPainter>

using Pdf::centi;
using Pdf::putCenti;
using Pdf::putInt;
using Pdf::putNum;

// Every field goes back to its default, so the next add writes colour, font and position again.
void PdfDocument::TextBatch::clear()
{
    *this = TextBatch();
}

void PdfDocument::TextBatch::add(const Text& text, const QPointF& origin, const QColor& color)
{
    // Alpha is dropped; only RGB is compared and written.
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (const Text::Run& r : text.runs) {
        if (!hasColor_ || color_ != rgb) {
            Pdf::putColor(ops_, rgb, "rg");
            color_ = rgb;
            hasColor_ = true;
        }
        // Positions are rounded to hundredths once, so the Td offsets between runs add up exactly:
        // 10.004 gives 1000.
        const long long x = centi(origin.x() + r.x), y = centi(origin.y() + r.y);
        if (r.outline) {
            // An outline run ends the text object, fills its paths in a translated saved state,
            // then reopens BT. The text matrix is reset there, so the next run needs an absolute
            // Tm.
            ops_ += "ET q 1 0 0 1 ";
            putCenti(ops_, x);
            ops_ += ' ';
            putCenti(ops_, y);
            ops_ += " cm\n";
            ops_ += r.ops;
            ops_ += "Q BT\n";
            positioned_ = false;
            continue;
        }
        if (font_ != r.font || size_ != r.size) {
            ops_ += "/F";
            // Resources are numbered from 1: font 0 is /F1.
            putInt(ops_, r.font + 1);
            ops_ += ' ';
            putNum(ops_, r.size);
            ops_ += " Tf\n";
            font_ = r.font;
            size_ = r.size;
        }
        if (!positioned_) {
            // The matrix flips y, so in the Td below a move down is negative: from y 1000 to 1500
            // gives -5, from x 2000 to 2350 gives 3.5.
            ops_ += "1 0 0 -1 ";
            putCenti(ops_, x);
            ops_ += ' ';
            putCenti(ops_, y);
            ops_ += " Tm";
            positioned_ = true;
        } else {
            putCenti(ops_, x - x_);
            ops_ += ' ';
            putCenti(ops_, y_ - y);
            ops_ += " Td";
        }
        x_ = x;
        y_ = y;
        ops_ += r.ops;
    }
}

void PdfDocument::drawTextBatch(const QPainter& painter, const TextBatch& batch)
{
    if (batch.isEmpty() || !d->open)
        return;
    d->engine->closeGroup();
    d->ensureOpaque();
    const QTransform t = painter.combinedTransform();
    // Without a transform the batch goes straight out, and its colour and font stay in the tracked
    // state.
    if (t.isIdentity()) {
        d->appendText(batch);
        return;
    }
    // Anything the batch sets stays inside the group.
    const Pdf::GState saved = d->gs;
    // Q undoes the font and colour the batch set, so the tracked state is put back to match.
    d->out->append("q\n");
    Pdf::putMatrix(*d->out, t);
    d->appendText(batch);
    d->out->append("Q\n");
    d->gs = saved;
}

void PdfDocument::Private::appendText(const PdfDocument::TextBatch& batch)
{
    if (batch.isEmpty())
        return;
    out->append("BT\n");
    out->append(batch.ops_);
    out->append("ET\n");
    // Fill colour and font outlast ET, so they are recorded; later text then skips setting them
    // again.
    if (batch.hasColor_) {
        gs.fill = batch.color_ & 0xFFFFFF;
        gs.fillKnown = true;
    }
    gs.font = batch.font_;
    gs.size = batch.size_;
}

// Text drawn on its own: only what differs from the state so far is set.
void PdfDocument::Private::drawText(const PdfDocument::Text& text, const QPointF& origin, const QColor& color)
{
    // Seeded with the current state, add writes only the colour, font and size that differ.
    PdfDocument::TextBatch batch;
    batch.font_ = gs.font;
    batch.size_ = gs.size;
    batch.hasColor_ = gs.fillKnown;
    batch.color_ = gs.fill;
    batch.add(text, origin, color);
    appendText(batch);
}


const QRawFont& PdfDocument::Private::plainFont(const QFont& font)
{
    auto it = plainFonts.find(font);
    if (it == plainFonts.end())
        it = plainFonts.insert(font, QRawFont::fromFont(QFont(font, q)));
    return it.value();
}

qreal PdfDocument::plainTextWidth(const QFont& font, const QString& text)
{
    const QRawFont& raw = d->plainFont(font);
    // The width is the sum of the kerned advances of each character's glyph, without layout or
    // shaping.
    const QList<QPointF> adv = raw.advancesForGlyphIndexes(raw.glyphIndexesForString(text), QRawFont::KernedAdvances);
    qreal w = 0;
    for (const QPointF& a : adv)
        w += a.x();
    return w;
}

void PdfDocument::drawPlainText(const QPainter& painter, const QPointF& baseline, const QFont& font,
                                const QColor& color, const QString& text)
{
    if (!d->open || text.isEmpty())
        return;
    const QRawFont& raw = d->plainFont(font);
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    const QList<QPointF> adv = raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> pos;
    pos.reserve(glyphs.size());
    qreal x = 0;
    // Positions add up the advances: advances 6 and 7 give x 0 and 6.
    for (const QPointF& a : adv) {
        pos << QPointF(x, 0);
        x += a.x();
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(pos);
    const Text t = prepareText({run});
    d->engine->closeGroup();
    // Colour alpha times painter opacity, clamped to 0..255: 0.5 × 0.5 gives 64. Zero draws
    // nothing.
    const int alpha = qBound(0, qRound(color.alphaF() * painter.opacity() * 255), 255);
    if (alpha == 0)
        return;
    d->setAlpha(alpha, -1);
    const QTransform m = painter.combinedTransform();
    // A translation is folded into the origin, so no q, cm or Q is written.
    if (m.type() <= QTransform::TxTranslate) {
        d->drawText(t, baseline + QPointF(m.dx(), m.dy()), color);
        return;
    }
    const Pdf::GState saved = d->gs;
    d->out->append("q\n");
    Pdf::putMatrix(*d->out, m);
    d->drawText(t, baseline, color);
    d->out->append("Q\n");
    d->gs = saved;
}
