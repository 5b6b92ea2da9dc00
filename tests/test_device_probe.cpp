// The box probe over a list of ports, all probed at once: the first port in list order that
// greets wins, whichever answers first; a port another program holds or this user may not open
// is reported as such (window and command line) instead of as a port without a box.
#include "app/Poll.h"
#include "app/ui/AnaMenuFRM.h"
#include "device/DeviceCommands.h"
#include "device/SerialLink.h"
#include "tests/support/ReaderSim.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QLabel>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <tuple>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Outcome = PortProbe::Outcome;

const QStringList kSilent{QStringLiteral("--fault"), QStringLiteral("no-box")};

// Another program holding a port: flock(1) keeps the port locked while its command sleeps
// (the command itself does not inherit the lock, so ending flock lets the port go).
class PortHolder {
public:
    explicit PortHolder(const QString& port)
    {
        proc_.start(QStringLiteral("flock"), {QStringLiteral("-x"), QStringLiteral("-o"), port, QStringLiteral("sleep"), QStringLiteral("60")});
        EXPECT_TRUE(proc_.waitForStarted(5000));
        // Held once a link of ours is refused as busy.
        QElapsedTimer t;
        t.start();
        SerialLink probe;
        while (t.elapsed() < 5000 && (probe.open(port) || probe.lastFailure() != PortFailure::Busy)) {
            probe.close();
            QThread::msleep(20);
        }
        EXPECT_EQ(probe.lastFailure(), PortFailure::Busy);
    }
    ~PortHolder()
    {
        proc_.kill();
        proc_.waitForFinished(2000);
    }

private:
    QProcess proc_;
};

QList<Outcome> outcomes(const ProbeResult& r)
{
    QList<Outcome> out;
    for (const PortProbe& p : r.ports)
        out << p.outcome;
    return out;
}
}

// Which port wins, and what each port did, for boxes spread over the list.
TEST(PortProbe, FirstPortInListOrderThatGreetsWins)
{
    // The first box answers the probe late: the second answers sooner but must not win.
    ReaderSim slow(QStringLiteral("slow"), {QStringLiteral("--greet-delay-ms"), QStringLiteral("700")});
    ReaderSim fast(QStringLiteral("fast"), {});
    ReaderSim silent(QStringLiteral("silent"), kSilent);
    ReaderSim extra(QStringLiteral("extra"), {QStringLiteral("--fault"), QStringLiteral("greeting-extra")});
    const QString missing = QStringLiteral("/dev/velmarond-no-such-port");

    struct Case {
        const char* name;
        QStringList ports;
        QString winner;          // empty: no box
        QList<Outcome> decided;  // outcomes of the ports before and at the winner (all without one)
    };
    const Case cases[] = {
        {"box on the second port", {silent.port(), fast.port()}, fast.port(), {Outcome::Silent, Outcome::Greeted}},
        {"both greet: the first in list order", {slow.port(), fast.port()}, slow.port(), {Outcome::Greeted}},
        {"wrong greeting, missing port, then the box", {extra.port(), missing, fast.port()}, fast.port(),
         {Outcome::Silent, Outcome::Failed, Outcome::Greeted}},
        {"no box", {missing, silent.port()}, QString(), {Outcome::Failed, Outcome::Silent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialLink link;
        const ProbeResult r = DeviceCommands::probe(link, c.ports);
        EXPECT_EQ(r.found, !c.winner.isEmpty());
        EXPECT_EQ(r.port, c.winner);
        EXPECT_EQ(r.tried, c.winner.isEmpty() ? c.ports : c.ports.mid(0, c.ports.indexOf(c.winner) + 1));
        ASSERT_EQ(r.ports.size(), c.ports.size());
        EXPECT_EQ(outcomes(r).mid(0, c.decided.size()), c.decided);
        if (r.found) {
            // The box's port is open on the link and answers the next command at once.
            EXPECT_EQ(link.portName(), c.winner);
            EXPECT_EQ(DeviceCommands::readVersion(link).state, AnswerState::Good);
        } else {
            // No box: the port last in the list stays open, as after a probe one port at a time.
            EXPECT_EQ(link.portName(), c.ports.last());
        }
    }
    EXPECT_EQ(DeviceCommands::probe(*std::make_unique<SerialLink>(), {}).ports.size(), 0);
    const ProbeResult gone = [&] {
        SerialLink link;
        return DeviceCommands::probe(link, {missing});
    }();
    EXPECT_EQ(gone.ports.value(0).failure, PortFailure::Missing);
    // Every port took the probe frame, whether or not its answer was waited for.
    EXPECT_TRUE(fast.waitForFrame(QStringLiteral("25 00 01 02 03 04")));
    EXPECT_TRUE(silent.waitForFrame(QStringLiteral("25 00 01 02 03 04")));
}

// A port probed while the link holds it, and a port another program holds.
TEST(PortProbe, PortHeldByAnotherProgramIsBusyNotWithoutABox)
{
    ReaderSim held(QStringLiteral("held"), {});
    ReaderSim box(QStringLiteral("box"), {});
    SerialLink link;
    ASSERT_TRUE(link.open(box.port()));
    // The link's own port is let go before the probe, so it is found again.
    ProbeResult r = DeviceCommands::probe(link, {box.port()});
    EXPECT_TRUE(r.found);

    // A probe that found the box left a silent port's worker waiting: the next probe waits
    // for it instead of taking our own worker for another program.
    ReaderSim silent(QStringLiteral("silent"), kSilent);
    r = DeviceCommands::probe(link, {box.port(), silent.port()});
    EXPECT_TRUE(r.found);
    r = DeviceCommands::probe(link, {silent.port()});
    ASSERT_EQ(r.ports.size(), 1);
    EXPECT_EQ(r.ports[0].outcome, Outcome::Silent);

    PortHolder other(held.port());
    r = DeviceCommands::probe(link, {held.port(), box.port()});
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.port, box.port());
    EXPECT_EQ(r.ports[0].outcome, Outcome::Failed);
    EXPECT_EQ(r.ports[0].failure, PortFailure::Busy);
    EXPECT_TRUE(held.frames().isEmpty());

    r = DeviceCommands::probe(link, {held.port()});
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.failedWith(PortFailure::Busy), QStringList{held.port()});
    EXPECT_FALSE(link.isOpen());
}

