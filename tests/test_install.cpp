// An installed program around the core: the per-user program folder and its delivered files,
// --version, set-password, relative ranges, --quiet and the e-mail of written reports.
#include "tests/support/TestSupport.h"
#include "tests/support/TourFixture.h"

#include "base/ProgramFolder.h"
#include "base/RelativeTime.h"
#include "base/Settings.h"
#include "base/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun runCli(const QStringList& args, const QByteArray& input = {}, const QProcessEnvironment& env = {},
              const QString& program = QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"))
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start();
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

// First start copies the delivered files; an upgrade replaces what nobody edited, keeps what
// was edited, adds what is new, and leaves the user's own files alone.
TEST(DeliveredFiles, FirstStartThenUpgradeKeepsEditedFiles)
{
    QTemporaryDir tmp;
    const QString shipped = tmp.filePath(QStringLiteral("share"));
    writeText(shipped + "/Data.ini", "data v1");
    writeText(shipped + "/Language/Vemar.ini", "lang v1");
    writeText(shipped + "/Rapor/DevriyeRaporu.html", "template v1");
    QDir().mkpath(shipped + "/Excel");
    const ProgramFolder folder(tmp.filePath(QStringLiteral("home/velmarond")));

    ASSERT_EQ(folder.installDeliveredFiles(shipped), QString());
    EXPECT_EQ(readText(folder.path("Rapor/DevriyeRaporu.html")), "template v1");
    EXPECT_TRUE(QFileInfo(folder.path("Excel")).isDir());
    EXPECT_TRUE(QFileInfo(folder.path("Data.ini")).isWritable());   // the user's copy is editable

    // The site edits a template and adds a file of its own; a new version is installed.
    writeText(folder.path("Rapor/DevriyeRaporu.html"), "template edited at the site");
    writeText(folder.path("Connection.txt"), "site@server@user@secret");
    writeText(shipped + "/Data.ini", "data v2");
    writeText(shipped + "/Rapor/DevriyeRaporu.html", "template v2");
    writeText(shipped + "/Rapor/YeniRapor.html", "new template");
    ASSERT_EQ(folder.installDeliveredFiles(shipped), QString());

    struct Case {
        const char* file;
        const char* expected;
    } cases[] = {
        {"Data.ini", "data v2"},                                        // not edited: brought up to date
        {"Language/Vemar.ini", "lang v1"},                              // unchanged
        {"Rapor/DevriyeRaporu.html", "template edited at the site"},   // edited: kept
        {"Rapor/YeniRapor.html", "new template"},                      // new: added
        {"Connection.txt", "site@server@user@secret"},                 // the site's own
    };
    for (const Case& c : cases)
        EXPECT_EQ(readText(folder.path(QString::fromLatin1(c.file))), QByteArray(c.expected)) << c.file;

    // Once edited, always the site's: a later version does not take it back either.
    writeText(shipped + "/Rapor/DevriyeRaporu.html", "template v3");
    ASSERT_EQ(folder.installDeliveredFiles(shipped), QString());
    EXPECT_EQ(readText(folder.path("Rapor/DevriyeRaporu.html")), "template edited at the site");
}

TEST(RelativeTime, WordsReadAgainstTheClock)
{
    // Wednesday 16 December 2026, 14:37:25.
    const QDateTime now(QDate(2026, 12, 16), QTime(14, 37, 25));
    struct Case {
        const char* text;
        const char* expected;   // empty: not a relative time
    } cases[] = {
        {"now", "16.12.2026 14:37"},        {"today", "16.12.2026 00:00"},
        {"Yesterday", "15.12.2026 00:00"},  {"-7d", "09.12.2026 00:00"},
        {"-0d", "16.12.2026 00:00"},        {"-30d", "16.11.2026 00:00"},
        {"-3h", "16.12.2026 11:37"},        {"-15h", "15.12.2026 23:37"},
        {"this-week", "14.12.2026 00:00"},  {"last-week", "07.12.2026 00:00"},
        {"this-month", "01.12.2026 00:00"}, {"last-month", "01.11.2026 00:00"},
        {"7d", ""},                         {"-7", ""},
        {"-7w", ""},                        {"last month", ""},
        {"12.12.2026 00:00", ""},           {"", ""},
    };
    for (const Case& c : cases) {
        const QDateTime t = relativeTime(QString::fromLatin1(c.text), now);
        EXPECT_EQ(t.isValid() ? t.toString("dd.MM.yyyy hh:mm") : QString(), QString::fromLatin1(c.expected)) << c.text;
    }
    // January's last month is the December before; a text that is no word passes unchanged.
    EXPECT_EQ(resolveRelativeTimeText("last-month", QDateTime(QDate(2027, 1, 3), QTime(8, 0))), "01.12.2026 00:00");
    EXPECT_EQ(resolveRelativeTimeText("12.12.2026 00:00", now), "12.12.2026 00:00");
}

