// The reports' PDF writer: a report against the same report painted by Qt's own PDF
// writer, what PDF readers make of the file (pages, size, fonts, text, pixels; qpdf's check
// and Ghostscript's rendering beside poppler's), QPainter's shapes, clips, images and
// transparency on the writer, and files that cannot be written.
#include "pdf/PdfDocument.h"
#include "reports/ReportDocument.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct ToolRun {
    QString out, err;
    int code = -1;
};

ToolRun tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return {QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()),
            p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

// What two readers other than poppler make of the file. qpdf checks the structure, the
// cross-reference table and every stream: exit code 0 only when it finds neither an error
// nor a warning (2 errors, 3 warnings). Ghostscript renders every page without a device to
// draw on: anything it had to repair or could not read is said on its error output.
void expectOtherReadersAccept(const QString& pdf, int pages, const QString& what)
{
    const std::string name = what.toStdString();
    const ToolRun check = tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_EQ(check.code, 0) << name << ": qpdf\n" << check.out.toStdString() << check.err.toStdString();
    EXPECT_TRUE(check.err.isEmpty()) << name << ": qpdf\n" << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("No syntax or stream encoding errors found")))
        << name << ": qpdf\n" << check.out.toStdString();

    const ToolRun gs = tool(QStringLiteral("gs"), {QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                                                   QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=nullpage"), pdf});
    EXPECT_EQ(gs.code, 0) << name << ": gs\n" << gs.out.toStdString() << gs.err.toStdString();
    EXPECT_TRUE(gs.err.isEmpty()) << name << ": gs\n" << gs.err.toStdString();
    EXPECT_TRUE(gs.out.contains(QStringLiteral("Processing pages 1 through %1.\n").arg(pages)))
        << name << ": gs\n" << gs.out.toStdString();
    EXPECT_TRUE(gs.out.contains(QStringLiteral("\nPage %1\n").arg(pages))) << name << ": gs\n" << gs.out.toStdString();
    EXPECT_FALSE(gs.out.contains(QStringLiteral("****"))) << name << ": gs\n" << gs.out.toStdString();
}

struct Word {
    double x0, y0, x1, y1;
    QString text;
};

// Every page's words with their boxes (points from the page's top left), as pdftotext
// finds them.
QList<QList<Word>> words(const QString& pdf)
{
    const ToolRun r = tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QList<QList<Word>> pages;
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>)re"));
    const QStringList parts = r.out.split(QStringLiteral("<page "));
    for (int i = 1; i < parts.size(); ++i) {
        QList<Word> page;
        for (auto m = word.globalMatch(parts[i]); m.hasNext();) {
            const auto w = m.next();
            page.append({w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3).toDouble(),
                         w.captured(4).toDouble(), QTextDocumentFragment::fromHtml(w.captured(5)).toPlainText()});
        }
        pages.append(page);
    }
    return pages;
}

// The page as an image; base names the image file (without ".png").
QImage renderPage(const QString& pdf, int page, int dpi, const QString& base)
{
    tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                                      QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                                      QStringLiteral("-png"), pdf, base});
    return QImage(base + QStringLiteral(".png"));
}

bool near(QRgb a, QColor b, int tolerance = 24)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// The first pixel row from the top where the colour fills the middle of the page.
int firstRowOf(const QImage& img, QColor color)
{
    for (int y = 0; y < img.height(); ++y)
        if (near(img.pixel(img.width() / 2, y), color, 6))
            return y;
    return -1;
}

