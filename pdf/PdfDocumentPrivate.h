#pragma once
// The state of a PdfDocument (internal to the PDF writer): the file and its pipeline, the
// page or piece being painted, the resources and fonts used so far.
#include "pdf/PdfDocument.h"
#include "pdf/PdfFont.h"
#include "pdf/PdfGraphicsState.h"
#include "pdf/PdfObjectWriter.h"
#include "pdf/PdfPaintEngine.h"
#include "pdf/PdfPipeline.h"
#include "pdf/PdfResources.h"

#include <QFont>
#include <QHash>
#include <QRawFont>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Pdf {

struct TextKey {
    QString text;
    QFont font;
    bool operator==(const TextKey& o) const { return text == o.text && font == o.font; }
};
inline size_t qHash(const TextKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font);
}

// A text shaped by QTextLayout, ready to be drawn.
struct Shaped {
    PdfDocument::Text text;
    qreal width = 0;
};

} // namespace Pdf

struct PdfDocument::Private {
    PdfDocument* q = nullptr;
    QPageLayout layout;
    int resolution = 300;
    QString title, creator;
    Pdf::ObjectWriter writer;
    Pdf::Pipeline pipeline{writer};
    bool open = false;
    std::unique_ptr<Pdf::PaintEngine> engine;

    int nextObject = 5;   // 1 catalog, 2 page tree, 3 resources, 4 document information
    std::vector<int> pages;
    std::string page;   // contents of the page being painted
    std::string piece;  // contents of the piece being painted
    std::string* out = &page;
    bool inPiece = false;
    Pdf::GState gs, savedGs;
    Pdf::Resources resources;

    std::vector<Pdf::FontFile> fonts;
    std::vector<std::pair<QRawFont, int>> fontOfRaw;
    QHash<Pdf::TextKey, Pdf::Shaped> shaped;
    QHash<QFont, QRawFont> plainFonts;
    double tolerance = 0.25;   // device pixels a glyph may be off its shaped place

    int allocate() { return nextObject++; }

    // Pages (PdfDocument.cpp).
    void startPage();
    void endPage();
    void writeFonts();
    std::string pageTree() const;
    std::string information(const QString& date) const;

    // Transparency and images (PdfResources.cpp).
    void ensureOpaque();
    void setAlpha(int fill, int stroke);
    int imageObject(const QImage& image, const QRect& source);

    // Text (PdfText.cpp, PdfTextBatch.cpp).
    int fontIndex(const QRawFont& raw);
    const Pdf::Shaped& shape(const QString& text, const QFont& font);
    Pdf::Shaped justified(const QString& text, const QFont& font, qreal extra);
    void appendText(const PdfDocument::TextBatch& batch);
    void drawText(const PdfDocument::Text& text, const QPointF& origin, const QColor& color);
    const QRawFont& plainFont(const QFont& font);
};
