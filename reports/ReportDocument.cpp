#include "reports/ReportDocument.h"
#include "reports/ReportDocumentParts.h"

#include "pdf/PdfDocument.h"
#include "reports/XlsxBook.h"
#include "store/Dataset.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextCursor>
#include <QImage>
#include <QTextObjectInterface>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

using namespace ReportParts;

// ---- ReportTable ---------------------------------------------------------------------

ReportTable ReportTable::fromDataset(const Dataset& ds)
{
    ReportTable t;
    t.fields = ds.fieldNames();
    t.rows.reserve(ds.recordCount());
    for (int r = 0; r < ds.recordCount(); ++r)
        t.rows << ds.rowValues(r);
    return t;
}

int ReportTable::fieldIndex(const QString& field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ReportTable::value(int row, const QString& field) const
{
    const int c = fieldIndex(field);
    return c < 0 ? QVariant() : cell(row, c);
}

QVector<QVariant> ReportTable::rowValues(int row) const
{
    if (!source)
        return rows[row];
    QVector<QVariant> out;
    out.reserve(fields.size());
    for (int c = 0; c < fields.size(); ++c)
        out << source->cell(row, c);
    return out;
}

// ---- ReportDocument ------------------------------------------------------------------

void ReportDocument::setTable(const QString& datasetName, ReportTable table)
{
    tables_.insert(datasetName.toLower(), std::move(table));
}

const ReportTable* ReportDocument::table(const QString& datasetName) const
{
    auto it = tables_.find(datasetName.toLower());
    return it == tables_.end() ? nullptr : &*it;
}

const ReportTable* ReportDocument::boundTable() const
{
    return tpl_.datasetName().isEmpty() ? nullptr : table(tpl_.datasetName());
}

QStringList ReportDocument::setMemos(const QList<QPair<QString, QString>>& memos)
{
    QStringList missing;
    for (const auto& m : memos)
        if (!tpl_.setMemo(m.first, m.second))
            missing << m.first;
    return missing;
}

QDateTime ReportDocument::printTime() const
{
    return printTime_.isValid() ? printTime_ : QDateTime::currentDateTime();
}

QString ReportDocument::cellText(const ReportColumn& col, const QVariant& v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        const QString def = col.type == QLatin1String("datetime") ? QStringLiteral("dd.MM.yyyy HH:mm")
                                                                    : QStringLiteral("dd.MM.yyyy");
        return dt.toString(col.format.isEmpty() ? def : col.format);
    }
    case QMetaType::QDate:
        return v.toDate().toString(col.format.isEmpty() ? QStringLiteral("dd.MM.yyyy") : col.format);
    case QMetaType::Double:
    case QMetaType::Float:
        return QLocale::c().toString(v.toDouble(), 'g', 12);
    default:
        return v.toString();
    }
}

namespace ReportParts {
QString groupValueText(const QVariant& v);
QString groupText(const ReportTemplate& t, int level, const QVariant& v)
{
    const QString caption = t.groupCaption(level);
    return caption.isEmpty() ? groupValueText(v) : caption + QStringLiteral(": ") + groupValueText(v);
}
QString groupValueText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    }
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

// Band contents wrapped so the style sheet applies to them.
std::unique_ptr<QTextDocument> bandDocument(const QString& style, const QString& html, QPaintDevice* dev,
                                            double width)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultStyleSheet(style + ReportRowStyles::css());
    doc->setDocumentMargin(0);
    if (dev)
        doc->documentLayout()->setPaintDevice(dev);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(9);
    doc->setDefaultFont(f);
    doc->setHtml(QStringLiteral("<html><body>") + html + QStringLiteral("</body></html>"));
    doc->setTextWidth(width);
    return doc;
}
}