// The kinds of open errors, and the texts the window shows for a busy and a closed port.
TEST(PortProbe, OpenErrorsAreClassifiedAndExplained)
{
    const struct {
        int error;
        PortFailure kind;
    } table[] = {
        {EACCES, PortFailure::NoPermission}, {EPERM, PortFailure::NoPermission}, {EBUSY, PortFailure::Busy},
        {EWOULDBLOCK, PortFailure::Busy},    {ENOENT, PortFailure::Missing},     {ENODEV, PortFailure::Missing},
        {ENXIO, PortFailure::Missing},       {EIO, PortFailure::Other},
    };
    for (const auto& c : table)
        EXPECT_EQ(SerialLink::classifyOpenError(c.error), c.kind) << c.error;

    TestContext t(QStringLiteral("probetexts"));
    t.ctx.language = LanguageTable::load(t.ctx.path(QStringLiteral("Language/Vemar.ini")));
    ProbeResult r;
    r.tried = {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")};
    r.ports = {{QStringLiteral("/dev/ttyS0"), Outcome::Silent, PortFailure::None},
               {QStringLiteral("/dev/ttyUSB0"), Outcome::Failed, PortFailure::NoPermission},
               {QStringLiteral("/dev/ttyUSB1"), Outcome::Failed, PortFailure::Busy}};
    const QStringList texts = Poll::portProblemTexts(t.ctx, r);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("/dev/ttyUSB0")));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("dialout")));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("usermod -aG dialout ") + Poll::userName()));
    EXPECT_TRUE(texts[1].contains(QStringLiteral("/dev/ttyUSB1")));
    EXPECT_TRUE(texts[1].contains(QStringLiteral("başka bir program")));
    r.found = true;
    EXPECT_TRUE(Poll::portProblemTexts(t.ctx, r).isEmpty());
}

// The main window after a poll whose only port is held: the status bar says it is busy; the
// next poll that finds the box takes the text away.
TEST(PortProbe, MainWindowSaysThePortIsBusy)
{
    // A box without its reader: the fetch ends after the poll.
    ReaderSim box(QStringLiteral("box"), {QStringLiteral("--fault"), QStringLiteral("no-reader")});
    TestContext t(QStringLiteral("probewin"));
    t.open();
    t.exec(QStringLiteral("insert into sirket (Kod, SMS, Aciklama) values (?, ?, ?)"),
           {QStringLiteral("Güvenlik A.Ş."), QString(), QString()});
    t.ctx.settings.setExtraPorts({box.port()});
    std::unique_ptr<AnaMenuFRM> w;
    {
        PortHolder other(box.port());
        w = std::make_unique<AnaMenuFRM>(t.ctx);
        w->show();
        auto* status = w->statusBar()->findChild<QLabel*>(QStringLiteral("PortStatus"));
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->isVisible());
        // A long message is shortened in the status bar; its whole text is the label's tooltip.
        const QString shown = status->toolTip().isEmpty() ? status->text() : status->toolTip();
        EXPECT_TRUE(shown.contains(box.port())) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("başka bir program"))) << shown.toStdString();
        EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("Image2"))->isVisible());
    }
    w->AdvGlowButton_BilgiCekClick();
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("Image3"))->isVisible());
    EXPECT_FALSE(w->statusBar()->findChild<QLabel*>(QStringLiteral("PortStatus"))->isVisible());
}

