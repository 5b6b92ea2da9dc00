/*
 * A modal dialog that shows a map picture with the checkpoints placed on it. A date and Raporla
 * button sit on top, the list of placed points on the left, the MapView on the right and a status
 * line below. map_ is opened in the constructor and updated by Raporla; highlight_ is the chosen
 * place's index. The view's paint callback reads both on every draw, so a change of place only
 * needs a refresh, while showReport sets new bounds. Print and PDF draw the same map_, under a
 * title that adds the map's day.
 */
#include "reports/ui/HaritaRaporuFRM.h"

#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
#include "base/ui/MapView.h"
#include "base/ui/WindowTexts.h"
#include "reports/ui/ModalRunner.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("HaritaRaporuFRM");
// Offsets of this window's texts in its section.
enum Text {
    tTitle = 1, tDate = 2, tRaporla = 3, tPrint = 4, tPdf = 5, tEmpty = 6, tMissing = 7, tNotAPicture = 8,
    tTooLarge = 9, tPlaces = 10, tPdfWritten = 11
};
}

HaritaRaporuFRM::HaritaRaporuFRM(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Harita Raporu"));
    setModal(true);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* top = new QHBoxLayout(panel);
    dateLabel_ = new QLabel(QStringLiteral("Tarih"), panel);
    dateLabel_->setObjectName(QStringLiteral("Label_BaslangicTarih"));
    date_ = new QDateEdit(panel);
    date_->setObjectName(QStringLiteral("cxDateEdit1"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dateLabel_->setBuddy(date_);
    raporla_ = new QPushButton(QStringLiteral("Raporla"), panel);
    raporla_->setObjectName(QStringLiteral("AdvGlassButton_Yaz"));
    print_ = new QPushButton(QStringLiteral("Yazdır"), panel);
    print_->setObjectName(QStringLiteral("AdvGlassButton_Yazdir"));
    pdf_ = new QPushButton(QStringLiteral("PDF"), panel);
    pdf_->setObjectName(QStringLiteral("AdvGlassButton_Pdf"));
    // With auto-default off, Enter in the date field does not press any of these buttons.
    for (QPushButton* b : {raporla_, print_, pdf_})
        b->setAutoDefault(false);
    top->addWidget(dateLabel_);
    top->addWidget(date_);
    top->addWidget(raporla_);
    top->addSpacing(24);
    top->addWidget(print_);
    top->addWidget(pdf_);
    top->addStretch(1);

    auto* side = new QWidget(this);
    auto* sideLay = new QVBoxLayout(side);
    sideLay->setContentsMargins(0, 0, 0, 0);
    listLabel_ = new QLabel(QStringLiteral("Yerleştirilmiş Noktalar"), side);
    list_ = new QListWidget(side);
    list_->setObjectName(QStringLiteral("ListBox_Noktalar"));
    sideLay->addWidget(listLabel_);
    sideLay->addWidget(list_, 1);

    view_ = new MapView(this);
    auto* split = new QSplitter(this);
    split->addWidget(side);
    split->addWidget(view_);
    split->setStretchFactor(1, 1);
    // Initial widths: 180 pixels for the list and 900 for the map.
    split->setSizes({180, 900});

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Label_Durum"));
    status_->setWordWrap(true);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(panel);
    lay->addWidget(split, 1);
    lay->addWidget(status_);

    connect(raporla_, &QPushButton::clicked, this, &HaritaRaporuFRM::RaporlaClick);
    connect(print_, &QPushButton::clicked, this, &HaritaRaporuFRM::PrintClick);
    connect(pdf_, &QPushButton::clicked, this, &HaritaRaporuFRM::PdfClick);
    connect(list_, &QListWidget::currentRowChanged, this, &HaritaRaporuFRM::highlight);

    resize(1100, 750);
    // The date starts at today's local date.
    date_->setDate(CalendarTime::localNow().date());
    applyTexts();
    // If open throws, map_ stays as constructed and the error is shown only when a user interface
    // exists. The switch below then reads whatever image problem that map_ holds.
    try {
        map_ = MapReport::open(ctx_);
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    using P = MapPositions::ImageProblem;
    switch (map_.image.problem) {
    case P::None:
    // A picture that opened, or no picture path at all, leaves the status line empty.
    case P::NoPath: break;
    case P::Missing: status_->setText(text(tMissing, QStringLiteral("Harita dosyası bulunamadı:")) + QLatin1Char(' ') + map_.path); break;
    case P::NotAPicture:
        status_->setText(text(tNotAPicture, QStringLiteral("Dosya okunabilir bir resim değil:")) + QLatin1Char(' ') + map_.path);
        break;
    case P::TooLarge:
        // Example: "… 20000 × 15000 (path)", the size being the one read from the image header.
        status_->setText(text(tTooLarge, QStringLiteral("Harita resmi çok büyük:")) +
                         QStringLiteral(" %1 × %2 (%3)")
                             .arg(map_.image.headerSize.width())
                             .arg(map_.image.headerSize.height())
                             .arg(map_.path));
        break;
    }
    // The list and the view are set up before the dialog first appears.
    fillPlaceList();
    showReport();
}

void HaritaRaporuFRM::fillPlaceList()
{
    // The names as the checkpoints now have them; the chosen place stays chosen.
    const QSignalBlocker quiet(list_);
    // The signal blocker stops clear and setCurrentRow from calling highlight. Otherwise clearing
    // would reset highlight_ to -1 and recentre the view.
    list_->clear();
    for (const MapReport::Place& p : map_.places)
        list_->addItem(p.nokta);
    list_->setCurrentRow(highlight_);
}

QString HaritaRaporuFRM::text(int offset, const QString& designed) const
{
    // A fresh WindowTexts is built on each call, so the current language's texts are read.
    return WindowTexts(ctx_, kSection).at(offset, designed);
}

QString HaritaRaporuFRM::title() const
{
    QString t = windowTitle();
    // When the map has a valid day, the title gets it after a dash in dd.MM.yyyy form.
    if (map_.day.isValid())
        t += QStringLiteral(" — ") + map_.day.toString(QStringLiteral("dd.MM.yyyy"));
    return t;
}

void HaritaRaporuFRM::applyTexts()
{
    WindowTexts t(ctx_, kSection);
    setWindowTitle(t.at(tTitle, QStringLiteral("Harita Raporu")));
    dateLabel_->setText(t.at(tDate, QStringLiteral("Tarih")));
    raporla_->setText(t.at(tRaporla, QStringLiteral("Raporla")));
    print_->setText(t.at(tPrint, QStringLiteral("Yazdır")));
    pdf_->setText(t.at(tPdf, QStringLiteral("PDF")));
    listLabel_->setText(t.at(tPlaces, QStringLiteral("Yerleştirilmiş Noktalar")));
}

void HaritaRaporuFRM::showReport()
{
    const QString empty = text(tEmpty, QStringLiteral("Harita yok."));
    // The callback captures this and reads map_ and highlight_ at each paint, so later changes
    // show on the next refresh. The empty-map text is captured by value.
    view_->setContent(MapReport::bounds(map_),
                      [this, empty](QPainter& p) { MapReport::paint(p, map_, highlight_, empty); });
}

void HaritaRaporuFRM::RaporlaClick()
{
    try {
        // After an error the list and view are still refreshed, with whatever map_ holds.
        MapReport::report(ctx_, map_, date_->date());
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    fillPlaceList();
    showReport();
}

void HaritaRaporuFRM::highlight(int index)
{
    // -1, or an index past the places, clears the highlight; only a valid place recentres the
    // view.
    highlight_ = index >= 0 && index < map_.places.size() ? index : -1;
    if (highlight_ >= 0)
        view_->centerOn(map_.places[highlight_].pos);
    view_->refresh();
}

void HaritaRaporuFRM::PrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    const QRectF b = MapReport::bounds(map_);
    // The page orientation follows the map's bounds: wider than tall gives landscape.
    printer.setPageOrientation(b.width() > b.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(title());
    QPrintDialog dialog(&printer, this);
    if (ModalRunner::exec(ctx_, dialog) != QDialog::Accepted)
        return;
    QPainter p;
    // If the painter cannot start, nothing is printed. Otherwise the painter's end at destruction
    // finishes the print job.
    if (!p.begin(&printer))
        return;
    // The page is the paint rectangle in device pixels at the printer's resolution, starting at
    // 0,0, which is the painter's origin on the printer.
    MapReport::paintPage(p, QRectF(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()), map_,
                         title());
}

void HaritaRaporuFRM::PdfClick()
{
    if (!ctx_.ui)
        return;
    // The save dialog's caption is the PDF button's text, and the proposed name is the window
    // title with .pdf.
    const QString path = ctx_.ui->saveFileName(pdf_->text(), windowTitle() + QStringLiteral(".pdf"),
                                               QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!MapReport::writePdf(map_, path, title(), &error)) {
        ctx_.ui->showError(error);
        return;
    }
    status_->setText(text(tPdfWritten, QStringLiteral("PDF yazıldı:")) + QLatin1Char(' ') + path);
}
