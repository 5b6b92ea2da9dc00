/*
 * Draws and holds the main window's small widgets: a round lamp that blinks by swapping its
 * colours, a collapsible navigation group, the indicator and status-panel pictures, and the
 * message area. NavGroup keeps its header button's checked state, arrow and body visibility in
 * step, so the checked state is the expanded state. MainPictures paints each picture afresh onto a
 * transparent square pixmap of the asked size. MessageArea keeps at most one row per message kind
 * and finds it by object name. It shows itself only while at least one named row remains.
 */
#include "app/ui/MainWidgets.h"

#include "base/BuiltInTexts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

BlinkShape::BlinkShape(QColor fill, QColor outline, QWidget* parent)
    : QWidget(parent), fill_(fill), outline_(outline)
{
    // With the 2-pixel inset of paintEvent, the lamp is a circle from (2,2) to (16,16), drawn with
    // a 3-pixel outline.
    setFixedSize(18, 18);
}

void BlinkShape::swapColours()
{
    // Calling this again and again alternates the two colours, so each call is one blink step;
    // update() only schedules the repaint.
    std::swap(fill_, outline_);
    update();
}

void BlinkShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(outline_, 3));
    p.setBrush(fill_);
    // The inset keeps the wide pen inside the widget; without it the outline would be clipped at
    // the edges.
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
}

NavGroup::NavGroup(const QString& objectName, const QString& caption, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 4);
    outer->setSpacing(0);
    header_ = new QToolButton(this);
    header_->setObjectName(objectName + QStringLiteral("_Header"));
    header_->setCheckable(true);
    // The group starts expanded with a down arrow; isExpanded reads this checked state back.
    header_->setChecked(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::DownArrow);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setStyleSheet(QStringLiteral(
        "QToolButton { background: #2f4f6f; color: white; font-weight: bold; border: none;"
        " padding: 4px; text-align: left; }"));
    header_->setText(caption);
    outer->addWidget(header_);
    bodyWidget_ = new QWidget(this);
    bodyWidget_->setObjectName(objectName + QStringLiteral("_Body"));
    bodyWidget_->setAutoFillBackground(true);
    QPalette pal = bodyWidget_->palette();
    pal.setColor(QPalette::Window, QColor(0xf4, 0xf6, 0xf9));
    bodyWidget_->setPalette(pal);
    bodyLayout_ = new QVBoxLayout(bodyWidget_);
    bodyLayout_->setContentsMargins(8, 4, 8, 4);
    outer->addWidget(bodyWidget_);
    // setExpanded checks the header again, but setting the value it already has emits no toggled
    // signal, so the two do not loop.
    connect(header_, &QToolButton::toggled, this, &NavGroup::setExpanded);
}

void NavGroup::setCaption(const QString& caption) { header_->setText(caption); }
QString NavGroup::caption() const { return header_->text(); }

// Can also be called directly; it then moves the header's checked state too, so header and body
// never disagree.
void NavGroup::setExpanded(bool expanded)
{
    header_->setChecked(expanded);
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    bodyWidget_->setVisible(expanded);
}

bool NavGroup::isExpanded() const { return header_->isChecked(); }