// A day written without a time is the whole day: --from takes its 00:00, --to its 23:59. Words
// and times keep their meaning at either end; a day that does not exist stays unreadable.
TEST(RelativeTime, DayWithoutATimeIsTheWholeDay)
{
    const QDateTime now(QDate(2026, 12, 16), QTime(14, 37, 25));
    const struct {
        const char *text, *start, *end;
    } cases[] = {
        {"12.12.2026", "12.12.2026 00:00", "12.12.2026 23:59"},
        {" 1.2.2027 ", "01.02.2027 00:00", "01.02.2027 23:59"},
        {"29.02.2028", "29.02.2028 00:00", "29.02.2028 23:59"},
        {"12.12.2026 18:00", "12.12.2026 18:00", "12.12.2026 18:00"},
        {"today", "16.12.2026 00:00", "16.12.2026 00:00"},
        {"29.02.2027", "29.02.2027", "29.02.2027"},
        {"12.12.26", "12.12.26", "12.12.26"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveRelativeTimeText(QString::fromLatin1(c.text), now, RangeEnd::Start), QString::fromLatin1(c.start)) << c.text;
        EXPECT_EQ(resolveRelativeTimeText(QString::fromLatin1(c.text), now, RangeEnd::End), QString::fromLatin1(c.end)) << c.text;
    }
}

TEST(CliInstall, VersionIsTheBuildsVersion)
{
    const CliRun r = runCli({QStringLiteral("--version")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("velmarond-cli ") + velmarondVersion());
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+").match(velmarondVersion()).hasMatch()) << velmarondVersion().toStdString();
}

// set-password from standard input (a script): stored as a hash in a 0600 file, never printed;
// the old value stops working; wrong input changes nothing.
TEST(CliInstall, SetPasswordFromStandardInput)
{
    QTemporaryDir tmp;
    writeText(tmp.filePath("Data.ini"), readText(VELMAROND_SOURCE_DIR "/data/Data.ini"));
    writeText(tmp.filePath("Language/Vemar.ini"), readText(VELMAROND_SOURCE_DIR "/data/Language/Vemar.ini"));
    const QString ini = tmp.filePath("Settings.ini");
    const QStringList base{QStringLiteral("--program-folder"), tmp.path(), QStringLiteral("set-password")};

    CliRun r = runCli(base + QStringList{"admin"}, "Gizli Şifre 1\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE((r.out + r.err).contains("Gizli"));
    EXPECT_FALSE(readText(ini).contains("Gizli"));
    EXPECT_EQ(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    r = runCli(base + QStringList{"first-point"}, "kod-77\r\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    const Settings s(ini);
    EXPECT_TRUE(s.checkAdminPassword("Gizli Şifre 1"));
    EXPECT_FALSE(s.checkAdminPassword("kpzw"));   // the delivered default no longer opens the menu
    EXPECT_TRUE(s.checkFirstPointCode("kod-77"));
    EXPECT_FALSE(s.checkFirstPointCode("nerfu"));

    struct Bad {
        QStringList args;
        QByteArray input;
    } bad[] = {
        {{"admin"}, "\n"},                 // empty
        {{"admin"}, ""},                   // nothing at all
        {{"operator"}, "x\n"},             // no such secret
        {{}, "x\n"},
    };
    for (const Bad& b : bad) {
        r = runCli(base + b.args, b.input);
        EXPECT_NE(r.code, 0) << b.args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_TRUE(Settings(ini).checkAdminPassword("Gizli Şifre 1"));
}

// An installed layout (<root>/usr/bin beside <root>/usr/share/velmarond): without a folder given
// the program makes ~/.local/share/velmarond ($XDG_DATA_HOME/velmarond) from the delivered
// files. A folder it cannot use stops it with a clear message.
TEST(CliInstall, InstalledProgramMakesItsPerUserFolder)
{
    QTemporaryDir root;
    const QString bin = root.filePath("usr/bin/velmarond-cli");
    QDir().mkpath(root.filePath("usr/bin"));
    ASSERT_TRUE(QFile::copy(VELMAROND_BINARY_DIR "/velmarond-cli", bin));
    for (const char* rel : {"Data.ini", "Language/Vemar.ini", "Rapor/DevriyeRaporu.html"})
        writeText(root.filePath(QStringLiteral("usr/share/velmarond/") + rel),
                  readText(QStringLiteral(VELMAROND_SOURCE_DIR "/data/") + rel));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VELMAROND_HOME");
    env.insert("HOME", root.filePath("home"));
    env.insert("XDG_DATA_HOME", root.filePath("home/data"));

    CliRun r = runCli({"set-password", "admin"}, "yeni\n", env, bin);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString folder = root.filePath("home/data/velmarond");
    EXPECT_EQ(readText(folder + "/Rapor/DevriyeRaporu.html"), readText(VELMAROND_SOURCE_DIR "/data/Rapor/DevriyeRaporu.html"));
    EXPECT_TRUE(Settings(folder + "/Settings.ini").checkAdminPassword("yeni"));

    // Without XDG_DATA_HOME: ~/.local/share.
    env.remove("XDG_DATA_HOME");
    r = runCli({"set-password", "admin"}, "yeni\n", env, bin);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root.filePath("home/.local/share/velmarond/Language/Vemar.ini")));

    // The place of the folder is taken by a file: it cannot be made.
    writeText(root.filePath("blocked"), "a file");
    env.insert("XDG_DATA_HOME", root.filePath("blocked"));
    r = runCli({"set-password", "admin"}, "yeni\n", env, bin);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("cannot be created")) << r.err.toStdString();

    // A folder given that does not exist.
    r = runCli({"--program-folder", root.filePath("nowhere"), "bootstrap"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("does not exist")) << r.err.toStdString();

    // A read-only folder (root may write anywhere, so only as another user).
    if (::geteuid() != 0) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        r = runCli({"--program-folder", folder, "bootstrap"});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("read-only")) << r.err.toStdString();
    }
}

// A range that cannot be read stops the report before anything is written.
TEST(CliInstall, UnreadableRangeWritesNothing)
{
    QTemporaryDir tmp;
    writeText(tmp.filePath("Data.ini"), readText(VELMAROND_SOURCE_DIR "/data/Data.ini"));
    writeText(tmp.filePath("Language/Vemar.ini"), readText(VELMAROND_SOURCE_DIR "/data/Language/Vemar.ini"));
    for (const char* from : {"yesterdayy", "-7x", "32.12.2026 00:00", "last month", "31.02.2026"}) {
        const CliRun r = runCli({"--program-folder", tmp.path(), "report", "patrol", "--from", from, "--to", "today",
                                 "--pdf", tmp.filePath("out.pdf")});
        EXPECT_EQ(r.code, 1) << from;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(from)) && r.err.contains("yesterday")) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("out.pdf")));
    }
}

