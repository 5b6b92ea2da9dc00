// velmarond-cli first-point-scan, run as a process against the private server, the access code
// on standard input.
#include "tests/ReportsFixture.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {
struct CliRun {
    int exitCode;
    QString out, err;
};

// Runs the tool with `input` on its standard input (closed after it; nothing for none).
CliRun runCli(const TestProgramFolder& folder, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.setProgram(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"));
    p.setArguments(QStringList{QStringLiteral("--program-folder"), folder.root()} + args);
    p.start();
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Round start and elapsed time of every row, by record number.
QStringList rounds(TestContext& t)
{
    QStringList out;
    const int n = t.scalar(QStringLiteral("select count(*) from gcdata")).toInt();
    for (int k = 1; k <= n; ++k)
        out << t.scalar(QStringLiteral("select concat(SaatBasla, ' ', coalesce(Sure, '~')) from gcdata where KIMLIK = ?"),
                        {k})
                   .toString();
    return out;
}
} // namespace

TEST(CliFirstPointScan, TheRightCodeMovesTheRowsAndSaysHowMany)
{
    TestContext t(QStringLiteral("cli_fps"));
    t.open();
    t.exec(QStringLiteral("insert into nokta (Kayitno,Kartno,Adi,IlkNokta) values (1,'K1','P','E'),(2,'K2','A','H')"));
    const QDate d(2026, 12, 10);
    addMove(t, {"Ali", "Kaya", "P", d, "08:00", 1, d, "07:00", "1", QVariant(), "00K1", ""});
    addMove(t, {"Ali", "Kaya", "A", d, "08:10", 1, d, "07:00", "1", QVariant(), "00K2", ""});
    addMove(t, {"Ali", "Kaya", "A", d, "08:25", 1, d, "07:00", "1", QVariant(), "00K2", "01:25"});
    // The next day, outside the range.
    addMove(t, {"Ali", "Kaya", "A", d.addDays(1), "08:25", 1, d, "07:00", "1", QVariant(), "00K2", "25:25"});
    const QStringList before = rounds(t);
    const QStringList range = {QStringLiteral("first-point-scan"), QStringLiteral("--from"), QStringLiteral("10.12.2026"),
                               QStringLiteral("--to"), QStringLiteral("10.12.2026")};

    // Usage: both days, as dd.mm.yyyy, in order; nothing is asked or changed.
    struct Usage {
        QStringList args;
        const char* says;
    };
    const Usage usages[] = {
        {{QStringLiteral("first-point-scan"), QStringLiteral("--from"), QStringLiteral("10.12.2026")}, "usage:"},
        {{QStringLiteral("first-point-scan"), QStringLiteral("--from"), QStringLiteral("2026-12-10"), QStringLiteral("--to"),
          QStringLiteral("10.12.2026")},
         "--from 2026-12-10 is no date"},
        {{QStringLiteral("first-point-scan"), QStringLiteral("--from"), QStringLiteral("11.12.2026"), QStringLiteral("--to"),
          QStringLiteral("10.12.2026")},
         "later than"},
    };
    for (const Usage& u : usages) {
        const CliRun r = runCli(t.folder, u.args, "nerfu\n");
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(u.says))) << r.err.toStdString();
    }

    // A wrong code, or none: exit status 1, nothing changed, the code never echoed.
    for (const QByteArray& input : {QByteArray("nerf\n"), QByteArray("nerfu2"), QByteArray()}) {
        const CliRun r = runCli(t.folder, range, input);
        EXPECT_EQ(r.exitCode, 1) << input.constData();
        EXPECT_TRUE(r.err.contains(QStringLiteral("nothing was changed"))) << r.err.toStdString();
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("nerf"))) << (r.out + r.err).toStdString();
        EXPECT_EQ(rounds(t), before);
    }

    // The right code from standard input (a script's pipe, with CR LF): three rows moved.
    const CliRun r = runCli(t.folder, range, "nerfu\r\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("3 row(s) moved"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 reading(s) from 10.12.2026 to 10.12.2026 scanned"))) << r.out.toStdString();
    EXPECT_EQ(rounds(t), (QStringList{"08:00 ~", "08:00 ~", "08:00 00:25", "07:00 25:25"}));

    // Again: the rows are where they belong, none moves.
    const CliRun again = runCli(t.folder, range, "nerfu\n");
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith(QStringLiteral("0 row(s) moved"))) << again.out.toStdString();
    EXPECT_EQ(rounds(t), (QStringList{"08:00 ~", "08:00 ~", "08:00 00:25", "07:00 25:25"}));
}