// The template's placeholders in one pass over the band's own text: a value put in (the
// title, a memo's text, and the memos already set in the band, whose "{" are character
// references) is never read for placeholders again. An unknown name stays as written.
QString ReportDocument::expand(const QString& band, int page, int pages) const
{
    QString out;
    out.reserve(band.size() + 64);
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = band.indexOf(QLatin1String("{{"), from);
        if (open < 0)
            break;
        const qsizetype close = band.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            break;
        const QStringView name = QStringView(band).mid(open + 2, close - open - 2);
        QString value;
        if (name == u"Page")
            value = QString::number(page);
        else if (name == u"Pages")
            value = QString::number(pages);
        else if (name == u"PrintDate")
            value = printTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        else if (name == u"Title")
            value = ReportTemplate::valueHtml(tpl_.title());
        else if (name.startsWith(u"memo:"))
            value = ReportTemplate::valueHtml(tpl_.memo(name.mid(5).toString()));
        else {
            // Not a placeholder: keep the first brace and look again from the next one
            // ("{{{Page}}}" is a brace around a page number).
            out += QStringView(band).mid(from, open + 1 - from);
            from = open + 1;
            continue;
        }
        out += QStringView(band).mid(from, open - from);
        out += value;
        from = close + 2;
    }
    out += QStringView(band).mid(from);
    return out;
}

// One printed line of the row section: a data row, or a group band.
struct LineItem {
    int row;
    int level;   // -1: data row; otherwise the group level of a band
};

struct ReportDocument::Layout {
    QRectF body;
    double rowH = 0, headH = 0, reportHeaderH = 0, pageHeaderH = 0, footerH = 0, summaryH = 0;
    QFont font, headFont;
    QVector<double> colX, colW;   // of every column, in the piece that prints it
    QVector<int> colIndex;   // field index of every column in the bound table
    QVector<int> groupIndex;
    QVector<LineItem> items;
    QVector<QPair<int, int>> pages;   // item range [first, end) of every page of lines
    // The columns in pieces of the page's width: one piece unless a wide grid is split; the
    // repeated columns are in every piece, at the same place.
    struct Piece {
        QVector<int> cols;
        double width = 0;
    };
    QVector<Piece> pieces;
    // The printed pages: a page of lines and a piece of the columns (over, then down).
    QVector<QPair<int, int>> sheets;
    int summaryPage = -1;
    bool hasRows = false;
    QString reportHeaderHtml, pageHeaderHtml, footerHtml, summaryHtml;
};

