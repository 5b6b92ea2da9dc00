// The horizontal patrol report: the grid's computation on readings in memory, the run on the
// server with its document (PDF, workbook), the window, and velmarond-cli report horizontal.
#include "reports/HorizontalReport.h"
#include "reports/ReportDescriptor.h"
#include "reports/ui/DevriyeRaporu2FRM.h"
#include "reports/ui/RaporlarFRM.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "tests/ReportsFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
const QDate d10(2026, 12, 10), d11(2026, 12, 11);

// A reading: first name, checkpoint, date, time, patroller, round start date and time.
struct R {
    const char *adi, *nokta;
    QDate tarih;
    const char* saat;
    int kayitno;
    QDate tarihBasla;
    const char* saatBasla;
};

QVector<HorizontalReport::Reading> readings(std::initializer_list<R> rs)
{
    QVector<HorizontalReport::Reading> out;
    for (const R& r : rs) {
        HorizontalReport::Reading x;
        x.adi = QString::fromUtf8(r.adi);
        x.soyadi = QStringLiteral("Kaya");
        x.nokta = QString::fromUtf8(r.nokta);
        x.tarih = r.tarih;
        x.saat = QString::fromUtf8(r.saat);
        x.kayitno = r.kayitno;
        x.tarihBasla = QDateTime(r.tarihBasla, QTime(0, 0));
        x.saatBasla = QString::fromUtf8(r.saatBasla);
        out << x;
    }
    return out;
}

// The grid's lines as "cell|cell|...", an empty cell as "".
QStringList shown(const HorizontalReport::Grid& g)
{
    QStringList out;
    for (const auto& line : g.lines)
        out << QStringList(line.begin(), line.end()).join(QLatin1Char('|'));
    return out;
}

const QStringList abc{"A", "B", "C"};
}

TEST(HorizontalReportCompute, ColumnsFromTheCheckpoints)
{
    const auto cols = HorizontalReport::columns({"Giriş", "B", "Depo12"});
    QStringList headings;
    QList<int> widths;
    QList<bool> differences;
    for (const auto& c : cols) {
        headings << c.heading;
        widths << c.width;
        differences << c.difference;
    }
    EXPECT_EQ(headings, QStringList({"Devriye", "Tarih", "Giriş", "Fark", "B", "Fark", "Depo12"}));
    // A "Fark" is 4 x the length of the name after it; no "Fark" after the last checkpoint.
    EXPECT_EQ(widths, QList<int>({56, 60, 40, 4, 8, 24, 48}));
    EXPECT_EQ(differences, QList<bool>({false, false, false, true, false, true, false}));
    EXPECT_EQ(HorizontalReport::columns({}).size(), 2);
}

