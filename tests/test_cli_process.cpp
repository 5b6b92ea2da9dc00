// velmarond-cli process, run as a process against the private server.
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {
struct CliRun {
    int exitCode;
    QString out, err;
};

// With `stderrOnTerminal` the tool's standard error is a pseudo-terminal (as in an office
// account's terminal window) and `err` holds what appeared on it.
CliRun runCli(const TestProgramFolder& folder, const QStringList& args, bool stderrOnTerminal = false)
{
    int master = -1, slave = -1;
    if (stderrOnTerminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    QProcess p;
    p.setProgram(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"));
    p.setArguments(QStringList{QStringLiteral("--program-folder"), folder.root()} + args);
    if (slave >= 0)
        p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    p.start();
    QByteArray terminal;
    auto drain = [&] {
        char buf[4096];
        for (ssize_t n; master >= 0 && (n = ::read(master, buf, sizeof buf)) > 0;)
            terminal.append(buf, n);
    };
    while (!p.waitForFinished(50) && p.state() != QProcess::NotRunning)
        drain();
    drain();
    if (master >= 0) {
        ::close(slave);
        ::close(master);
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(stderrOnTerminal ? terminal : p.readAllStandardError())};
}
} // namespace

TEST(CliProcess, ProcessesThePendingFileAndPrintsTheSummary)
{
    TestContext t(QStringLiteral("cli_proc"));
    t.open();
    t.exec(QStringLiteral("insert into terminal (Kayitno, Terminal, KartAralik) values (1, 'T1', 0)"));
    t.exec(QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1, '00000000A1', 'Ali', 'Veli')"));
    t.exec(QStringLiteral("insert into nokta (Kayitno, Kartno, Adi) values (1, '0000000C01', 'Kapı')"));
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"),
                       "T1,00000000A1,1 2009/02/03 08:00:00\r\n"
                       "T1,0000000C01,1 2009/02/03 08:05:00\r\n"
                       "T1,0000000C01,1 2009/02/30 08:06:00\r\n"
                       "T1,ABCDEF0123,1 2009/02/03 08:07:00\r\n");

    CliRun r = runCli(t.folder, {QStringLiteral("process")}, true);
    EXPECT_EQ(r.exitCode, 6) << "a line was rejected: " << r.err.toStdString();
    for (const char* expected : {"lines read:                 4", "movements:                  1",
                                 "undefined cards:            1 (1 readings)", "lines rejected:             1 (kept in ",
                                 "Hatali.txt)", "impossible date: 1", "line 3 (impossible date)"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(expected))) << expected << "\n" << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("100% 4/4"))) << "progress bar on the terminal: " << r.err.toStdString();
    EXPECT_TRUE(t.folder.readFile(QStringLiteral("Backups/Bilgi.txt")).isEmpty());
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from gcdata")).toInt(), 1);
    EXPECT_TRUE(t.folder.readFile(QStringLiteral("Backups/Hatali.txt"))
                    .endsWith("\timpossible date\tT1,0000000C01,1 2009/02/30 08:06:00\r\n"));

    // A missing file: an error, nothing changed, non-zero exit.
    QFile::remove(t.folder.path(QStringLiteral("Backups/Bilgi.txt")));
    r = runCli(t.folder, {QStringLiteral("process")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("does not exist"))) << r.err.toStdString();
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from tanimsizkartlar")).toInt(), 1);
    // A file of good lines only: exit 0.
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"), "T1,0000000C01,1 2009/02/03 08:45:00\r\n");
    r = runCli(t.folder, {QStringLiteral("process")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Standard error is no terminal here (a log, cron's mail, the journal): no progress bar in it.
    EXPECT_FALSE(r.err.contains(QStringLiteral("1/1")) || r.err.contains(QLatin1Char('\r'))) << r.err.toStdString();
}

// process --file on the archive: its readings are stored (once), the archive is left exactly
// as it was, and so is the pending file.
TEST(CliProcess, FileOptionLeavesTheFileUnchanged)
{
    TestContext t(QStringLiteral("cli_file"));
    t.open();
    t.exec(QStringLiteral("insert into terminal (Kayitno, Terminal, KartAralik) values (1, 'T1', 0)"));
    t.exec(QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1, '00000000A1', 'Ali', 'Veli')"));
    t.exec(QStringLiteral("insert into nokta (Kayitno, Kartno, Adi) values (1, '0000000C01', 'Kapı')"));
    const QByteArray archive = "T1,00000000A1,1 2009/02/03 08:00:00\r\n"
                               "T1,0000000C01,1 2009/02/03 08:05:00\r\n"
                               "T1,FFCCCCAAAA,1 2009/02/03 08:06:00\r\n";
    const QByteArray pending = "T1,0000000C01,1 2009/02/03 09:05:00\r\n";
    t.folder.writeFile(QStringLiteral("Backups/Vemar.txt"), archive);
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"), pending);
    const QString path = t.folder.path(QStringLiteral("Backups/Vemar.txt"));

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const CliRun r = runCli(t.folder, {QStringLiteral("process"), QStringLiteral("--file"), path});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("(file left unchanged)"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("already processed:          %1").arg(run ? 3 : 0))) << r.out.toStdString();
        EXPECT_EQ(t.folder.readFile(QStringLiteral("Backups/Vemar.txt")), archive);
        EXPECT_EQ(t.folder.readFile(QStringLiteral("Backups/Bilgi.txt")), pending);
        EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from gcdata")).toInt(), 2);   // a visit and an impact
    }
}

