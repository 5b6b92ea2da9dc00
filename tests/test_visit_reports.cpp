// The checkpoint, event and impact reports against the real database: their runs, their
// windows opened from the reports window, and their command-line subcommands.
#include "reports/CheckpointReport.h"
#include "reports/EventReport.h"
#include "reports/ReportDescriptor.h"
#include "reports/ScratchStore.h"
#include "reports/ui/NoktaRaporuFRM.h"
#include "reports/ui/OlayRaporuFRM.h"
#include "reports/ui/RaporlarFRM.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "store/Schema.h"
#include "tests/ReportsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
const QDate d(2026, 12, 10);
const QString kFrom = QStringLiteral("10.12.2026 00:00"), kTo = QStringLiteral("10.12.2026 23:59");

// Two patrollers; checkpoints "Kapı 3", "Depo" twice (two tags) and "Yeni Kapı", which was
// "Eski Kapı" when its first reading was processed. A night at Kapı 3 by both patrollers, an
// event card read there, an event whose text is empty, and two impacts.
void seed(TestContext& t)
{
    t.exec(QStringLiteral("insert into terminal (Kayitno,Terminal) values (1,'1')"));
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    addPatroller(t, 2, QStringLiteral("Ece"), QStringLiteral("Su"));
    const char* points[][2] = {{"00A0000003", "Kapı 3"}, {"00A0000002", "Depo"}, {"00A0000004", "Depo"},
                               {"00A0000005", "Yeni Kapı"}};
    for (int i = 0; i < 4; ++i)
        t.exec(QStringLiteral("insert into nokta (Kayitno,Kartno,Adi) values (?,?,?)"),
               {i + 1, QString::fromLatin1(points[i][0]), QString::fromUtf8(points[i][1])});
    const QVariant impact = Schema::storedImpactLabel(t.ctx.impactLabel);
    auto move = [&](const char* adi, const char* soyadi, int kayitno, const char* nokta, const char* kartno,
                    const char* saat, QVariant olay = QVariant()) {
        Move m{QString::fromUtf8(adi), QString::fromUtf8(soyadi), QString::fromUtf8(nokta), d, QString::fromLatin1(saat),
               kayitno, d, QStringLiteral("22:00")};
        m.kartno = QString::fromLatin1(kartno);
        m.olay = olay;
        addMove(t, m);
    };
    move("Ece", "Su", 2, "Kapı 3", "00A0000003", "22:10");
    move("Ali", "Kaya", 1, "Kapı 3", "00A0000003", "22:05");
    move("Ali", "Kaya", 1, "Depo", "00A0000002", "22:20");
    move("Ali", "Kaya", 1, "Eski Kapı", "00A0000005", "22:30");
    move("Ali", "Kaya", 1, "Kapı 3", "00A0000003", "22:40", QStringLiteral("Cam Kırık"));
    move("Ece", "Su", 2, "Kapı 3", "00A0000003", "22:50", QStringLiteral(""));
    move("Ece", "Su", 2, "", "FFCCCCAAAA", "22:55", impact);
    move("Ali", "Kaya", 1, "", "FFCCCCAAAA", "23:00", impact);
}

// The listing of a report as "col/col/..." lines.
QStringList listed(TestContext& t, const ReportDescriptor& report)
{
    Dataset& q = t.ctx.data->ds(QString::fromLatin1(report.listingDataset));
    QStringList out;
    for (int r = 0; r < q.recordCount(); ++r) {
        q.setRecNo(r);
        QStringList cells;
        for (const QString& c : report.columnNames())
            if (c != QLatin1String("TarihBasla") && c != QLatin1String("SaatBasla"))
                cells << q.text(c);
        out << cells.join(QLatin1Char('/'));
    }
    return out;
}

NameList every(const QStringList& all)
{
    NameList n;
    n.applyDefaultSelection(all);
    return n;
}

int scratchRows(TestContext& t, const char* table)
{
    return t.scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
}
}