TEST(HorizontalReportCompute, Table)
{
    struct Case {
        const char* what;
        QVector<HorizontalReport::Reading> in;
        QStringList lines;
        int leftOut = 0;
    };
    const std::vector<Case> cases = {
        {"A-B-C in order: times and both differences",
         readings({{"Ali", "A", d10, "10:00", 1, d10, "09:58"},
                   {"Ali", "B", d10, "10:07", 1, d10, "09:58"},
                   {"Ali", "C", d10, "10:20", 1, d10, "09:58"}}),
         {"Ali|10.12.2026|10:00|00:07|10:07|00:13|10:20"}},
        {"C-B-A: the times, no difference",
         readings({{"Ali", "C", d10, "10:00", 1, d10, "09:58"},
                   {"Ali", "B", d10, "10:07", 1, d10, "09:58"},
                   {"Ali", "A", d10, "10:20", 1, d10, "09:58"}}),
         {"Ali|10.12.2026|10:20||10:07||10:00"}},
        {"A and C without B: B and both differences around it stay empty",
         readings({{"Ali", "A", d10, "10:00", 1, d10, "09:58"}, {"Ali", "C", d10, "10:20", 1, d10, "09:58"}}),
         {"Ali|10.12.2026|10:00||||10:20"}},
        {"a round across midnight: the difference from the readings' own dates",
         readings({{"Ali", "A", d10, "23:50", 1, d10, "23:45"}, {"Ali", "B", d11, "00:10", 1, d10, "23:45"}}),
         {"Ali|10.12.2026|23:50|00:20|00:10||"}},
        {"a later reading of a checkpoint in the round keeps the first time",
         readings({{"Ali", "A", d10, "10:00", 1, d10, "09:58"},
                   {"Ali", "B", d10, "10:05", 1, d10, "09:58"},
                   {"Ali", "B", d10, "10:30", 1, d10, "09:58"}}),
         {"Ali|10.12.2026|10:00|00:05|10:05||"}},
        {"two rounds of two days starting at one minute: two lines",
         readings({{"Ali", "A", d10, "10:00", 1, d10, "09:58"}, {"Ali", "B", d11, "10:03", 1, d11, "09:58"}}),
         {"Ali|10.12.2026|10:00||||", "Ali|11.12.2026|||10:03||"}},
        {"two patrollers whose rounds start at one minute, readings interleaved: a line each",
         readings({{"Ali", "A", d10, "10:00", 1, d10, "09:58"},
                   {"Ece", "A", d10, "10:01", 2, d10, "09:58"},
                   {"Ali", "B", d10, "10:04", 1, d10, "09:58"},
                   {"Ece", "B", d10, "10:09", 2, d10, "09:58"}}),
         {"Ali|10.12.2026|10:00|00:04|10:04||", "Ece|10.12.2026|10:01|00:08|10:09||"}},
        {"a reading of a checkpoint without a column is left out and counted",
         readings({{"Ali", "A", d10, "10:00", 1, d10, "09:58"},
                   {"Ali", "Eski", d10, "10:02", 1, d10, "09:58"},
                   {"Ali", "C", d10, "10:20", 1, d10, "09:58"}}),
         {"Ali|10.12.2026|10:00||||10:20"},
         1},
        {"a round whose only reading has no column gets no line",
         readings({{"Ali", "Eski", d10, "10:02", 1, d10, "09:58"}}),
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HorizontalReport::Grid g = HorizontalReport::compute(abc, c.in);
        EXPECT_EQ(shown(g), c.lines);
        EXPECT_EQ(g.leftOut, c.leftOut);
    }
}

// A "Fark" is filled by any reading of the right checkpoint after the left one was read,
// a later reading of a checkpoint already in the line included (its first time stays).
TEST(HorizontalReportCompute, DifferenceOnEveryReadingOfTheRightCheckpoint)
{
    struct Round {
        const char* order;   // the checkpoints in reading order
        const char* lines;   // the expected line
    };
    const std::vector<Round> rounds = {
        {"A,B,C", "Ali|10.12.2026|10:00|00:07|10:07|00:13|10:20"},
        {"C,B,A", "Ali|10.12.2026|11:20||11:07||11:00"},
        {"A,C", "Ali|10.12.2026|12:00||||12:20"},
        // B first, then A, then B again: the second B fills A-B from B's first time.
        {"B,A,B", "Ali|10.12.2026|13:04|00:04|13:00||"},
    };
    const char* times[4][3] = {{"10:00", "10:07", "10:20"}, {"11:00", "11:07", "11:20"}, {"12:00", "12:20", ""},
                               {"13:00", "13:04", "13:10"}};
    QVector<HorizontalReport::Reading> in;
    QStringList expected;
    for (int r = 0; r < int(rounds.size()); ++r) {
        const QStringList order = QString::fromLatin1(rounds[r].order).split(',');
        const QString start = QStringLiteral("%1:58").arg(9 + r, 2, 10, QLatin1Char('0'));
        for (int i = 0; i < order.size(); ++i) {
            HorizontalReport::Reading x;
            x.adi = QStringLiteral("Ali");
            x.soyadi = QStringLiteral("Kaya");
            x.nokta = order[i];
            x.tarih = d10;
            x.saat = QString::fromLatin1(times[r][i]);
            x.kayitno = 1;
            x.tarihBasla = QDateTime(d10, QTime(0, 0));
            x.saatBasla = start;
            in << x;
        }
        expected << QString::fromLatin1(rounds[r].lines);
    }
    EXPECT_EQ(shown(HorizontalReport::compute(abc, in)), expected);
}

TEST(HorizontalReportCompute, SameNamedCheckpointsAndChosenPatrollers)
{
    const auto in = readings({{"Ali", "A", d10, "10:00", 1, d10, "09:58"},
                              {"Ece", "A", d10, "10:01", 2, d10, "09:59"},
                              {"Ali", "B", d10, "10:04", 1, d10, "09:58"}});
    // Two checkpoints named A: the first column takes the readings.
    EXPECT_EQ(shown(HorizontalReport::compute({"A", "B", "A"}, in)),
              QStringList({"Ali|10.12.2026|10:00|00:04|10:04||", "Ece|10.12.2026|10:01||||"}));
    // Only the named patrollers; another's readings are not "left out".
    const auto g = HorizontalReport::compute(abc, in, {"Ece Kaya"});
    EXPECT_EQ(shown(g), QStringList({"Ece|10.12.2026|10:01||||"}));
    EXPECT_EQ(g.leftOut, 0);
}

namespace {
void seedCheckpoints(TestContext& t, const QStringList& names)
{
    for (int i = 0; i < names.size(); ++i)
        t.exec(QStringLiteral("insert into nokta (Kayitno,Kartno,Adi) values (?,?,?)"),
               {i + 1, QStringLiteral("N%1").arg(i + 1), names[i]});
}

// Ali's round A-B-C with an event on B, an impact record, Ece's round at the same minute on
// another pen, and a reading of a checkpoint that is no longer in the table.
void seedRounds(TestContext& t)
{
    t.exec(QStringLiteral("insert into terminal (Kayitno,Terminal) values (1,'7')"));
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    addPatroller(t, 2, QStringLiteral("Ece"), QStringLiteral("Su"));
    seedCheckpoints(t, {"Giriş", "Depo", "Çatı"});
    addMove(t, {"Ali", "Kaya", "Giriş", d10, "23:50", 1, d10, "23:45", "7"});
    addMove(t, {"Ali", "Kaya", "Depo", d11, "00:10", 1, d10, "23:45", "7", QStringLiteral("Yangın")});
    addMove(t, {"Ali", "Kaya", "", d11, "00:12", 1, d10, "23:45", "7", QStringLiteral("Darbe")});
    addMove(t, {"Ali", "Kaya", "Çatı", d11, "00:25", 1, d10, "23:45", "7"});
    addMove(t, {"Ece", "Su", "Giriş", d10, "23:46", 2, d10, "23:45", "8"});
    addMove(t, {"Ece", "Su", "Eski Kapı", d10, "23:50", 2, d10, "23:45", "8"});
}
const QString kFrom = QStringLiteral("10.12.2026 00:00"), kTo = QStringLiteral("11.12.2026 23:59");

QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

TEST(HorizontalReport, RunDocumentPdfAndWorkbook)
{
    TestContext t(QStringLiteral("hrun"));
    t.open();
    t.ctx.impactLabel = QStringLiteral("Darbe");
    seedRounds(t);
    const QStringList checkpoints = checkpointNames(*t.ctx.data);
    const ReportRange range = ReportRange::convert(kFrom, kTo);

    // Every pen: the visit with an event is a reading, the impact record is none; Ece's
    // round of the same minute has its own line; her reading of "Eski Kapı" is counted.
    HorizontalReport::Grid g = HorizontalReport::run(t.ctx, range, QStringLiteral("0"), checkpoints);
    EXPECT_EQ(shown(g), QStringList({"Ali|10.12.2026|23:50|00:20|00:10|00:15|00:25", "Ece|10.12.2026|23:46||||"}));
    EXPECT_EQ(g.leftOut, 1);
    // One pen.
    EXPECT_EQ(shown(HorizontalReport::run(t.ctx, range, QStringLiteral("8"), checkpoints)),
              QStringList({"Ece|10.12.2026|23:46||||"}));

    // The document prints the grid's columns with the report's labels.
    const ReportDocument doc = HorizontalReport::document(t.ctx, *t.ctx.data, g, range);
    ASSERT_FALSE(doc.reportTemplate().isEmpty());
    ASSERT_EQ(doc.columns().size(), 7);
    EXPECT_EQ(doc.columns()[3].caption, QStringLiteral("Fark"));
    EXPECT_FALSE(doc.columns()[3].fill.isEmpty());
    EXPECT_TRUE(doc.columns()[4].fill.isEmpty());
    const QString pdf = t.folder.path(QStringLiteral("yatay.pdf"));
    QString error;
    ASSERT_TRUE(doc.writePdf(pdf, &error)) << error.toStdString();
    QProcess check;
    check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    check.waitForFinished(60000);
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    const QString text = pdfText(pdf);
    for (const char* expected : {"Sağa Yatık Devriye Raporu", "Devriye", "Giriş", "Fark", "Çatı", "23:50", "00:20",
                                 "00:25", "Ece", "Rapor Tarihi:", "Sayfa: 1", "Kayıt:", "***Rapor Sonu ***"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();

    // The workbook: the same headings, real times, the "Fark" columns filled.
    const QString xlsx = t.folder.path(QStringLiteral("yatay.xlsx"));
    ASSERT_TRUE(doc.writeXlsx(xlsx, &error)) << error.toStdString();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/styles.xml")});
    unzip.waitForFinished(60000);
    EXPECT_TRUE(unzip.readAllStandardOutput().contains("FFC8C8C8"));
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")});
    unzip.waitForFinished(60000);
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const char* expected : {"Devriye", "Tarih", "Giriş", "Fark", "Depo", "Çatı", "Ali", "Ece"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(strings.contains(QStringLiteral("23:50")));   // times are values, not texts
}

namespace {
// The words of a PDF with their boxes, page by page (pdftotext -bbox).
struct Word {
    QString text;
    double height;
};
QVector<QVector<Word>> pdfWords(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QVector<QVector<Word>> pages;
    for (const QString& page : xml.split(QStringLiteral("<page ")).mid(1)) {
        QVector<Word> words;
        for (auto m = word.globalMatch(page); m.hasNext();) {
            const auto w = m.next();
            words.push_back({w.captured(5), w.captured(4).toDouble() - w.captured(2).toDouble()});
        }
        pages << words;
    }
    return pages;
}
}

// A month of rounds over thirty checkpoints (61 columns) is too wide for a page at a readable
// size: it is printed in pieces of a page's width at no less than 7 points, "Devriye" and
// "Tarih" on every piece, the pages counted over all pieces; the workbook's date column is
// wide enough for its dates.
TEST(HorizontalReport, WideGridInPiecesAndWorkbookWidths)
{
    TestContext t(QStringLiteral("hwide"));
    t.open();
    QStringList checkpoints;
    for (int k = 1; k <= 30; ++k)
        checkpoints << QStringLiteral("Nokta%1").arg(k, 2, 10, QLatin1Char('0'));
    QVector<HorizontalReport::Reading> in;
    for (int r = 0; r < 65; ++r) {
        const QDate day = QDate(2026, 11, 1).addDays(r / 3);
        const QTime start(6 + 5 * (r % 3), 0);
        for (int k = 0; k < checkpoints.size(); ++k) {
            HorizontalReport::Reading x;
            x.adi = QStringLiteral("Ali");
            x.soyadi = QStringLiteral("Kaya");
            x.nokta = checkpoints[k];
            x.tarih = day;
            x.saat = start.addSecs(60 * (k + 1)).toString(QStringLiteral("HH:mm"));
            x.kayitno = 1;
            x.tarihBasla = QDateTime(day, QTime(0, 0));
            x.saatBasla = start.toString(QStringLiteral("HH:mm"));
            in << x;
        }
    }
    const HorizontalReport::Grid g = HorizontalReport::compute(checkpoints, in);
    ASSERT_EQ(g.lines.size(), 65);
    ASSERT_EQ(g.columns.size(), 61);
    const ReportDocument doc = HorizontalReport::document(
        t.ctx, *t.ctx.data, g, ReportRange::convert(QStringLiteral("01.11.2026 00:00"), QStringLiteral("30.11.2026 23:59")));
    const QString pdf = t.folder.path(QStringLiteral("genis.pdf"));
    QString error;
    ASSERT_TRUE(doc.writePdf(pdf, &error)) << error.toStdString();

    const QVector<QVector<Word>> pages = pdfWords(pdf);
    const int count = int(pages.size());
    ASSERT_GE(count, 4);
    // The footer's "Rapor" is set at 7.5 points: no word is smaller than 7/7.5 of it.
    double footer = 0, smallest = 1e9;
    for (const auto& page : pages)
        for (const Word& w : page) {
            smallest = qMin(smallest, w.height);
            if (w.text == QLatin1String("Rapor"))
                footer = w.height;
        }
    ASSERT_GT(footer, 0);
    EXPECT_GE(smallest, footer * 7.0 / 7.5 - 0.05) << smallest << " vs " << footer;

    // Every piece repeats "Devriye" and "Tarih" with the lines' names and dates, and says
    // "Sayfa: N / M" over all pieces; each checkpoint's column is on one piece of each page of
    // lines, so every checkpoint is printed on the same number of pages.
    QHash<QString, int> pagesOf;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i + 1);
        QStringList texts;
        for (const Word& w : pages[i])
            texts << w.text;
        const QString joined = texts.join(QLatin1Char(' '));
        EXPECT_TRUE(texts.contains(QStringLiteral("Devriye")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Tarih")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Ali")));
        EXPECT_TRUE(joined.contains(QStringLiteral(".11.2026")));
        EXPECT_TRUE(joined.contains(QStringLiteral("Sayfa: %1 / %2").arg(i + 1).arg(count))) << joined.toStdString();
        for (const QString& c : checkpoints)
            if (texts.contains(c))
                ++pagesOf[c];
    }
    ASSERT_EQ(pagesOf.size(), checkpoints.size());
    const int linePages = pagesOf.value(checkpoints.first());
    for (const QString& c : checkpoints)
        EXPECT_EQ(pagesOf.value(c), linePages) << c.toStdString();
    EXPECT_GE(linePages, 2);                    // 65 lines do not fit one page at 7 points
    EXPECT_EQ(count % linePages, 0);
    EXPECT_GE(count / linePages, 2);            // pieces of each page of lines

    // The workbook: the "Tarih" column (B) is wide enough for a date.
    const QString xlsx = t.folder.path(QStringLiteral("genis.xlsx"));
    ASSERT_TRUE(doc.writeXlsx(xlsx, &error)) << error.toStdString();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    unzip.waitForFinished(60000);
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<col min=\"2\" max=\"2\" width=\"([0-9.]+)\"")).match(sheet);
    ASSERT_TRUE(m.hasMatch()) << sheet.left(2000).toStdString();
    EXPECT_GE(m.captured(1).toDouble(), 11.0);
}

