// Row marks of a report listing: one palette in the preview (the printer path), the report's
// own PDF writer, the HTML and the workbook; readable in grey. And the tour report's choice of
// mark for each row: missed occurrences, unchecked checkpoints, order errors, over-limit rows.
#include "reports/ReportDocument.h"
#include "reports/ReportRowStyle.h"
#include "tests/support/TourFixture.h"

#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {
using S = ReportRowStyle;
const S kMarked[] = {S::Alert, S::Warning, S::Notice, S::Caution};

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QImage renderFirstPage(const QString& pdf, bool gray)
{
    const QString base = pdf + (gray ? QStringLiteral("-gray") : QStringLiteral("-rgb"));
    QStringList args{QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                     QStringLiteral("1"), QStringLiteral("-singlefile"), QStringLiteral("-png")};
    if (gray)
        args << QStringLiteral("-gray");
    run(QStringLiteral("pdftoppm"), args << pdf << base);
    return QImage(base + QStringLiteral(".png"));
}

bool near(QRgb a, const QColor& b, int tolerance = 6)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Walking down the page at x: the row marks met, each once per run of rows that carry it.
QList<S> marksDown(const QImage& img, int x)
{
    QList<S> out;
    S last = S::Plain;
    for (int y = 0; y < img.height(); ++y) {
        S here = S::Plain;
        for (S s : kMarked)
            if (near(img.pixel(x, y), ReportRowStyles::look(s).fill))
                here = s;
        if (here != S::Plain && here != last)
            out << here;
        last = here;
    }
    return out;
}

// The grey value at x of the middle of the run of each mark (greyscale rendering).
QMap<S, int> greysDown(const QImage& rgb, const QImage& gray, int x)
{
    QMap<S, int> out;
    for (S s : kMarked) {
        int first = -1, last = -1;
        for (int y = 0; y < rgb.height(); ++y)
            if (near(rgb.pixel(x, y), ReportRowStyles::look(s).fill)) {
                if (first < 0)
                    first = y;
                last = y;
            }
        if (first >= 0)
            out[s] = qGray(gray.pixel(x, (first + last) / 2));
    }
    return out;
}

// The workbook's cells as (row, column) -> fill colour "RRGGBB" ("" without) and bold flag,
// read from its sheet and style parts.
struct CellLook {
    QString fill;
    bool bold = false;
    QString text;
};
QMap<QPair<int, int>, CellLook> workbookLooks(const QString& xlsx)
{
    const QString styles = run(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/styles.xml")});
    const QString sheet = run(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    const QString shared = run(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")});
    QStringList fills, strings;
    QList<bool> fontBold;
    QList<QPair<int, int>> xfs;   // fillId, fontId
    {
        QXmlStreamReader r(styles);
        QString section;
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            const QString n = r.name().toString();
            if (n == QLatin1String("fonts") || n == QLatin1String("fills") || n == QLatin1String("cellXfs") ||
                n == QLatin1String("cellStyleXfs"))
                section = n;
            else if (n == QLatin1String("font") && section == QLatin1String("fonts"))
                fontBold << false;
            else if (n == QLatin1String("b") && section == QLatin1String("fonts"))
                fontBold.last() = true;
            else if (n == QLatin1String("fill"))
                fills << QString();
            else if (n == QLatin1String("fgColor") && section == QLatin1String("fills"))
                fills.last() = r.attributes().value(QLatin1String("rgb")).toString().right(6).toUpper();
            else if (n == QLatin1String("xf") && section == QLatin1String("cellXfs"))
                xfs << qMakePair(r.attributes().value(QLatin1String("fillId")).toInt(),
                                 r.attributes().value(QLatin1String("fontId")).toInt());
        }
    }
    {
        QXmlStreamReader r(shared);
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("t"))
                strings << r.readElementText();
    }
    QMap<QPair<int, int>, CellLook> out;
    QXmlStreamReader r(sheet);
    QPair<int, int> at;
    bool isString = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            const QString ref = r.attributes().value(QLatin1String("r")).toString();
            at = qMakePair(ref.mid(1).toInt(), ref.at(0).unicode() - 'A');
            const auto xf = xfs.value(r.attributes().value(QLatin1String("s")).toInt());
            out[at] = {fills.value(xf.first), fontBold.value(xf.second), QString()};
            isString = r.attributes().value(QLatin1String("t")) == QLatin1String("s");
        } else if (r.isStartElement() && r.name() == QLatin1String("v")) {
            const QString v = r.readElementText();
            out[at].text = isString ? strings.value(v.toInt()) : v;
        }
    }
    return out;
}

QString hex(S s) { return ReportRowStyles::look(s).fill.name().mid(1).toUpper(); }

const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Renkler</title></head>
<body>
<div class="report-header"><p>Renkler: <span class="row-alert">kırmızı</span></p></div>
<table class="rows" data-dataset="Q"><thead><tr>
<th data-field="A" data-width="2">A</th><th data-field="T" data-width="1" data-type="date">Tarih</th><th data-field="B" data-width="5">B</th>
</tr></thead></table>
</body></html>
)";
}