ReportDocument::Layout ReportDocument::layout(QPaintDevice* dev, const QPageLayout& pageLayout) const
{
    Layout l;
    const QRectF paint = pageLayout.paintRectPixels(dev->logicalDpiX());
    l.body = QRectF(QPointF(0, 0), paint.size());
    if (tpl_.isEmpty()) {
        l.pages << qMakePair(0, 0);
        l.pieces << Layout::Piece();
        l.sheets << qMakePair(0, 0);
        return l;
    }
    const double mm = dev->logicalDpiX() / 25.4;
    const double w = l.body.width();
    double total = 0;
    for (const ReportColumn& c : columns())
        total += c.width;
    // A wide grid's point size: the largest up to fontSize() at which its columns fit; below
    // the smallest it is split into pieces at the smallest size.
    const double pointPx = dev->logicalDpiX() / 72.0;
    double size = fontSize_;
    bool split = false;
    if (smallestFont_ > 0 && total > 0) {
        size = qMin(fontSize_, 0.98 * w / (total * pointPx));
        if (size < smallestFont_) {
            size = smallestFont_;
            split = true;
        }
    }
    l.font = QFont(QStringLiteral("DejaVu Sans"));
    l.font.setPointSizeF(size);
    l.headFont = l.font;
    l.headFont.setBold(true);
    const QFontMetricsF fm(l.font, dev);
    l.rowH = fm.height() * 1.45;
    l.headH = l.rowH * 1.25;

    auto bandHeight = [&](const QString& html) {
        if (html.trimmed().isEmpty())
            return 0.0;
        return bandDocument(tpl_.styleSheet(), expand(html, 88, 88), dev, w)->size().height();
    };
    // The band texts are taken from the template once for all pages.
    l.reportHeaderHtml = tpl_.reportHeader();
    l.pageHeaderHtml = tpl_.pageHeader();
    l.footerHtml = tpl_.pageFooter();
    l.summaryHtml = tpl_.reportSummary();
    l.reportHeaderH = bandHeight(l.reportHeaderHtml);
    if (l.reportHeaderH > 0)
        l.reportHeaderH += 3 * mm;
    l.pageHeaderH = bandHeight(l.pageHeaderHtml);
    if (l.pageHeaderH > 0)
        l.pageHeaderH += 2 * mm;
    l.footerH = bandHeight(l.footerHtml);
    if (l.footerH > 0)
        l.footerH += 2 * mm;
    l.summaryH = bandHeight(l.summaryHtml);
    if (l.summaryH > 0)
        l.summaryH += 4 * mm;

    const ReportTable* t = boundTable();
    l.hasRows = !columns().isEmpty();
    const QList<ReportColumn>& cols = columns();
    for (const ReportColumn& c : cols)
        l.colIndex << (t ? t->fieldIndex(c.field) : -1);
    l.colX.resize(cols.size());
    l.colW.resize(cols.size());
    if (!split) {
        // One piece, the columns stretched to the page's width.
        Layout::Piece all;
        double x = 0;
        for (int c = 0; c < cols.size(); ++c) {
            l.colX[c] = x;
            l.colW[c] = total > 0 ? w * cols[c].width / total : 0;
            x += l.colW[c];
            all.cols << c;
        }
        all.width = w;
        l.pieces << all;
    } else {
        // Pieces at the columns' own widths: the repeated columns, then as many of the others
        // as fit the page, at least one.
        const double em = size * pointPx;
        const int repeated = qBound(0, repeatedColumns_, int(cols.size()));
        Layout::Piece first;
        double start = 0;
        for (int c = 0; c < repeated; ++c) {
            l.colX[c] = start;
            l.colW[c] = cols[c].width * em;
            start += l.colW[c];
            first.cols << c;
        }
        Layout::Piece piece = first;
        double x = start;
        for (int c = repeated; c < cols.size(); ++c) {
            const double cw = cols[c].width * em;
            if (piece.cols.size() > repeated && x + cw > w + 0.01) {
                piece.width = x;
                l.pieces << piece;
                piece = first;
                x = start;
            }
            l.colX[c] = x;
            l.colW[c] = cw;
            x += cw;
            piece.cols << c;
        }
        piece.width = x;
        l.pieces << piece;
    }
    for (const QString& g : tpl_.groupFields())
        l.groupIndex << (t ? t->fieldIndex(g) : -1);

    if (t) {
        const int rowCount = t->rowCount();
        l.items.reserve(rowCount * 11 / 10);
        QVector<QVariant> prev(l.groupIndex.size());
        for (int r = 0; r < rowCount; ++r) {
            int changedFrom = -1;
            for (int g = 0; g < l.groupIndex.size(); ++g) {
                const QVariant v = l.groupIndex[g] >= 0 ? t->cell(r, l.groupIndex[g]) : QVariant();
                if (r == 0 || changedFrom >= 0 || v != prev[g]) {
                    if (changedFrom < 0)
                        changedFrom = g;
                }
                prev[g] = v;
            }
            if (changedFrom >= 0)
                for (int g = changedFrom; g < l.groupIndex.size(); ++g)
                    l.items.push_back({r, g});
            l.items.push_back({r, -1});
        }
    }

    // Pagination.
    const double bottom = l.body.height() - l.footerH;
    int i = 0;
    int page = 0;
    while (true) {
        double y = page == 0 ? l.reportHeaderH : l.pageHeaderH;
        if (l.hasRows)
            y += l.headH;
        const int first = i;
        while (i < l.items.size() && y + l.rowH <= bottom + 0.01) {
            y += l.rowH;
            ++i;
        }
        // A group band never ends a page.
        while (i < l.items.size() && i > first + 1 && l.items[i - 1].level >= 0)
            --i;
        if (i == first && i < l.items.size())
            ++i;   // a page too small for one line still shows it
        l.pages << qMakePair(first, i);
        if (i >= l.items.size()) {
            const double used = (page == 0 ? l.reportHeaderH : l.pageHeaderH) + (l.hasRows ? l.headH : 0) +
                                (i - first) * l.rowH;
            if (l.summaryH > 0 && used + l.summaryH > bottom) {
                l.pages << qMakePair(i, i);
                l.summaryPage = page + 1;
            } else {
                l.summaryPage = page;
            }
            break;
        }
        ++page;
    }
    // Every page of lines once per piece; a page without lines (the summary's own) once.
    for (int v = 0; v < l.pages.size(); ++v) {
        const bool lines = l.pages[v].second > l.pages[v].first || v == 0;
        for (int piece = 0; piece < (lines ? int(l.pieces.size()) : 1); ++piece)
            l.sheets << qMakePair(v, piece);
    }
    return l;
}