namespace {
// A circle of radius 0.22·size sits in the bottom-right corner, 1 pixel in from the edge: for size
// 48, r is 10.56 and the centre is (36.44, 36.44). The pen for the mark is size/16+1, so 4 at size
// 48: a green tick when ok, a red cross otherwise.
void badge(QPainter& p, int size, bool ok)
{
    const qreal r = size * 0.22;
    const QPointF c(size - r - 1, size - r - 1);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(ok ? QColor(0x2e, 0x9d, 0x3a) : QColor(0xd0, 0x2b, 0x2b));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(Qt::white, size / 16.0 + 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (ok) {
        QPainterPath tick;
        tick.moveTo(c + QPointF(-r * 0.5, 0));
        tick.lineTo(c + QPointF(-r * 0.1, r * 0.45));
        tick.lineTo(c + QPointF(r * 0.55, -r * 0.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        const qreal d = r * 0.45;
        p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
    }
}

void drawBox(QPainter& p, int s, bool live)
{
    // The communication box: a flat case with a cradle slot and a status lamp.
    const QColor body = live ? QColor(0x45, 0x5a, 0x70) : QColor(0x90, 0x96, 0x9c);
    p.setPen(QPen(body.darker(140), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.38, s * 0.72, s * 0.36), s * 0.06, s * 0.06);
    p.setBrush(body.darker(160));
    p.drawRoundedRect(QRectF(s * 0.30, s * 0.30, s * 0.26, s * 0.12), 2, 2);
    p.setBrush(live ? QColor(0x6c, 0xe0, 0x6c) : QColor(0x60, 0x60, 0x60));
    p.drawEllipse(QPointF(s * 0.16, s * 0.56), s * 0.04, s * 0.04);
}

void drawPen(QPainter& p, int s, bool live)
{
    // The hand-held reader: an upright baton with a reading head.
    const QColor body = live ? QColor(0x2b, 0x55, 0x8c) : QColor(0x90, 0x96, 0x9c);
    p.save();
    // The painter moves to the baton's centre and turns it 30° there; save/restore keeps this turn
    // off the badge drawn after it.
    p.translate(s * 0.40, s * 0.45);
    p.rotate(-30);
    p.setPen(QPen(body.darker(140), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-s * 0.09, -s * 0.38, s * 0.18, s * 0.70), s * 0.07, s * 0.07);
    p.setBrush(live ? QColor(0xf0, 0xb4, 0x28) : QColor(0x70, 0x70, 0x70));
    p.drawRoundedRect(QRectF(-s * 0.09, -s * 0.42, s * 0.18, s * 0.12), s * 0.04, s * 0.04);
    p.restore();
}

void drawUser(QPainter& p, int s)
{
    // The office PC.
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1.5));
    p.setBrush(QColor(0xdd, 0xe6, 0xf0));
    p.drawRoundedRect(QRectF(s * 0.10, s * 0.15, s * 0.80, s * 0.52), 3, 3);
    p.setBrush(QColor(0x4a, 0x7d, 0xb5));
    p.drawRect(QRectF(s * 0.16, s * 0.21, s * 0.68, s * 0.40));
    p.setBrush(QColor(0x55, 0x55, 0x55));
    p.drawRect(QRectF(s * 0.42, s * 0.67, s * 0.16, s * 0.10));
    p.drawRoundedRect(QRectF(s * 0.28, s * 0.77, s * 0.44, s * 0.07), 2, 2);
}
}

QPixmap MainPictures::indicator(Kind kind, int size)
{
    // Found and missing kinds share one drawing and differ only in the live colours and the badge.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Kind::User:
        drawUser(p, size);
        break;
    case Kind::BoxFound:
    case Kind::BoxMissing:
        drawBox(p, size, kind == Kind::BoxFound);
        badge(p, size, kind == Kind::BoxFound);
        break;
    case Kind::PenFound:
    case Kind::PenMissing:
        drawPen(p, size, kind == Kind::PenFound);
        badge(p, size, kind == Kind::PenFound);
        break;
    }
    return pm;
}

QPixmap MainPictures::panel(Panel kind, int s)
{
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2f, 0x4f, 0x6f), 1.2));
    switch (kind) {
    case Panel::Port:   // a serial plug
        p.setBrush(QColor(0xa8, 0xc0, 0xd8));
        p.drawPolygon(QPolygonF({QPointF(s * 0.1, s * 0.3), QPointF(s * 0.9, s * 0.3), QPointF(s * 0.75, s * 0.75),
                                 QPointF(s * 0.25, s * 0.75)}));
        for (int i = 0; i < 3; ++i)
            p.drawPoint(QPointF(s * (0.3 + 0.2 * i), s * 0.48));
        break;
    case Panel::Id:     // a card
        p.setBrush(QColor(0xf0, 0xd8, 0x90));
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.22, s * 0.84, s * 0.56), 2, 2);
        p.drawLine(QPointF(s * 0.5, s * 0.4), QPointF(s * 0.82, s * 0.4));
        p.drawLine(QPointF(s * 0.5, s * 0.6), QPointF(s * 0.82, s * 0.6));
        p.drawEllipse(QPointF(s * 0.28, s * 0.5), s * 0.1, s * 0.1);
        break;
    case Panel::Clock:
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.24));
        p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.7, s * 0.58));
        break;
    case Panel::Server: // a database drum
        p.setBrush(QColor(0xb8, 0xd8, 0xb0));
        p.drawRect(QRectF(s * 0.2, s * 0.25, s * 0.6, s * 0.55));
        p.drawEllipse(QRectF(s * 0.2, s * 0.12, s * 0.6, s * 0.25));
        // Angles are in sixteenths of a degree: starting at 180° and spanning 180° draws the lower
        // half of the ellipse, the drum's rounded bottom.
        p.drawArc(QRectF(s * 0.2, s * 0.67, s * 0.6, s * 0.25), 180 * 16, 180 * 16);
        break;
    }
    return pm;
}