// A range option given empty, or a --from later than the --to, is wrong usage (status 2) in
// every report that takes a range, named in the error, before anything is written; an equal
// --from and --to is a range of its own.
TEST(CliInstall, EmptyOrReversedRangeIsWrongUsage)
{
    QTemporaryDir tmp;
    writeText(tmp.filePath("Data.ini"), readText(VELMAROND_SOURCE_DIR "/data/Data.ini"));
    writeText(tmp.filePath("Language/Vemar.ini"), readText(VELMAROND_SOURCE_DIR "/data/Language/Vemar.ini"));
    const struct {
        QStringList range;
        const char* said;
    } cases[] = {
        {{"--from", "", "--to", "today"}, "--from is given without a time"},
        {{"--from", "  ", "--to", "today"}, "--from is given without a time"},
        {{"--from", "yesterday", "--to", ""}, "--to is given without a time"},
        {{"--from", "yesterday", "--to"}, "--to is given without a time"},
        {{"--from", "today", "--to", "yesterday"}, "is later than --to"},
        {{"--from", "13.12.2026 10:00", "--to", "13.12.2026 09:59"}, "--from 13.12.2026 10:00 is later than --to 13.12.2026 09:59"},
        {{"--to", "-3d"}, "is later than --to"},   // the default --from, a day ago
    };
    const QString out = tmp.filePath("out.pdf");
    for (const char* report : {"movements", "patrol", "tour", "unchecked", "checkpoint", "events", "impacts", "horizontal"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(report) + " " + c.range.join(QLatin1Char('|')).toStdString());
            const CliRun r = runCli(QStringList{"--program-folder", tmp.path(), "report", report, "--pdf", out} + c.range);
            EXPECT_EQ(r.code, 2) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(out));
        }
        // Equal ends pass the check (and then fail on the missing database).
        const CliRun r = runCli({"--program-folder", tmp.path(), "report", report, "--from", "13.12.2026 10:00",
                                 "--to", "13.12.2026 10:00", "--pdf", out});
        EXPECT_NE(r.code, 2) << report << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("later than")) << r.err.toStdString();
    }
}