// Every word of Qt's writer's pages on the same page of the report's own writer, within a
// quarter point of the same place (ligatures compared as their letters: Qt's writer reads
// them back as presentation forms). The number of pages the report's writer has.
int expectSameWords(const QString& pdf, const QString& ref, const QString& what)
{
    const QList<QList<Word>> got = words(pdf), want = words(ref);
    EXPECT_EQ(got.size(), want.size()) << what.toStdString();
    for (int p = 0; p < std::min(got.size(), want.size()); ++p) {
        EXPECT_EQ(got[p].size(), want[p].size()) << what.toStdString() << " page " << p + 1;
        std::vector<bool> taken(size_t(got[p].size()));
        for (const Word& w : want[p]) {
            double best = 1e9;
            qsizetype at = -1;
            for (qsizetype i = 0; i < got[p].size(); ++i) {
                const Word& g = got[p][i];
                const double d = std::max({std::abs(g.x0 - w.x0), std::abs(g.x1 - w.x1), std::abs(g.y1 - w.y1)});
                if (!taken[size_t(i)] && g.text.normalized(QString::NormalizationForm_KC) == w.text.normalized(QString::NormalizationForm_KC) &&
                    d < best) {
                    best = d;
                    at = i;
                }
            }
            EXPECT_LE(best, 0.25) << what.toStdString() << ": \"" << w.text.toStdString() << "\" on page " << p + 1;
            if (at >= 0)
                taken[size_t(at)] = true;
        }
    }
    return int(got.size());
}

// The report painted by Qt's PDF writer through the printer path, as it was written before
// the reports had a writer of their own. Returns the page count the layout gives.
int writeWithQt(const ReportDocument& doc, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setTitle(doc.reportTemplate().title());
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     doc.reportTemplate().landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(12, 10, 12, 10), QPageLayout::Millimeter));
    const int pages = doc.pageCount(&writer);
    doc.print(&writer);
    return pages;
}

// Pixels of two renderings that differ by more than a quarter of the scale in a channel.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!near(a.pixel(x, y), QColor(b.pixel(x, y)), 64))
                ++n;
    return n;
}