TEST(CheckpointReport, VisitsOfTheCheckedCheckpointsByTagThenTime)
{
    TestContext t(QStringLiteral("cprun"));
    t.open();
    seed(t);
    DataModule& dm = *t.ctx.data;
    const ReportRange range = ReportRange::convert(kFrom, kTo);
    NullProgress p;
    // Every checkpoint: "Depo" twice in the list lists its reading twice; the renamed
    // checkpoint's old reading and the impacts are not listed; the event visits are, with
    // their event (an empty one empty).
    EXPECT_EQ(CheckpointReport::run(t.ctx, range, QStringLiteral("0"), every(checkpointNames(dm)), p), 6);
    EXPECT_EQ(listed(t, CheckpointReport::descriptor()),
              (QStringList{"Depo/Ali Kaya/10.12/22:20/*OK*", "Depo/Ali Kaya/10.12/22:20/*OK*",
                           "Kapı 3/Ali Kaya/10.12/22:05/*OK*", "Kapı 3/Ece Su/10.12/22:10/*OK*",
                           "Kapı 3/Ali Kaya/10.12/22:40/Cam Kırık", "Kapı 3/Ece Su/10.12/22:50/"}));
    EXPECT_EQ(scratchRows(t, "noktaraporu"), 6);

    // "Who was at gate 3 last night": the one checkpoint, every patroller.
    NameList gate;
    gate.fill(checkpointNames(dm));
    gate.setChecked(0, true);
    gate.setCurrent(0);
    EXPECT_EQ(CheckpointReport::run(t.ctx, range, QStringLiteral("0"), gate, p), 4);
    // Another pen: nothing.
    EXPECT_EQ(CheckpointReport::run(t.ctx, range, QStringLiteral("2"), gate, p), 0);

    // The output: the listing under the template's dataset name and the three memos.
    CheckpointReport::run(t.ctx, range, QStringLiteral("0"), gate, p);
    const ReportDocument doc = CheckpointReport::document(t.ctx, dm, range);
    const QString html = doc.toHtml();
    for (const char* expected : {"10.12.2026 00:00", "10.12.2026 23:59", "Cam Kırık", "Ece Su"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
}

TEST(EventReport, EventsAndImpactsShareOneScratchTableAndIgnoreEachOther)
{
    TestContext t(QStringLiteral("evrun"));
    t.open();
    seed(t);
    DataModule& dm = *t.ctx.data;
    const ReportRange range = ReportRange::convert(kFrom, kTo);
    const QString impact = Schema::storedImpactLabel(t.ctx.impactLabel);
    NullProgress p;
    using EventReport::Kind;
    // The event report: the event read after a checkpoint and the empty one, never an impact.
    EXPECT_EQ(EventReport::run(t.ctx, Kind::Events, range, QStringLiteral("0"), every(patrollerNames(dm)), p), 2);
    EXPECT_EQ(listed(t, Reports::events()),
              (QStringList{"Ali Kaya/Kapı 3/10.12/22:40/Cam Kırık", "Ece Su/Kapı 3/10.12/22:50/"}));
    // The impact report after it replaces its rows: the impacts only, never an event.
    EXPECT_EQ(EventReport::run(t.ctx, Kind::Impacts, range, QStringLiteral("0"), every(patrollerNames(dm)), p), 2);
    EXPECT_EQ(listed(t, Reports::impacts()),
              (QStringList{"Ece Su//10.12/22:55/" + impact, "Ali Kaya//10.12/23:00/" + impact}));
    EXPECT_EQ(scratchRows(t, "olayraporu"), 2);
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from olayraporu where TarihBasla is null and SaatBasla is null")).toInt(), 2);
    // And the event report after the impact report: the events again, the impacts gone.
    NameList ali;
    ali.fill(patrollerNames(dm));
    ali.setChecked(0, true);
    ali.setCurrent(0);
    EXPECT_EQ(EventReport::run(t.ctx, Kind::Events, range, QStringLiteral("0"), ali, p), 1);
    EXPECT_EQ(listed(t, Reports::events()), QStringList{"Ali Kaya/Kapı 3/10.12/22:40/Cam Kırık"});
    EXPECT_EQ(scratchRows(t, "olayraporu"), 1);

    const QString html = EventReport::document(t.ctx, dm, Kind::Events, range).toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("Cam Kırık")));
    EXPECT_TRUE(html.contains(kFrom));
}