namespace {
// The local SMTP server of tests/support/smtp_server.py (Debian's python3-aiosmtpd), accepting
// one login and keeping each message it accepts as a file.
class SmtpServer {
public:
    // With a certificate and key the server offers STARTTLS and takes logins only after it.
    SmtpServer(const QString& user, const QString& password, const QStringList& tls = {})
    {
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral(VELMAROND_SOURCE_DIR "/tests/support/smtp_server.py"), dir_.path(), user, password};
        if (!tls.isEmpty())
            args << QStringLiteral("--starttls") << tls;
        proc_.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-W"), QStringLiteral("ignore")} + args);
        EXPECT_TRUE(proc_.waitForStarted(10000));
        QByteArray out;
        while (!out.contains('\n') && proc_.waitForReadyRead(10000))
            out += proc_.readAllStandardOutput();
        port = out.trimmed().toInt();
        EXPECT_GT(port, 0) << out.constData();
    }
    ~SmtpServer()
    {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(5000))
            proc_.kill();
    }
    QStringList messages() const
    {
        QStringList out;
        for (const QString& f : QDir(dir_.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
            out << QString::fromUtf8(readText(dir_.filePath(f)));
        return out;
    }
    // What the server logged (logins.txt, rcpt.txt): every login tried, every recipient given.
    QString logged(const QString& name) const { return QString::fromUtf8(readText(dir_.filePath(name))); }
    int port = 0;

private:
    QTemporaryDir dir_;
    QProcess proc_;
};

} // namespace