namespace {
// The resolution every page is laid out at, whatever it is painted on: the PDF writer's. A
// printer or the preview (96 dpi, 600 dpi ...) is painted through a painter scaled from it,
// so the preview, the printer and the PDF break the pages at the same lines.
constexpr int kLayoutDpi = 300;

// A paint device of the layout resolution, for fonts and bands of the other devices.
QImage& layoutDevice()
{
    thread_local QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(qRound(kLayoutDpi / 0.0254));
        i.setDotsPerMeterY(qRound(kLayoutDpi / 0.0254));
        return i;
    }();
    return image;
}

// The device the pages are laid out and shaped for: the PDF writer itself, or the layout
// device for every other.
QPaintDevice* layoutDeviceFor(QPaintDevice* device)
{
    return dynamic_cast<PdfDocument*>(device) && device->logicalDpiX() == kLayoutDpi ? device : &layoutDevice();
}
}

int ReportDocument::pageCount(QPagedPaintDevice* device) const
{
    return int(layout(layoutDeviceFor(device), device->pageLayout()).sheets.size());
}

namespace {
// Shaped cell texts. A report repeats the same names, dates and times thousands of times;
// shaping each only once keeps a month's PDF fast.
struct ShapedText {
    QList<QGlyphRun> runs;
    qreal width = 0, height = 0;
    PdfDocument::Text pdf;   // the runs as the report's PDF writer draws them
};

// Texts never cut (headings and group bands overflow their rectangle rather than lose text).
constexpr qreal kNoLimit = 1e9;

// The texts of one page, gathered per font and colour and drawn as one glyph run each
// (on the report's own PDF writer: as one text object).
class PageText {
public:
    // On the report's PDF writer every text goes out as one position and one string.
    explicit PageText(PdfDocument* pdf) : pdf_(pdf) {}

    void add(const ShapedText& st, const QPointF& at, const QColor& color)
    {
        if (pdf_) {
            batch_.add(st.pdf, at, color);
            return;
        }
        for (const QGlyphRun& g : st.runs) {
            const QRawFont font = g.rawFont();
            Run* run = nullptr;
            for (Run& r : runs_)
                if (r.color == color && r.font == font) {
                    run = &r;
                    break;
                }
            if (!run) {
                runs_.push_back({font, color, {}, {}});
                run = &runs_.back();
            }
            run->glyphs += g.glyphIndexes();
            const QList<QPointF> positions = g.positions();
            run->positions.reserve(run->positions.size() + positions.size());
            for (const QPointF& q : positions)
                run->positions << at + q;
        }
    }
    void draw(QPainter& p) const
    {
        if (pdf_) {
            pdf_->drawTextBatch(p, batch_);
            return;
        }
        for (const Run& r : runs_) {
            p.setPen(r.color);
            QGlyphRun g;
            g.setRawFont(r.font);
            g.setGlyphIndexes(r.glyphs);
            g.setPositions(r.positions);
            p.drawGlyphRun(QPointF(0, 0), g);
        }
    }

private:
    struct Run {
        QRawFont font;
        QColor color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    QVector<Run> runs_;
    PdfDocument* pdf_;
    PdfDocument::TextBatch batch_;
};

// The page number in a band on the report's PDF writer: an inline object as wide and as
// high as the number's text. While the band is kept as pieces, drawing the object ends the
// piece so far and remembers where the number goes; the next piece begins after it. The
// page contents then read in order: the band up to the number, the number, the rest.
class PageNumbers : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int Type = QTextFormat::UserObject + 1;
    struct Hole {
        QPointF baseline;
        QFont font;
        QColor color;
    };
    // A piece of the band, and the number drawn after it (none after the last piece).
    struct Segment {
        int piece = -1;
        bool numbered = false;
        Hole hole;
    };
    explicit PageNumbers(PdfDocument* pdf) : pdf_(pdf) {}

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        const QFont font = format.toCharFormat().font();
        if (!fonts.contains(font))
            fonts << font;
        return QSizeF(pdf_->plainTextWidth(font, number), QFontMetricsF(font, pdf_).ascent());
    }
    void drawObject(QPainter* p, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override
    {
        const QTextCharFormat f = format.toCharFormat();
        const QColor color = f.foreground().style() != Qt::NoBrush ? f.foreground().color() : p->pen().color();
        segments.push_back({pdf_->endPiece(), true, {p->transform().map(rect.bottomLeft()), f.font(), color}});
        pdf_->beginPiece();
    }

    QString number;
    QList<QFont> fonts;
    QVector<Segment> segments;

private:
    PdfDocument* pdf_;
};
}

