#pragma once
#include <QGraphicsView>
#include <QPointF>
#include <functional>

class QGraphicsScene;
class MapSceneItem;

// The view of a site map: a picture shown at its own pixel size, zoomed with the mouse
// wheel (around the mouse) and panned by dragging, the pan confined to the picture. The
// scene's coordinates are the picture's pixels, so whatever is painted in it (points,
// names, lists) moves and zooms with the picture, and a click is reported in picture
// pixels whatever the zoom and the pan. Only a click (press and release without moving
// further than the platform's drag distance) is reported; a press that starts a pan is not.
class MapView : public QGraphicsView {
    Q_OBJECT
public:
    explicit MapView(QWidget* parent = nullptr);

    // What the scene shows: one painting function in scene (picture) coordinates and the
    // rectangle it covers. The view keeps its zoom and pan where it can.
    using Painter = std::function<void(QPainter&)>;
    void setContent(const QRectF& bounds, Painter paint);
    // Repaints the content (its painting function draws something else now).
    void refresh();

    qreal zoom() const;
    void setZoom(qreal factor);   // 1: the picture's own pixels; kept within the view's limits
    static constexpr qreal kMinZoom = 0.05, kMaxZoom = 16.0;

signals:
    void clicked(const QPointF& scenePos, Qt::MouseButton button);

protected:
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QGraphicsScene* scene_;
    MapSceneItem* item_;
    QPoint pressPos_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    bool dragged_ = false;
};