// The delivered tour report over two days: Turkish names and remarks, a day band and a
// start-time band per tour, enough rows for more than nine pages.
ReportDocument tourReport()
{
    ReportDocument doc(ReportTemplate::load(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Rapor/TurRaporu.html")));
    doc.setMemos({{QStringLiteral("Memo39"), QStringLiteral("Gece Turu")},
                  {QStringLiteral("Sirket"), QStringLiteral("Öz Güvenlik Şefliği Ltd. Şti.")},
                  {QStringLiteral("Memo4"), QStringLiteral("10.12.2026 00:00")},
                  {QStringLiteral("Memo5"), QStringLiteral("11.12.2026 23:59")},
                  {QStringLiteral("Memo28"), QStringLiteral("3")}});
    doc.setPrintTime(QDateTime(QDate(2026, 12, 13), QTime(9, 15)));
    ReportTable t;
    t.fields = {QStringLiteral("Devriye"),    QStringLiteral("Nokta"),     QStringLiteral("Tarih"),
                QStringLiteral("Saat"),       QStringLiteral("Aciklama"),  QStringLiteral("TarihBasla"),
                QStringLiteral("SaatBasla"),  QStringLiteral("Sure"),      QStringLiteral("Sira")};
    // "ffi" and "fl" are ligatures of the font: one glyph for several letters.
    const QString names[] = {QStringLiteral("Çağrı Öztürk"), QStringLiteral("İsmail Şahin"),
                             QStringLiteral("Rıfat Müffidoğlu")};
    for (int i = 0; i < 420; ++i) {
        const QDate day = QDate(2026, 12, 10).addDays(i / 210);
        const int tour = i / 30;
        const QString start = QStringLiteral("%1:15").arg(tour * 2, 2, 10, QLatin1Char('0'));
        t.rows.append({names[tour % 3], QStringLiteral("Kapı %1").arg(i, 3, 10, QLatin1Char('0')),
                       QDateTime(day, QTime(0, 0)),
                       QStringLiteral("%1:%2").arg(tour * 2, 2, 10, QLatin1Char('0')).arg(15 + i % 30, 2, 10, QLatin1Char('0')),
                       i % 7 == 3 ? QStringLiteral("Kontrol Edilmemiş") : QString(), QDateTime(day, QTime(0, 0)), start,
                       QStringLiteral("00:%1").arg(i % 30, 2, 10, QLatin1Char('0')), double(i % 30 + 1)});
    }
    doc.setTable(QStringLiteral("TurRaporuQF"), t);
    return doc;
}

// A delivered template with rows made from its own columns (a mix of Turkish texts, dates,
// times and numbers) and its memos set.
ReportDocument deliveredReport(const QString& file)
{
    ReportDocument doc(ReportTemplate::load(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Rapor/") + file));
    const ReportTemplate& tpl = doc.reportTemplate();
    QList<QPair<QString, QString>> memos;
    for (const QString& m : tpl.memoNames())
        memos.append({m, QStringLiteral("Değer ") + m});
    doc.setMemos(memos);
    doc.setPrintTime(QDateTime(QDate(2026, 12, 13), QTime(9, 15)));
    ReportTable t;
    for (const ReportColumn& c : tpl.columns())
        if (!t.fields.contains(c.field, Qt::CaseInsensitive))
            t.fields << c.field;
    for (const QString& g : tpl.groupFields())
        if (!t.fields.contains(g, Qt::CaseInsensitive))
            t.fields << g;
    for (int i = 0; i < 90; ++i) {
        QVector<QVariant> row;
        for (const QString& f : t.fields) {
            const auto col = std::find_if(tpl.columns().begin(), tpl.columns().end(),
                                          [&](const ReportColumn& c) { return c.field.compare(f, Qt::CaseInsensitive) == 0; });
            const QString type = col == tpl.columns().end() ? QStringLiteral("group") : col->type;
            if (type == QLatin1String("date") || type == QLatin1String("datetime"))
                row << QDateTime(QDate(2026, 12, 10 + i / 40), QTime(i % 24, i % 60));
            else if (type == QLatin1String("time") || type == QLatin1String("duration"))
                row << QStringLiteral("%1:%2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
            else if (type == QLatin1String("number"))
                row << double(i % 30 + 1);
            else if (type == QLatin1String("group"))
                row << QStringLiteral("Grup %1 ĞÜŞİÖÇ").arg(i / 25);
            else
                row << QStringLiteral("%1 çğıİöşü %2").arg(f).arg(i);
        }
        t.rows << row;
    }
    doc.setTable(tpl.datasetName(), t);
    return doc;
}

QStringList deliveredTemplates()
{
    return QDir(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Rapor")).entryList({QStringLiteral("*.html")});
}

} // namespace

// The report's own writer against Qt's PDF writer painting the same report: the same
// pages with the same words at the same places, which PDF readers read back.
TEST(ReportPdf, MatchesQtsWriterAndReadsBack)
{
    QTemporaryDir dir;
    const ReportDocument doc = tourReport();
    const QString pdf = dir.filePath(QStringLiteral("tur.pdf"));
    QString error;
    ASSERT_TRUE(doc.writePdf(pdf, &error)) << error.toStdString();

    const QString ref = dir.filePath(QStringLiteral("qt.pdf"));
    const int pages = writeWithQt(doc, ref);
    ASSERT_GE(pages, 12);   // page numbers of one and of two digits
    expectOtherReadersAccept(pdf, pages, QStringLiteral("TurRaporu"));

    const ToolRun info = tool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_EQ(info.code, 0);
    EXPECT_TRUE(info.err.isEmpty()) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages)))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Title:\\s+Tur Raporu\\n"))));
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info.out);
    ASSERT_TRUE(size.hasMatch()) << info.out.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 842, 1);   // A4, landscape
    EXPECT_NEAR(size.captured(2).toDouble(), 595, 1);

    // Both fonts embedded as subsets (tagged names) with a map back to Unicode.
    const ToolRun fonts = tool(QStringLiteral("pdffonts"), {pdf});
    EXPECT_TRUE(fonts.err.isEmpty()) << fonts.err.toStdString();
    for (const char* name : {"DejaVuSans", "DejaVuSans-Bold"}) {
        const QRegularExpression row(QStringLiteral("^[A-Z]{6}\\+%1\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes")
                                         .arg(QLatin1String(name)),
                                     QRegularExpression::MultilineOption);
        EXPECT_TRUE(fonts.out.contains(row)) << name << "\n" << fonts.out.toStdString();
    }

    EXPECT_EQ(expectSameWords(pdf, ref, QStringLiteral("TurRaporu")), pages);

    // The text as a reader copies it: Turkish letters, the rows in order, every page
    // numbered.
    const ToolRun text = tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.err.isEmpty()) << text.err.toStdString();
    for (const char* s : {"Tur Raporu", "Tur: Gece Turu", "Öz Güvenlik Şefliği Ltd. Şti.", "Başlangıç", "Çağrı Öztürk",
                          "İsmail Şahin", "Rıfat Müffidoğlu", "Kontrol Edilmemiş", "Tur Başl.", "Açıklama", "Süre",
                          "Sıra", "Gün: 10.12.2026", "Gün: 11.12.2026", "Tur başlangıcı: 02:15", "Yapılmayan tur",
                          "Yazdırma tarihi: 13.12.2026 09:15"})
        EXPECT_TRUE(text.out.contains(QString::fromUtf8(s))) << s;
    qsizetype at = 0;
    for (int i = 0; i < 420; ++i) {
        const qsizetype next = text.out.indexOf(QStringLiteral("Kapı %1").arg(i, 3, 10, QLatin1Char('0')), at);
        ASSERT_GT(next, at) << "row " << i;
        at = next;
    }
    // In the order of the page contents too (as readers that search and copy in that order
    // have it): the number within its band.
    const ToolRun raw = tool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    const QStringList pageTexts = text.out.split(QLatin1Char('\f')), rawTexts = raw.out.split(QLatin1Char('\f'));
    for (int p = 1; p <= pages; ++p) {
        const QString footer = QStringLiteral("Sayfa %1 / %2").arg(p).arg(pages);
        EXPECT_TRUE(pageTexts.value(p - 1).contains(footer)) << "page " << p;
        EXPECT_TRUE(rawTexts.value(p - 1).contains(footer)) << "page " << p;
    }

    // The pictures: the column heading bar, group bands and stripes where Qt's writer has
    // them, the bar across the paint rectangle between the side margins.
    const QColor bar(0x2F, 0x4B, 0x6E), group(0xD6, 0xE0, 0xEB), stripe(0xF4, 0xF6, 0xF8);
    for (int p : {1, 2}) {
        const QImage img = renderPage(pdf, p, 50, dir.filePath(QStringLiteral("tur-%1").arg(p)));
        const QImage qt = renderPage(ref, p, 50, dir.filePath(QStringLiteral("qt-%1").arg(p)));
        ASSERT_FALSE(img.isNull());
        ASSERT_EQ(img.size(), qt.size());
        const int y = firstRowOf(img, bar);
        ASSERT_GE(y, 0) << "page " << p;
        EXPECT_NEAR(y, firstRowOf(qt, bar), 1) << "page " << p;
        const double mm = 50 / 25.4;
        EXPECT_TRUE(near(img.pixel(int(13 * mm), y + 1), bar, 6)) << "page " << p;
        EXPECT_TRUE(near(img.pixel(int(284 * mm), y + 1), bar, 6)) << "page " << p;
        EXPECT_FALSE(near(img.pixel(int(10 * mm), y + 1), bar, 40)) << "page " << p;
        EXPECT_EQ(firstRowOf(img, group), firstRowOf(qt, group)) << "page " << p;
        EXPECT_GE(firstRowOf(img, stripe), 0) << "page " << p;
        if (p == 1)
            EXPECT_GT(y, img.height() / 5);   // below the report header
        else
            EXPECT_LT(y, img.height() / 8);   // below the short page header
    }
}