// A run that cannot finish leaves the scratch table as it was, or empty; never half-written.
TEST(VisitReports, ScratchTableIsNeverHalfWritten)
{
    TestContext t(QStringLiteral("evhalf"));
    t.open();
    seed(t);
    DataModule& dm = *t.ctx.data;
    const ReportRange range = ReportRange::convert(kFrom, kTo);
    NullProgress p;
    ASSERT_EQ(CheckpointReport::run(t.ctx, range, QStringLiteral("0"), every(checkpointNames(dm)), p), 6);
    ASSERT_EQ(EventReport::run(t.ctx, EventReport::Kind::Events, range, QStringLiteral("0"), every(patrollerNames(dm)), p), 2);

    // A missing template is found before anything is selected or written.
    QFile::remove(t.folder.path(QStringLiteral("Rapor/NoktaRaporu.html")));
    QFile::remove(t.folder.path(QStringLiteral("Rapor/OlayRaporu.html")));
    EXPECT_THROW(CheckpointReport::run(t.ctx, range, QStringLiteral("0"), every(checkpointNames(dm)), p),
                 ScratchStore::MissingTemplateError);
    EXPECT_THROW(EventReport::run(t.ctx, EventReport::Kind::Impacts, range, QStringLiteral("0"), every(patrollerNames(dm)), p),
                 ScratchStore::MissingTemplateError);
    EXPECT_EQ(scratchRows(t, "noktaraporu"), 6);
    EXPECT_EQ(scratchRows(t, "olayraporu"), 2);

    // The server refuses a statement after the first thousand rows were stored (the bulk store
    // sends a thousand rows a statement; the refused row opens the second): the table is emptied.
    const QString fine = QStringLiteral("Kapı"), tooLong = QString(30, QLatin1Char('x'));
    EXPECT_THROW(ScratchStore::replaceRows(dm, Reports::checkpoint(), 1500,
                                           [&](int row, int) { return BulkInsert::Value::of(row == 1000 ? tooLong : fine); }),
                 DbError);
    EXPECT_EQ(scratchRows(t, "noktaraporu"), 0);
}

namespace {
// Runs the report windows the reports window opens, instead of blocking on them.
struct WindowRun {
    ScriptedUi& ui;
    std::function<void(QDialog&)> act;
    explicit WindowRun(ScriptedUi& ui) : ui(ui)
    {
        ui.modal = [this](QDialog& dlg) {
            if (act)
                act(dlg);
            return int(QDialog::Rejected);
        };
    }
    ~WindowRun() { ui.modal = nullptr; }
};
}

