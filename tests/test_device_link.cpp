// The device link end to end: the real SerialLink against the reader simulator on a
// pseudo-terminal, the terminal row in the database, the three backup files.
#include "app/Poll.h"
#include "base/CalendarTime.h"
#include "device/DeviceCommands.h"
#include "device/Download.h"
#include "device/SerialLink.h"
#include "store/DataModule.h"
#include "tests/support/ReaderSim.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray kThreeReadings =
    "0A1B2C3D4E 2009-03-17 14:05:33\n"
    "FFCCCCAAAA 2009-03-17 14:06:10\n"
    "0102030405 2009-03-17 14:07:00\n";
const QString kLine1 = QStringLiteral("1234,0A1B2C3D4E,1 2009/03/17 14:05:33");

struct RecordingProgress : ProgressSink {
    int maximum = -1;
    QList<int> steps;
    bool finished = false;
    void start(int m, const QString& = QString()) override { maximum = m; }
    void step(int p) override { steps << p; }
    void finish() override { finished = true; }
};

struct RecordingObserver : PollObserver {
    QStringList order;
    void probed(const ProbeResult&) override { order << QStringLiteral("probe"); }
    void versionRead(const VersionResult&) override { order << QStringLiteral("version"); }
    void identityRead(const IdentityResult&) override { order << QStringLiteral("identity"); }
    void clockSet(const ClockResult&) override { order << QStringLiteral("clock"); }
    void recordCountRead(const RecordCountResult&) override { order << QStringLiteral("count"); }
    void memoryGaugeSet(const MemoryGauge&) override { order << QStringLiteral("gauge"); }
    void batteryRead(const BatteryResult&) override { order << QStringLiteral("battery"); }
    void shocksRead(const ShockResult&) override { order << QStringLiteral("shocks"); }
};

QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    if (all.isEmpty())
        return {};
    EXPECT_TRUE(all.endsWith("\r\n")) << path.toStdString();
    QStringList lines = QString::fromLatin1(all).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

QStringList allThree(const AppContext& ctx, int which)
{
    const QString paths[3] = {BackupFiles::monthlyArchive(ctx.folder, CalendarTime::localNow().date()),
                              BackupFiles::readingArchive(ctx.folder), BackupFiles::pendingReadings(ctx.folder)};
    return fileLines(paths[which]);
}

void makeMonthFolder(const AppContext& ctx)
{
    QDir().mkpath(QFileInfo(BackupFiles::monthlyArchive(ctx.folder, CalendarTime::localNow().date())).path());
}
}