TEST(DevriyeRaporu2FRM, ColumnsAtActivationFillAndErrors)
{
    TestContext t(QStringLiteral("hwin"));
    t.open();
    t.ctx.impactLabel = QStringLiteral("Darbe");
    seedRounds(t);
    DevriyeRaporu2FRM w(t.ctx);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Sağa Yatık Devriye Raporu"));
    // No name list and no Excel switch; the pen group and the buttons take their own offsets.
    EXPECT_FALSE(w.excelBox()->isVisibleTo(&w));
    EXPECT_FALSE(w.findChild<QGroupBox*>(QStringLiteral("cxGroupBox_Devriye"))->isVisibleTo(&w));
    EXPECT_EQ(w.findChild<QGroupBox*>(QStringLiteral("cxGroupBox_Kalem"))->title(), QStringLiteral("Kalem"));
    EXPECT_EQ(w.okButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(w.cancelButton()->text(), QStringLiteral("İptal"));
    ASSERT_EQ(w.grid()->columnCount(), 7);
    EXPECT_EQ(w.grid()->horizontalHeaderItem(6)->text(), QStringLiteral("Çatı"));

    // A checkpoint added while the window is open gets its columns when the window is activated again.
    t.exec(QStringLiteral("insert into nokta (Kayitno,Kartno,Adi) values (9,'N9','Eski Kapı')"));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_EQ(w.grid()->columnCount(), 9);
    EXPECT_EQ(w.grid()->horizontalHeaderItem(8)->text(), QStringLiteral("Eski Kapı"));

    w.startMask()->setText(kFrom);
    w.endMask()->setText(kTo);
    w.penBox()->setCurrentText(QStringLiteral("0"));
    w.okButton()->click();
    ASSERT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join('\n').toStdString();
    ASSERT_EQ(w.grid()->rowCount(), 2);
    EXPECT_EQ(w.grid()->item(0, 0)->text(), QStringLiteral("Ali"));
    EXPECT_EQ(w.grid()->item(0, 3)->text(), QStringLiteral("00:20"));
    EXPECT_EQ(w.grid()->item(1, 8)->text(), QStringLiteral("23:50"));   // Ece at Eski Kapı, now a column
    EXPECT_EQ(w.grid()->item(1, 3)->background().color(), QColor(QString::fromLatin1(HorizontalReport::kDifferenceFill)));
    EXPECT_EQ(w.lastGrid().leftOut, 0);

    // Export by the file's suffix: CSV with the headings; an unwritable file is said in Turkish.
    const QString csv = t.folder.path(QStringLiteral("grid.csv"));
    t.ui.fileAnswers.push_back(csv);
    w.exportGrid();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringLiteral("Devriye,Tarih,Giriş,Fark,Depo,Fark,Çatı,Fark,Eski Kapı"));
    t.ui.fileAnswers.push_back(t.folder.path(QStringLiteral("yok/grid.pdf")));
    w.exportGrid();
    ASSERT_EQ(t.ui.errors.size(), 1);
    EXPECT_TRUE(t.ui.errors[0].startsWith(QStringLiteral("Rapor dosyaya yazılamadı"))) << t.ui.errors[0].toStdString();

    // A range that is not a date and time: the Turkish message, the grid untouched.
    w.startMask()->setText(QStringLiteral("31.02.2026 00:00"));
    w.okButton()->click();
    ASSERT_EQ(t.ui.errors.size(), 2);
    EXPECT_TRUE(t.ui.errors[1].contains(QStringLiteral("31.02.2026 00:00")));
    EXPECT_FALSE(t.ui.errors[1].contains(QStringLiteral("is not a valid")));
    EXPECT_EQ(w.grid()->rowCount(), 2);
}

