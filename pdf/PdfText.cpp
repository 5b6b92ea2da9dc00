// Text shaped once and kept as PDF text operators: glyph runs to strings of glyph ids in
// the embedded fonts (or to outlines where a font cannot be embedded), and the cache of
// texts the paint engine is handed.
#include "pdf/PdfDocumentPrivate.h"
#include "pdf/PdfSyntax.h"

#include <QGlyphRun>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using Pdf::FontFile;
using Pdf::Shaped;

namespace {

// The glyphs as filled outlines, relative to the first glyph's place.
void putOutlines(std::string& ops, const QRawFont& raw, const QList<quint32>& glyphs, const QList<QPointF>& positions)
{
    for (int i = 0; i < glyphs.size(); ++i) {
        QPainterPath path = raw.pathForGlyph(glyphs[i]);
        path.translate(positions[i] - positions[0]);
        const int n = path.elementCount();
        for (int k = 0; k < n; ++k) {
            const QPainterPath::Element e = path.elementAt(k);
            if (e.type == QPainterPath::CurveToElement && k + 2 < n) {
                const QPainterPath::Element e1 = path.elementAt(k + 1), e2 = path.elementAt(k + 2);
                for (const auto& p : {QPointF(e), QPointF(e1), QPointF(e2)}) {
                    Pdf::putNum(ops, p.x());
                    ops.push_back(' ');
                    Pdf::putNum(ops, p.y());
                    ops.push_back(' ');
                }
                ops.append("c\n");
                k += 2;
                continue;
            }
            Pdf::putNum(ops, e.x);
            ops.push_back(' ');
            Pdf::putNum(ops, e.y);
            ops.append(e.type == QPainterPath::MoveToElement ? " m\n" : " l\n");
        }
    }
    ops.append("f\n");
}

// Glyph ids shown with Tj, or with TJ where glyphs are moved off the place the widths of
// /W give them (kerning, by more than the tolerance); glyphs off the baseline (marks
// placed by the font) raised with Ts.
class GlyphShow {
public:
    GlyphShow(std::string& ops, double size, double pen, double tolerance)
        : ops_(ops), size_(size), pen_(pen), tolerance_(tolerance)
    {
    }

    void setRise(double wantRise)
    {
        if (std::abs(wantRise - rise_) > 0.01) {
            flush();
            ops_.push_back(' ');
            Pdf::putNum(ops_, wantRise);
            ops_ += " Ts";
            rise_ = wantRise;
        }
    }

    // Glyph g, shaped at x, advancing by width (1/100 of 1/1000 em).
    void add(unsigned g, double x, int width)
    {
        const double diff = x - pen_;
        if (std::abs(diff) > tolerance_) {
            const long long adj = std::llround(-diff * 1000.0 / size_);
            if (adj != 0) {
                if (inString_)
                    array_.push_back(')');
                inString_ = false;
                Pdf::putInt(array_, adj);
                adjusted_ = true;
                pen_ -= adj * size_ / 1000.0;
            }
        }
        if (!inString_) {
            array_.push_back('(');
            inString_ = true;
        }
        Pdf::putGlyph(array_, g);
        pen_ += width * size_ / 100000.0;
    }

    void finish()
    {
        flush();
        if (rise_ != 0)
            ops_ += " 0 Ts";
    }

private:
    void flush()
    {
        if (inString_)
            array_.push_back(')');
        inString_ = false;
        if (array_.empty())
            return;
        if (adjusted_) {
            ops_ += '[';
            ops_ += array_;
            ops_ += "]TJ";
        } else {
            ops_ += array_;
            ops_ += "Tj";
        }
        array_.clear();
        adjusted_ = false;
    }

    std::string& ops_;
    const double size_;
    double pen_;
    const double tolerance_;
    double rise_ = 0;
    std::string array_;
    bool inString_ = false, adjusted_ = false;
};

// The run's glyphs in the embedded font, marked as used. True when a glyph not used
// before has no letters known for it yet.
bool putGlyphs(PdfDocument::Text::Run& r, FontFile& f, const QList<quint32>& glyphs, const QList<QPointF>& positions,
               double tolerance)
{
    GlyphShow show(r.ops, r.size > 0 ? r.size : 1, positions[0].x(), tolerance);
    const double base = positions[0].y();
    bool unmapped = false;
    for (int i = 0; i < glyphs.size(); ++i) {
        const quint32 g = glyphs[i] < quint32(f.numGlyphs) ? glyphs[i] : 0;
        if (!f.used[g]) {
            f.used[g] = 1;
            unmapped = unmapped || (!f.unicode[g] && !f.clusters.contains(g));
        }
        show.setRise(base - positions[i].y());
        show.add(g, positions[i].x(), f.width[g]);
    }
    show.finish();
    return unmapped;
}

} // namespace

