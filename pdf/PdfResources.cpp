// The resource dictionary, and the transparency states and images of the document that
// go into it.
#include "pdf/PdfResources.h"

#include "pdf/PdfDocumentPrivate.h"
#include "pdf/PdfFont.h"
#include "pdf/PdfSyntax.h"

namespace Pdf {

// Each distinct pair of alphas gets one slot in alphas_, in order of first use. The hash maps a
// key back to its slot, so a repeated key reuses it.
int Resources::alphaEntry(int key)
{
    auto it = alphaIndex_.find(key);
    if (it == alphaIndex_.end()) {
        alphas_.push_back(key);
        it = alphaIndex_.insert(key, int(alphas_.size() - 1));
    }
    return it.value();
}

int Resources::findImage(qint64 cacheKey, const QRect& source) const
{
    // Matches on both the QImage cache key and the source rectangle, so two parts of one image
    // become separate objects.
    for (const ImageKey& k : imageIndex_)
        if (k.cacheKey == cacheKey && k.source == source)
            return k.id;
    return -1;
}

int Resources::addImage(int object, qint64 cacheKey, const QRect& source)
{
    images_.push_back(object);
    const int id = int(images_.size() - 1);
    imageIndex_.push_back({cacheKey, source, id});
    return id;
}

int Resources::addPiece(int object)
{
    pieces_.push_back(object);
    return int(pieces_.size() - 1);
}

namespace {

// /Font<</F1 n 0 R ...>> of the fonts a glyph was used of; nothing when none was.
void putFonts(std::string& r, const std::vector<FontFile>& fonts)
{
    bool anyFont = false;
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Object 0 marks a font with no glyph used. Its /F number still follows its place in the
        // list, so the numbers can skip.
        if (!fonts[i].object)
            continue;
        r += anyFont ? "/F" : "/Font<</F";
        anyFont = true;
        putInt(r, qint64(i) + 1);
        r += ' ';
        putInt(r, fonts[i].object);
        r += " 0 R";
    }
    if (anyFont)
        r += ">>";
}

// Entries "/<prefix><n> <object> 0 R", numbered from 1.
void putReferences(std::string& r, const char* prefix, const std::vector<int>& objects)
{
    for (size_t i = 0; i < objects.size(); ++i) {
        r += prefix;
        putInt(r, qint64(i) + 1);
        r += ' ';
        putInt(r, objects[i]);
        r += " 0 R";
    }
}

} // namespace

std::string Resources::dictionary(const std::vector<FontFile>& fonts) const
{
    // One dictionary serves every page and piece, so it lists everything used anywhere in the
    // file.
    std::string r = "<</ProcSet[/PDF/Text/ImageC]";
    putFonts(r, fonts);
    if (!pieces_.empty() || !images_.empty()) {
        r += "/XObject<<";
        putReferences(r, "/X", pieces_);
        putReferences(r, "/I", images_);
        r += ">>";
    }
    if (!alphas_.empty()) {
        r += "/ExtGState<<";
        for (size_t i = 0; i < alphas_.size(); ++i) {
            r += "/G";
            putInt(r, qint64(i) + 1);
            r += "<</ca ";
            // The key holds the fill alpha in its high byte (ca) and the stroke alpha in its low
            // byte (CA): key 0x80FF gives ca 128/255 ≈ 0.502 and CA 1.
            putFixed(r, (alphas_[i] >> 8) / 255.0, 3);
            r += "/CA ";
            putFixed(r, (alphas_[i] & 0xFF) / 255.0, 3);
            r += ">>";
        }
        r += ">>";
    }
    r += ">>";
    return r;
}

ImageSamples imageSamples(const QImage& part)
{
    ImageSamples s;
    const int w = part.width(), h = part.height();
    s.width = w;
    s.height = h;
    s.rgb.reserve(size_t(w) * size_t(h) * 3);
    // hasAlpha only becomes true when some pixel is not fully opaque, so an image with an alpha
    // channel whose pixels are all opaque gets no mask.
    if (part.hasAlphaChannel()) {
        const QImage argb = part.convertToFormat(QImage::Format_ARGB32);
        s.alpha.reserve(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb c = line[x];
                s.rgb.push_back(char(qRed(c)));
                s.rgb.push_back(char(qGreen(c)));
                s.rgb.push_back(char(qBlue(c)));
                s.alpha.push_back(char(qAlpha(c)));
                s.hasAlpha = s.hasAlpha || qAlpha(c) != 255;
            }
        }
    } else {
        const QImage rgb888 = part.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            s.rgb.append(reinterpret_cast<const char*>(rgb888.constScanLine(y)), size_t(w) * 3);
    }
    return s;
}

} // namespace Pdf

using Pdf::Job;
using Pdf::putInt;

void PdfDocument::Private::setAlpha(int fill, int stroke)
{
    const int current = gs.alpha;
    // A negative argument keeps the current value of that half.
    if (fill < 0)
        fill = current >> 8;
    if (stroke < 0)
        stroke = current & 0xFF;
    const int key = (fill << 8) | stroke;
    // When the pair is already in force, no operator is written. Entries are numbered from 1 to
    // match the /G names.
    if (key == current)
        return;
    const int entry = resources.alphaEntry(key);
    out->append("/G");
    putInt(*out, entry + 1);
    out->append(" gs\n");
    gs.alpha = key;
}

void PdfDocument::Private::ensureOpaque()
{
    setAlpha(255, 255);
}

// The image object of that part of the image, written once (with its alpha as a soft
// mask); -1 when the part is empty.
int PdfDocument::Private::imageObject(const QImage& image, const QRect& source)
{
    const int known = resources.findImage(image.cacheKey(), source);
    if (known >= 0)
        return known;
    if (source.isEmpty())
        return -1;
    // The whole image is used as it is; only a part is copied out.
    Pdf::ImageSamples samples = Pdf::imageSamples(source == image.rect() ? image : image.copy(source));
    std::string dict = "/Type/XObject/Subtype/Image/Width ";
    putInt(dict, samples.width);
    dict += "/Height ";
    putInt(dict, samples.height);
    dict += "/BitsPerComponent 8";
    // The mask is its own gray stream with the same width, height and depth. It is pushed before
    // the image, which refers to it by object number.
    if (samples.hasAlpha) {
        const int mask = allocate();
        Job m;
        m.obj = mask;
        m.isStream = true;
        m.compress = true;
        m.dict = dict + "/ColorSpace/DeviceGray";
        m.data = std::move(samples.alpha);
        pipeline.push(std::move(m));
        dict += "/SMask ";
        putInt(dict, mask);
        dict += " 0 R";
    }
    dict += "/ColorSpace/DeviceRGB";
    Job j;
    j.obj = allocate();
    j.isStream = true;
    j.compress = true;
    j.dict = std::move(dict);
    j.data = std::move(samples.rgb);
    // The entry is recorded before the push. id is the index into images_, and the contents name
    // it /I(id + 1).
    const int id = resources.addImage(j.obj, image.cacheKey(), source);
    pipeline.push(std::move(j));
    return id;
}
