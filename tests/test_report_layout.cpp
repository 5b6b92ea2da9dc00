// The delivered report templates print every field whole: each column is at least as wide as
// its field's longest stored text at the printed font, and no two column headings touch, in
// the Turkish and in the English templates. No database: the templates, the schema's column
// widths and the PDF writer are enough.
#include "reports/ReportDocument.h"
#include "reports/ReportTemplate.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

namespace {

const QString kSource = QStringLiteral(VELMAROND_SOURCE_DIR);

// The table each template dataset's rows come from.
QString tableOf(const QString& dataset)
{
    if (dataset == QLatin1String("AralikQ"))
        return QStringLiteral("gcdata");
    QString t = dataset;
    t.chop(2);   // "...QF"
    return t.toLower();
}

// A column's type in the schema: "varchar"/"char" with its length, or the type's name.
struct FieldType {
    QString type;
    int length = 0;
};

QHash<QString, FieldType> fieldsOf(const QString& table)
{
    QHash<QString, FieldType> out;
    const TableDef* def = Schema::find(table);
    if (!def)
        return out;
    static const QRegularExpression col(QStringLiteral(R"re([(,](\w+) (Varchar|char|DateTime|Datetime|Float|Double|Bigint)(?:\((\d+)\))?)re"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = col.globalMatch(def->createStatement); it.hasNext();) {
        const auto m = it.next();
        out.insert(m.captured(1).toLower(), {m.captured(2).toLower(), m.captured(3).toInt()});
    }
    return out;
}

// The longest text a field prints, as wide as such a text can reasonably be: names and
// descriptions as people type them (capitals and wide Turkish letters among them), digits
// for times, dates and numbers, card numbers as the ten hexadecimal characters they always are.
QString longestText(const ReportColumn& col, const FieldType& f)
{
    static const QString words = QStringLiteral("Gümüşsuyu Müdürlüğü Kömürcüoğlu Şükrü Öğütmen Çağdaş Hüseyin ");
    const QString field = col.field.toLower();
    if (field == QLatin1String("kartno"))
        return QStringLiteral("DDDDDDDDDD");
    if (f.type == QLatin1String("datetime"))
        return col.type == QLatin1String("datetime") ? QStringLiteral("00.00.0000 00:00") : QStringLiteral("00.00.0000");
    if (f.type == QLatin1String("float") || f.type == QLatin1String("double") || f.type == QLatin1String("bigint"))
        return QStringLiteral("0000");
    if (col.type == QLatin1String("time") || col.type == QLatin1String("duration") || col.type == QLatin1String("date"))
        return QString(f.length, QLatin1Char('0'));
    QString s;
    while (s.size() < f.length)
        s += words;
    return s.left(f.length);
}

struct TemplateFile {
    QString path;
    QString name;   // "DevriyeRaporu (English)"
};

QList<TemplateFile> deliveredTemplates()
{
    QList<TemplateFile> out;
    for (const char* dir : {"/data/Rapor", "/data/Rapor/English"}) {
        const QDir d(kSource + QLatin1String(dir));
        for (const QString& f : d.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
            out.append({d.filePath(f), f + (QLatin1String(dir).endsWith(QLatin1String("English")) ? " (English)" : "")});
    }
    return out;
}

// Point sizes measured on a fine device, so hinting does not round them.
QImage& fineDevice()
{
    static QImage img = [] {
        QImage i(8, 8, QImage::Format_RGB32);
        i.setDotsPerMeterX(47244);   // 1200 dpi
        i.setDotsPerMeterY(47244);
        return i;
    }();
    return img;
}

double pointsOf(const QFont& font, const QString& text)
{
    return QFontMetricsF(font, &fineDevice()).horizontalAdvance(text) * 72.0 / 1200.0;
}

struct ToolRun {
    int code = -1;
    QString out;
};

ToolRun tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

struct Word {
    double x0, y0, x1, y1;
    QString text;
};

QList<Word> firstPageWords(const QString& pdf)
{
    const ToolRun r = tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                                                          QStringLiteral("-")});
    QList<Word> out;
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>)re"));
    for (auto m = word.globalMatch(r.out); m.hasNext();) {
        const auto w = m.next();
        out.append({w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3).toDouble(), w.captured(4).toDouble(),
                    QTextDocumentFragment::fromHtml(w.captured(5)).toPlainText()});
    }
    return out;
}