// A report for a timer: relative range, a file per day, --quiet prints nothing; then the files
// written are mailed: accepted by the server, refused login, server down.
TEST(CliInstall, QuietDailyReportAndItsMail)
{
    TestContext t(QStringLiteral("cli_mail"));
    t.open();
    const QString folder = t.folder.root();
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList report{"--program-folder", folder, "--quiet", "report", "patrol", "--from", "yesterday",
                             "--to", "today", "--pdf", t.folder.path("devriye-{from}.pdf")};
    CliRun r = runCli(report);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(r.err, QString());
    const QString pdf = t.folder.path(QStringLiteral("devriye-%1.pdf").arg(yesterday));
    EXPECT_TRUE(readText(pdf).startsWith("%PDF")) << pdf.toStdString();

    SmtpServer smtp(QStringLiteral("ofis"), QStringLiteral("posta-sifresi"));
    Settings settings(t.folder.path("Settings.ini"));
    settings.setEntry("Mail/Server", "127.0.0.1");
    settings.setEntry("Mail/Port", QString::number(smtp.port));
    settings.setEntry("Mail/Security", "none");   // a relay on this machine
    settings.setEntry("Mail/User", "ofis");
    settings.setEntry("Mail/Sender", "velmarond@site.example");
    settings.setEntry("Mail/Recipients", "sef@site.example; vardiya@site.example");
    settings.setEntry("Mail/Password", "posta-sifresi");
    settings.setEntry("Mail/AllowPlainLogin", "true");   // the login goes without TLS to this machine only
    EXPECT_EQ(QFile::permissions(t.folder.path("Settings.ini")) & (QFile::ReadGroup | QFile::ReadOther), 0);

    r = runCli(report + QStringList{"--mail"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out + r.err, QString());
    const QStringList mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails[0].contains("X-Envelope-To: sef@site.example,vardiya@site.example")) << mails[0].toStdString();
    EXPECT_TRUE(mails[0].contains(QStringLiteral("filename=\"devriye-%1.pdf\"").arg(yesterday))) << mails[0].toStdString();
    EXPECT_TRUE(mails[0].contains(QString::fromLatin1(readText(pdf).left(300).toBase64().left(40))));

    // A wrong password: refused, said so, the password not printed, status 8, the file kept.
    settings.setEntry("Mail/Password", "yanlis-sifre");
    r = runCli(report + QStringList{"--mail"});
    EXPECT_EQ(r.code, 8);
    EXPECT_TRUE(r.err.contains("refused the login of user 'ofis'")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("yanlis-sifre"));
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(smtp.messages().size(), 1);

    // TLS demanded (the default) from a server that offers none: nothing is sent in the clear.
    settings.setEntry("Mail/Password", "posta-sifresi");
    settings.setEntry("Mail/Security", "starttls");
    r = runCli(report + QStringList{"--mail"});
    EXPECT_EQ(r.code, 8);
    EXPECT_TRUE(r.err.contains("TLS")) << r.err.toStdString();
    EXPECT_EQ(smtp.messages().size(), 1);

    // A server that offers STARTTLS with a certificate of its own, trusted through Mail/CaFile.
    {
        QTemporaryDir certs;
        const QString cert = certs.filePath("cert.pem"), key = certs.filePath("key.pem");
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0) << openssl.readAllStandardError().constData();
        SmtpServer secure(QStringLiteral("ofis"), QStringLiteral("posta-sifresi"), {cert, key});
        settings.setEntry("Mail/Port", QString::number(secure.port));
        // Not trusted yet: refused, nothing sent.
        r = runCli(report + QStringList{"--mail"});
        EXPECT_EQ(r.code, 8);
        EXPECT_TRUE(r.err.contains("TLS") || r.err.contains("certificate")) << r.err.toStdString();
        settings.setEntry("Mail/CaFile", cert);
        r = runCli(report + QStringList{"--mail"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(secure.messages().size(), 1);
    }

    // Nobody listening.
    int downPort = 0;
    {
        SmtpServer gone(QStringLiteral("x"), QStringLiteral("y"));
        downPort = gone.port;
    }
    settings.setEntry("Mail/Security", "none");
    settings.setEntry("Mail/Port", QString::number(downPort));
    r = runCli(report + QStringList{"--mail"});
    EXPECT_EQ(r.code, 8);
    EXPECT_TRUE(r.err.contains("could not be reached")) << r.err.toStdString();

    // Mail asked for without the settings: refused before anything is written.
    settings.setEntry("Mail/Server", "");
    QFile::remove(pdf);
    r = runCli(report + QStringList{"--mail"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Mail/Server")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

// A mail value with a line break or a NUL would add SMTP commands or headers of its own: every
// one is refused before connecting (the server hears no recipient), the report stays written,
// the error names the value. A password goes without TLS only to this machine, and only when
// Mail/AllowPlainLogin says so.
TEST(CliInstall, MailRefusesLineBreaksAndPasswordsWithoutTls)
{
    TestContext t(QStringLiteral("cli_mail_safe"));
    t.open();
    const QString folder = t.folder.root();
    SmtpServer smtp(QStringLiteral("ofis"), QStringLiteral("posta-sifresi"));
    Settings settings(t.folder.path("Settings.ini"));
    const QList<QPair<QString, QString>> good{{"Mail/Server", "127.0.0.1"},
                                              {"Mail/Port", QString::number(smtp.port)},
                                              {"Mail/Security", "none"},
                                              {"Mail/User", "ofis"},
                                              {"Mail/Password", "posta-sifresi"},
                                              {"Mail/AllowPlainLogin", "true"},
                                              {"Mail/Sender", "velmarond@site.example"},
                                              {"Mail/Recipients", "sef@site.example"}};
    const auto reset = [&] {
        for (const auto& e : good)
            settings.setEntry(e.first, e.second);
    };
    const QString pdf = t.folder.path("devriye.pdf");
    const auto report = [&](const QString& out) {
        return runCli({"--program-folder", folder, "--quiet", "report", "patrol", "--from", "yesterday", "--to", "today",
                       "--pdf", out, "--mail"});
    };

    const QString nul = QStringLiteral("velmarond@site.example") + QChar(0) + QStringLiteral("x");
    const struct {
        const char* key;
        QString value;
        const char* named;   // in the error
    } injected[] = {
        {"Mail/Sender", "velmarond@site.example>\r\nRCPT TO:<kotu@evil.example", "Mail/Sender holds a line break"},
        {"Mail/Recipients", "sef@site.example>\r\nRCPT TO:<kotu@evil.example",
         "Mail/Recipients (recipient 1, \"sef@site.example>\\r\\nRCPT TO:<kotu@evil.example\")"},
        {"Mail/Recipients", "sef@site.example;x@y\rRCPT TO:<kotu@evil.example>", "recipient 2"},
        {"Mail/User", "ofis\r\nRCPT TO:<kotu@evil.example>", "Mail/User holds"},
        {"Mail/Server", "127.0.0.1\r\nRCPT TO:<kotu@evil.example>", "Mail/Server holds"},
        {"Mail/Sender", nul, "Mail/Sender holds"},
    };
    for (const auto& c : injected) {
        SCOPED_TRACE(c.named);
        reset();
        settings.setEntry(QString::fromLatin1(c.key), c.value);
        ASSERT_EQ(settings.entry(QString::fromLatin1(c.key)), c.value);
        QFile::remove(pdf);
        const CliRun r = report(pdf);
        EXPECT_EQ(r.code, 8) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.named))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("the message was not sent")) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(pdf));
        EXPECT_EQ(smtp.logged("rcpt.txt"), QString());
        EXPECT_EQ(smtp.messages().size(), 0);
    }

    // An attachment whose file name holds a line break would split its MIME header.
    reset();
    const QString split = t.folder.path("devriye\r\nContent-Type: text-html; x=.pdf");
    CliRun r = report(split);
    EXPECT_EQ(r.code, 8) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the file name of the attachment") && r.err.contains("devriye\\r\\nContent-Type"))
        << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(split));
    EXPECT_EQ(smtp.logged("rcpt.txt"), QString());
    EXPECT_EQ(smtp.messages().size(), 0);

    // The same settings without a line break: sent, to the one recipient.
    r = report(pdf);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(smtp.logged("rcpt.txt"), QStringLiteral("sef@site.example\n"));
    EXPECT_EQ(smtp.messages().size(), 1);
    EXPECT_EQ(smtp.logged("logins.txt"), QStringLiteral("ofis\n"));

    // A password without TLS: refused before connecting unless the server is on the loopback
    // address and the setting allows it.
    const struct {
        const char* server;
        const char* allow;   // Mail/AllowPlainLogin; "": not set
        int code;
        const char* said;
    } plain[] = {
        {"127.0.0.1", "", 8, "set Mail/Security to starttls or tls, or, for a relay on this computer, Mail/AllowPlainLogin=true"},
        {"127.0.0.1", "false", 8, "Mail/AllowPlainLogin=true"},
        {"192.0.2.10", "true", 8, "would go to the mail server 192.0.2.10 unencrypted"},
        {"127.0.0.1.nip.example", "true", 8, "unencrypted"},
        {"127.0.0.1", "ja", 1, "Mail/AllowPlainLogin is \"ja\""},
        {"127.0.0.1", "TRUE", 0, ""},
    };
    int sent = 1;
    for (const auto& c : plain) {
        SCOPED_TRACE(c.server + std::string(" ") + c.allow);
        reset();
        settings.setEntry("Mail/Server", QString::fromLatin1(c.server));
        settings.setEntry("Mail/AllowPlainLogin", QString::fromLatin1(c.allow));
        r = report(pdf);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("posta-sifresi"));
        if (c.code == 0)
            ++sent;
        EXPECT_EQ(smtp.messages().size(), sent);
        EXPECT_EQ(smtp.logged("logins.txt").count(QLatin1Char('\n')), sent) << "a login was tried";
    }

    // No password (a relay that wants none): nothing to refuse, and the server's error comes
    // out unmasked and readable.
    int downPort = 0;
    {
        SmtpServer gone(QStringLiteral("x"), QStringLiteral("y"));
        downPort = gone.port;
    }
    reset();
    settings.setEntry("Mail/Password", "");
    settings.setEntry("Mail/AllowPlainLogin", "false");
    settings.setEntry("Mail/Port", QString::number(downPort));
    r = report(pdf);
    EXPECT_EQ(r.code, 8);
    EXPECT_TRUE(r.err.contains("could not be reached")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Failed to connect") || r.err.contains("Couldn't connect")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("***")) << r.err.toStdString();
}