TEST(VisitReportWindows, OpenedFromTheReportsWindowTheyRunAndWriteTheirWorkbooks)
{
    TestContext t(QStringLiteral("evwin"));
    t.open();
    seed(t);
    QDir().mkpath(t.folder.path(QStringLiteral("Excel")));
    WindowRun run(t.ui);
    RaporlarFRM reports(t.ctx);
    struct Case {
        const char* button;
        const char* window;
        const char* caption;
        int rows;
        const char* workbook;
    } cases[] = {
        {"AdvGlowButton_Noktaraporu", "NoktaRaporuFRM", "Nokta Raporu", 6, "Excel/Nokta Raporu.xlsx"},
        {"AdvGlowButton_OlayRaporu", "OlayRaporuFRM", "Olay Raporu", 2, "Excel/Olay Raporu.xlsx"},
        // The impact report shares the event report's template and scratch table, not its
        // workbook: running both keeps both files.
        {"AdvGlowButton_DarbeRaporu", "DarbeRaporuFRM", "Darbe Raporu", 2, "Excel/Darbe Raporu.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QString opened;
        int rows = -1;
        QString workbook;
        run.act = [&](QDialog& dlg) {
            opened = dlg.objectName();
            auto* w = dynamic_cast<ReportParameterWindow*>(&dlg);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
            w->penBox()->setCurrentText(QStringLiteral("0"));
            w->startMask()->setText(kFrom);
            w->endMask()->setText(kTo);
            w->excelBox()->setChecked(true);
            w->okClicked();
            workbook = w->lastWorkbook();
            if (auto* n = dynamic_cast<NoktaRaporuFRM*>(w))
                rows = n->lastRowCount();
            else if (auto* o = dynamic_cast<OlayRaporuFRM*>(w))
                rows = o->lastRowCount();
        };
        reports.button(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(opened, QString::fromLatin1(c.window));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(workbook, t.folder.path(QString::fromUtf8(c.workbook)));
        EXPECT_TRUE(QFileInfo::exists(workbook));
        EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
    }

    // The checkpoint list holds the checkpoints and is refilled, unchecked, on every entry.
    run.act = [&](QDialog& dlg) {
        auto& w = dynamic_cast<NoktaRaporuFRM&>(dlg);
        w.nameListEntered();
        EXPECT_EQ(w.nameList().size(), 4);
        w.nameList().setChecked(0, true);
        w.nameList().setCurrent(0);
        w.nameListEntered();
        EXPECT_TRUE(w.nameList().checkedTexts().isEmpty());
        EXPECT_EQ(w.nameList().items().value(1).text, QStringLiteral("Depo"));
    };
    reports.button(QStringLiteral("AdvGlowButton_Noktaraporu"))->click();

    // A missing template: a Turkish message with the path, and the last rows kept.
    QFile::remove(t.folder.path(QStringLiteral("Rapor/OlayRaporu.html")));
    run.act = [&](QDialog& dlg) {
        auto& w = dynamic_cast<ReportParameterWindow&>(dlg);
        w.startMask()->setText(kFrom);
        w.endMask()->setText(kTo);
        w.okClicked();
    };
    reports.button(QStringLiteral("AdvGlowButton_OlayRaporu"))->click();
    ASSERT_EQ(t.ui.errors.size(), 1);
    EXPECT_TRUE(t.ui.errors[0].startsWith(QStringLiteral("Rapor şablonu bulunamadı: "))) << t.ui.errors[0].toStdString();
    EXPECT_TRUE(t.ui.errors[0].endsWith(QStringLiteral("Rapor/OlayRaporu.html")));
    EXPECT_EQ(scratchRows(t, "olayraporu"), 2);
}

namespace {
struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun cli(TestContext& t, const QStringList& args, const QString& language = QString())
{
    QProcess p;
    p.setProgram(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"));
    QStringList global{QStringLiteral("--program-folder"), t.folder.root()};
    if (!language.isEmpty())
        global << QStringLiteral("--language") << language;
    p.setArguments(global + QStringList{QStringLiteral("report")} + args);
    p.start();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QStringList lines(const QString& s) { return s.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// The text of a PDF as pdftotext lays it out, pages separated by form feeds.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList fileLines(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? lines(QString::fromUtf8(f.readAll())) : QStringList();
}
}

TEST(VisitReportCli, CheckpointEventsAndImpacts)
{
    TestContext t(QStringLiteral("evcli"));
    t.open();
    seed(t);
    const QStringList range{QStringLiteral("--from"), kFrom, QStringLiteral("--to"), kTo, QStringLiteral("--pen"),
                            QStringLiteral("0")};
    const QString csv = t.folder.path(QStringLiteral("n.csv")), pdf = t.folder.path(QStringLiteral("n.pdf"));

    // The checkpoint report of one checkpoint (--name is a checkpoint's name): CSV, PDF, memos.
    CliRun r = cli(t, QStringList{"checkpoint", "--name", "Kapı 3", "--csv", csv, "--pdf", pdf} + range);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(fileLines(csv), (QStringList{"Nokta,Devriye,Tarih,Saat,Aciklama", "Kapı 3,Ali Kaya,10.12,22:05,*OK*",
                                           "Kapı 3,Ece Su,10.12,22:10,*OK*", "Kapı 3,Ali Kaya,10.12,22:40,Cam Kırık",
                                           "Kapı 3,Ece Su,10.12,22:50,"}));
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    for (const QString& memo : {QStringLiteral("Memo17: ") + kFrom, QStringLiteral("Memo18: ") + kTo})
        EXPECT_TRUE(lines(r.out).contains(memo)) << memo.toStdString() << "\n" << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nSirket:"))) << r.out.toStdString();

    // The event report without an output file: the CSV on standard output, the memos on
    // standard error.
    r = cli(t, QStringList{"events"} + range);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out), (QStringList{"Devriye,Nokta,Tarih,Saat,TarihBasla,SaatBasla,Aciklama",
                                         "Ali Kaya,Kapı 3,10.12,22:40,,,Cam Kırık", "Ece Su,Kapı 3,10.12,22:50,,,"}));
    EXPECT_TRUE(lines(r.err).contains(QStringLiteral("Memo4: ") + kFrom)) << r.err.toStdString();
    EXPECT_TRUE(lines(r.err).contains(QStringLiteral("Memo5: ") + kTo));

    // The impact report of one patroller to a workbook and a CSV.
    const QString xlsx = t.folder.path(QStringLiteral("d.xlsx")), dcsv = t.folder.path(QStringLiteral("d.csv"));
    r = cli(t, QStringList{"impacts", "--name", "Ece Su", "--xlsx", xlsx, "--csv", dcsv} + range);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_GT(QFileInfo(xlsx).size(), 1000);
    EXPECT_EQ(fileLines(dcsv).value(1), QStringLiteral("Ece Su,,10.12,22:55,,,") + Schema::storedImpactLabel(t.ctx.impactLabel));
    EXPECT_EQ(fileLines(dcsv).size(), 2);
    EXPECT_TRUE(lines(r.out).contains(QStringLiteral("Memo4: ") + kFrom));

    // Each kind prints its own title through the shared template, in both languages.
    struct Titled {
        const char* kind;
        bool english;
        const char* title;
        const char* other;
    } titled[] = {{"impacts", false, "Darbe Raporu", "Olay Raporu"},
                  {"events", false, "Olay Raporu", "Darbe Raporu"},
                  {"impacts", true, "Shock Report", "Event Report"},
                  {"events", true, "Event Report", "Shock Report"}};
    const QString tpdf = t.folder.path(QStringLiteral("t.pdf"));
    for (const Titled& c : titled) {
        SCOPED_TRACE(std::string(c.kind) + (c.english ? " English" : " Turkish"));
        QFile::remove(tpdf);
        r = cli(t, QStringList{QString::fromLatin1(c.kind), "--pdf", tpdf} + range,
                c.english ? QStringLiteral("English") : QString());
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QString text = pdfText(tpdf);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.title))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromUtf8(c.other))) << text.toStdString();
    }

    // Bad input: exit status 1, a clear message, no output written.
    const QString bad = t.folder.path(QStringLiteral("bad.csv"));
    struct Bad {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"checkpoint", "--from", "31.02.2026 10:00", "--csv", bad}, "is not a valid date and time"},
        {QStringList{"checkpoint", "--name", "Kapı 9", "--csv", bad} + range, "No checkpoint is named \"Kapı 9\""},
        {QStringList{"events", "--name", "Kapı 3", "--csv", bad} + range, "No patroller is named \"Kapı 3\""},
        {QStringList{"impacts", "--pdf", t.folder.path(QStringLiteral("yok/d.pdf"))} + range, "yok/d.pdf"},
    };
    for (const Bad& c : cases) {
        r = cli(t, c.args);
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(bad)) << c.message;
    }
    QFile::remove(t.folder.path(QStringLiteral("Rapor/NoktaRaporu.html")));
    r = cli(t, QStringList{"checkpoint", "--csv", bad} + range);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("template")) && r.err.contains(QStringLiteral("Rapor/NoktaRaporu.html")))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(bad));
}