// The pen starts at "0" whatever the terminal table holds: an untouched window reports every
// pen's rounds, and opening it leaves the terminal dataset where it was.
TEST(DevriyeRaporu2FRM, PenStartsAtZero)
{
    for (const QStringList& terminals : {QStringList{}, QStringList{"8"}, QStringList{"7", "8"}}) {
        SCOPED_TRACE(terminals.join(',').toStdString());
        TestContext t(QStringLiteral("hpen"));
        t.open();
        t.ctx.impactLabel = QStringLiteral("Darbe");
        seedRounds(t);   // Ali's round on pen 7, Ece's on pen 8; the terminal table holds 7
        t.exec(QStringLiteral("delete from terminal"));
        for (int i = 0; i < terminals.size(); ++i)
            t.exec(QStringLiteral("insert into terminal (Kayitno,Terminal) values (?,?)"), {i + 1, terminals[i]});
        Dataset& terminal = t.ctx.data->TerminalQ();
        terminal.setSql(QStringLiteral("select * from terminal"));
        terminal.open();
        terminal.last();
        const int at = terminal.recNo();

        DevriyeRaporu2FRM w(t.ctx);
        EXPECT_EQ(w.penBox()->currentText(), QStringLiteral("0"));
        EXPECT_EQ(terminal.recNo(), at);
        EXPECT_TRUE(terminal.isOpen());
        for (const QString& pen : terminals)
            EXPECT_GE(w.penBox()->findText(pen), 0) << pen.toStdString();
        w.startMask()->setText(kFrom);
        w.endMask()->setText(kTo);
        w.okButton()->click();
        ASSERT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join('\n').toStdString();
        ASSERT_EQ(w.grid()->rowCount(), 2);
        EXPECT_EQ(w.grid()->item(0, 0)->text(), QStringLiteral("Ali"));
        EXPECT_EQ(w.grid()->item(1, 0)->text(), QStringLiteral("Ece"));
    }
}