TEST(DeviceLink, ProbeOnSecondPortPollDownloadAndClearByPolicy)
{
    // The first port greets with extra bytes and must be refused; the box is on the second.
    ReaderSim wrong(QStringLiteral("first"), {QStringLiteral("--fault"), QStringLiteral("greeting-extra")});
    ReaderSim box(QStringLiteral("second"),
                  {QStringLiteral("--generation"), QStringLiteral("2"), QStringLiteral("--fault"), QStringLiteral("top-bit"),
                   QStringLiteral("--battery"), QStringLiteral("1"), QStringLiteral("--shocks"), QStringLiteral("3"),
                   QStringLiteral("--production"), QStringLiteral("2009-05-29")},
                  kThreeReadings);
    TestContext t(QStringLiteral("devlink"));
    ReaderStatus reader;
    t.ctx.settings.setExtraPorts({wrong.port(), box.port()});
    t.open();
    makeMonthFolder(t.ctx);

    RecordingObserver seen;
    const PollResult poll = runPollSequence(t.ctx, reader, &seen);
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(seen.order.join(QLatin1Char(' ')), QStringLiteral("probe version identity clock count gauge battery shocks"));

    ASSERT_TRUE(poll.boxFound());
    EXPECT_EQ(poll.probe.port, box.port());
    EXPECT_EQ(poll.probe.tried, (QStringList{wrong.port(), box.port()}));
    EXPECT_EQ(wrong.frames(), QStringList{QStringLiteral("25 00 01 02 03 04")});
    EXPECT_EQ(reader.comPortText, box.port());
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from terminal")).toInt(), 1);
    EXPECT_EQ(t.scalar(QStringLiteral("select ComPort from terminal where Kayitno = 1")).toString(),
              DeviceCommands::comPortColumnText(box.port()));
    EXPECT_EQ(DeviceCommands::comPortColumnText(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(DeviceCommands::comPortColumnText(QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A9XK-if00-port0")),
              QStringLiteral("usb-FTDI_FT232R_A9XK"));
    EXPECT_EQ(t.scalar(QStringLiteral("select KartAralik from terminal")).toInt(), 0);
    EXPECT_EQ(t.scalar(QStringLiteral("select Terminal from terminal")).toString(), QStringLiteral("1234"));

    EXPECT_EQ(reader.readerVersion, QStringLiteral("VER2.0"));
    EXPECT_TRUE(poll.readerFound());
    EXPECT_EQ(reader.readerIdText, QStringLiteral("1234"));
    EXPECT_EQ(reader.productionDate, QDate(2009, 5, 29));
    EXPECT_EQ(reader.readerRecordCount, 3);
    // The result carries the status as this poll left it; the caller's copy is the same.
    EXPECT_EQ(poll.status.readerVersion, reader.readerVersion);
    EXPECT_EQ(poll.status.comPortText, box.port());
    EXPECT_EQ(poll.status.readerRecordCount, 3);
    EXPECT_EQ(poll.status.portList, reader.portList);
    EXPECT_TRUE(reader.portList.contains(box.port()));
    EXPECT_TRUE(poll.gauge.visible);
    EXPECT_TRUE(poll.statusRead);
    EXPECT_EQ(poll.battery.gaugePosition, 20);
    EXPECT_TRUE(poll.battery.lowWarning);
    EXPECT_EQ(poll.battery.textOffset, 126);
    EXPECT_EQ(poll.shocks.count, 3);
    EXPECT_TRUE(poll.shocks.showGroup);
    // The reader keeps the clock it was set to: the PC's moment, to the second.
    ASSERT_TRUE(poll.clock.set);
    EXPECT_EQ(box.state().value(QStringLiteral("clock")).toString(),
              poll.clock.moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Shown day.month.year, as every other date of the program.
    EXPECT_EQ(reader.clockText, poll.clock.moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(reader.clockText).hasMatch())
        << reader.clockText.toStdString();

    RecordingProgress progress;
    const DownloadResult d = downloadReadings(t.ctx, reader, progress);
    EXPECT_EQ(d.end, DownloadEnd::Complete);
    EXPECT_EQ(d.announced, 3);
    EXPECT_EQ(d.received, 3);
    EXPECT_TRUE(d.safeToClear());
    EXPECT_EQ(progress.maximum, 4);
    EXPECT_EQ(progress.steps, (QList<int>{1, 2, 3, 4}));
    for (int which = 0; which < 3; ++which) {
        const QStringList lines = allThree(t.ctx, which);
        ASSERT_EQ(lines.size(), 3) << which;
        EXPECT_EQ(lines[0], kLine1) << which;   // top bit of byte 4 cleared
        EXPECT_EQ(lines[1], QStringLiteral("1234,FFCCCCAAAA,1 2009/03/17 14:06:10"));
        EXPECT_EQ(lines[2], QStringLiteral("1234,0102030405,1 2009/03/17 14:07:00"));
    }

    // The terminal asks before clearing: "no" keeps the memory, "yes" clears it.
    Dataset& term = t.ctx.data->TerminalQ();
    term.edit();
    term.setValue(QStringLiteral("SilmeDurum"), QStringLiteral("E"));
    ASSERT_TRUE(term.post());
    t.ui.answers = {false};
    ClearOutcome c = clearAfterDownload(t.ctx, d);
    EXPECT_TRUE(c.asked);
    EXPECT_TRUE(c.declined);
    EXPECT_EQ(box.memory(), 3);
    ASSERT_EQ(t.ui.questions.size(), 1);
    EXPECT_TRUE(t.ui.questions[0].contains(t.ctx.language.section(QStringLiteral("AnaMenuFRM")).text(123)));

    t.ui.answers = {true};
    c = clearAfterDownload(t.ctx, d);
    EXPECT_TRUE(c.cleared);
    EXPECT_EQ(box.memory(), 0);

    // With the undefined-card list open the memory is cleared without the question.
    FetchOptions listOpen;
    listOpen.undefinedListOpen = true;
    EXPECT_FALSE(deletePolicyAsks(t.ctx, listOpen));
}

// The device commands only say what the reader answered; the context and the terminal row
// change when the caller applies the results, exactly as the poll sequence does.
TEST(DeviceLink, CommandsLeaveTheContextAloneTheirCallerAppliesTheResults)
{
    ReaderSim box(QStringLiteral("apply"),
                  {QStringLiteral("--generation"), QStringLiteral("2"), QStringLiteral("--production"), QStringLiteral("2009-05-29")},
                  kThreeReadings);
    TestContext t(QStringLiteral("devapply"));
    ReaderStatus reader;
    t.open();
    const int rowsBefore = t.scalar(QStringLiteral("select count(*) from terminal")).toInt();

    SerialLink link;
    const ProbeResult probe = DeviceCommands::probe(link, {box.port()});
    const VersionResult version = DeviceCommands::readVersion(link);
    const IdentityResult identity = DeviceCommands::readIdentity(link);
    const ClockResult clock = DeviceCommands::setClock(link, CalendarTime::localNow());
    const RecordCountResult count = DeviceCommands::readRecordCount(link);
    const BatteryResult battery = DeviceCommands::readBattery(link);
    ASSERT_TRUE(probe.found);
    EXPECT_EQ(version.version, QStringLiteral("VER2.0"));
    EXPECT_EQ(identity.readerId, 1234);
    EXPECT_TRUE(clock.set);
    EXPECT_EQ(count.count, 3);
    EXPECT_TRUE(battery.good);
    EXPECT_TRUE(battery.gaugeText.isEmpty());   // the language table is the caller's

    // Nothing was kept: not in the reader status, not in the terminal table.
    EXPECT_TRUE(reader.comPortText.isEmpty());
    EXPECT_TRUE(reader.readerVersion.isEmpty());
    EXPECT_TRUE(reader.readerIdText.isEmpty());
    EXPECT_FALSE(reader.productionDate.isValid());
    EXPECT_TRUE(reader.clockText.isEmpty());
    EXPECT_EQ(reader.readerRecordCount, 0);
    EXPECT_TRUE(reader.portList.isEmpty());
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from terminal")).toInt(), rowsBefore);

    // Applied, the same results give what a poll gives.
    Poll::applyProbe(t.ctx, reader, probe);
    Poll::applyVersion(reader, version);
    Poll::applyIdentity(t.ctx, reader, identity);
    Poll::applyClock(reader, clock);
    Poll::applyRecordCount(reader, count);
    EXPECT_EQ(reader.comPortText, box.port());
    EXPECT_EQ(reader.readerVersion, QStringLiteral("VER2.0"));
    EXPECT_EQ(reader.readerIdText, QStringLiteral("1234"));
    EXPECT_EQ(reader.productionDate, QDate(2009, 5, 29));
    EXPECT_EQ(reader.clockText, clock.text);
    EXPECT_EQ(reader.readerRecordCount, 3);
    EXPECT_TRUE(Poll::memoryGauge(reader).visible);
    EXPECT_EQ(Poll::batteryText(t.ctx, battery),
              t.ctx.language.section(QStringLiteral("AnaMenuFRM")).text(battery.textOffset));
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from terminal")).toInt(), 1);
    EXPECT_EQ(t.scalar(QStringLiteral("select ComPort from terminal")).toString(),
              DeviceCommands::comPortColumnText(box.port()));
    EXPECT_EQ(t.scalar(QStringLiteral("select Terminal from terminal")).toString(), QStringLiteral("1234"));

    // A result without a good answer keeps what the last reader left.
    Poll::applyVersion(reader, VersionResult{});
    Poll::applyRecordCount(reader, RecordCountResult{});
    Poll::applyIdentity(t.ctx, reader, IdentityResult{});
    Poll::applyProbe(t.ctx, reader, ProbeResult{});
    EXPECT_EQ(reader.readerVersion, QStringLiteral("VER2.0"));
    EXPECT_EQ(reader.readerRecordCount, 3);
    EXPECT_EQ(reader.readerIdText, QStringLiteral("1234"));
    EXPECT_EQ(reader.comPortText, box.port());
    EXPECT_EQ(t.scalar(QStringLiteral("select Terminal from terminal")).toString(), QStringLiteral("1234"));
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
}

TEST(DeviceLink, FirstGenerationEmptyThenBadFrame)
{
    TestContext t(QStringLiteral("devgen1"));
    ReaderStatus reader;
    t.open();
    makeMonthFolder(t.ctx);
    auto empty = std::make_unique<ReaderSim>(QStringLiteral("empty"), QStringList{QStringLiteral("--generation"), QStringLiteral("1")});
    ReaderSim bad(QStringLiteral("bad"),
                  {QStringLiteral("--generation"), QStringLiteral("1"), QStringLiteral("--fault"),
                   QStringLiteral("wrong-first-byte"), QStringLiteral("--fault-frame"), QStringLiteral("2")},
                  kThreeReadings);
    t.ctx.settings.setExtraPorts({empty->port(), bad.port()});
    {
        const PollResult poll = runPollSequence(t.ctx, reader);
        ASSERT_TRUE(poll.boxFound());
        EXPECT_EQ(poll.probe.port, empty->port());
        EXPECT_EQ(reader.readerVersion, QStringLiteral("VER1.0"));
        EXPECT_FALSE(poll.statusRead);
        EXPECT_EQ(empty->count(QStringLiteral("BA")), 1);   // identity only: no battery, no shocks

        RecordingProgress progress;
        const DownloadResult d = downloadReadings(t.ctx, reader, progress);
        EXPECT_EQ(d.end, DownloadEnd::Complete);
        EXPECT_EQ(d.received, 0);
        EXPECT_EQ(progress.maximum, 0);
        EXPECT_TRUE(progress.steps.isEmpty());
        EXPECT_TRUE(empty->waitForFrame(QStringLiteral("25 A9 00 00 00 00")));
        EXPECT_FALSE(QFileInfo::exists(BackupFiles::pendingReadings(t.ctx.folder)));
        EXPECT_TRUE(clearAfterDownload(t.ctx, d).cleared);   // nothing to lose; no question
        EXPECT_TRUE(t.ui.questions.isEmpty());
    }
    // The earlier port is gone; the probe goes on to the new one.
    empty.reset();
    const PollResult poll = runPollSequence(t.ctx, reader);
    ASSERT_TRUE(poll.boxFound());
    EXPECT_EQ(poll.probe.port, bad.port());
    NullProgress none;
    const DownloadResult d = downloadReadings(t.ctx, reader, none);
    EXPECT_EQ(d.end, DownloadEnd::BadFrame);
    EXPECT_EQ(d.received, 2);
    EXPECT_EQ(d.skipped, 1);
    for (int which = 0; which < 3; ++which) {
        const QStringList lines = allThree(t.ctx, which);
        ASSERT_EQ(lines.size(), 2) << which;
        EXPECT_EQ(lines[0], kLine1);
        EXPECT_EQ(lines[1], QStringLiteral("1234,0102030405,1 2009/03/17 14:07:00"));
    }
    // The skipped reading is still only in the reader: its memory is kept and the user told.
    const ClearOutcome c = clearAfterDownload(t.ctx, d);
    EXPECT_TRUE(c.kept);
    EXPECT_FALSE(c.sent);
    EXPECT_EQ(bad.memory(), 3);
    EXPECT_EQ(bad.count(QStringLiteral("A7")), 0);
    ASSERT_FALSE(t.ui.messages.isEmpty());
    EXPECT_TRUE(t.ui.messages.last().contains(QStringLiteral("silinmedi")));
}

// Downloads that break, without a database: the line carries the reader id shown last.
TEST(DeviceLink, BrokenDownloadsKeepTheReadersMemory)
{
    struct Case {
        const char* what;
        QStringList args;
        DownloadEnd end;
        int received;
        bool backupsUnwritable;
    };
    const QString f = QStringLiteral("--fault");
    const QString k = QStringLiteral("--fault-frame");
    const Case cases[] = {
        {"short frame", {f, QStringLiteral("short-frame"), k, QStringLiteral("3")}, DownloadEnd::ShortFrame, 2, false},
        {"stall", {f, QStringLiteral("stall"), k, QStringLiteral("2"), QStringLiteral("--stall-ms"), QStringLiteral("1300")},
         DownloadEnd::ShortFrame, 1, false},
        {"port vanishes", {f, QStringLiteral("vanish"), k, QStringLiteral("2")}, DownloadEnd::ShortFrame, 1, false},
        {"wrong first byte", {f, QStringLiteral("wrong-first-byte"), k, QStringLiteral("1")}, DownloadEnd::BadFrame, 0, false},
        // The reading where the end marker was due is written; no end marker follows.
        {"more than announced, no end marker", {f, QStringLiteral("extra-reading")}, DownloadEnd::ShortFrame, 4, false},
        // The folder's lock cannot be taken: nothing is read.
        {"backup folder unwritable", {}, DownloadEnd::FolderUnusable, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        ScriptedUi ui;
        AppContext ctx;
        ReaderStatus status;
        ctx.ui = &ui;
        ctx.folder = ProgramFolder(folder.path());
        status.readerIdText = QStringLiteral("1234");
        status.readerVersion = QStringLiteral("VER2.0");
        if (c.backupsUnwritable) {
            QFile blocker(folder.filePath(QStringLiteral("Backups")));   // a file where the folder should be
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        } else {
            makeMonthFolder(ctx);
        }
        ReaderSim sim(QStringLiteral("r"), c.args, kThreeReadings);
        ASSERT_TRUE(serialLink(ctx).open(sim.port()));

        NullProgress none;
        const DownloadResult d = downloadReadings(ctx, status, none);
        EXPECT_EQ(d.end, c.end);
        EXPECT_EQ(d.received, c.received);
        EXPECT_FALSE(d.safeToClear());
        if (!c.backupsUnwritable) {
            const QStringList lines = allThree(ctx, 2);
            EXPECT_EQ(lines.size(), c.received);
            if (!lines.isEmpty())
                EXPECT_EQ(lines[0], kLine1);
        } else {
            EXPECT_TRUE(d.problem.contains(QStringLiteral("Backups/.lock"))) << d.problem.toStdString();
            EXPECT_TRUE(d.keepReason().contains(d.problem));
        }
        const ClearOutcome o = clearAfterDownload(ctx, d);
        EXPECT_TRUE(o.kept);
        EXPECT_FALSE(o.sent);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("silinmedi")));
        if (QString::fromLatin1(c.what) != QLatin1String("port vanishes"))
            EXPECT_EQ(sim.memory(), 3);
    }
}

namespace {
// A context without a database, its backup folders made, on the simulator's port.
struct BareReader {
    QTemporaryDir folder;
    ScriptedUi ui;
    AppContext ctx;
    ReaderStatus status;   // what the poll found, kept by the caller
    BareReader(const QString& version, const QString& port)
    {
        ctx.ui = &ui;
        ctx.folder = ProgramFolder(folder.path());
        status.readerIdText = QStringLiteral("1234");
        status.readerVersion = version;
        makeMonthFolder(ctx);
        EXPECT_TRUE(serialLink(ctx).open(port));
    }
};
}

// A reader that announces fewer readings than it holds: every reading it sends is written,
// and its memory is cleared only when it had nothing more to send.
TEST(DeviceLink, ReadingsBeyondTheAnnouncedCount)
{
    struct Case {
        const char* what;
        const char* generation;
        QStringList faults;
        DownloadEnd end;
        int announced, received;
        bool cleared;
    };
    const QString f = QStringLiteral("--fault");
    const QString under = QStringLiteral("under-count");
    const Case cases[] = {
        {"first generation, count right", "1", {}, DownloadEnd::Complete, 3, 3, true},
        {"first generation, count short", "1", {f, under}, DownloadEnd::Complete, 1, 3, true},
        {"first generation, count short, broken beyond it", "1",
         {f, under, f, QStringLiteral("short-frame"), QStringLiteral("--fault-frame"), QStringLiteral("3")},
         DownloadEnd::ShortFrame, 1, 2, false},
        {"second generation, reading where the end marker was due", "2", {f, under}, DownloadEnd::Complete, 1, 3, true},
    };
    const QStringList expected = {kLine1, QStringLiteral("1234,FFCCCCAAAA,1 2009/03/17 14:06:10"),
                                  QStringLiteral("1234,0102030405,1 2009/03/17 14:07:00")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReaderSim sim(QStringLiteral("r"), QStringList{QStringLiteral("--generation"), QString::fromLatin1(c.generation)} + c.faults,
                      kThreeReadings);
        BareReader r(c.generation[0] == '1' ? QStringLiteral("VER1.0") : QStringLiteral("VER2.0"), sim.port());

        RecordingProgress progress;
        const DownloadResult d = downloadReadings(r.ctx, r.status, progress);
        EXPECT_EQ(d.end, c.end);
        EXPECT_EQ(d.announced, c.announced);
        EXPECT_EQ(d.received, c.received);
        EXPECT_EQ(d.safeToClear(), c.cleared);
        // The gauge runs over the announced count only.
        EXPECT_EQ(progress.maximum, c.generation[0] == '1' ? c.announced : c.announced + 1);
        EXPECT_EQ(progress.steps.size(), progress.maximum);
        for (int which = 0; which < 3; ++which)
            EXPECT_EQ(allThree(r.ctx, which), expected.mid(0, c.received)) << which;

        const ClearOutcome o = clearAfterDownload(r.ctx, d);
        EXPECT_EQ(o.cleared, c.cleared);
        EXPECT_EQ(o.kept, !c.cleared);
        EXPECT_EQ(sim.memory(), c.cleared ? 0 : 3);
    }
}

// A backup write that fails part-way (a full disk) is cut back, so the next download's
// first reading is a whole line in every file; the reader keeps its memory.
TEST(DeviceLink, FailedBackupWriteLeavesNoBrokenLine)
{
    struct Case {
        const char* what;
        int file;                 // 0 MonthlyArchive, 1 ReadingArchive, 2 PendingReadingsFile
        qsizetype allowed;        // bytes of the second reading that reach the file
        QByteArray brokenTail;    // a broken last line the file already has (a crash)
    };
    const Case cases[] = {
        {"pending file, nothing written", 2, 0, {}},
        {"pending file, half a line", 2, 17, {}},
        {"pending file, all but the line feed", 2, 38, {}},
        {"reading archive, half a line", 1, 17, {}},
        {"monthly archive, half a line", 0, 17, {}},
        {"pending file ends in a broken line", 2, -1, "1234,0A1B2C"},
    };
    const QRegularExpression whole(QStringLiteral("^1234,[0-9A-F]{10},1 \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReaderSim sim(QStringLiteral("r"), {}, kThreeReadings);
        BareReader r(QStringLiteral("VER2.0"), sim.port());
        const QString paths[3] = {BackupFiles::monthlyArchive(r.ctx.folder, CalendarTime::localNow().date()),
                                  BackupFiles::readingArchive(r.ctx.folder), BackupFiles::pendingReadings(r.ctx.folder)};
        if (!c.brokenTail.isEmpty()) {
            QFile t(paths[c.file]);
            ASSERT_TRUE(t.open(QIODevice::WriteOnly));
            t.write(c.brokenTail);
        }
        int calls = 0;
        DownloadRequest request;
        request.version = r.status.readerVersion;
        request.terminal = Poll::terminalText(r.ctx, r.status);
        request.folder = r.ctx.folder;
        request.writeFault = [&](const QString& path, const QByteArray&) -> qsizetype {
            return path == paths[c.file] && ++calls == 2 ? c.allowed : -1;
        };
        NullProgress none;
        const DownloadResult first = download(serialLink(r.ctx), request, none);
        const bool failed = c.allowed >= 0;
        EXPECT_EQ(first.end, DownloadEnd::Complete);
        EXPECT_EQ(first.received, 3);
        EXPECT_EQ(first.unsafe, failed && c.file != 0 ? 1 : 0);
        EXPECT_EQ(first.missedMonthly, failed && c.file == 0 ? 1 : 0);
        EXPECT_EQ(first.safeToClear(), !failed || c.file == 0);
        if (!first.safeToClear()) {
            EXPECT_TRUE(clearAfterDownload(r.ctx, first).kept);
            EXPECT_EQ(sim.memory(), 3);
        }

        // The next download: its first reading is whole, right after the last whole line.
        const DownloadResult second = downloadReadings(r.ctx, r.status, none);
        EXPECT_TRUE(second.safeToClear());
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(which);
            QStringList lines = allThree(r.ctx, which);
            if (which == c.file && !c.brokenTail.isEmpty()) {
                ASSERT_FALSE(lines.isEmpty());
                EXPECT_EQ(lines.takeFirst().toLatin1(), c.brokenTail);   // kept, on a line of its own
            }
            const int lost = which == c.file && failed ? 1 : 0;
            ASSERT_EQ(lines.size(), 6 - lost);
            for (const QString& l : lines)
                EXPECT_TRUE(whole.match(l).hasMatch()) << l.toStdString();
            EXPECT_EQ(lines[3 - lost], kLine1);
            if (lost)
                EXPECT_FALSE(lines.mid(0, 2).contains(QStringLiteral("1234,FFCCCCAAAA,1 2009/03/17 14:06:10")));
        }
    }
}

TEST(DeviceLink, NoBoxAndBoxWithoutReader)
{
    ScriptedUi ui;
    QTemporaryDir folder;
    AppContext ctx;
    ReaderStatus status;
    ctx.ui = &ui;
    ctx.folder = ProgramFolder(folder.path());
    ReaderSim sim(QStringLiteral("noreader"), {QStringLiteral("--fault"), QStringLiteral("no-reader")});
    SerialLink& link = serialLink(ctx);
    ASSERT_TRUE(link.open(sim.port()));
    status.readerVersion = QStringLiteral("VER2.0");   // from an earlier reader
    const VersionResult v = DeviceCommands::readVersion(link);
    EXPECT_EQ(v.state, AnswerState::NoAnswer);
    Poll::applyVersion(status, v);
    EXPECT_EQ(status.readerVersion, QStringLiteral("VER2.0"));   // kept
    EXPECT_EQ(DeviceCommands::readIdentity(link).state, AnswerState::NoAnswer);

    ReaderSim garbled(QStringLiteral("garbled"), {QStringLiteral("--fault"), QStringLiteral("wrong-answer-byte")});
    ASSERT_TRUE(link.open(garbled.port()));
    EXPECT_EQ(DeviceCommands::readIdentity(link).state, AnswerState::WrongFirstByte);
    EXPECT_FALSE(DeviceCommands::readBattery(link).good);
    status.clockText = QStringLiteral("17.03.2009 14:05:33");   // set in an earlier reader
    const ClockResult clock = DeviceCommands::setClock(link, CalendarTime::localNow());
    EXPECT_FALSE(clock.set);
    Poll::applyClock(status, clock);
    EXPECT_TRUE(status.clockText.isEmpty());
    // Without a good answer the download does not start; nothing is cleared.
    NullProgress none;
    const DownloadResult d = downloadReadings(ctx, status, none);
    EXPECT_EQ(d.end, DownloadEnd::NoRecordCount);
    EXPECT_TRUE(clearAfterDownload(ctx, d).kept);
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST(DeviceLink, CommandLineDownloadAndClearing)
{
    ReaderSim sim(QStringLiteral("cli"), {}, kThreeReadings);
    TestProgramFolder folder(QStringLiteral("devcli"));
    Settings(folder.path(QStringLiteral("Settings.ini"))).setExtraPorts({sim.port()});
    QProcess cli;
    cli.start(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"),
              {QStringLiteral("--program-folder"), folder.root(), QStringLiteral("download"), QStringLiteral("--yes")});
    ASSERT_TRUE(cli.waitForFinished(30000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_EQ(cli.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Reader version:  VER2.0")));
    EXPECT_TRUE(out.contains(QStringLiteral("Downloaded:      3 of 3 readings")));
    // The clock set in the reader, day.month.year.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Clock set:       \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\n"))
                    .match(out).hasMatch())
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Reader memory:   cleared")));
    // Standard error is a pipe, no terminal: the progress bar is not written into it.
    EXPECT_FALSE(err.contains(QStringLiteral("4/4")) || err.contains(QLatin1Char('\r'))) << err.toStdString();
    const QByteArray pending = folder.readFile(QStringLiteral("Backups/Bilgi.txt"));
    EXPECT_TRUE(pending.startsWith(kLine1.toLatin1() + "\r\n"));
    EXPECT_EQ(pending.count("\r\n"), 3);
    EXPECT_EQ(sim.memory(), 0);
}

// While another program holds the program folder's backups past the wait, the download reads
// nothing and says so in Turkish; the reader keeps its memory.
TEST(DeviceLink, DownloadWaitsForTheFolderAndKeepsTheReaderWhenBusy)
{
    ReaderSim sim(QStringLiteral("r"), {}, kThreeReadings);
    BareReader r(QStringLiteral("VER2.0"), sim.port());
    const FolderLock other(r.ctx.folder.root());
    ASSERT_TRUE(other.held());

    DownloadRequest request;
    request.version = r.status.readerVersion;
    request.terminal = Poll::terminalText(r.ctx, r.status);
    request.folder = r.ctx.folder;
    request.lockWaitMs = 200;
    NullProgress none;
    const DownloadResult d = download(serialLink(r.ctx), request, none);
    EXPECT_EQ(d.end, DownloadEnd::FolderBusy);
    EXPECT_EQ(d.received, 0);
    EXPECT_FALSE(d.safeToClear());
    EXPECT_TRUE(d.keepReason().startsWith(QStringLiteral("Başka bir program bu klasörde"))) << d.keepReason().toStdString();
    EXPECT_TRUE(clearAfterDownload(r.ctx, d).kept);
    EXPECT_EQ(sim.memory(), 3);
    EXPECT_TRUE(allThree(r.ctx, 2).isEmpty());
}

// A first-generation reader that pauses after its announced readings (a slow reader; the
// count announced two short): a pause within the quiet time is waited out and every reading
// written before the memory is cleared; a longer pause keeps the reader's memory, and the
// next download takes every reading.
TEST(DeviceLink, FirstGenerationReaderThatPausesIsNeverClearedEarly)
{
    struct Case {
        int pauseMs;
        bool cleared;
    };
    const Case cases[] = {{900, true}, {1200, true}, {2000, true}, {5000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pauseMs);
        ReaderSim sim(QStringLiteral("slow"),
                      {QStringLiteral("--generation"), QStringLiteral("1"), QStringLiteral("--generate"), QStringLiteral("56"),
                       QStringLiteral("--fault"), QStringLiteral("under-count"), QStringLiteral("--fault"), QStringLiteral("stall"),
                       QStringLiteral("--fault-frame"), QStringLiteral("55"), QStringLiteral("--stall-ms"),
                       QString::number(c.pauseMs)});
        BareReader r(QStringLiteral("VER1.0"), sim.port());
        NullProgress none;
        const DownloadResult d = downloadReadings(r.ctx, r.status, none);
        EXPECT_EQ(d.announced, 54);
        const ClearOutcome o = clearAfterDownload(r.ctx, d);
        EXPECT_EQ(o.cleared, c.cleared);
        if (c.cleared) {
            EXPECT_EQ(d.end, DownloadEnd::Complete);
            EXPECT_EQ(d.received, 56);
            EXPECT_EQ(d.recounted, 54);
            EXPECT_EQ(sim.memory(), 0);
            EXPECT_EQ(allThree(r.ctx, 2).size(), 56);
            continue;
        }
        EXPECT_TRUE(d.end == DownloadEnd::NoRecount || d.end == DownloadEnd::LateReading) << int(d.end);
        EXPECT_TRUE(o.kept);
        ASSERT_FALSE(r.ui.messages.isEmpty());
        EXPECT_TRUE(r.ui.messages.last().contains(QStringLiteral("silinmedi"))) << r.ui.messages.last().toStdString();
        QThread::msleep(2500);   // the reader has sent the rest by now
        EXPECT_EQ(sim.memory(), 56);
        EXPECT_EQ(sim.count(QStringLiteral("A7")), 0) << "no clear command was sent";
        // A site whose reader pauses that long sets a longer quiet time: the next download
        // takes every reading, and the memory may be cleared.
        DownloadRequest request;
        request.version = r.status.readerVersion;
        request.terminal = Poll::terminalText(r.ctx, r.status);
        request.folder = r.ctx.folder;
        request.quietMs = 6000;
        const DownloadResult again = download(serialLink(r.ctx), request, none);
        EXPECT_EQ(again.received, 56);
        EXPECT_TRUE(again.safeToClear()) << again.keepReason().toStdString();
    }
}

// Two office accounts of one group share the program folder, as the README sets it up (a
// set-group-id folder, umask 002). The files either creates are the other's to append to and
// to empty, and nobody outside the group can read them. A lock file the other account may not
// open stops its download (the reader keeps its memory) and its processing, naming the file.
TEST(DeviceLink, TwoAccountsShareTheProgramFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the tool as two other users";
    constexpr gid_t kGroup = 40100;
    constexpr uid_t kAyse = 40001, kMehmet = 40002;
    TestContext db(QStringLiteral("shared"));
    db.open();
    db.exec(QStringLiteral("insert into terminal (Kayitno, Terminal, KartAralik, SilmeDurum) values (1, '1234', 0, 'H')"));
    const QString root = db.folder.root();
    // What an administrator does: the folder and what is in it to the group, set-group-id.
    QProcess::execute(QStringLiteral("chgrp"), {QStringLiteral("-R"), QString::number(kGroup), root});
    QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("g+rwX,o-rwx"), root});
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 02770), 0);

    auto asUser = [&](uid_t uid, const QStringList& args, QString* out) {
        QProcess cli;
        cli.setChildProcessModifier([uid] {
            const gid_t g = kGroup;
            if (::setgroups(1, &g) != 0 || ::setgid(g) != 0 || ::setuid(uid) != 0)
                ::_exit(99);
            ::umask(002);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root);
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"), QStringList{QStringLiteral("--program-folder"), root} + args);
        EXPECT_TRUE(cli.waitForFinished(60000));
        *out = QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
        return cli.exitCode();
    };
    // The reader's port for everyone, and Settings.ini (rewritten by each change) for the group.
    auto openPort = [&](const ReaderSim& sim) {
        ::chmod(QFile::encodeName(QFileInfo(sim.port()).path()).constData(), 0755);
        ::chmod(QFile::encodeName(sim.port()).constData(), 0666);
        Settings(db.folder.path(QStringLiteral("Settings.ini"))).setExtraPorts({sim.port()});
        const QByteArray ini = QFile::encodeName(db.folder.path(QStringLiteral("Settings.ini")));
        ASSERT_EQ(::chown(ini.constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(ini.constData(), 0660), 0);
    };
    const QString bilgi = db.folder.path(QStringLiteral("Backups/Bilgi.txt"));
    const QString lock = db.folder.path(QStringLiteral("Backups/.lock"));
    QString out;
    {
        ReaderSim first(QStringLiteral("a"), {}, kThreeReadings);
        openPort(first);
        ASSERT_EQ(asUser(kAyse, {QStringLiteral("download"), QStringLiteral("--yes")}, &out), 0) << out.toStdString();
        EXPECT_EQ(first.memory(), 0);
    }
    for (const QString& f : {bilgi, lock, db.folder.path(QStringLiteral("Backups/Vemar.txt"))}) {
        SCOPED_TRACE(f.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, kAyse);
        EXPECT_EQ(st.st_gid, kGroup);
        EXPECT_EQ(st.st_mode & 0777, 0660u);
    }
    {
        ReaderSim second(QStringLiteral("b"), {}, "0A0A0A0A0A 2009-03-18 10:00:00\n0B0B0B0B0B 2009-03-18 10:01:00\n");
        openPort(second);
        ASSERT_EQ(asUser(kMehmet, {QStringLiteral("download"), QStringLiteral("--yes")}, &out), 0) << out.toStdString();
        EXPECT_EQ(second.memory(), 0);
    }
    EXPECT_EQ(db.folder.readFile(QStringLiteral("Backups/Bilgi.txt")).count("\r\n"), 5);
    const int processed = asUser(kMehmet, {QStringLiteral("process")}, &out);
    EXPECT_TRUE(processed == 0 || processed == 6) << out.toStdString();
    EXPECT_TRUE(db.folder.readFile(QStringLiteral("Backups/Bilgi.txt")).isEmpty()) << out.toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from islenenokumalar")).toInt(), 5);

    // A lock file the other account may not open (left by an older version at mode 0644).
    ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0600), 0);
    ReaderSim third(QStringLiteral("c"), {}, kThreeReadings);
    openPort(third);
    EXPECT_NE(asUser(kMehmet, {QStringLiteral("download"), QStringLiteral("--yes")}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("Backups/.lock"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Permission denied"))) << out.toStdString();
    EXPECT_EQ(third.memory(), 3);
    EXPECT_EQ(third.count(QStringLiteral("A7")), 0);
    EXPECT_EQ(asUser(kMehmet, {QStringLiteral("process")}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("Backups/.lock"))) << out.toStdString();
}