// The listing reports end with their count of rows on their last page ("Kayıt: N", the
// horizontal report's wording), N the rows the CSV of the same run holds.
TEST(VisitReportCli, LastPageCountsTheRows)
{
    TestContext t(QStringLiteral("evcount"));
    t.open();
    seed(t);
    const QStringList range{QStringLiteral("--from"), kFrom, QStringLiteral("--to"), kTo, QStringLiteral("--pen"),
                            QStringLiteral("0")};
    const QString pdf = t.folder.path(QStringLiteral("c.pdf")), csv = t.folder.path(QStringLiteral("c.csv"));
    struct Case {
        QStringList args;
        const char* language;
        int rows;   // -1: as many as the CSV holds
        const char* label;
    } cases[] = {
        {{"checkpoint", "--name", "Kapı 3"}, nullptr, 4, "Kayıt:"},
        {{"events"}, nullptr, 2, "Kayıt:"},
        {{"impacts", "--name", "Ece Su"}, nullptr, 1, "Kayıt:"},
        {{"patrol"}, nullptr, -1, "Kayıt:"},
        {{"impacts"}, "English", 2, "Records:"},
        {{"checkpoint"}, "English", -1, "Records:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QFile::remove(pdf);
        QFile::remove(csv);
        const CliRun r = cli(t, c.args + QStringList{"--pdf", pdf, "--csv", csv} + range,
                             c.language ? QString::fromLatin1(c.language) : QString());
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const int rows = int(fileLines(csv).size()) - 1;
        ASSERT_GT(rows, 0);
        if (c.rows >= 0)
            EXPECT_EQ(rows, c.rows);
        QStringList pages = pdfText(pdf).split(QLatin1Char('\f'));
        while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        ASSERT_FALSE(pages.isEmpty());
        const QString expected = QString::fromUtf8(c.label) + QLatin1Char(' ') + QString::number(rows);
        EXPECT_TRUE(pages.last().simplified().contains(expected)) << expected.toStdString() << "\n"
                                                                  << pages.last().toStdString();
    }
}