// Control characters from the data (a terminal's escape sequences in a rejected reading and in
// a connection's name, DEL, a C1 control) reach the terminal written out as \xHH.
TEST(CliProcess, ControlCharactersFromTheDataAreWrittenOut)
{
    TestContext t(QStringLiteral("cli_esc"));
    t.open();
    t.exec(QStringLiteral("insert into terminal (Kayitno, Terminal, KartAralik) values (1, 'T1', 0)"));
    const QByteArray line = "T1,0000000C01,1 2009/02/30\x1b]0;ele\x07 08:06:\x7f\xc2\x9b" "00";
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"), line + "\r\n");
    // Two entries: the tool says which one it takes, by its name.
    const QByteArray entry = t.folder.readFile(QStringLiteral("Connection.txt")).trimmed();
    const QByteArray rest = entry.mid(entry.indexOf('@'));
    t.folder.writeFile(QStringLiteral("Connection.txt"), "Mer\x1b[2J\x1b[31mkez\r" + rest + "\r\nYedek" + rest + "\r\n");

    const CliRun r = runCli(t.folder, {QStringLiteral("process")});
    EXPECT_EQ(r.exitCode, 6) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("using \"Mer\\x1B[2J\\x1B[31mkez\\x0D\""))) << r.out.toStdString();
    // The pending file is 8-bit text: C2 9B is "Â" and the C1 control CSI.
    EXPECT_TRUE(r.out.contains(QStringLiteral("2009/02/30\\x1B]0;ele\\x07 08:06:\\x7FÂ\\x9B00"))) << r.out.toStdString();
    for (const QString& s : {r.out, r.err})
        for (const QChar c : s)
            EXPECT_TRUE(c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
                        (c.unicode() >= 0x20 && c.unicode() != 0x7F && (c.unicode() < 0x80 || c.unicode() > 0x9F)))
                << "control character " << int(c.unicode()) << " in\n" << s.toStdString();

    // A name asked for that is not in the list is written out too.
    const CliRun unknown = runCli(t.folder, {QStringLiteral("--connection"), QStringLiteral("Yok\x1b[8m"),
                                             QStringLiteral("process")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("no entry named \"Yok\\x1B[8m\""))) << unknown.err.toStdString();
}
