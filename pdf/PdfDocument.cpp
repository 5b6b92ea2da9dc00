// The public device: pages begun and ended, pieces kept once in the file, and the end of
// the file (fonts, resources, page tree, document information). Painting itself is in
// PdfPaintEngine.cpp, text in PdfText.cpp and PdfTextBatch.cpp.
#include "pdf/PdfDocument.h"

#include "pdf/PdfDocumentPrivate.h"
#include "pdf/PdfSyntax.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPainter>

#include <climits>
#include <cstdlib>

using Pdf::Job;
using Pdf::putInt;
using Pdf::putNum;

namespace {

// The current time as a PDF date: "20261213091500+03'00'".
QString creationDate()
{
    // The offset in minutes picks the suffix: UTC gives "Z", +180 gives "+03'00'", and -90 gives
    // "-01'30'".
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc() / 60;
    QString date = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    date += offset == 0 ? QStringLiteral("Z")
                        : QStringLiteral("%1%2'%3'")
                              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                              .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                              .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    return date;
}

// The trailer's entries after Size: the catalog, the information and the file's ID.
std::string trailerEntries(const QString& title, const QString& date, size_t pages)
{
    // The ID is an MD5 of title, creation date and page count; both ID entries carry the same
    // value.
    QCryptographicHash id(QCryptographicHash::Md5);
    id.addData(title.toUtf8());
    id.addData(date.toUtf8());
    id.addData(QByteArray::number(qint64(pages)));
    const std::string hex = id.result().toHex().toUpper().toStdString();
    // Objects 1 to 4 are fixed: catalog, page tree, resources and information, all written at
    // close.
    return "/Root 1 0 R/Info 4 0 R/ID[<" + hex + "><" + hex + ">]";
}

} // namespace

PdfDocument::PdfDocument(const QPageLayout& layout, int resolution) : d(std::make_unique<Private>())
{
    d->q = this;
    d->layout = layout;
    // A resolution of zero or less becomes 300 dpi; the tolerance is 1/1200 of it, 0.25 at 300
    // dpi.
    d->resolution = resolution > 0 ? resolution : 300;
    d->tolerance = d->resolution / 1200.0;
    // The engine is created last, with the private part it paints into.
    d->engine = std::make_unique<Pdf::PaintEngine>(d.get());
}

PdfDocument::~PdfDocument()
{
    // A document destroyed while open stops the pipeline and cancels the writer instead of
    // finishing the file.
    if (d->open) {
        d->pipeline.stop();
        d->writer.cancel();
    }
}

void PdfDocument::setTitle(const QString& title)
{
    d->title = title;
}

void PdfDocument::setCreator(const QString& creator)
{
    d->creator = creator;
}

bool PdfDocument::open(const QString& path, QString* error)
{
    // A second open changes nothing; its path is ignored.
    if (d->open)
        return true;
    if (!d->writer.open(path, error))
        return false;
    d->open = true;
    // The first page begins at once, so an open document always has a current page.
    d->pipeline.start();
    d->startPage();
    return true;
}

bool PdfDocument::isOpen() const
{
    return d->open;
}

bool PdfDocument::newPage()
{
    // Refused inside a piece, where output goes to the piece buffer.
    if (!d->open || d->inPiece)
        return false;
    d->endPage();
    d->startPage();
    return true;
}

bool PdfDocument::close(QString* error)
{
    if (!d->open) {
        if (error)
            *error = QStringLiteral("The PDF file is not open.");
        return false;
    }
    // A piece left open is ended first; its id is not returned to anyone.
    if (d->inPiece)
        endPiece();
    // The last page is pushed before the pipeline stops. Fonts, resources and page tree follow,
    // because only now are all glyphs, pieces and pages known.
    d->endPage();
    d->pipeline.stop();
    d->open = false;
    Pdf::ObjectWriter& w = d->writer;
    d->writeFonts();
    w.object(3, d->resources.dictionary(d->fonts));
    w.object(2, d->pageTree());
    const QString date = creationDate();
    w.object(4, d->information(date));
    w.object(1, "<</Type/Catalog/Pages 2 0 R>>");
    // nextObject tells the writer how many objects were allocated, for the trailer's Size.
    return w.finish(d->nextObject, trailerEntries(d->title, date, d->pages.size()), error);
}

const QPageLayout& PdfDocument::pageLayout() const
{
    return d->layout;
}

int PdfDocument::resolution() const
{
    return d->resolution;
}

int PdfDocument::pageCount() const
{
    return int(d->pages.size());
}

QPaintEngine* PdfDocument::paintEngine() const
{
    return d->engine.get();
}

int PdfDocument::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        // Width and height are the paint rectangle in device pixels, not the full page.
        return d->layout.paintRectPixels(d->resolution).width();
    case PdmHeight:
        return d->layout.paintRectPixels(d->resolution).height();
    case PdmWidthMM:
        return qRound(d->layout.paintRect(QPageLayout::Millimeter).width());
    case PdmHeightMM:
        return qRound(d->layout.paintRect(QPageLayout::Millimeter).height());
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return d->resolution;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

void PdfDocument::beginPiece()
{
    if (!d->open || d->inPiece)
        return;
    // Open groups are closed while output still goes to the page; the page's graphics state is
    // saved and reset, so the piece starts from defaults.
    d->engine->closeGroup();
    d->savedGs = d->gs;
    d->gs = Pdf::GState();
    d->piece.clear();
    d->out = &d->piece;
    d->inPiece = true;
}