// Rows marked with each style, between plain ones: the same fills in the same order on the
// report's PDF writer and on the printer path (the preview), clearly different greys, the
// classes in the HTML, and the fill and weight on every cell of the row in the workbook.
TEST(ReportRowStyles, OnePaletteInEveryOutput)
{
    ReportTemplate tpl;
    QString error;
    ASSERT_TRUE(tpl.setSource(QString::fromUtf8(kTemplate), &error)) << error.toStdString();
    ReportDocument doc(tpl);
    ReportTable t;
    t.fields = {QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("B")};
    const QList<S> styles{S::Plain, S::Caution, S::Plain, S::Alert, S::Plain, S::Plain, S::Warning, S::Notice, S::Plain};
    for (int i = 0; i < styles.size(); ++i) {
        // A date cell, and an empty one, in every row: they take the fill too.
        t.rows.append({QStringLiteral("Satır %1").arg(i), QDateTime(QDate(2026, 12, 7), QTime()), QVariant()});
        t.styles << styles[i];
    }
    doc.setTable(QStringLiteral("Q"), t);

    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own.pdf")), printed = dir.filePath(QStringLiteral("printer.pdf"));
    ASSERT_TRUE(doc.writePdf(own, &error)) << error.toStdString();
    {
        QPdfWriter printer(printed);   // the painter path the preview and the printer take
        printer.setResolution(300);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 10, 12, 10),
                                          QPageLayout::Millimeter));
        doc.print(&printer);
    }
    const QList<S> expected{S::Caution, S::Alert, S::Warning, S::Notice};
    for (const QString& pdf : {own, printed}) {
        SCOPED_TRACE(pdf.toStdString());
        const QImage rgb = renderFirstPage(pdf, false), gray = renderFirstPage(pdf, true);
        ASSERT_FALSE(rgb.isNull());
        const int x = rgb.width() * 85 / 100;   // the empty column B
        EXPECT_EQ(marksDown(rgb, x), expected);
        // Black-and-white print: every mark a grey of its own, apart from each other and from
        // the plain rows (white and the stripe).
        const QMap<S, int> greys = greysDown(rgb, gray, x);
        ASSERT_EQ(greys.size(), 4);
        QList<int> values = greys.values();
        values << 255 << qGray(QColor(0xF4, 0xF6, 0xF8).rgb());
        std::sort(values.begin(), values.end());
        for (int i = 1; i < values.size(); ++i)
            EXPECT_GE(values[i] - values[i - 1], 7) << "greys " << values[i - 1] << " and " << values[i];
    }
    // The legend of the header uses the palette's class: its fill is on the page.
    {
        const QImage rgb = renderFirstPage(own, false);
        bool legend = false;
        for (int y = 0; y < rgb.height() / 8 && !legend; ++y)
            for (int x = 0; x < rgb.width() / 3 && !legend; ++x)
                legend = near(rgb.pixel(x, y), ReportRowStyles::look(S::Alert).fill);
        EXPECT_TRUE(legend);
    }

    const QString html = doc.toHtml();
    EXPECT_EQ(html.count(QStringLiteral("<tr class=\"row-")), 4);
    EXPECT_TRUE(html.contains(QStringLiteral("<tr class=\"row-alert\"><td>Satır 3</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(".row-alert { background-color: #e38d87; font-weight: bold; }")));

    const QString xlsx = dir.filePath(QStringLiteral("renkler.xlsx"));
    ASSERT_TRUE(doc.writeXlsx(xlsx, &error)) << error.toStdString();
    const auto cells = workbookLooks(xlsx);
    // Row 1 the header line, 2 blank, 3 the headings, then the rows.
    for (int i = 0; i < styles.size(); ++i) {
        const ReportRowLook look = ReportRowStyles::look(styles[i]);
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(i).arg(c).toStdString());
            const CellLook got = cells.value(qMakePair(4 + i, c));
            EXPECT_EQ(got.fill, styles[i] == S::Plain ? QString() : hex(styles[i]));
            EXPECT_EQ(got.bold, look.bold);
        }
        EXPECT_EQ(cells.value(qMakePair(4 + i, 0)).text, QStringLiteral("Satır %1").arg(i));
    }
}

// The tour report decides each row's mark from what the row is: an occurrence nobody walked,
// a checkpoint its round did not read, a reading out of order, the last reading of a round
// that ran too long. Checked against the listing's own texts, in the workbook (and read back
// by LibreOffice as an independent reader) and the PDF.
TEST(ReportRowStyles, TourReportMarksItsRows)
{
    TourFixture f(QStringLiteral("rowstyles"));
    f.patroller(1, QStringLiteral("Ali"), QStringLiteral("Veli"));
    f.tour(1, QStringLiteral("Bina"), 10, 15, QStringLiteral("01:30"), QStringLiteral("E"),
           {QStringLiteral("08:00"), QStringLiteral("14:00"), QStringLiteral("20:00")},
           {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    const QDate day(2026, 12, 7);
    // 08:00: B before A (order errors), C never read; 14:00: in order, too long; 20:00: nobody.
    f.round(1, QStringLiteral("Ali"), QStringLiteral("Veli"), day, QStringLiteral("07:52"),
            {{QStringLiteral("B"), QStringLiteral("07:55")}, {QStringLiteral("A"), QStringLiteral("08:10")}});
    f.round(1, QStringLiteral("Ali"), QStringLiteral("Veli"), day, QStringLiteral("14:00"),
            {{QStringLiteral("A"), QStringLiteral("14:05")}, {QStringLiteral("B"), QStringLiteral("14:30")},
             {QStringLiteral("C"), QStringLiteral("15:45")}});
    f.flush();
    const TourMatching::RunResult r = f.tourReport(QStringLiteral("Bina"), QStringLiteral("07.12.2026 00:00"),
                                                   QStringLiteral("07.12.2026 23:59"));
    const ReportTable& t = r.table;
    ASSERT_EQ(t.styles.size(), t.rowCount());
    const TourMatching::TourTexts texts = TourFixture::texts();
    QList<S> want;
    for (int i = 0; i < t.rowCount(); ++i) {
        const QString devriye = t.value(i, QStringLiteral("Devriye")).toString();
        const QString aciklama = t.value(i, QStringLiteral("Aciklama")).toString();
        const bool reading = t.value(i, QStringLiteral("Bilgi")).toString() == QLatin1String("*OK*");
        want << (devriye == texts.notPerformed               ? S::Alert
                 : !reading && aciklama == texts.uncheckedLabel ? S::Warning
                 : aciklama.contains(QStringLiteral("Sıra Hata")) ? S::Caution
                 : aciklama.startsWith(QStringLiteral("Fazla"))   ? S::Notice
                                                                  : S::Plain);
    }
    for (S s : {S::Plain, S::Alert, S::Warning, S::Notice, S::Caution})
        EXPECT_TRUE(want.contains(s)) << "the case lacks a row of style " << int(s);
    EXPECT_EQ(QList<S>(t.styles.begin(), t.styles.end()), want);

    ReportDocument doc = TourMatching::document(f.tc.ctx, TourMatching::ReportKind::Tour, r);
    QTemporaryDir dir;
    QString error;
    const QString xlsx = dir.filePath(QStringLiteral("tur.xlsx")), pdf = dir.filePath(QStringLiteral("tur.pdf"));
    ASSERT_TRUE(doc.writeXlsx(xlsx, &error)) << error.toStdString();
    ASSERT_TRUE(doc.writePdf(pdf, &error)) << error.toStdString();

    // The workbook: the data rows in order (after the headings, group bands skipped) carry
    // the fill of their mark.
    const auto cells = workbookLooks(xlsx);
    int heading = -1;
    for (auto it = cells.begin(); it != cells.end() && heading < 0; ++it)
        if (it.value().text == QLatin1String("Devriye"))
            heading = it.key().first;
    ASSERT_GT(heading, 0);
    QList<S> inBook;
    for (int row = heading + 1; inBook.size() < want.size() && row < heading + 200; ++row) {
        const CellLook first = cells.value(qMakePair(row, 0));
        if (first.fill == QLatin1String("EEF2F6"))
            continue;   // a group band
        S s = S::Plain;
        for (S m : kMarked)
            if (first.fill == hex(m))
                s = m;
        inBook << s;
        EXPECT_EQ(cells.value(qMakePair(row, 7)).fill, first.fill) << "row " << row;   // Açıklama too
    }
    EXPECT_EQ(inBook, want);

    // LibreOffice reads the workbook on its own and shows the same fills.
    const QString home = dir.filePath(QStringLiteral("lo"));
    QProcess lo;
    lo.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + home, QStringLiteral("--headless"),
                                         QStringLiteral("--convert-to"), QStringLiteral("html"), QStringLiteral("--outdir"),
                                         dir.path(), xlsx});
    ASSERT_TRUE(lo.waitForFinished(180000));
    QFile converted(dir.filePath(QStringLiteral("tur.html")));
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly)) << lo.readAllStandardError().toStdString();
    const QString page = QString::fromUtf8(converted.readAll()).toUpper();
    for (S s : kMarked)
        EXPECT_TRUE(page.contains(QStringLiteral("BGCOLOR=\"#") + hex(s) + QLatin1Char('"'))) << hex(s).toStdString();

    // The PDF: the marks down the page in the listing's order (runs of one mark seen once).
    QList<S> runs;
    for (S s : want)
        if (s != S::Plain && (runs.isEmpty() || runs.last() != s))
            runs << s;
    const QImage img = renderFirstPage(pdf, false);
    ASSERT_FALSE(img.isNull());
    // The legend of the header uses the same fills: walk from the column headings down, at
    // the right end of Açıklama.
    const int x = img.width() * 95 / 100;
    int top = 0;
    while (top < img.height() && !near(img.pixel(x, top), QColor(0x2F, 0x4B, 0x6E), 12))
        ++top;
    ASSERT_LT(top, img.height());
    EXPECT_EQ(marksDown(img.copy(0, top, img.width(), img.height() - top), x), runs);
}
