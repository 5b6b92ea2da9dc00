/*
 * Shows one scene item whose painting is handed to a function given through setContent, in a view
 * that zooms by scaling its transform and pans by hand-dragging. The press, move and release
 * handlers share pressPos_, pressButton_ and dragged_ to tell a click from a drag: a press records
 * where and with which button, a move past the platform's drag distance marks a drag, and a
 * release emits clicked only for an undragged press of the same button.
 */
#include "base/ui/MapView.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

// The one item of the scene: paints whatever the view's owner draws.
class MapSceneItem : public QGraphicsItem {
public:
    // The rectangle the item reports to the scene; it is changed only through changeBounds, so the
    // scene is told first.
    QRectF bounds;
    MapView::Painter paintFn;
    QRectF boundingRect() const override { return bounds; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        if (paintFn)
            paintFn(*p);
    }
    void changeBounds(const QRectF& r)
    {
        // Must run before bounds changes: the scene otherwise keeps the old rectangle in its index
        // and neither repaints nor hit-tests the new area.
        prepareGeometryChange();
        bounds = r;
    }
};

// The item is created without a parent; once added to the scene, the scene owns it, and the scene
// is owned by the view.
MapView::MapView(QWidget* parent) : QGraphicsView(parent), scene_(new QGraphicsScene(this)), item_(new MapSceneItem)
{
    setObjectName(QStringLiteral("GM"));
    scene_->addItem(item_);
    setScene(scene_);
    setBackgroundBrush(QColor(192, 192, 192));
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    // No hand cursor until a drag has begun: a click places, a drag pans.
    viewport()->setCursor(Qt::CrossCursor);
}

void MapView::setContent(const QRectF& bounds, Painter paint)
{
    item_->paintFn = std::move(paint);
    item_->changeBounds(bounds);
    // The scene rectangle equal to the picture's bounds is what keeps scrolling, and so panning,
    // within the picture.
    scene_->setSceneRect(bounds);
    item_->update();
}

void MapView::refresh()
{
    item_->update();
}

qreal MapView::zoom() const
{
    // Horizontal scale of the view's transform; setZoom always scales both axes equally, so it
    // stands for both.
    return transform().m11();
}

void MapView::setZoom(qreal factor)
{
    factor = std::clamp(factor, kMinZoom, kMaxZoom);
    const qreal now = zoom();
    // scale() multiplies the current transform, so the step is the ratio: from 2 to a wanted 0.5
    // it scales by 0.25; a zero scale is left alone.
    if (now > 0)
        scale(factor / now, factor / now);
}

void MapView::wheelEvent(QWheelEvent* e)
{
    const int steps = e->angleDelta().y();
    if (steps == 0) {
        QGraphicsView::wheelEvent(e);
        return;
    }
    // One notch is 120 units: one notch up zooms by 1.25, two by 1.5625, one down by 0.8.
    const qreal wanted = zoom() * std::pow(1.25, steps / 120.0);
    setZoom(wanted);
    e->accept();
}

void MapView::mousePressEvent(QMouseEvent* e)
{
    pressPos_ = e->position().toPoint();
    pressButton_ = e->button();
    dragged_ = false;
    QGraphicsView::mousePressEvent(e);
    // The base class sets the hand cursor on press in ScrollHandDrag mode; putting the cross back
    // keeps it until the pointer has moved past the drag distance.
    viewport()->setCursor(Qt::CrossCursor);
}

void MapView::mouseMoveEvent(QMouseEvent* e)
{
    if (pressButton_ != Qt::NoButton && !dragged_ &&
        (e->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        dragged_ = true;
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    QGraphicsView::mouseMoveEvent(e);
}

void MapView::mouseReleaseEvent(QMouseEvent* e)
{
    // Both the moved flag and the release distance are checked, so a drag that came back near its
    // start is still no click.
    const bool click = pressButton_ == e->button() && !dragged_ &&
                       (e->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance();
    // The point reported is where the press was, mapped before the base class ends the drag.
    const QPointF at = mapToScene(pressPos_);
    const Qt::MouseButton button = pressButton_;
    pressButton_ = Qt::NoButton;
    dragged_ = false;
    QGraphicsView::mouseReleaseEvent(e);
    viewport()->setCursor(Qt::CrossCursor);
    if (click)
        emit clicked(at, button);
}