MessageArea::MessageArea(BuiltInTexts texts, QWidget* parent) : QWidget(parent), texts_(texts)
{
    setObjectName(QStringLiteral("MessageArea"));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(4, 2, 4, 2);
    rows_->setSpacing(2);
    hide();
}

void MessageArea::showMessage(const QString& kind, const QString& text, bool problem)
{
    if (text.isEmpty()) {
        removeMessage(kind);
        return;
    }
    // A kind's row is the direct child named kind + "Message". A second call for the same kind
    // therefore updates that row's text and colours instead of adding a row.
    auto* row = findChild<QFrame*>(kind + QStringLiteral("Message"), Qt::FindDirectChildrenOnly);
    if (!row) {
        row = new QFrame(this);
        row->setObjectName(kind + QStringLiteral("Message"));
        row->setFrameShape(QFrame::StyledPanel);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 4, 4);
        auto* label = new QLabel(row);
        label->setObjectName(kind + QStringLiteral("Text"));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);   // a command in it can be copied
        // The ignored width lets a long text wrap within the area instead of widening the area.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(label, 1);
        auto* dismiss = new QToolButton(row);
        dismiss->setObjectName(kind + QStringLiteral("Dismiss"));
        dismiss->setText(QStringLiteral("\u2715"));
        dismiss->setAutoRaise(true);
        dismiss->setToolTip(texts_("Kapat"));
        h->addWidget(dismiss, 0, Qt::AlignTop);
        connect(dismiss, &QToolButton::clicked, this, [this, kind] { removeMessage(kind); });
        rows_->addWidget(row);
    }
    // The selector names this row only, because QLabel is itself a QFrame and would otherwise take
    // the frame's border and background. Only the problem style colours the text.
    row->setStyleSheet(problem ? QStringLiteral("QFrame#%1 { background: #fdecea; border: 1px solid #e0a0a0; }"
                                                " QLabel { color: #8a1010; }")
                                     .arg(row->objectName())
                               : QStringLiteral("QFrame#%1 { background: #eef4fb; border: 1px solid #a8c0dc; }")
                                     .arg(row->objectName()));
    // Relies on the label made above with the name kind + "Text".
    row->findChild<QLabel*>(kind + QStringLiteral("Text"))->setText(text);
    show();
}

void MessageArea::removeMessage(const QString& kind)
{
    // A row can still be found here after being dismissed until its deletion runs; clearing its
    // names keeps an immediate showMessage of the same kind from reviving it.
    if (auto* row = findChild<QFrame*>(kind + QStringLiteral("Message"), Qt::FindDirectChildrenOnly)) {
        // Deleted later: its own button's click is what removes it. Its names go at once.
        row->hide();
        row->deleteLater();
        // The children lose their names too, so message() and the text lookup cannot reach the
        // dying row's label.
        row->setObjectName(QString());
        for (QWidget* w : row->findChildren<QWidget*>())
            w->setObjectName(QString());
    }
    bool any = false;
    // Rows already removed have empty names, so the area stays visible only while some kind still
    // has a message.
    for (QFrame* row : findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        any = any || !row->objectName().isEmpty();
    setVisible(any);
}

QString MessageArea::message(const QString& kind) const
{
    const auto* row = findChild<QFrame*>(kind + QStringLiteral("Message"), Qt::FindDirectChildrenOnly);
    // An empty string when the kind has no message.
    return row ? row->findChild<QLabel*>(kind + QStringLiteral("Text"))->text() : QString();
}