// velmarond-cli poll (and fetch): a busy port and a port this user may not open are said as such. The
// second runs the tool as an unprivileged user on the simulator's terminal device, which only
// its owner may open: the system itself refuses with EACCES.
TEST(PortProbe, CommandLineSaysBusyAndHowToGetThePermission)
{
    ReaderSim box(QStringLiteral("box"), {});
    TestContext t(QStringLiteral("probecli"));
    t.open();
    const QString device = QFileInfo(box.port()).canonicalFilePath();
    auto poll = [&](const QStringList& extra, std::function<void()> modifier = {}) {
        QProcess p;
        p.setProgram(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"));
        p.setArguments(QStringList{QStringLiteral("--program-folder"), t.folder.root(), QStringLiteral("poll")} + extra);
        if (modifier)
            p.setChildProcessModifier(modifier);
        p.start();
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    {
        PortHolder other(device);
        const auto [code, out] = poll({QStringLiteral("--port"), device});
        EXPECT_EQ(code, 3);
        EXPECT_TRUE(out.contains(QStringLiteral("Box:             port %1 is busy (held by another program)").arg(device)))
            << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("Box:             not found ("))) << out.toStdString();
        // The fetch says so too, and ends on it.
        QProcess fetch;
        fetch.start(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"),
                    {QStringLiteral("--program-folder"), t.folder.root(), QStringLiteral("fetch"), QStringLiteral("--port"), device});
        ASSERT_TRUE(fetch.waitForFinished(60000));
        EXPECT_EQ(fetch.exitCode(), 3);
        const QString err = QString::fromUtf8(fetch.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("fetch: port %1 is busy (held by another program)").arg(device))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("did not answer"))) << err.toStdString();
    }

    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root to run the tool as another user";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // The unprivileged user may read the program folder and reach the tool; the terminal
    // device stays its owner's alone.
    ASSERT_EQ(::chmod(device.toLocal8Bit().constData(), 0600), 0);
    QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rwX"), t.folder.root()});
    const auto [code, out] = poll({QStringLiteral("--port"), device}, [uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(99);
    });
    ASSERT_NE(code, 99);
    EXPECT_EQ(code, 3) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Box:             no permission to open port %1; add the user to the "
                                            "'dialout' group (sudo usermod -aG dialout nobody) and log in again")
                                 .arg(device)))
        << out.toStdString();
}

// A port named with --port is the only port tried: the box on the port of the setting
// ExtraPorts is not used instead of it, and a named port that does not exist is an error naming
// it (poll, download and fetch alike).
TEST(PortProbe, PortNamedOnTheCommandLineIsTheOnlyPortTried)
{
    ReaderSim other(QStringLiteral("other"), {});
    ReaderSim named(QStringLiteral("named"), {});
    TestContext t(QStringLiteral("probenamed"));
    t.open();
    t.ctx.settings.setExtraPorts({other.port()});
    const QString missing = QStringLiteral("/dev/velmarond-no-such-port");
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"),
                QStringList{QStringLiteral("--program-folder"), t.folder.root()} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                               QString::fromUtf8(p.readAllStandardError()));
    };

    const struct {
        const char* command;
        int exitCode;
        const char* error;   // on standard error, %1 the port
    } absent[] = {
        {"poll", 3, "Box:             port %1 does not exist"},
        {"download", 3, "Box:             port %1 does not exist"},
        {"fetch", 3, "fetch: port %1 does not exist"},
    };
    for (const auto& c : absent) {
        SCOPED_TRACE(c.command);
        const auto [code, out, err] = run({QString::fromLatin1(c.command), QStringLiteral("--port"), missing, QStringLiteral("--no")});
        EXPECT_EQ(code, c.exitCode) << out.toStdString() << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.error).arg(missing))) << err.toStdString();
        EXPECT_FALSE(out.contains(other.port())) << out.toStdString();
    }
    EXPECT_TRUE(other.frames().isEmpty()) << other.frames().join(QLatin1Char(' ')).toStdString();

    // The named port is used, and only it; without --port the setting's port is found as before.
    auto [code, out, err] = run({QStringLiteral("poll"), QStringLiteral("--port"), named.port()});
    EXPECT_EQ(code, 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Box:             found on %1").arg(named.port()))) << out.toStdString();
    EXPECT_TRUE(other.frames().isEmpty());
    std::tie(code, out, err) = run({QStringLiteral("poll")});
    EXPECT_EQ(code, 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Box:             found on %1").arg(other.port()))) << out.toStdString();
}