int PdfDocument::endPiece()
{
    if (!d->inPiece)
        return -1;
    d->engine->closeGroup();
    d->out = &d->page;
    d->gs = d->savedGs;
    d->inPiece = false;
    // An empty piece gets no object and returns -1, so no piece id is used up.
    if (d->piece.empty())
        return -1;
    Job j;
    j.obj = d->allocate();
    j.isStream = true;
    j.compress = true;
    // The huge box keeps the form from clipping what it draws; every piece shares resources object
    // 3.
    j.dict = "/Type/XObject/Subtype/Form/BBox[-100000 -100000 100000 100000]/Resources 3 0 R";
    j.data = std::move(d->piece);
    d->piece = std::string();
    const int id = d->resources.addPiece(j.obj);
    d->pipeline.push(std::move(j));
    return id;
}

void PdfDocument::drawPiece(const QPainter& painter, int piece, const QPointF& at)
{
    if (!d->open || piece < 0 || piece >= d->resources.pieceCount())
        return;
    d->engine->closeGroup();
    // A piece begins as a page does: opaque.
    d->ensureOpaque();
    std::string& s = *d->out;
    const QTransform t = painter.combinedTransform();
    s.append("q ");
    // For a pure translation a plain cm suffices: at (10, 20) with offset (5, 5) gives "1 0 0 1 15
    // 25 cm". Otherwise the full matrix is written.
    if (t.type() <= QTransform::TxTranslate) {
        s.append("1 0 0 1 ");
        putNum(s, at.x() + t.dx());
        s.push_back(' ');
        putNum(s, at.y() + t.dy());
        s.append(" cm");
    } else {
        Pdf::putMatrix(s, QTransform::fromTranslate(at.x(), at.y()) * t);
    }
    s.append(" /X");
    // Piece id 0 is drawn as /X1.
    putInt(s, piece + 1);
    s.append(" Do Q\n");
}

// ---- Private: pages and the end of the file ---------------------------------------------

void PdfDocument::Private::startPage()
{
    page.clear();
    out = &page;
    gs = Pdf::GState();
    // Device pixels of the paint rectangle to points, y downwards, as QPdfWriter has it.
    const double scale = 72.0 / resolution;
    const QRect paint = layout.paintRectPixels(resolution);
    QTransform t(scale, 0, 0, -scale, 0, layout.fullRectPoints().height());
    // Outside full-page mode, drawing starts at the corner of the paint rectangle inside the
    // margins.
    if (layout.mode() != QPageLayout::FullPageMode)
        t.translate(paint.left(), paint.top());
    Pdf::putMatrix(page, t);
    if (engine)
        engine->pageStarted();
    // The page object number is taken here; the contents number is allocated only at endPage.
    pages.push_back(allocate());
}

void PdfDocument::Private::endPage()
{
    engine->closeGroup();
    const int contents = allocate();
    std::string dict = "<</Type/Page/Parent 2 0 R/Contents ";
    putInt(dict, contents);
    dict += " 0 R>>";
    Job c;
    c.obj = contents;
    c.isStream = true;
    c.compress = true;
    // The buffer is moved into the job, then reserved an eighth larger than the last page: 8000
    // bytes give 9000.
    c.data = std::move(page);
    const size_t size = c.data.size();
    pipeline.push(std::move(c));
    Job p;
    // The page dictionary goes into the pipeline after its contents stream.
    p.obj = pages.back();
    p.dict = std::move(dict);
    pipeline.push(std::move(p));
    page = std::string();
    page.reserve(size + size / 8);
}

// The fonts a glyph was used of, as subsets.
void PdfDocument::Private::writeFonts()
{
    for (Pdf::FontFile& f : fonts) {
        // Fonts without an object number are skipped; each remaining one gets four more objects,
        // allocated here at close.
        if (!f.object)
            continue;
        Pdf::FontObjects o;
        o.type0 = f.object;
        o.cidFont = allocate();
        o.descriptor = allocate();
        o.file = allocate();
        o.toUnicode = allocate();
        Pdf::writeFont(writer, f, o);
    }
}

std::string PdfDocument::Private::pageTree() const
{
    const QRectF full = layout.fullRectPoints();
    std::string s = "<</Type/Pages/Count ";
    putInt(s, qint64(pages.size()));
    s += "/MediaBox[0 0 ";
    putNum(s, full.width());
    s += ' ';
    putNum(s, full.height());
    s += "]/Resources 3 0 R/Kids[";
    for (size_t i = 0; i < pages.size(); ++i) {
        putInt(s, pages[i]);
        // Kids are written ten per line: a newline follows the 10th, 20th, and so on.
        s += (i + 1) % 10 ? " 0 R " : " 0 R\n";
    }
    s += "]>>";
    return s;
}

std::string PdfDocument::Private::information(const QString& date) const
{
    // Producer falls back to "PdfDocument" without a creator; the date gets the D: prefix that PDF
    // dates use.
    return "<</Title" + Pdf::textString(title) + "/Creator" + Pdf::textString(creator) + "/Producer" +
           Pdf::textString(creator.isEmpty() ? QStringLiteral("PdfDocument") : creator) + "/CreationDate(D:" +
           date.toStdString() + ")>>";
}
