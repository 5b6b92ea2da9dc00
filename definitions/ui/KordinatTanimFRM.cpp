/*
 * A modal dialog for placing the checkpoint selected in NoktaQ on the terminal's site map. The
 * constructor builds the buttons, the map view and the status line, then calls applyTexts and
 * showMap, which loads the stored picture and the positions. A click on the view goes to placeAt,
 * which stores the position through MapPositions::place and reloads. The open button checks a
 * chosen picture before it stores the picture's path. image_ and positions_ are shared with the
 * view's paint function, which reads them at each repaint.
 */
#include "definitions/ui/KordinatTanimFRM.h"

#include "base/AppContext.h"
#include "base/BuiltInTexts.h"
#include "base/UserInterface.h"
#include "base/ui/MapView.h"
#include "base/ui/WindowTexts.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
const QString kSection = QStringLiteral("KordinatTanimFRM");
// Offsets of the section's texts.
enum Text {
    tTitle = 1, tOpen = 2, tClose = 3, tMissing = 4, tNotAPicture = 5, tTooLarge = 6, tEmpty = 7, tNoTerminal = 8,
    tCheckpoint = 9, tHint = 10, tNoCheckpoint = 11, tOutside = 12, tCaption = 13
};
}

KordinatTanimFRM::KordinatTanimFRM(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Noktaya Kordinat Tanımlama"));
    setModal(true);

    auto* top = new QHBoxLayout;
    open_ = new QPushButton(QStringLiteral("Harita Aç"), this);
    open_->setObjectName(QStringLiteral("AdvGlassButton_Iptal"));
    open_->setAutoDefault(false);
    close_ = new QPushButton(QStringLiteral("Kapat"), this);
    close_->setObjectName(QStringLiteral("AdvGlassButton1"));
    close_->setAutoDefault(false);
    checkpoint_ = new QLabel(this);
    checkpoint_->setObjectName(QStringLiteral("Label_Nokta"));
    top->addWidget(open_);
    top->addWidget(checkpoint_, 1);
    top->addWidget(close_);

    view_ = new MapView(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Label_Durum"));
    status_->setWordWrap(true);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(view_, 1);
    lay->addWidget(status_);

    connect(open_, &QPushButton::clicked, this, &KordinatTanimFRM::HaritaAcClick);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    // Any mouse button places the point; the button argument is ignored.
    connect(view_, &MapView::clicked, this, [this](const QPointF& at, Qt::MouseButton) { placeAt(at); });

    resize(1000, 700);
    // The designed texts set above are replaced with the section's texts before the map is shown.
    applyTexts();
    showMap();
}

QString KordinatTanimFRM::text(int offset, const QString& designed) const
{
    // A new WindowTexts is made for each lookup, so each text comes from the section as it is at
    // the time of the call.
    return WindowTexts(ctx_, kSection).at(offset, designed);
}

void KordinatTanimFRM::applyTexts()
{
    WindowTexts t(ctx_, kSection);
    setWindowTitle(t.at(tTitle, QStringLiteral("Noktaya Kordinat Tanımlama")));
    open_->setText(t.at(tOpen, QStringLiteral("Harita Aç")));
    close_->setText(t.at(tClose, QStringLiteral("Kapat")));
    const Dataset& nokta = ctx_.data->NoktaQ();
    // The label names NoktaQ's current row; an unopened or empty dataset shows a dash.
    const QString name = nokta.isOpen() && !nokta.isEmpty() ? nokta.text(QStringLiteral("Adi")) : QString();
    checkpoint_->setText(t.at(tCheckpoint, QStringLiteral("Yerleştirilecek nokta:")) + QLatin1Char(' ') +
                         (name.isEmpty() ? QStringLiteral("—") : name));
    status_->setText(t.at(tHint, QStringLiteral("Haritaya tıklayınca nokta oraya yerleşir.")));
}

QString KordinatTanimFRM::problemText(const MapPositions::MapImage& m, const QString& path) const
{
    using P = MapPositions::ImageProblem;
    switch (m.problem) {
    case P::None:
    // A picture that was shown and a missing path both give no text, so a terminal without a map
    // produces no message.
    case P::NoPath: return QString();
    case P::Missing: return text(tMissing, QStringLiteral("Harita dosyası bulunamadı:")) + QLatin1Char(' ') + path;
    case P::NotAPicture: return text(tNotAPicture, QStringLiteral("Dosya okunabilir bir resim değil:")) + QLatin1Char(' ') + path;
    case P::TooLarge:
        return text(tTooLarge, QStringLiteral("Harita resmi çok büyük:")) +
               QStringLiteral(" %1 × %2 (%3)").arg(m.headerSize.width()).arg(m.headerSize.height()).arg(path);
    }
    return QString();
}

void KordinatTanimFRM::showProblem(const QString& t, bool box)
{
    status_->setText(t);
    // The status line is always set; a message box also appears only when the caller asks for one
    // and a user interface exists.
    if (box && ctx_.ui)
        ctx_.ui->message(t, text(tCaption, QStringLiteral("Harita")));
}

void KordinatTanimFRM::reloadPositions()
{
    try {
        // firstPerName keeps the first position of each checkpoint in table order; after a read
        // error the map shows no positions.
        positions_ = MapPositions::firstPerName(MapPositions::read(*ctx_.data));
    } catch (const std::exception& e) {
        positions_.clear();
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    // The area from mapRect is fixed at this call, while the paint function reads image_ and
    // positions_ at each repaint, so each change of image_ is followed by a call here.
    const QString empty = text(tEmpty, QStringLiteral("Harita yok."));
    // Without a picture the points are drawn on the empty field: a checkpoint placed there is
    // seen where it was clicked.
    view_->setContent(MapPositions::mapRect(image_, positions_),
                      [this, empty](QPainter& p) { MapPositions::paintMap(p, image_, positions_, empty); });
}

void KordinatTanimFRM::showMap()
{
    QString path;
    try {
        // When the read fails, the path stays empty, so loadImage reports NoPath and no further
        // problem is shown.
        path = MapPositions::mapFile(ctx_, MapPositions::mapPath(*ctx_.data));
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    MapPositions::MapImage m = MapPositions::loadImage(path);
    // A failed load leaves image_ null, so the empty field is drawn.
    image_ = m.image;
    reloadPositions();
    // Problems found while the dialog opens go to the status line only, without a message box.
    if (m.problem != MapPositions::ImageProblem::None && m.problem != MapPositions::ImageProblem::NoPath)
        showProblem(problemText(m, path), false);
}

void KordinatTanimFRM::HaritaAcClick()
{
    // Without a user interface there is no file dialog, so nothing happens.
    if (!ctx_.ui)
        return;
    const QString chosen = ctx_.ui->openFileName(text(tOpen, QStringLiteral("Harita Aç")), ctx_.builtIn(MapPositions::kImageFilter));
    if (chosen.isEmpty())
        return;   // cancelled: the stored path stays
    // The picture is checked before its path is stored, so a bad file never replaces the stored
    // map.
    MapPositions::MapImage m = MapPositions::loadImage(chosen);
    if (m.problem != MapPositions::ImageProblem::None) {
        showProblem(problemText(m, chosen), true);
        return;
    }
    try {
        // The path is stored as the dialog returned it; when it is read back, mapFile passes an
        // absolute path through unchanged.
        if (!MapPositions::setMapPath(*ctx_.data, chosen)) {
            showProblem(text(tNoTerminal, QStringLiteral("Önce bir terminal tanımlayınız.")), true);
            return;
        }
    } catch (const std::exception& e) {
        ctx_.ui->showError(QString::fromUtf8(e.what()));
        return;
    }
    image_ = m.image;
    // The zoom returns to 1 for the new picture, and applyTexts refreshes the checkpoint name in
    // the label.
    view_->setZoom(1);
    reloadPositions();
    applyTexts();
}

void KordinatTanimFRM::placeAt(const QPointF& picturePos)
{
    // Without a picture the position is still stored, in the empty field's pixels, as the
    // map's own pixels would be: a map chosen later shows it there.
    const QPointF pixel(std::floor(picturePos.x()), std::floor(picturePos.y()));
    // The click is cut down to whole pixels first, so (12.7, 3.2) becomes (12, 3), and a pixel
    // outside the map's area is refused.
    if (!MapPositions::mapRect(image_, positions_).contains(pixel)) {
        showProblem(text(tOutside, QStringLiteral("Nokta haritanın dışına yerleştirilemez.")), false);
        return;
    }
    const Dataset& nokta = ctx_.data->NoktaQ();
    const QString name = nokta.isOpen() && !nokta.isEmpty() ? nokta.text(QStringLiteral("Adi")) : QString();
    if (name.isEmpty()) {
        showProblem(text(tNoCheckpoint, QStringLiteral("Yerleştirilecek nokta seçili değil.")), false);
        return;
    }
    try {
        // A failed store is reported, but the positions are still reloaded, so the map shows what
        // the table holds.
        MapPositions::place(*ctx_.data, name, pixel);
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    reloadPositions();
    // The hint replaces any earlier problem text in the status line.
    status_->setText(text(tHint, QStringLiteral("Haritaya tıklayınca nokta oraya yerleşir.")));
}