// Every delivered template, with rows made from its own columns (a mix of Turkish texts,
// dates, times and numbers) and its memos set, as Qt's writer has it.
TEST(ReportPdf, DeliveredTemplatesMatchQtsWriter)
{
    QTemporaryDir dir;
    const QStringList files = deliveredTemplates();
    ASSERT_GE(files.size(), 6);
    for (const QString& file : files) {
        const ReportDocument doc = deliveredReport(file);
        ASSERT_FALSE(doc.reportTemplate().isEmpty()) << file.toStdString();
        const QString pdf = dir.filePath(file + QStringLiteral(".pdf")), ref = dir.filePath(file + QStringLiteral(".qt.pdf"));
        QString error;
        ASSERT_TRUE(doc.writePdf(pdf, &error)) << file.toStdString() << ": " << error.toStdString();
        const int pages = writeWithQt(doc, ref);
        EXPECT_EQ(expectSameWords(pdf, ref, file), pages);
        const ToolRun info = tool(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.err.isEmpty()) << file.toStdString() << ": " << info.err.toStdString();
    }
}

// Every delivered template's file as two readers other than poppler read it: qpdf finds
// neither an error nor a warning, Ghostscript renders every page without a word on its
// error output.
TEST(ReportPdf, DeliveredTemplatesPassQpdfAndGhostscript)
{
    QTemporaryDir dir;
    const QStringList files = deliveredTemplates();
    ASSERT_GE(files.size(), 6);
    for (const QString& file : files) {
        const ReportDocument doc = deliveredReport(file);
        const QString pdf = dir.filePath(file + QStringLiteral(".pdf"));
        QString error;
        ASSERT_TRUE(doc.writePdf(pdf, &error)) << file.toStdString() << ": " << error.toStdString();
        const ToolRun info = tool(QStringLiteral("pdfinfo"), {pdf});
        const auto count = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)\\n")).match(info.out);
        ASSERT_TRUE(count.hasMatch()) << file.toStdString() << ": " << info.out.toStdString();
        ASSERT_GE(count.captured(1).toInt(), 1) << file.toStdString();
        expectOtherReadersAccept(pdf, count.captured(1).toInt(), file);
    }
}

