// Timings of the reports' PDF writer alone, without a database:
//  - the delivered tour report with 60,000 rows (1,847 landscape pages), through
//    ReportDocument::writePdf as the program writes it: text batches, pieces, page numbers
//  - 400 pages painted with QPainter: fills, strokes, dashes, paths, clips, transforms,
//    translucency, images and text items, through the paint engine
// Each is written several times; the minimum and the median of the wall time and of the
// process's CPU time (both threads: painting and compression) are printed. On a busy
// machine the CPU time is the steadier figure.
//   pdf_writer_bench [RUNS] [KEEP_FOLDER]
// With KEEP_FOLDER the files of the last run are kept there (to compare writers byte by byte).
#include "pdf/PdfDocument.h"
#include "reports/ReportDocument.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Builds the delivered tour report from a template and fills its table with synthetic rows. Every
// 200 rows share a day, and every 25 rows share a patroller and a tour. Each row holds nine values
// in the order of t.fields. Example: i = 5,025 gives 26.01.2026 (5,025 / 200 = 25 days on), tour
// 201 % 12 = 9 with start "18:15", names[1], point "Kapı 000" and Sira 1.
ReportDocument tourReport(int rows)
{
    ReportDocument doc(ReportTemplate::load(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Rapor/TurRaporu.html")));
    doc.setMemos({{QStringLiteral("Memo39"), QStringLiteral("Gece Turu")},
                  {QStringLiteral("Sirket"), QStringLiteral("Öz Güvenlik Şefliği Ltd. Şti.")},
                  {QStringLiteral("Memo4"), QStringLiteral("01.01.2026 00:00")},
                  {QStringLiteral("Memo5"), QStringLiteral("31.12.2026 23:59")},
                  {QStringLiteral("Memo28"), QStringLiteral("3")}});
    doc.setPrintTime(QDateTime(QDate(2026, 12, 13), QTime(9, 15)));
    ReportTable t;
    t.fields = {QStringLiteral("Devriye"),   QStringLiteral("Nokta"),     QStringLiteral("Tarih"),
                QStringLiteral("Saat"),      QStringLiteral("Aciklama"),  QStringLiteral("TarihBasla"),
                QStringLiteral("SaatBasla"), QStringLiteral("Sure"),      QStringLiteral("Sira")};
    const QString names[] = {QStringLiteral("Çağrı Öztürk"), QStringLiteral("İsmail Şahin"),
                             QStringLiteral("Rıfat Müffidoğlu"), QStringLiteral("Zeynep Çelik")};
    for (int i = 0; i < rows; ++i) {
        const QDate day = QDate(2026, 1, 1).addDays(i / 200);
        // The tour cycles through twelve values, so the start hours run 00, 02, … 22.
        const int tour = (i / 25) % 12;
        const QString start = QStringLiteral("%1:15").arg(tour * 2, 2, 10, QLatin1Char('0'));
        t.rows.append({names[(i / 25) % 4], QStringLiteral("Kapı %1").arg(i % 25, 3, 10, QLatin1Char('0')),
                       QDateTime(day, QTime(0, 0)),
                       QStringLiteral("%1:%2").arg(tour * 2, 2, 10, QLatin1Char('0')).arg(15 + i % 25, 2, 10, QLatin1Char('0')),
                       i % 7 == 3 ? QStringLiteral("Kontrol Edilmemiş") : QString(), QDateTime(day, QTime(0, 0)), start,
                       QStringLiteral("00:%1").arg(i % 25, 2, 10, QLatin1Char('0')), double(i % 25 + 1)});
    }
    doc.setTable(QStringLiteral("TurRaporuQF"), t);
    return doc;
}

// Pages of everything the paint engine takes from QPainter.
bool paintShapes(const QString& path, int pages)
{
    PdfDocument pdf(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                QPageLayout::Millimeter));
    pdf.setTitle(QStringLiteral("Şekiller"));
    // A failed open returns false, which makes time() print the path and end the program.
    if (!pdf.open(path))
        return false;
    // The alpha is 90 where (x + y) % 5 == 0 and 255 elsewhere, so the image is partly
    // translucent. For example, pixel (3, 2) gets 90.
    QImage image(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 4, y * 8, 128, (x + y) % 5 ? 255 : 90));
    // An alpha-free copy of the image, so odd rows draw the translucent image and even rows the
    // opaque one.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    // The star's vertices step by 4π/5 (144°) from (0, -100), so the lines cross one another. The
    // ellipse adds a second subpath inside the star.
    QPainterPath star;
    star.moveTo(0, -100);
    for (int k = 1; k < 5; ++k)
        star.lineTo(100 * std::sin(k * 4 * M_PI / 5), -100 * std::cos(k * 4 * M_PI / 5));
    star.closeSubpath();
    star.addEllipse(QPointF(0, 0), 40, 30);
    QPainter p(&pdf);
    p.setRenderHint(QPainter::Antialiasing);
    for (int page = 0; page < pages; ++page) {
        // The first page already exists after open(), so newPage() comes only before each later
        // page.
        if (page > 0)
            pdf.newPage();
        for (int row = 0; row < 12; ++row) {
            // Twelve rows per page, 260 units apart, from y = 40 to y = 2,900.
            const qreal y = 40 + row * 260;
            p.fillRect(QRectF(20, y, 900, 40), QColor(0x2F, 0x4B, 0x6E));
            p.setPen(QPen(QColor(200, 20, 20), 3, row % 2 ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
            p.setBrush(QColor(20, 160, 40, row % 3 ? 255 : 128));
            p.drawRect(QRectF(20, y + 60, 300, 120));
            p.drawLine(QPointF(340, y + 60), QPointF(900, y + 180));
            // save() and restore() keep the clip, the translation, the rotation and the yellow
            // brush to the star. Without them, the image and the text that follow would be clipped
            // and rotated too.
            p.save();
            p.setClipRect(QRectF(940, y, 400, 200));
            p.translate(1100, y + 100);
            // The angle changes with both row and page, so no two pages are painted alike.
            p.rotate(row * 15 + page);
            p.setBrush(QColor(240, 200, 0));
            p.drawPath(star);
            p.restore();
            p.drawImage(QRectF(1400, y, 256, 128), row % 2 ? image : opaque);
            p.setPen(QColor(Qt::black));
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9, row % 4 ? QFont::Normal : QFont::Bold));
            p.drawText(QPointF(1700, y + 40), QStringLiteral("Satır %1 · sayfa %2 ğüşıöç").arg(row).arg(page + 1));
            p.drawText(QRectF(1700, y + 60, 500, 150), Qt::TextWordWrap,
                       QStringLiteral("Kontrol noktası okundu; tur zamanında tamamlandı, fişler ayrıca yazıldı."));
        }
    }
    // The painter ends before close(), so everything it painted reaches the document before the
    // file is finished.
    p.end();
    return pdf.close();
}

