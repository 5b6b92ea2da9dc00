#include "app/entry/cli/CliCommon.h"

#include "app/Poll.h"
#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "store/DataModule.h"

// velmarond-cli poll / download: the device link without windows.

namespace {
// Prints each command's outcome as it ends, as the main window's indicators would show it.
// The version and the record count are the values kept after the command: the last reader's
// when this one did not answer.
struct PrintingObserver : PollObserver {
    PrintingObserver(const CliEnv& env, const ReaderStatus& status) : env(env), status(status) {}
    const CliEnv& env;
    const ReaderStatus& status;   // as the poll leaves it, command by command

    void probed(const ProbeResult& r) override
    {
        if (r.found) {
            env.print(QStringLiteral("Box:             found on %1").arg(r.port));
            return;
        }
        // A port another program holds or this user may not open may well have the box:
        // say so, and how to get the right, instead of "not found". A port named with --port
        // that does not exist is said by its name.
        const QStringList problems = cliPortProblems(r);
        for (const QString& p : problems)
            cliError(QStringLiteral("Box:             ") + p);
        if (problems.isEmpty())
            env.print(QStringLiteral("Box:             not found (ports tried: %1)")
                         .arg(r.tried.isEmpty() ? QStringLiteral("none") : r.tried.join(QStringLiteral(", "))));
        else if (problems.size() < r.tried.size())
            env.print(QStringLiteral("Box:             not found on the other ports"));
    }
    void versionRead(const VersionResult& r) override
    {
        env.print(QStringLiteral("Reader version:  %1%2")
                     .arg(status.readerVersion.isEmpty() ? QStringLiteral("-") : status.readerVersion,
                          r.state == AnswerState::Good ? QString() : QStringLiteral(" (no answer)")));
    }
    void identityRead(const IdentityResult& r) override
    {
        if (r.state == AnswerState::Good)
            env.print(QStringLiteral("Reader:          id %1, produced %2")
                         .arg(r.readerId).arg(r.productionDate.toString(QStringLiteral("yyyy-MM-dd"))));
        else
            env.print(r.state == AnswerState::NoAnswer ? QStringLiteral("Reader:          not found")
                                                      : QStringLiteral("Reader:          unreadable answer"));
    }
    void clockSet(const ClockResult& r) override
    {
        env.print(r.set ? QStringLiteral("Clock set:       %1").arg(r.text) : QStringLiteral("Clock set:       no"));
    }
    void recordCountRead(const RecordCountResult& r) override
    {
        env.print(QStringLiteral("Record count:    %1%2")
                     .arg(status.readerRecordCount)
                     .arg(r.state == AnswerState::Good ? QString() : QStringLiteral(" (no answer; last known)")));
    }
    void memoryGaugeSet(const MemoryGauge& g) override
    {
        if (g.visible)
            env.print(QStringLiteral("Memory used:     %1 %").arg(g.position, 0, 'f', 2));
    }
    void batteryRead(const BatteryResult& r) override
    {
        if (!r.good)
            env.print(QStringLiteral("Battery:         no answer"));
        else if (!r.known)
            env.print(QStringLiteral("Battery:         level %1 (unknown)").arg(r.level));
        else
            env.print(QStringLiteral("Battery:         level %1 of 5, %2 %%3%4")
                         .arg(r.level)
                         .arg(r.gaugePosition)
                         .arg(r.gaugeText.isEmpty() ? QString() : QStringLiteral(" ") + r.gaugeText,
                              r.lowWarning ? QStringLiteral("  LOW") : QString()));
    }
    void shocksRead(const ShockResult& r) override
    {
        env.print(r.good ? QStringLiteral("Shocks:          %1").arg(r.count) : QStringLiteral("Shocks:          no answer"));
    }
};

}

QStringList cliPortProblems(const ProbeResult& r)
{
    QStringList out;
    if (r.found)
        return out;
    for (const QString& p : r.failedWith(PortFailure::Busy))
        out << QStringLiteral("port %1 is busy (held by another program)").arg(p);
    for (const QString& p : r.failedWith(PortFailure::NoPermission))
        out << QStringLiteral("no permission to open port %1; add the user to the 'dialout' group "
                              "(sudo usermod -aG dialout %2) and log in again")
                   .arg(p, Poll::userName());
    for (const QString& p : r.failedWith(PortFailure::Missing))
        out << QStringLiteral("port %1 does not exist (adapter unplugged, or another name)").arg(p);
    for (const QString& p : r.failedWith(PortFailure::NotSerial))
        out << QStringLiteral("%1 is not a serial port").arg(p);
    return out;
}

void takeChosenPorts(CliEnv& env)
{
    for (const QString& p : env.takeOptions(QStringLiteral("--port")))
        if (!p.trimmed().isEmpty() && !env.ctx.chosenPorts.contains(p.trimmed()))
            env.ctx.chosenPorts << p.trimmed();
}

namespace {
bool prepare(CliEnv& env)
{
    // --port PATH (repeatable): these ports alone are tried.
    takeChosenPorts(env);
    if (env.takeFlag(QStringLiteral("--yes")))
        env.console.presetAnswer = true;
    if (env.takeFlag(QStringLiteral("--no")))
        env.console.presetAnswer = false;
    return env.openDatabase();
}

PollResult poll(CliEnv& env, ReaderStatus& status)
{
    PrintingObserver printer(env, status);
    return runPollSequence(env.ctx, status, &printer);
}
}

// velmarond-cli poll: what the poll sequence finds.
int cmdPoll(CliEnv& env)
{
    if (!prepare(env))
        return 1;
    ReaderStatus status;
    const PollResult r = poll(env, status);
    if (r.aborted)
        return 1;
    return r.boxFound() && r.readerFound() ? 0 : 3;
}

// velmarond-cli download: poll, download into the backup files, clear the reader's memory by
// the terminal's delete policy. The pending readings are not processed.
int cmdDownload(CliEnv& env)
{
    if (!prepare(env))
        return 1;
    StartupSteps::createMonthFolders(env.ctx, CalendarTime::localNow().date());
    ReaderStatus status;
    const PollResult r = poll(env, status);
    if (r.aborted)
        return 1;
    if (!r.boxFound() || !r.readerFound()) {
        cliError(QStringLiteral("No reader to download from."));
        return 3;
    }
    ConsoleProgress progress(env.quiet());
    const DownloadResult d = downloadReadings(env.ctx, status, progress);
    env.print(QStringLiteral("Downloaded:      %1 of %2 readings%3")
                 .arg(d.received)
                 .arg(d.announced)
                 .arg(d.missedMonthly ? QStringLiteral(" (%1 missed the monthly archive)").arg(d.missedMonthly) : QString()));
    env.print(QStringLiteral("Backup files:    %1, %2, %3")
                 .arg(BackupFiles::monthlyArchive(env.ctx.folder, CalendarTime::localNow().date()),
                      BackupFiles::readingArchive(env.ctx.folder), BackupFiles::pendingReadings(env.ctx.folder)));
    const ClearOutcome c = clearAfterDownload(env.ctx, d);
    if (c.kept)
        return 1;   // the reason was shown
    if (c.declined)
        env.print(QStringLiteral("Reader memory:   kept (not confirmed)"));
    else
        env.print(c.cleared ? QStringLiteral("Reader memory:   cleared") : QStringLiteral("Reader memory:   clear command not answered"));
    return c.cleared || c.declined ? 0 : 1;
}
