#pragma once
// The PDF writer's paint engine (internal to it): what QPainter paints on a PdfDocument,
// as operators in the contents of the page or piece being painted.
#include "pdf/PdfDocument.h"
#include "pdf/PdfGraphicsState.h"

#include <QBrush>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <string>

namespace Pdf {

class PaintEngine : public QPaintEngine {
public:
    // Solid colours, with transparency, under any affine transform. Gradients, patterns,
    // textures and pens that are not a solid colour are not claimed: QPainter paints
    // those into an image and hands that over.
    explicit PaintEngine(PdfDocument::Private* d);

    bool begin(QPaintDevice*) override;
    bool end() override;
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& s) override;

    void drawRects(const QRectF* rects, int count) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawPath(const QPainterPath& path) override;
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override;
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override;
    void drawTextItem(const QPointF& p, const QTextItem& item) override;

    // Closes the clip and transform group the last drawing opened, if any.
    void closeGroup();
    // Before drawing: the clip and transform of the state. Translations are added to the
    // coordinates (the common case of text documents and bands); anything else opens a
    // group with its own matrix. Returns the translation to add.
    QPointF prepare();
    // A new page has no group open.
    void pageStarted();

private:
    static void point(std::string& s, const QPointF& p, const char* op);
    static void putPath(std::string& s, const QPainterPath& path, const QPointF& off);
    void setClip(const QPainterPath& path, Qt::ClipOperation op);
    // Set the fill or the stroke of the state where it differs from the contents' state;
    // false when there is nothing to fill or stroke.
    bool setFill();
    bool setStroke();
    void setLineWidth(double w);
    void setCapAndJoin();
    void setDash(double w);

    PdfDocument::Private* d_;
    QPen pen_;
    QBrush brush_;
    qreal opacity_ = 1;
    QTransform transform_;
    bool clipEnabled_ = false;
    QPainterPath clip_;
    int clipSerial_ = 0;
    bool group_ = false, groupComplex_ = false;
    int groupClip_ = 0;
    QTransform groupTransform_;
    GState groupSaved_;
};

} // namespace Pdf