// The language of the command-line tool: --language, else [General] Language of Settings.ini,
// else Turkish; a language without a file is named.
TEST(CliInstall, LanguageFromTheArgumentOrTheSetting)
{
    QTemporaryDir tmp;
    for (const char* rel : {"Data.ini", "Language/Vemar.ini", "Language/English.ini"})
        writeText(tmp.filePath(QLatin1String(rel)), readText(QStringLiteral(VELMAROND_SOURCE_DIR "/data/") + rel));
    // A login the server refuses: the tool says so with the texts of the data module's section.
    writeText(tmp.filePath("Connection.txt"), ("Test@" + TestServer::server() + "@velmarond@wrong\n").toUtf8());
    QFile::setPermissions(tmp.filePath("Connection.txt"), QFile::ReadOwner | QFile::WriteOwner);
    struct Case {
        const char* setting;   // [General] Language, or null
        const char* argument;  // --language, or null
        const char* firstLine;
    } cases[] = {
        {nullptr, nullptr, "Veritabanı sunucusuna bağlanılamadı veya veritabanı hazırlanamadı."},
        {"English", nullptr, "Could not connect to the database server or could not prepare the database."},
        {"English", "Turkish", "Veritabanı sunucusuna bağlanılamadı veya veritabanı hazırlanamadı."},
        {nullptr, "English", "Could not connect to the database server or could not prepare the database."},
    };
    for (const Case& c : cases) {
        QFile::remove(tmp.filePath("Settings.ini"));
        if (c.setting)
            writeText(tmp.filePath("Settings.ini"), QByteArray("[General]\nLanguage=") + c.setting + "\n");
        QStringList args{"--program-folder", tmp.path()};
        if (c.argument)
            args << "--language" << QString::fromLatin1(c.argument);
        const CliRun r = runCli(args << "bootstrap");
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(r.out.section(QLatin1Char('\n'), 0, 0).trimmed(), QString::fromUtf8(c.firstLine))
            << (c.setting ? c.setting : "-") << " / " << (c.argument ? c.argument : "-") << ": " << r.out.toStdString() << r.err.toStdString();
    }
    const CliRun r = runCli({"--program-folder", tmp.path(), "--language", "Klingon", "bootstrap"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Language/Klingon.ini")) << r.err.toStdString();
}

namespace {
// The commands of a shipped systemd unit as systemd runs them: ExecStartPre= then ExecStart=,
// in order; "%h" is the home folder; a word "${NAME}" is the variable's value as one argument
// (an empty value included), the values from the unit's Environment= lines unless `env` sets
// them. /usr/bin/velmarond-cli is the built tool.
QList<QStringList> unitCommands(const QString& unit, const QString& home, QProcessEnvironment& env)
{
    QList<QStringList> pre, main;
    for (const QString& line : QString::fromUtf8(readText(unit)).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || eq < 0)
            continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == QLatin1String("Environment")) {
            const qsizetype e = value.indexOf(QLatin1Char('='));
            if (!env.contains(value.left(e)))
                env.insert(value.left(e), value.mid(e + 1));
            continue;
        }
        if (key != QLatin1String("ExecStartPre") && key != QLatin1String("ExecStart"))
            continue;
        QStringList words;
        for (QString w : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            w.replace(QLatin1String("%h"), home);
            static const QRegularExpression variable(QStringLiteral("^\\$\\{(\\w+)\\}$"));
            if (const auto m = variable.match(w); m.hasMatch())
                w = env.value(m.captured(1));
            words << w;
        }
        EXPECT_TRUE(words.first().startsWith(QLatin1Char('/'))) << line.toStdString();   // no prefixes, no shell
        if (words.first() == QLatin1String("/usr/bin/velmarond-cli"))
            words.first() = QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli");
        (key == QLatin1String("ExecStart") ? main : pre) << words;
    }
    return pre + main;
}
}