// The names of the demonstration site (tools/sample-site.sql) in one table: the values of the
// given column position of every INSERT into it.
QStringList sampleSiteValues(const QString& table, int position)
{
    QFile f(kSource + QStringLiteral("/tools/sample-site.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    static const QRegularExpression value(QStringLiteral(R"re('((?:[^']|'')*)'|[^,()\s]+)re"));
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("INSERT INTO %1 ").arg(table)))
            continue;
        const QString values = line.mid(line.indexOf(QLatin1String("VALUES (")) + 8);
        QStringList cells;
        for (auto it = value.globalMatch(values); it.hasNext();) {
            const auto m = it.next();
            cells << (m.capturedLength(1) || m.captured(0).startsWith(QLatin1Char('\'')) ? m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"))
                                                                                          : m.captured(0));
        }
        if (position < cells.size())
            out << cells[position];
    }
    return out;
}

QString longest(const QStringList& texts)
{
    QString best;
    for (const QString& s : texts)
        if (s.size() > best.size())
            best = s;
    return best;
}

} // namespace

// Every column of every delivered template, at the page width and font the PDF prints with:
// the longest text of its field fits the cell between its margins, and so does its heading
// (in bold): a heading that fits its own cell never touches its neighbour's.
TEST(ReportTemplateColumns, EveryFieldAndHeadingFitsItsColumnAtThePrintedFont)
{
    const QList<TemplateFile> files = deliveredTemplates();
    ASSERT_GE(files.size(), 14);
    int checked = 0;
    for (const TemplateFile& file : files) {
        SCOPED_TRACE(file.name.toStdString());
        const ReportTemplate tpl = ReportTemplate::load(file.path);
        ASSERT_FALSE(tpl.isEmpty());
        // The horizontal report's columns come from the data (its own test checks them).
        if (tpl.columns().isEmpty())
            continue;
        const ReportDocument doc(tpl);
        const QHash<QString, FieldType> fields = fieldsOf(tableOf(tpl.datasetName()));
        ASSERT_FALSE(fields.isEmpty()) << tpl.datasetName().toStdString();

        // The layout of the PDF: A4 less 12 mm at each side, the columns stretched over it in
        // proportion to their widths, an inner margin of 1.2 mm at 8.5 points.
        const double mm = 72.0 / 25.4;
        const double body = ((tpl.landscape() ? 297.0 : 210.0) - 24.0) * mm;
        const double size = doc.fontSize();
        const double pad = 1.2 * mm * size / 8.5;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(size);
        QFont bold = font;
        bold.setBold(true);
        double total = 0;
        for (const ReportColumn& c : tpl.columns())
            total += c.width;
        for (const ReportColumn& c : tpl.columns()) {
            ASSERT_TRUE(fields.contains(c.field.toLower())) << c.field.toStdString();
            const double inner = body * c.width / total - 2 * pad;
            const QString text = longestText(c, fields.value(c.field.toLower()));
            const double need = pointsOf(font, text);
            const double heading = pointsOf(bold, c.caption);
            EXPECT_LE(need, inner) << c.field.toStdString() << ": \"" << text.toStdString() << "\" needs " << need
                                   << " pt, the cell has " << inner << " pt";
            EXPECT_LE(heading, inner) << c.field.toStdString() << ": heading \"" << c.caption.toStdString() << "\" needs "
                                      << heading << " pt, the cell has " << inner << " pt";
            ++checked;
        }
    }
    EXPECT_GE(checked, 60);
}

