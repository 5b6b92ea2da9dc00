// velmarond-cli report tour | unchecked: the same rows and counters as the windows.
#include "tests/support/TourFixture.h"

#include <QFile>
#include <QProcess>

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

QStringList lines(const QString& s) { return s.split('\n', Qt::SkipEmptyParts); }
} // namespace

TEST(TourCli, TourAndUncheckedReports)
{
    TourFixture f("tour_cli");
    f.patroller(1, "Ali", "Veli");
    f.tour(1, "Bina", 10, 15, "01:30", "E", {"08:00", "20:00"}, {"A", "B"});
    f.round(1, "Ali", "Veli", QDate(2026, 12, 7), "07:52", {rd("B", "07:55"), rd("A", "09:30")});
    f.flush();
    const QString folder = f.tc.folder.root();
    const QString csv = f.tc.folder.path("tour.csv");
    const QString pdf = f.tc.folder.path("tour.pdf");
    const QStringList range{"--from", "07.12.2026 00:00", "--to", "07.12.2026 23:59", "--pen", "0"};

    CliRun r = cli(folder, QStringList{"report", "tour", "--tour", "Bina", "--csv", csv, "--pdf", pdf} + range);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // 08:00 walked by the 07:52 round, read B then A (two order errors), 01:38 to its last
    // reading (over 01:30); 20:00 nobody walked.
    for (const char* expected : {"Memo28: 1", "Memo29: 2", "Memo30: 2", "Memo32: 2", "Memo35: 0", "Memo37: 1",
                                 "Memo39: Bina", "Memo4: 07.12.2026 00:00", "Memo5: 07.12.2026 23:59"})
        EXPECT_TRUE(lines(r.out).contains(QString::fromUtf8(expected))) << expected << "\n" << r.out.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList rows = lines(QString::fromUtf8(file.readAll()));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], "Terminal,Devriye,Nokta,Tarih,Saat,Bilgi,Aciklama,TarihBasla,SaatBasla,Sure,GirisNum,Sira,"
                       "SaatBaslaN,Kayitno,Zaman");
    EXPECT_TRUE(rows[1].startsWith("0,Ali Veli,B,2026-12-07 00:00:00,07:55,*OK*,Sıra Hata,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith("0,Ali Veli,A,2026-12-07 00:00:00,09:30,*OK*,Fazla 01:38Sıra Hata,"))
        << rows[2].toStdString();
    EXPECT_TRUE(rows[3].startsWith("0,Tur Yapılmadı,A,2026-12-07 00:00:00,20:00,,Kontrol Edilmemiş,"))
        << rows[3].toStdString();

    // The same rows in the PDF; a PDF that cannot be written ends the command with the reason.
    EXPECT_TRUE(lines(r.out).contains("PDF written: " + pdf)) << r.out.toStdString();
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    text.waitForFinished(60000);
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected : {"Tur: Bina", "Ali Veli", "Tur Yapılmadı", "Kontrol Edilmemiş", "Sıra Hata", "Sayfa 1 / 1"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(expected))) << expected << "\n" << printed.toStdString();
    const QString unwritable = folder + "/yok/tour.pdf";
    r = cli(folder, QStringList{"report", "tour", "--tour", "Bina", "--pdf", unwritable} + range);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(unwritable)) << r.err.toStdString();

    // Without an output file the CSV goes to standard output and the counters to standard error.
    r = cli(folder, QStringList{"report", "unchecked", "--tour", "Bina"} + range);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList out = lines(r.out);
    ASSERT_GE(out.size(), 3);
    EXPECT_EQ(out[0], "Terminal,Devriye,Nokta,Tarih,Saat,GirisNum,TarihBasla,SaatBasla,SaatBaslaN,Kayitno,Bilgi,Zaman");
    EXPECT_TRUE(out[out.size() - 2].startsWith("0,Tur Yapılmadı,A,")) << r.out.toStdString();
    EXPECT_TRUE(out.last().startsWith("0,Tur Yapılmadı,B,")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("Memo4: 07.12.2026 00:00"));

    // No tour, or an unknown one: refused.
    EXPECT_EQ(cli(folder, QStringList{"report", "tour"} + range).code, 2);
    EXPECT_EQ(cli(folder, QStringList{"report", "tour", "--tour", "Yok"} + range).code, 2);

    // The day written without times is the same whole day: the same rows and counters.
    const QString dayCsv = f.tc.folder.path("tour-day.csv");
    r = cli(folder, {"report", "tour", "--tour", "Bina", "--csv", dayCsv, "--from", "7.12.2026", "--to", "07.12.2026", "--pen", "0"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (const char* expected : {"Memo28: 1", "Memo29: 2", "Memo37: 1", "Memo4: 07.12.2026 00:00", "Memo5: 07.12.2026 23:59"})
        EXPECT_TRUE(lines(r.out).contains(QString::fromUtf8(expected))) << expected << "\n" << r.out.toStdString();
    QFile day(dayCsv);
    ASSERT_TRUE(day.open(QIODevice::ReadOnly));
    EXPECT_EQ(lines(QString::fromUtf8(day.readAll())), rows);
}

// The tour report run in the evening: the 22:00 occurrence still to come is neither walked
// nor missed, and the footer says how many were left out; --only-this-tour keeps only the
// rounds that walked the tour (not the 14:00 round) and the counters follow.
TEST(TourCli, OccurrencesNotYetDueAndOnlyThisTour)
{
    TourFixture f("tour_cli_now");
    f.patroller(1, "Ali", "Veli");
    f.tour(1, "Gece", 10, 15, "", "H", {"09:00", "22:00"}, {"A", "B"});
    f.round(1, "Ali", "Veli", QDate(2026, 12, 7), "09:02", {rd("A", "09:03"), rd("B", "09:05")});
    f.round(1, "Ali", "Veli", QDate(2026, 12, 7), "14:00", {rd("A", "14:01")});
    f.flush();
    const QString folder = f.tc.folder.root();
    const QString csv = f.tc.folder.path("now.csv");
    const QString pdf = f.tc.folder.path("now.pdf");
    const QStringList range{"--from", "07.12.2026 00:00", "--to", "07.12.2026 23:59", "--pen", "0"};
    auto csvRows = [&] {
        QFile file(csv);
        return file.open(QIODevice::ReadOnly) ? lines(QString::fromUtf8(file.readAll())).size() - 1 : -1;
    };
    struct Case {
        QStringList extra;
        const char *memo28, *memo30, *notYetDue;
        int rows;
    } cases[] = {
        {{"--now", "07.12.2026 19:39"}, "Memo28: 0", "Memo30: 3", "HenuzGelmedi: 1", 3},
        {{"--now", "07.12.2026 19:39", "--only-this-tour"}, "Memo28: 0", "Memo30: 2", "HenuzGelmedi: 1", 2},
        // The clock of the machine: the day is long over, 22:00 was missed.
        {{}, "Memo28: 1", "Memo30: 3", "HenuzGelmedi: 0", 5},
        {{"--only-this-tour"}, "Memo28: 1", "Memo30: 2", "HenuzGelmedi: 0", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        QFile::remove(csv);
        QFile::remove(pdf);
        const CliRun r = cli(folder, QStringList{"report", "tour", "--tour", "Gece", "--csv", csv, "--pdf", pdf} +
                                         range + c.extra);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        for (const char* memo : {c.memo28, c.memo30, c.notYetDue})
            EXPECT_TRUE(lines(r.out).contains(QString::fromUtf8(memo))) << memo << "\n" << r.out.toStdString();
        EXPECT_EQ(csvRows(), c.rows);
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        text.waitForFinished(60000);
        const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        const QString footer = QString::fromUtf8("Henüz gelmedi (rapora alınmadı): %1 tur")
                                   .arg(QString::fromUtf8(c.notYetDue).section(' ', 1));
        EXPECT_TRUE(printed.contains(footer)) << footer.toStdString() << "\n" << printed.toStdString();
    }
    // A --now that is no date and time: refused.
    const CliRun bad = cli(folder, QStringList{"report", "tour", "--tour", "Gece", "--csv", csv, "--now", "19:39"} + range);
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("is not a valid date and time")) << bad.err.toStdString();
}

// The unchecked-checkpoint report ends with its count of rows on its last page.
TEST(TourCli, UncheckedReportCountsItsRows)
{
    TourFixture f("tour_cli_count");
    f.patroller(1, "Ali", "Veli");
    f.tour(1, "Bina", 10, 15, "", "H", {"08:00", "20:00"}, {"A", "B"});
    f.round(1, "Ali", "Veli", QDate(2026, 12, 7), "07:58", {rd("A", "08:01")});
    f.flush();
    const QString pdf = f.tc.folder.path("u.pdf");
    const CliRun r = cli(f.tc.folder.root(), {"report", "unchecked", "--tour", "Bina", "--pdf", pdf, "--from",
                                              "07.12.2026 00:00", "--to", "07.12.2026 23:59", "--pen", "0"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    text.waitForFinished(60000);
    // B of the 08:00 round; A and B of 20:00.
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).simplified().contains("Kayıt: 3"));

    // Run at 19:39 the same day, the 20:00 occurrence is still to come: not listed as unchecked,
    // and the footer says one was left out.
    const CliRun early = cli(f.tc.folder.root(), {"report", "unchecked", "--tour", "Bina", "--pdf", pdf, "--from",
                                                  "07.12.2026 00:00", "--to", "07.12.2026 23:59", "--pen", "0",
                                                  "--now", "07.12.2026 19:39"});
    ASSERT_EQ(early.code, 0) << early.err.toStdString();
    EXPECT_TRUE(lines(early.out).contains("HenuzGelmedi: 1")) << early.out.toStdString();
    QProcess earlyText;
    earlyText.start("pdftotext", {"-layout", pdf, "-"});
    earlyText.waitForFinished(60000);
    const QString printed = QString::fromUtf8(earlyText.readAllStandardOutput()).simplified();
    EXPECT_TRUE(printed.contains("Kayıt: 1")) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QString::fromUtf8("Henüz gelmedi (rapora alınmadı): 1 tur"))) << printed.toStdString();
}