PdfDocument::Text PdfDocument::prepareText(const QList<QGlyphRun>& runs, const QPointF& offset, const QString& text)
{
    Text prepared;
    for (const QGlyphRun& run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (glyphs.isEmpty() || positions.size() != glyphs.size())
            continue;
        const QRawFont raw = run.rawFont();
        const int fi = d->fontIndex(raw);
        FontFile& f = d->fonts[size_t(fi)];
        Text::Run r;
        r.font = fi;
        r.size = raw.pixelSize();
        r.x = positions[0].x() + offset.x();
        r.y = positions[0].y() + offset.y();
        if (!f.embeddable) {
            // Outlines, filled: the text still looks right where the font cannot be embedded.
            r.outline = true;
            putOutlines(r.ops, raw, glyphs, positions);
            prepared.runs.push_back(std::move(r));
            continue;
        }
        if (!f.object)
            f.object = d->allocate();
        const bool unmapped = putGlyphs(r, f, glyphs, positions, d->tolerance);
        if (unmapped && runs.size() == 1 && !text.isEmpty())
            Pdf::learnClusters(f, glyphs, text);
        r.ops.push_back('\n');
        prepared.runs.push_back(std::move(r));
    }
    return prepared;
}

int PdfDocument::Private::fontIndex(const QRawFont& raw)
{
    for (const auto& r : fontOfRaw)
        if (r.first == raw)
            return r.second;
    // The same font at another size, or another font.
    const QByteArray head = raw.fontTable("head");
    const QString family = raw.familyName(), style = raw.styleName();
    int index = -1;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const FontFile& f = fonts[i];
        if (f.raw.familyName() == family && f.raw.styleName() == style && f.raw.weight() == raw.weight() &&
            f.raw.style() == raw.style() && f.head == head) {
            index = int(i);
            break;
        }
    }
    if (index < 0) {
        fonts.push_back(Pdf::readFont(raw));
        index = int(fonts.size() - 1);
    }
    fontOfRaw.emplace_back(raw, index);
    return index;
}

const Shaped& PdfDocument::Private::shape(const QString& text, const QFont& font)
{
    const Pdf::TextKey key{text, font};
    auto it = shaped.constFind(key);
    if (it != shaped.constEnd())
        return it.value();
    if (shaped.size() > 5000)
        shaped.clear();
    QTextLayout layout(text, font, q);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Shaped s;
    if (line.isValid()) {
        // Glyph positions from the line's top; the text item gives the baseline.
        s.text = q->prepareText(layout.glyphRuns(), QPointF(0, -line.ascent()), text);
        s.width = line.horizontalAdvance();
    }
    return shaped.insert(key, s).value();
}

// The text spread to the width of a justified line: the extra width shared by the spaces
// between its words.
Shaped PdfDocument::Private::justified(const QString& text, const QFont& font, qreal extra)
{
    QTextLayout layout(text, font, q);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    std::vector<qreal> spaces;
    qreal lastInk = -1e9;
    for (const QGlyphRun& r : runs) {
        const QList<quint32> space = r.rawFont().glyphIndexesForString(QStringLiteral(" "));
        const QList<quint32> glyphs = r.glyphIndexes();
        const QList<QPointF> pos = r.positions();
        for (int i = 0; i < glyphs.size(); ++i) {
            if (!space.isEmpty() && glyphs[i] == space[0])
                spaces.push_back(pos[i].x());
            else
                lastInk = std::max(lastInk, pos[i].x());
        }
    }
    // Spaces after the last word are not widened.
    spaces.erase(std::remove_if(spaces.begin(), spaces.end(), [&](qreal x) { return x > lastInk; }), spaces.end());
    if (spaces.empty())
        return {};
    std::sort(spaces.begin(), spaces.end());
    const qreal each = extra / qreal(spaces.size());
    for (QGlyphRun& r : runs) {
        QList<QPointF> pos = r.positions();
        for (QPointF& p : pos)
            p.rx() += each * qreal(std::lower_bound(spaces.begin(), spaces.end(), p.x()) - spaces.begin());
        r.setPositions(pos);
    }
    Shaped s;
    s.text = q->prepareText(runs, QPointF(0, line.isValid() ? -line.ascent() : 0), text);
    s.width = line.isValid() ? line.horizontalAdvance() + extra : 0;
    return s;
}