// The shipped report timer's service, run as systemd runs it: without a tour named it writes
// the patrol report and skips the tour step without failing; with a tour (its name holds a
// blank) it writes that tour's report too.
TEST(CliInstall, ShippedReportServiceRunsWithOrWithoutATour)
{
    TourFixture f(QStringLiteral("cli_units"));
    f.tour(1, QStringLiteral("Gece Turu"), 10, 15, QStringLiteral("01:30"), QStringLiteral("E"), {QStringLiteral("22:00")},
           {QStringLiteral("A")});
    f.flush();
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    for (const char* tour : {"", "Gece Turu"}) {
        SCOPED_TRACE(tour);
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("VELMAROND_HOME"), f.tc.folder.root());
        if (*tour)
            env.insert(QStringLiteral("VELMAROND_TOUR"), QString::fromUtf8(tour));
        const QList<QStringList> commands =
            unitCommands(QStringLiteral(VELMAROND_SOURCE_DIR "/packaging/systemd/velmarond-reports.service"), home.path(), env);
        ASSERT_EQ(commands.size(), 3);
        for (const QStringList& c : commands) {
            const CliRun r = runCli(c.mid(1), {}, env, c.first());
            EXPECT_EQ(r.code, 0) << c.join(QLatin1Char(' ')).toStdString() << "\n" << r.out.toStdString() << r.err.toStdString();
            EXPECT_EQ(r.out + r.err, QString()) << c.join(QLatin1Char(' ')).toStdString();   // --quiet
        }
        EXPECT_TRUE(readText(home.filePath(QStringLiteral("Velmarond-Raporlar/devriye-%1.pdf").arg(yesterday))).startsWith("%PDF"));
        EXPECT_EQ(QFileInfo::exists(home.filePath(QStringLiteral("Velmarond-Raporlar/tur-%1.pdf").arg(yesterday))), *tour != 0);
    }
}

