#pragma once
#include <QColor>
#include <QList>
#include <QPageLayout>
#include <QPaintDevice>
#include <QPointF>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QFont;
class QGlyphRun;
class QPainter;

// A PDF file written directly, page by page, for long reports.
//
// It is a paint device of the page layout's paint rectangle at a fixed resolution
// (device pixels, as QPdfWriter has them), so anything painted with QPainter comes out:
// solid fills and strokes of rectangles, lines, polygons and paths, rectangular and path
// clips, text (every glyph of it embedded as a TrueType subset with a map back to
// Unicode, so the text can be searched and copied) and images. Gradients and patterns
// are left to QPainter, which hands them over as images.
//
// Beside QPainter it has a faster way for text that is drawn many times: a text shaped
// once (Text) is drawn at many places through a TextBatch, one position and one string of
// glyph ids per text. And pieces: what is painted between beginPiece() and endPiece() is
// kept once in the file and drawn again wherever drawPiece() puts it.
//
// Page contents are compressed and written on a second thread while the next page is
// painted. The file is written under a temporary name and put in place by close().
class PdfDocument : public QPaintDevice {
public:
    explicit PdfDocument(const QPageLayout& layout, int resolution = 300);
    ~PdfDocument() override;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    void setTitle(const QString& title);
    void setCreator(const QString& creator);

    // Opens the file; false with a readable error when it cannot be written.
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const;
    // Ends the page being painted and starts the next one.
    bool newPage();
    // Ends the last page, writes fonts, page tree and cross-reference table and puts
    // the file in place. False with a readable error when anything could not be written.
    bool close(QString* error = nullptr);

    const QPageLayout& pageLayout() const;
    int resolution() const;
    int pageCount() const;   // pages begun so far

    QPaintEngine* paintEngine() const override;

    struct Private;

    // A text shaped once, ready to be drawn at any place: its glyph runs as PDF text
    // operators, positions relative to the origin it is drawn at.
    struct Text {
        struct Run {
            int font = -1;
            double size = 0;   // pixel size of the font
            double x = 0, y = 0;   // start of the run, relative to the text's origin
            std::string ops;   // strings of glyph ids with their show operator
            bool outline = false;   // glyphs drawn as filled outlines (a font that cannot be embedded)
        };
        std::vector<Run> runs;
        bool isEmpty() const { return runs.empty(); }
    };
    // Glyph runs as QTextLayout gives them (positions relative to the layout's origin),
    // moved by offset. text is the string they show: glyphs that stand for several
    // letters (ligatures) are mapped back to them from it, so that they can be copied.
    Text prepareText(const QList<QGlyphRun>& runs, const QPointF& offset = QPointF(), const QString& text = QString());

    // Texts gathered for one text object: one position and one string per text. Drawn
    // with drawTextBatch after whatever is painted before it.
    class TextBatch {
    public:
        void add(const Text& text, const QPointF& origin, const QColor& color);
        bool isEmpty() const { return ops_.empty(); }
        void clear();

    private:
        friend struct Private;
        std::string ops_;
        int font_ = -1;
        double size_ = 0;
        QRgb color_ = 0;
        bool hasColor_ = false;
        bool positioned_ = false;
        long long x_ = 0, y_ = 0;   // line start of the text object, in 1/100 device pixel
    };
    // Draws the batch in the painter's coordinate system (its clip is not applied).
    void drawTextBatch(const QPainter& painter, const TextBatch& batch);

    // A string laid out with the font alone (kerned, no fallback fonts): page numbers
    // and the like, drawn at a baseline origin.
    qreal plainTextWidth(const QFont& font, const QString& text);
    void drawPlainText(const QPainter& painter, const QPointF& baseline, const QFont& font, const QColor& color,
                       const QString& text);

    // Pieces of content kept once in the file (form objects). Painting between
    // beginPiece() and endPiece() goes into the piece instead of the page; endPiece()
    // gives the piece's number, -1 when nothing was painted.
    void beginPiece();
    int endPiece();
    void drawPiece(const QPainter& painter, int piece, const QPointF& at);

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    std::unique_ptr<Private> d;
};