TEST(DevriyeRaporu2FRM, OpensFromTheReportsWindowMenu)
{
    TestContext t(QStringLiteral("hmenu"));
    t.open();
    QStringList opened;
    t.ui.modal = [&](QDialog& d) {
        opened << d.objectName();
        return int(QDialog::Rejected);
    };
    RaporlarFRM w(t.ctx);
    w.findChild<QAction*>(QStringLiteral("YatayDevriyeRaporu1"))->trigger();
    t.ui.modal = nullptr;
    EXPECT_EQ(opened, QStringList{QStringLiteral("DevriyeRaporu2FRM")});
    EXPECT_TRUE(t.ui.messages.isEmpty());
}

namespace {
struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun cli(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"));
    p.setArguments(QStringList{"--program-folder", folder} + args);
    p.start();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
}

TEST(HorizontalCli, OutputsAndBadInput)
{
    TestContext t(QStringLiteral("hcli"));
    t.open();
    seedRounds(t);
    const QString folder = t.folder.root();
    const QStringList range{"--from", kFrom, "--to", kTo, "--pen", "0"};
    const QString csv = t.folder.path(QStringLiteral("h.csv")), pdf = t.folder.path(QStringLiteral("h.pdf"));

    // The impact record ("Darbe", the language file's impact label) is no reading: only the
    // reading of "Eski Kapı" is counted as left out.
    CliRun r = cli(folder, QStringList{"report", "horizontal", "--csv", csv, "--pdf", pdf} + range);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringLiteral("Devriye,Tarih,Giriş,Fark,Depo,Fark,Çatı"));
    EXPECT_EQ(rows[1], QStringLiteral("Ali,10.12.2026,23:50,00:20,00:10,00:15,00:25"));
    EXPECT_EQ(rows[2], QStringLiteral("Ece,10.12.2026,23:46,,,,"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Kayit: 2\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Sutunsuz: 1\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("PDF written: ") + pdf));
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("***Rapor Sonu ***")));

    // Without --pen every pen is reported, as in the window (the terminal table holds 7).
    r = cli(folder, {"report", "horizontal", "--from", kFrom, "--to", kTo});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral(", pen 0: 2 rounds"))) << r.err.toStdString();
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts).size(), 3) << r.out.toStdString();

    // --name keeps that patroller; without an output file the CSV goes to standard output.
    r = cli(folder, QStringList{"report", "horizontal", "--name", "Ece Su"} + range);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts),
              QStringList({"Devriye,Tarih,Giriş,Fark,Depo,Fark,Çatı", "Ece,10.12.2026,23:46,,,,"}));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Sutunsuz: 1"))) << r.err.toStdString();

    // Bad input: exit 1 with a plain English reason.
    struct Bad {
        QStringList args;
        const char* says;
    };
    const QString unwritable = folder + QStringLiteral("/yok/h.xlsx");
    for (const Bad& b : std::vector<Bad>{
             {{"report", "horizontal", "--from", "31.02.2026 00:00", "--to", kTo}, "is not a valid date and time"},
             {QStringList{"report", "horizontal", "--name", "Yok Kimse"} + range, "No patroller is named \"Yok Kimse\""},
             {QStringList{"report", "horizontal", "--xlsx", unwritable} + range, "yok"}}) {
        SCOPED_TRACE(b.args.join(' ').toStdString());
        r = cli(folder, b.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(b.says))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(unwritable));
}