// The manual pages: groff finds nothing to warn about, and the page of velmarond-cli has an
// entry for every command the tool's usage lists and every report `velmarond-cli report` lists,
// each headed by its synopsis on one line, as the tool prints it.
TEST(CliInstall, ManualPageHasEveryCommandAndReportWithoutWarnings)
{
    const QString cliPage = QStringLiteral(VELMAROND_SOURCE_DIR "/packaging/man/velmarond-cli.1");
    for (const QString& page : {cliPage, QStringLiteral(VELMAROND_SOURCE_DIR "/packaging/man/velmarond.1")}) {
        QProcess groff;
        groff.start(QStringLiteral("groff"), {QStringLiteral("-ww"), QStringLiteral("-man"), QStringLiteral("-z"), page});
        ASSERT_TRUE(groff.waitForFinished(30000)) << "groff is needed (groff-base)";
        EXPECT_EQ(groff.exitCode(), 0) << page.toStdString();
        EXPECT_EQ(QString::fromUtf8(groff.readAllStandardError()), QString()) << page.toStdString();
    }
    // The page as a wide terminal shows it, without bold or underlining.
    QProcess render;
    render.start(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-rLL=200n"),
                                           QStringLiteral("-P-cbou"), cliPage});
    ASSERT_TRUE(render.waitForFinished(30000));
    QStringList shown;
    for (const QString& line : QString::fromUtf8(render.readAllStandardOutput()).split(QLatin1Char('\n')))
        shown << line.trimmed().replace(QChar(0x2010), QLatin1Char('-')).replace(QChar(0x2212), QLatin1Char('-'));

    // "  poll [--port PATH]...   find the box ...": the synopsis ends at the first wide gap.
    QTemporaryDir folder;
    static const QRegularExpression entry(QStringLiteral("^  ([a-z].*?)\\s{3,}\\S"));
    QStringList synopses;
    for (const QStringList& args : {QStringList{}, QStringList{"--program-folder", folder.path(), "report"}}) {
        const CliRun usage = runCli(args);
        EXPECT_EQ(usage.code, 2);
        for (const QString& line : usage.err.split(QLatin1Char('\n')))
            if (const auto m = entry.match(line); m.hasMatch())
                synopses << m.captured(1);
    }
    EXPECT_EQ(synopses.size(), 10 + 9) << synopses.join(QLatin1Char('\n')).toStdString();   // ten commands, nine reports
    // A synopsis shorter than the indent has its text on the same line ("repair   Run the ...").
    for (const QString& s : synopses)
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](const QString& l) { return l == s || l.startsWith(s + QLatin1Char(' ')); }))
            << "no entry headed \"" << s.toStdString() << "\" in velmarond-cli(1)";
}

namespace {
void writeExecutable(const QString& path, const QByteArray& text)
{
    writeText(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
}

// scripts/run.sh writes Connection.txt (a password inside) at mode 0600 before any program reads
// it, with the usual umask 022 and over a file an older run left readable. The script runs in
// a copy of the project whose build, server and programs are stand-ins: each program notes the
// file's mode when it starts.
TEST(RunScript, ConnectionFileIsOwnerOnlyBeforeAnyProgramReadsIt)
{
    for (const bool realServer : {false, true}) {
        SCOPED_TRACE(realServer ? "--server" : "private server");
        QTemporaryDir project;
        const QString log = project.filePath("modes.log");
        writeExecutable(project.filePath("scripts/run.sh"), readText(VELMAROND_SOURCE_DIR "/scripts/run.sh"));
        writeExecutable(project.filePath("scripts/build.sh"), "#!/bin/sh\n");
        writeExecutable(project.filePath("scripts/db-server.sh"), "#!/bin/sh\n");
        writeText(project.filePath("data/Data.ini"), "");
        writeText(project.filePath("tools/sample-site.sql"), "");
        QDir().mkpath(project.filePath(".run/db"));
        const QByteArray notesMode = "#!/bin/sh\necho \"$(basename \"$0\") $(stat -c %a \"$2/Connection.txt\")\" >> '" +
                                     log.toUtf8() + "'\n";
        writeExecutable(project.filePath("build/velmarond-cli"), notesMode);
        writeExecutable(project.filePath("build/velmarond"), notesMode);
        writeExecutable(project.filePath("build/tools/velmarond-sim"),
                        "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --link ] && touch \"$2\"; shift; done\n");
        writeExecutable(project.filePath("bin/mariadb"), "#!/bin/sh\ncat > /dev/null\n");
        // An older run's file, readable by others.
        writeText(project.filePath(".run/program/Connection.txt"), "Eski@127.0.0.1@velmarond@velmarond\n");
        QFile::setPermissions(project.filePath(".run/program/Connection.txt"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", project.filePath("bin") + ":" + env.value("PATH"));
        env.insert("DISPLAY", ":99");
        env.remove("VELMAROND_BUILD_DIR");
        env.insert("VELMAROND_DB_PASSWORD", "gizli");
        QProcess run;
        run.setProcessEnvironment(env);
        run.setChildProcessModifier([] { ::umask(022); });
        QStringList args{project.filePath("scripts/run.sh")};
        if (realServer)
            args << "--server" << "db.site.example:3306" << "--user" << "vemar";
        run.start("bash", args);
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();

        const QStringList modes = QString::fromUtf8(readText(log)).split('\n', Qt::SkipEmptyParts);
        const QStringList expected = realServer ? QStringList{"velmarond 600"} : QStringList{"velmarond-cli 600", "velmarond 600"};
        EXPECT_EQ(modes.join(", ").toStdString(), expected.join(", ").toStdString());
        EXPECT_EQ(readText(project.filePath(".run/program/Connection.txt")),
                  realServer ? "Sunucu@db.site.example:3306@vemar@gizli\n" : "Yerel@127.0.0.1:33306@velmarond@velmarond\n");
    }
}