// The patrol report of the demonstration site in both languages, as the PDF prints it: the
// longest event name and an event name of the column's full 20 characters come out whole (no
// "…"), and the headings' words stand apart (no two headings run into each other).
TEST(ReportTemplateColumns, PatrolReportPdfPrintsTheLongestEventNameWhole)
{
    const QString event = longest(sampleSiteValues(QStringLiteral("olay"), 1));
    ASSERT_EQ(event, QStringLiteral("Kapı Açık Bulundu"));
    QStringList staff;
    const QStringList first = sampleSiteValues(QStringLiteral("devriye"), 2), last = sampleSiteValues(QStringLiteral("devriye"), 3);
    for (int i = 0; i < first.size() && i < last.size(); ++i)
        staff << first[i] + QLatin1Char(' ') + last[i];
    const QString patroller = longest(staff);
    const QString point = longest(sampleSiteValues(QStringLiteral("nokta"), 2));
    ASSERT_FALSE(patroller.isEmpty());
    ASSERT_FALSE(point.isEmpty());
    const QString full = QStringLiteral("Şüpheli Kişi Görüldü");   // 20 characters, the column's width
    ASSERT_EQ(full.size(), 20);

    ReportTable rows;
    rows.fields = {"Devriye", "Nokta", "Tarih", "Saat", "Sure", "Aciklama", "SaatBasla", "TarihBasla", "Zaman"};
    for (int i = 0; i < 12; ++i)
        rows.rows.append({patroller, point, QStringLiteral("10.12"), QStringLiteral("22:%1").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("00:05"), i % 2 ? event : full, QStringLiteral("22:00"), QStringLiteral("10.12"),
                          66060.0 * 1440});

    struct Case {
        const char* file;
        QStringList headings;
    } cases[] = {
        {"/data/Rapor/DevriyeRaporu.html", {"Devriye", "Nokta", "Tarih", "Saat", "Süre", "Açıklama", "Tur Başl.", "Başl. Saat"}},
        {"/data/Rapor/English/DevriyeRaporu.html",
         {"Patrol", "Checkpoint", "Date", "Time", "Duration", "Description", "Tour Start", "Start Time"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ReportDocument doc(ReportTemplate::load(kSource + QLatin1String(c.file)));
        ASSERT_FALSE(doc.reportTemplate().isEmpty());
        doc.setTable(QStringLiteral("DevriyeRaporuQF"), rows);
        const QString pdf = dir.filePath(QStringLiteral("patrol.pdf"));
        QString err;
        ASSERT_TRUE(doc.writePdf(pdf, &err)) << err.toStdString();

        const QString text = tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out;
        EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
        for (const QString& s : {event, full})
            EXPECT_EQ(text.count(s), 6) << s.toStdString() << "\n" << text.toStdString();
        for (const QString& s : {patroller, point})
            EXPECT_EQ(text.count(s), 12) << s.toStdString() << "\n" << text.toStdString();

        // The heading row: the line whose words, left to right, are the headings' words; they
        // are taken heading by heading, with at least a cell's two margins (2.4 mm) between two
        // headings.
        const QList<Word> words = firstPageWords(pdf);
        const QString expected = c.headings.join(QLatin1Char(' '));
        QList<Word> line;
        for (const Word& at : words) {
            QList<Word> same;
            for (const Word& w : words)
                if (std::abs(w.y0 - at.y0) < 1)
                    same << w;
            std::sort(same.begin(), same.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
            QStringList texts;
            for (const Word& w : same)
                texts << w.text;
            if (texts.join(QLatin1Char(' ')) == expected) {
                line = same;
                break;
            }
        }
        ASSERT_FALSE(line.isEmpty()) << "no line of the first page reads: " << expected.toStdString();
        int next = 0;
        double lastRight = -1;
        for (const QString& heading : c.headings) {
            const int n = int(heading.split(QLatin1Char(' ')).size());
            ASSERT_LE(next + n, line.size()) << heading.toStdString();
            QStringList got;
            for (int k = 0; k < n; ++k)
                got << line[next + k].text;
            EXPECT_EQ(got.join(QLatin1Char(' ')), heading);
            if (lastRight >= 0)
                EXPECT_GE(line[next].x0 - lastRight, 2.4 * 72 / 25.4 - 0.5) << "before " << heading.toStdString();
            lastRight = line[next + n - 1].x1;
            next += n;
        }
        EXPECT_EQ(next, line.size());
    }
}