class ReportDocument::ShapeCache {
public:
    ShapeCache(const QFont& font, QPaintDevice* dev)
        : font_(font), dev_(dev), pdf_(dynamic_cast<PdfDocument*>(dev)), fm_(font, dev)
    {
    }
    const ShapedText& get(const QString& text, qreal maxWidth)
    {
        auto it = cache_.find(text);
        if (it != cache_.end() && it->width <= maxWidth + 0.01)
            return *it;
        if (it != cache_.end()) {
            // Too wide for this column: the text as cut for this width, when shaped before.
            auto cut = cache_.find(text + QChar(0x1F) + QString::number(int(maxWidth)));
            if (cut != cache_.end())
                return *cut;
        }
        QString shown = text;
        if (fm_.horizontalAdvance(shown) > maxWidth)
            shown = fm_.elidedText(shown, Qt::ElideRight, maxWidth);
        QTextLayout layout(shown, font_, dev_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        ShapedText s;
        s.runs = layout.glyphRuns();
        s.width = line.isValid() ? line.naturalTextWidth() : 0;
        s.height = line.isValid() ? line.height() : fm_.height();
        if (pdf_)
            s.pdf = pdf_->prepareText(s.runs, QPointF(), shown);
        if (cache_.size() > 20000)
            cache_.clear();
        // Texts cut for one column are kept under their own key with the width they got.
        return *cache_.insert(shown == text ? text : text + QChar(0x1F) + QString::number(int(maxWidth)), s);
    }

    // ReportDocument::cellText, with the texts of dates made once per column and those of
    // numbers once: a report shows the same few hundred days and the same few numbers on
    // every page.
    QString cellText(const ReportColumn& col, int column, const QVariant& v)
    {
        if (v.isNull())
            return QString();
        if (v.typeId() == QMetaType::Double) {
            const double d = v.toDouble();
            quint64 key;
            std::memcpy(&key, &d, sizeof key);
            auto it = numbers_.constFind(key);
            if (it == numbers_.constEnd()) {
                if (numbers_.size() > 100000)
                    numbers_.clear();
                it = numbers_.insert(key, ReportDocument::cellText(col, v));
            }
            return it.value();
        }
        if (v.typeId() != QMetaType::QDateTime || column > 255 || col.format.contains(QLatin1Char('t')))
            return ReportDocument::cellText(col, v);
        const QDateTime dt = v.toDateTime();
        const qint64 day = dt.date().isValid() ? dt.date().toJulianDay() : -1;
        if (day < 0 || day >= (qint64(1) << 29) || !dt.time().isValid())
            return ReportDocument::cellText(col, v);
        const quint64 key = (quint64(column) << 56) ^ (quint64(day) << 27) ^
                            quint64(dt.time().msecsSinceStartOfDay());
        auto it = dates_.constFind(key);
        if (it == dates_.constEnd()) {
            if (dates_.size() > 100000)
                dates_.clear();
            it = dates_.insert(key, ReportDocument::cellText(col, v));
        }
        return it.value();
    }

private:
    QFont font_;
    QPaintDevice* dev_;
    PdfDocument* pdf_;
    QFontMetricsF fm_;
    QHash<QString, ShapedText> cache_;
    QHash<quint64, QString> dates_;
    QHash<quint64, QString> numbers_;   // by the bits of the value

public:
    // Band documents of the pages. A band without a page number is laid out once; in one
    // with {{Page}} only the numbers are replaced from page to page.
    QTextDocument* band(const ReportDocument& rd, const QString& html, int page, int pages, QPaintDevice* dev,
                        double width)
    {
        Band& b = bands_[html];
        if (!b.doc) {
            const QString marker(QChar(ReportTemplate::kPageMarker));
            QString h = html;
            b.numbered = h.contains(QLatin1String("{{Page}}"));
            h.replace(QLatin1String("{{Page}}"), marker);
            b.doc = bandDocument(rd.tpl_.styleSheet(), rd.expand(h, page, pages), dev, width);
            for (QTextCursor c = b.doc->find(marker); !c.isNull(); c = b.doc->find(marker, c))
                b.starts << c.selectionStart();
        }
        if (b.numbered) {
            // From the last number back, so the places of the earlier ones stay.
            const QString n = QString::number(page);
            for (qsizetype i = b.starts.size() - 1; i >= 0; --i) {
                QTextCursor c(b.doc.get());
                c.setPosition(b.starts[i]);
                c.setPosition(b.starts[i] + b.length, QTextCursor::KeepAnchor);
                c.insertText(n);
            }
            for (qsizetype i = 0; i < b.starts.size(); ++i)
                b.starts[i] += int(i) * (int(n.size()) - b.length);
            b.length = int(n.size());
        }
        return b.doc.get();
    }

    // Bands on the report's PDF writer: laid out once and kept in the file as a piece
    // that every page draws. A page number is an object of its own in the band's text,
    // as wide as the number: the band is laid out and kept again only when the number's
    // width changes (a new digit, mostly), and the number is drawn over the piece.
    void drawBand(const ReportDocument& rd, QPainter& p, PdfDocument* pdf, const QString& html, int page, int pages,
                  double width, double top)
    {
        LeanBand& b = leanBands_[html];
        if (!b.doc) {
            const QString marker(QChar(ReportTemplate::kPageMarker));
            QString h = html;
            h.replace(QLatin1String("{{Page}}"), marker);
            b.numbers = std::make_unique<PageNumbers>(pdf);
            b.doc = bandDocument(rd.tpl_.styleSheet(), rd.expand(h, page, pages), pdf, width);
            b.doc->documentLayout()->registerHandler(PageNumbers::Type, b.numbers.get());
            for (QTextCursor c = b.doc->find(marker); !c.isNull(); c = b.doc->find(marker, c)) {
                QTextCharFormat f = c.charFormat();
                f.setObjectType(PageNumbers::Type);
                c.insertText(QString(QChar::ObjectReplacementCharacter), f);
                b.numbered = true;
            }
        }
        const QString n = QString::number(page);
        auto key = [&] {
            QString k;
            for (const QFont& f : b.numbers->fonts)
                k += QString::number(qRound64(pdf->plainTextWidth(f, n) * 64)) + QLatin1Char(' ');
            return k;
        };
        auto it = b.kept.find(key());
        if (it == b.kept.end()) {
            b.numbers->number = n;
            b.numbers->segments.clear();
            if (b.numbered)
                b.doc->markContentsDirty(0, b.doc->characterCount());
            p.save();
            p.resetTransform();
            pdf->beginPiece();
            b.doc->drawContents(&p);
            b.numbers->segments.push_back({pdf->endPiece(), false, {}});
            p.restore();
            it = b.kept.insert(key(), b.numbers->segments);
        }
        const QPointF at(0, top);
        for (const PageNumbers::Segment& s : *it) {
            pdf->drawPiece(p, s.piece, at);
            if (s.numbered)
                pdf->drawPlainText(p, at + s.hole.baseline, s.hole.font, s.hole.color, n);
        }
    }

private:
    struct Band {
        std::unique_ptr<QTextDocument> doc;
        bool numbered = false;
        QVector<int> starts;   // where the page numbers are
        int length = 1;        // of the number in place
    };
    std::map<QString, Band> bands_;
    struct LeanBand {
        std::unique_ptr<PageNumbers> numbers;   // outlives the document that uses it
        std::unique_ptr<QTextDocument> doc;
        bool numbered = false;
        QHash<QString, QVector<PageNumbers::Segment>> kept;   // by the widths of the page number
    };
    std::map<QString, LeanBand> leanBands_;
};

void ReportDocument::paintPage(QPainter& p, QPaintDevice* dev, const Layout& l, int page, ShapeCache& shapes,
                               ShapeCache& bold) const
{
    if (tpl_.isEmpty())
        return;
    // `page` counts the printed pages; `lines` is its page of lines, `piece` its columns.
    const int pages = int(l.sheets.size());
    const int lines = l.sheets[page].first;
    const Layout::Piece& piece = l.pieces[l.sheets[page].second];
    const bool lastOfLines = page + 1 == pages || l.sheets[page + 1].first != lines;
    const double w = l.body.width();
    const double pw = piece.width;   // the row section's width on this page
    const double mm = dev->logicalDpiX() / 25.4;
    PdfDocument* const pdf = dynamic_cast<PdfDocument*>(dev);
    double y = 0;
    auto drawBand = [&](const QString& html, double top) {
        if (html.trimmed().isEmpty())
            return;
        if (pdf) {
            shapes.drawBand(*this, p, pdf, html, page + 1, pages, w, top);
            return;
        }
        QTextDocument* doc = shapes.band(*this, html, page + 1, pages, dev, w);
        p.save();
        p.translate(0, top);
        doc->drawContents(&p);
        p.restore();
    };
    if (lines == 0) {
        drawBand(l.reportHeaderHtml, 0);
        y = l.reportHeaderH;
    } else {
        drawBand(l.pageHeaderHtml, 0);
        y = l.pageHeaderH;
    }
    if (l.footerH > 0) {
        const double fy = l.body.height() - l.footerH;
        p.setPen(QPen(QColor(0x9A, 0xA5, 0xB1), 0.2 * mm));
        p.drawLine(QPointF(0, fy + 0.8 * mm), QPointF(w, fy + 0.8 * mm));
        drawBand(l.footerHtml, fy + 2 * mm);
    }

    const ReportTable* t = boundTable();
    const QList<ReportColumn>& cols = columns();
    const double pad = 1.2 * mm * l.font.pointSizeF() / 8.5;   // the cells' inner margin, with the font
    auto cellRect = [&](int c, double top, double h) {
        return QRectF(l.colX[c] + pad, top, l.colW[c] - 2 * pad, h);
    };
    // A shaped text's place in a rectangle, aligned as a cell is (vertically centred).
    auto placed = [](const QRectF& r, Qt::Alignment align, const ShapedText& st) {
        qreal x = r.left();
        if (align & Qt::AlignRight)
            x = r.right() - st.width;
        else if (align & Qt::AlignHCenter)
            x = r.left() + (r.width() - st.width) / 2;
        return QPointF(x, r.top() + (r.height() - st.height) / 2);
    };
    // The texts of the row section are gathered and go out as one glyph run per font and
    // colour on the page, after the backgrounds: far fewer text objects and state changes
    // in the PDF, the same picture.
    PageText texts(pdf);
    const auto range = l.pages[lines];
    if (l.hasRows && (range.second > range.first || lines == 0)) {
        // Column headings.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2F, 0x4B, 0x6E));
        p.drawRect(QRectF(0, y, pw, l.headH));
        for (int c : piece.cols) {
            const ShapedText& st = bold.get(cols[c].caption, kNoLimit);
            texts.add(st, placed(cellRect(c, y, l.headH), cols[c].align, st), Qt::white);
        }
        y += l.headH;
    }
    const QColor groupInk(0x1E, 0x2B, 0x3A), rowInk(0x15, 0x1B, 0x22);
    QVector<QRectF> group0, group1, stripes;
    QVector<QRectF> marked[int(ReportRowStyle::Caution) + 1];
    // Columns with a background of their own: their cells, by colour.
    QVector<QPair<int, QRgb>> filled;
    for (int c : piece.cols)
        if (!cols[c].fill.isEmpty())
            filled << qMakePair(c, QColor(cols[c].fill).rgba());
    // One rectangle per column and run of neighbouring data lines (not one per cell: a page
    // of a wide report would otherwise carry thousands of them).
    QVector<QVector<QRectF>> fills(filled.size());
    int dataLine = 0;
    for (int i = range.first; i < range.second; ++i) {
        const LineItem& it = l.items[i];
        if (it.level >= 0) {
            (it.level == 0 ? group0 : group1) << QRectF(0, y + 0.3 * mm, pw, l.rowH - 0.3 * mm);
            const QString label = groupText(tpl_, it.level, l.groupIndex[it.level] >= 0 ? t->cell(it.row, l.groupIndex[it.level]) : QVariant());
            const ShapedText& st = bold.get(label, kNoLimit);
            texts.add(st, placed(QRectF(pad + it.level * 4 * mm, y, pw - 2 * pad, l.rowH), Qt::AlignLeft, st), groupInk);
            dataLine = 0;
        } else {
            // A marked row takes its style's fill (and bold text) instead of the striping.
            const ReportRowStyle style = t->style(it.row);
            const ReportRowLook look = ReportRowStyles::look(style);
            if (style != ReportRowStyle::Plain)
                marked[int(style)] << QRectF(0, y, pw, l.rowH);
            else if (dataLine % 2 == 1)
                stripes << QRectF(0, y, pw, l.rowH);
            ShapeCache& cells = look.bold ? bold : shapes;
            for (int f = 0; f < filled.size(); ++f) {
                QVector<QRectF>& runs = fills[f];
                if (!runs.isEmpty() && std::abs(runs.last().bottom() - y) < 0.01)
                    runs.last().setBottom(y + l.rowH);
                else
                    runs << QRectF(l.colX[filled[f].first], y, l.colW[filled[f].first], l.rowH);
            }
            for (int c : piece.cols) {
                if (l.colIndex[c] < 0)
                    continue;
                const QRectF r = cellRect(c, y, l.rowH);
                const int field = l.colIndex[c];
                const QString s = shapes.cellText(cols[c], c, t->cell(it.row, field));
                if (s.isEmpty())
                    continue;
                const ShapedText& st = cells.get(s, r.width());
                texts.add(st, placed(r, cols[c].align, st), rowInk);
            }
            ++dataLine;
        }
        y += l.rowH;
    }
    p.setPen(Qt::NoPen);
    const std::pair<const QVector<QRectF>*, QColor> backgrounds[] = {
        {&group0, QColor(0xD6, 0xE0, 0xEB)}, {&group1, QColor(0xEC, 0xF1, 0xF6)}, {&stripes, QColor(0xF4, 0xF6, 0xF8)}};
    for (const auto& b : backgrounds) {
        if (b.first->isEmpty())
            continue;
        p.setBrush(b.second);
        p.drawRects(b.first->constData(), int(b.first->size()));
    }
    for (int m = 1; m <= int(ReportRowStyle::Caution); ++m) {
        if (marked[m].isEmpty())
            continue;
        p.setBrush(ReportRowStyles::look(ReportRowStyle(m)).fill);
        p.drawRects(marked[m].constData(), int(marked[m].size()));
    }
    for (int f = 0; f < filled.size(); ++f) {
        if (fills[f].isEmpty())
            continue;
        p.setBrush(QColor::fromRgba(filled[f].second));
        p.drawRects(fills[f].constData(), int(fills[f].size()));
    }
    texts.draw(p);
    if (l.hasRows && range.second > range.first) {
        p.setPen(QPen(QColor(0x2F, 0x4B, 0x6E), 0.25 * mm));
        p.drawLine(QPointF(0, y), QPointF(pw, y));
    }
    if (lines == l.summaryPage && lastOfLines)
        drawBand(l.summaryHtml, y + 4 * mm);
}

void ReportDocument::print(QPagedPaintDevice* device) const
{
    render(device, device->pageLayout(), [device] { return device->newPage(); });
}

void ReportDocument::render(QPaintDevice* device, const QPageLayout& pageLayout,
                            const std::function<bool()>& newPage) const
{
    QPaintDevice* const laidOut = layoutDeviceFor(device);
    const Layout l = layout(laidOut, pageLayout);
    QPainter p;
    if (!p.begin(device))
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (laidOut != device)
        p.scale(double(device->logicalDpiX()) / laidOut->logicalDpiX(),
                double(device->logicalDpiY()) / laidOut->logicalDpiY());
    ShapeCache shapes(l.font, laidOut), bold(l.headFont, laidOut);
    for (int page = 0; page < l.sheets.size(); ++page) {
        if (page > 0)
            newPage();
        paintPage(p, laidOut, l, page, shapes, bold);
    }
    p.end();
}

bool ReportDocument::writePdf(const QString& path, QString* error) const
{
    const QPageLayout page(QPageSize(QPageSize::A4), tpl_.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(12, 10, 12, 10), QPageLayout::Millimeter);
    PdfDocument pdf(page, 300);
    pdf.setTitle(tpl_.title());
    pdf.setCreator(QStringLiteral("Velmarond"));
    if (!pdf.open(path, error))
        return false;
    render(&pdf, page, [&pdf] { return pdf.newPage(); });
    return pdf.close(error);
}

#include "ReportDocument.moc"