// All times are in milliseconds. bytes is the size of the file the last run left.
struct Figures {
    double min = 0, median = 0, cpuMin = 0, cpuMedian = 0;
    qint64 bytes = 0;
};

// The CPU time of the whole process in milliseconds, all threads included, from the POSIX process
// clock.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Calls write `runs` times and exits the program on the first failure. It sorts both series and
// takes the first entry as the minimum and the entry at size / 2 as the median. With 4 runs that
// is the third smallest. Every run writes the same path, so the size is that of the last run.
Figures time(int runs, const QString& path, const std::function<bool()>& write)
{
    std::vector<double> ms, cpu;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        const double c0 = cpuMs();
        t.start();
        if (!write()) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            std::exit(1);
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - c0);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    return {ms.front(), ms[ms.size() / 2], cpu.front(), cpu[cpu.size() / 2], QFileInfo(path).size()};
}

void print(const char* what, int runs, const Figures& f)
{
    std::printf("%-27s runs %d  wall min %7.1f median %7.1f ms  cpu min %7.1f median %7.1f ms  %9lld bytes\n", what,
                runs, f.min, f.median, f.cpuMin, f.cpuMedian, static_cast<long long>(f.bytes));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The number of runs is at least 1: a non-numeric argument gives atoi 0, which becomes 1.
    // Without an argument it is 5.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The temporary folder is removed when the program ends, so the files survive only in a folder
    // given as the second argument.
    QTemporaryDir tmp;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    QDir().mkpath(dir);

    // The report is built once, outside the timing, so the figures cover writePdf alone.
    const ReportDocument tour = tourReport(60000);
    const QString tourPdf = dir + QStringLiteral("/tour-60000.pdf");
    QString error;
    const Figures report = time(runs, tourPdf, [&] { return tour.writePdf(tourPdf, &error); });
    print("tour report, 60,000 rows", runs, report);

    const QString shapesPdf = dir + QStringLiteral("/shapes-400.pdf");
    const Figures shapes = time(runs, shapesPdf, [&] { return paintShapes(shapesPdf, 400); });
    print("painted shapes, 400 pages", runs, shapes);
    return 0;
}