// Every report of the command line behaves alike: an unknown --name ends it with status 1 and
// a message naming it, nothing written; with the CSV on standard output the summary and the
// counters go to standard error, with the outputs in files they go to standard output.
TEST(ReportCliShape, EveryReportAlike)
{
    TourFixture f("report_cli_shape");
    f.patroller(1, "Ali", "Veli");
    f.tour(1, "Bina", 10, 15, "", "H", {"08:00"}, {"A", "B"});
    f.round(1, "Ali", "Veli", QDate(2026, 12, 7), "07:58", {rd("A", "08:01"), rd("B", "08:05")});
    f.flush();
    const QString folder = f.tc.folder.root();
    const QStringList range{"--from", "07.12.2026 00:00", "--to", "07.12.2026 23:59", "--pen", "0"};
    const struct {
        QStringList args;
        const char* summary;   // the start of the summary line
    } reports[] = {
        {{"patrol"}, "Patrol report "},
        {{"tour", "--tour", "Bina"}, "Tour report "},
        {{"unchecked", "--tour", "Bina"}, "Unchecked checkpoints "},
        {{"checkpoint"}, "Checkpoint report "},
        {{"events"}, "Event report "},
        {{"impacts"}, "Impact report "},
        {{"horizontal"}, "Horizontal patrol report "},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const QString csv = f.tc.folder.path("shape.csv");
        QFile::remove(csv);
        const CliRun unknown = cli(folder, QStringList{"report"} + r.args + range + QStringList{"--name", "Kimse Yok", "--csv", csv});
        EXPECT_EQ(unknown.code, 1) << unknown.err.toStdString();
        EXPECT_TRUE(unknown.err.contains("\"Kimse Yok\"")) << unknown.err.toStdString();
        EXPECT_FALSE(QFile::exists(csv));

        const CliRun toStdout = cli(folder, QStringList{"report"} + r.args + range);
        ASSERT_EQ(toStdout.code, 0) << toStdout.err.toStdString();
        EXPECT_FALSE(toStdout.out.contains(QString::fromUtf8(r.summary))) << toStdout.out.toStdString();
        EXPECT_TRUE(toStdout.err.contains(QString::fromUtf8(r.summary))) << toStdout.err.toStdString();

        const CliRun toFile = cli(folder, QStringList{"report"} + r.args + range + QStringList{"--csv", csv});
        ASSERT_EQ(toFile.code, 0) << toFile.err.toStdString();
        EXPECT_TRUE(lines(toFile.out).value(0).startsWith(QString::fromUtf8(r.summary))) << toFile.out.toStdString();
        EXPECT_FALSE(toFile.err.contains(QString::fromUtf8(r.summary))) << toFile.err.toStdString();
        // The CSV written to the file is the one standard output got.
        QFile written(csv);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(written.readAll()), toStdout.out);
    }
}