// What the bands of a template may hold beyond the delivered ones: a justified paragraph,
// underlined, struck-out and slanted words, a large coloured title, a table with borders
// and a cell colour, page numbers in the page header and twice in the footer.
TEST(ReportPdf, BandFeaturesMatchQtsWriter)
{
    const char* source = R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Bantlar</title>
<style>.big { font-size: 20pt; font-weight: bold; color: #8a2be2; } .i { font-style: italic; }</style></head>
<body>
<div class="report-header">
<p class="big">Büyük Başlık</p>
<p align="justify">Gece vardiyasındaki güvenlik görevlileri, binanın bütün kontrol noktalarını belirlenen sırayla
okutarak turlarını tamamlar; okunmayan noktalar ve geciken turlar bu raporda ayrıca gösterilir, böylece sorumlu
şef her sabah eksikleri tek bakışta görür ve gerekli düzeltmeleri aynı gün içinde yaptırır.</p>
<p><u>Altı çizili</u> ve <s>üstü çizili</s> ve <span class="i">eğik yazı</span>.</p>
<table border="1" cellpadding="3"><tr><td>Hücre bir</td><td bgcolor="#ffe4b5">Hücre iki</td></tr></table>
</div>
<div class="page-header"><p>Sayfa {{Page}} başlığı</p></div>
<table class="rows" data-dataset="Q"><thead><tr><th data-field="A">Sütun A</th><th data-field="B" data-align="right">B</th></tr></thead></table>
<div class="page-footer"><p align="center">{{Page}} / {{Pages}} · {{Page}}. sayfa</p></div>
</body></html>
)";
    ReportTemplate tpl;
    QString error;
    ASSERT_TRUE(tpl.setSource(QString::fromUtf8(source), &error)) << error.toStdString();
    ReportDocument doc(tpl);
    ReportTable t;
    t.fields = {QStringLiteral("A"), QStringLiteral("B")};
    for (int i = 0; i < 500; ++i)
        t.rows.append({QStringLiteral("Satır %1 çğış").arg(i), double(i) * 1.5});
    doc.setTable(QStringLiteral("Q"), t);
    doc.setPrintTime(QDateTime(QDate(2026, 12, 13), QTime(9, 15)));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bantlar.pdf")), ref = dir.filePath(QStringLiteral("qt.pdf"));
    ASSERT_TRUE(doc.writePdf(pdf, &error)) << error.toStdString();
    const int pages = writeWithQt(doc, ref);
    ASSERT_GE(pages, 10);
    expectOtherReadersAccept(pdf, pages, QStringLiteral("Bantlar"));
    EXPECT_EQ(expectSameWords(pdf, ref, QStringLiteral("Bantlar")), pages);
    const ToolRun text = tool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("10"), QStringLiteral("-l"),
                                                             QStringLiteral("10"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Sayfa 10 başlığı"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("10 / %1 · 10. sayfa").arg(pages))) << text.out.toStdString();
    for (int p : {1, 2, 10}) {
        const QImage img = renderPage(pdf, p, 50, dir.filePath(QStringLiteral("b-%1").arg(p)));
        const QImage qt = renderPage(ref, p, 50, dir.filePath(QStringLiteral("q-%1").arg(p)));
        ASSERT_FALSE(img.isNull());
        EXPECT_LT(differingPixels(img, qt), img.width() * img.height() / 2000) << "page " << p;
    }
}

// Shapes, clips, transforms, images with transparency, translucent fills and text as
// QPainter paints them on the writer, read back as pixels and text.
TEST(PdfDocumentOutput, PaintsWhatQPainterPaints)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shapes.pdf"));
    // A 100 mm square page without margins: about 1180 device pixels at 300 dpi.
    PdfDocument pdf(QPageLayout(QPageSize(QSizeF(100, 100), QPageSize::Millimeter), QPageLayout::Portrait,
                                QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    pdf.setTitle(QStringLiteral("Şekiller"));
    QString error;
    ASSERT_TRUE(pdf.open(path, &error)) << error.toStdString();
    ASSERT_NEAR(pdf.width(), 1181, 3);
    {
        QPainter p(&pdf);
        p.fillRect(QRectF(0, 0, 590, 590), QColor(Qt::red));
        p.save();
        p.setClipRect(QRect(590, 0, 295, 590));
        p.fillRect(QRectF(590, 0, 591, 590), QColor(Qt::blue));   // the right half of it clipped away
        p.restore();
        p.save();
        p.translate(295, 885);
        p.rotate(90);
        p.fillRect(QRectF(0, -40, 200, 80), QColor(Qt::green));   // an upright bar below (295, 885)
        p.restore();
        QImage img(2, 1, QImage::Format_ARGB32);
        img.setPixel(0, 0, qRgba(255, 0, 255, 255));
        img.setPixel(1, 0, qRgba(0, 0, 0, 0));
        p.drawImage(QRectF(700, 800, 400, 200), img);
        p.fillRect(QRectF(0, 600, 500, 150), QColor(0, 0, 0, 128));
        p.setPen(QPen(QColor(Qt::black), 30));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(900, 690), 80, 80);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        p.drawText(QPointF(50, 1150), QStringLiteral("Işık ğüşöç İĞ"));
        // Marks the font places above and below their letter: raised and lowered glyphs.
        p.drawText(QPointF(700, 1150), QStringLiteral("q\u0307\u0323x"));
    }
    ASSERT_TRUE(pdf.newPage());
    {
        QPainter p(&pdf);
        p.fillRect(QRectF(100, 100, 200, 200), QColor(0xC0, 0x80, 0x00));
        QLinearGradient g(QPointF(100, 0), QPointF(1100, 0));
        g.setColorAt(0, Qt::blue);
        g.setColorAt(1, Qt::yellow);
        p.fillRect(QRectF(100, 500, 1000, 300), g);
    }
    ASSERT_TRUE(pdf.close(&error)) << error.toStdString();
    // Images with soft masks, transparency states, clips and transformed groups.
    expectOtherReadersAccept(path, 2, QStringLiteral("shapes"));

    const ToolRun info = tool(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.err.isEmpty()) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Title:\\s+Şekiller\\n"))));
    const ToolRun text = tool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.err.isEmpty()) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Işık ğüşöç İĞ"))) << text.out.toStdString();
    for (QChar mark : {QChar(0x0307), QChar(0x0323)})
        EXPECT_TRUE(text.out.contains(mark)) << text.out.toStdString();

    // At 30 dpi a device pixel is a tenth of an image pixel.
    const QImage page1 = renderPage(path, 1, 30, dir.filePath(QStringLiteral("page1")));
    ASSERT_FALSE(page1.isNull());
    const struct {
        int x, y;
        QColor color;
        const char* what;
    } probes[] = {
        {30, 30, Qt::red, "filled rectangle"},
        {73, 30, Qt::blue, "clipped fill, inside the clip"},
        {103, 30, Qt::white, "clipped fill, outside the clip"},
        {29, 98, Qt::green, "rotated bar"},
        {45, 88, Qt::white, "where the bar would be unrotated"},
        {80, 90, QColor(255, 0, 255), "opaque image pixel"},
        {100, 90, Qt::white, "transparent image pixel"},
        {25, 67, QColor(127, 127, 127), "half transparent black"},
        {90, 61, Qt::black, "circle outline"},
        {90, 69, Qt::white, "inside the circle outline"},
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(near(page1.pixel(probe.x, probe.y), probe.color, 40))
            << probe.what << ": " << QColor(page1.pixel(probe.x, probe.y)).name().toStdString();
    const QImage page2 = renderPage(path, 2, 30, dir.filePath(QStringLiteral("page2")));
    EXPECT_TRUE(near(page2.pixel(20, 20), QColor(0xC0, 0x80, 0x00), 12));
    EXPECT_TRUE(near(page2.pixel(50, 40), Qt::white, 12));
    EXPECT_TRUE(near(page2.pixel(12, 65), Qt::blue, 40)) << QColor(page2.pixel(12, 65)).name().toStdString();
    EXPECT_TRUE(near(page2.pixel(108, 65), Qt::yellow, 40)) << QColor(page2.pixel(108, 65)).name().toStdString();
}

// A file that cannot be written gives false and says why; nothing is left behind.
TEST(ReportPdf, UnwritablePlaceGivesFalseAndAnError)
{
    QTemporaryDir dir;
    const ReportDocument doc = tourReport();
    const QString places[] = {dir.filePath(QStringLiteral("yok/rapor.pdf")), dir.path()};
    for (const QString& place : places) {
        QString error;
        EXPECT_FALSE(doc.writePdf(place, &error)) << place.toStdString();
        EXPECT_TRUE(error.contains(place)) << error.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// One pagination for the preview, the printer and the PDF: the preview's printer (screen
// resolution) and a high-resolution printer count the pages the PDF has, for a report long
// enough that a line's height rounded at another resolution would move the page breaks.
TEST(ReportPdf, PreviewPrinterAndPdfHaveTheSamePages)
{
    ReportDocument doc = tourReport();
    ReportTable t = *doc.boundTable();
    const int base = int(t.rows.size());
    for (int copy = 1; copy < 12; ++copy)
        for (int i = 0; i < base; ++i)
            t.rows.append(t.rows[i]);
    doc.setTable(QStringLiteral("TurRaporuQF"), t);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(doc.writePdf(pdf));
    const ToolRun info = tool(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.out);
    ASSERT_TRUE(m.hasMatch()) << info.out.toStdString();
    const int pdfPages = m.captured(1).toInt();
    ASSERT_GT(pdfPages, 100);
    for (const QPrinter::PrinterMode mode : {QPrinter::ScreenResolution, QPrinter::HighResolution}) {
        QPrinter printer(mode);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed%1.pdf").arg(int(mode))));
        // As the preview sets it.
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                          doc.reportTemplate().landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                                          QMarginsF(12, 10, 12, 10), QPageLayout::Millimeter));
        SCOPED_TRACE(printer.resolution());
        EXPECT_EQ(doc.pageCount(&printer), pdfPages);
        doc.print(&printer);
    }
    // What the printer painted has the pages and the page numbers of the PDF.
    const ToolRun printed = tool(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("printed%1.pdf").arg(int(QPrinter::ScreenResolution)))});
    EXPECT_TRUE(printed.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pdfPages)))) << printed.out.toStdString();
    const ToolRun text = tool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(pdfPages), QStringLiteral("-l"),
                                                          QString::number(pdfPages), dir.filePath(QStringLiteral("printed%1.pdf").arg(int(QPrinter::ScreenResolution))), QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("%1 / %1").arg(pdfPages)) || text.out.contains(QStringLiteral("%1/%1").arg(pdfPages)))
        << text.out.toStdString();
}

