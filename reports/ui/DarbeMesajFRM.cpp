/*
 * Builds a warning dialog with a painted banner, five red lines, a fixed signature and an OK
 * button that accepts. The title and the five lines come from the "DarbeMesajFRM" window texts at
 * offsets 1 to 6, and the button text at offset 8, each with a built-in default. lines() returns
 * the texts of all six labels in order.
 */
#include "reports/ui/DarbeMesajFRM.h"

#include "base/ui/WindowTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The picture band: a dark red band with a warning sign.
QPixmap band(int w, int h)
{
    // The pixmap starts uninitialised, but fillRect covers it entirely before anything else is
    // drawn.
    QPixmap pm(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, QColor(0x7A, 0x10, 0x10));
    g.setColorAt(1, QColor(0xC6, 0x28, 0x28));
    p.fillRect(pm.rect(), g);
    QPainterPath tri;
    // All geometry scales with the height. For h = 70: cx = 52.5, the triangle runs from 10.5 to
    // 59.5 and is 56 wide, and the text starts at x = 98.
    const double cx = h * 0.75, top = h * 0.15, bottom = h * 0.85, half = h * 0.4;
    tri.moveTo(cx, top);
    tri.lineTo(cx + half, bottom);
    tri.lineTo(cx - half, bottom);
    tri.closeSubpath();
    p.fillPath(tri, QColor(0xFF, 0xC1, 0x07));
    p.setPen(QPen(QColor(0x3A, 0x00, 0x00), h * 0.07, Qt::SolidLine, Qt::RoundCap));
    // With h = 70 the stroke runs from y = 25.9 to 44.1, and the dot sits at y = 52.5.
    p.drawLine(QPointF(cx, top + h * 0.22), QPointF(cx, bottom - h * 0.22));
    p.drawPoint(QPointF(cx, bottom - h * 0.1));
    QFont f = p.font();
    f.setBold(true);
    // The point size follows the pixel height: 15.4 for h = 70.
    f.setPointSizeF(h * 0.22);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(h * 1.4, 0, w - h * 1.5, h), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("DARBE UYARISI"));
    return pm;
}
}

DarbeMesajFRM::DarbeMesajFRM(AppContext& ctx, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DarbeMesajFRM"));
    WindowTexts t(ctx, QStringLiteral("DarbeMesajFRM"));
    setWindowTitle(t.at(1, QStringLiteral("Administrator")));
    auto* picture = new QLabel(this);
    picture->setPixmap(band(520, 70));
    // The defaults are UTF-8 literals, which is why they are read with fromUtf8.
    const char* fallback[] = {"Sn Kullanıcı...........................................",
                              "Bu Ay Kaleme Yapılan Darbe Sayısı 20 Den Fazla",
                              "Tesbit Edilmiştir Lütfen Kalem Kullanıcısını Uyarınız",
                              "Darbe Fazlalığından Doğacak Hasar Garanti Kapsamı",
                              "Dışında Kalacaktır Bilginize Sunarız"};
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(picture);
    // Text offsets 2 to 6 map to Label1 to Label5.
    for (int i = 0; i < 5; ++i) {
        labels_[i] = new QLabel(t.at(2 + i, QString::fromUtf8(fallback[i])), this);
        labels_[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        labels_[i]->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
        lay->addWidget(labels_[i]);
    }
    // This label gets no window text, so its text is the same in every language.
    labels_[5] = new QLabel(QStringLiteral("Administrator"), this);   // the signature is never translated
    labels_[5]->setObjectName(QStringLiteral("Label6"));
    labels_[5]->setAlignment(Qt::AlignRight);
    labels_[5]->setStyleSheet(QStringLiteral("font-style: italic;"));
    lay->addWidget(labels_[5]);
    ok_ = new QPushButton(t.at(8, QStringLiteral("Ok")), this);
    ok_->setObjectName(QStringLiteral("AdvGlassButton_Ok"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok_);
    lay->addLayout(row);
}

QStringList DarbeMesajFRM::lines() const
{
    QStringList out;
    // All six labels are created in the constructor, so none is null here.
    for (QLabel* l : labels_)
        out << l->text();
    return out;
}
