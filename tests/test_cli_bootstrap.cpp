// velmarond-cli bootstrap, run as a process against the private server.
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

struct CliRun {
    int exitCode;
    QString out, err;
};

static CliRun runCli(const TestProgramFolder& folder, const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"));
    p.setArguments(QStringList{QStringLiteral("--program-folder"), folder.root()} + args);
    p.start();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(CliBootstrap, CreatesThenFindsEverythingAndPicksAnEntryByName)
{
    TestProgramFolder folder(QStringLiteral("cli_boot"));
    CliRun r = runCli(folder, {QStringLiteral("bootstrap")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Database created.")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("gcdata")));

    // A longer list: --connection picks the entry; the wrong one is refused by the server.
    folder.writeFile(QStringLiteral("Connection.txt"),
                     (TestServer::entry(QStringLiteral("yanlış")).toLine().replace(QStringLiteral("Test@"), QStringLiteral("Hatalı@"))
                      + QLatin1Char('\n') + TestServer::entry().toLine() + QLatin1Char('\n')).toUtf8());
    r = runCli(folder, {QStringLiteral("bootstrap"), QStringLiteral("--connection"), QStringLiteral("Test")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("nothing created")));

    r = runCli(folder, {QStringLiteral("bootstrap"), QStringLiteral("--connection"), QStringLiteral("Hatalı")});
    EXPECT_NE(r.exitCode, 0);
    const LanguageTable lang = LanguageTable::load(folder.path(QStringLiteral("Language/Vemar.ini")));
    EXPECT_TRUE(r.out.contains(lang.text(lang.findSection(QStringLiteral("DataFRM")), 1))) << r.out.toStdString();
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("yanlış")));   // the password is never printed
    // One clear error: which server, and that it refused the login; no empty dataset error.
    EXPECT_TRUE(r.err.contains(QStringLiteral("error: the database server %1 refused the login of user 'velmarond'")
                                   .arg(TestServer::server())))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("TerminalQ"))) << r.err.toStdString();

    r = runCli(folder, {QStringLiteral("bootstrap"), QStringLiteral("--connection"), QStringLiteral("Yok")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Yok")));
    EXPECT_FALSE(r.err.contains(QStringLiteral("warning")));   // the list is the owner's only

    // A list others may read is warned about on standard error; the command still runs.
    QFile::setPermissions(folder.path(QStringLiteral("Connection.txt")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    r = runCli(folder, {QStringLiteral("bootstrap"), QStringLiteral("--connection"), QStringLiteral("Test")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("warning: ")) && r.err.contains(QStringLiteral("Connection.txt")) &&
                r.err.contains(QStringLiteral("chmod 600")))
        << r.err.toStdString();
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("yanlış")));
}

// A table of another storage engine is converted, and the tool says so.
TEST(CliBootstrap, SaysWhichTablesWereConvertedToInnoDB)
{
    TestContext t(QStringLiteral("cli_boot_myisam"));
    t.open();
    t.exec(QStringLiteral("ALTER TABLE tursaat ENGINE=MyISAM"));
    const CliRun r = runCli(t.folder, {QStringLiteral("bootstrap")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Converted to InnoDB (so that a processing run is atomic): tursaat")))
        << r.out.toStdString();
}
