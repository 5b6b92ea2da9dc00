// velmarond-cli fetch: what "Bilgileri Çek" does, without windows.
#include "app/Fetch.h"
#include "app/entry/cli/CliCommon.h"

#include "base/CalendarTime.h"
#include "store/DataModule.h"

namespace {
// A console progress bar with a fixed label.
class LabelledProgress : public ProgressSink {
public:
    LabelledProgress(QString label, bool quiet) : label_(std::move(label)), bar_(quiet) {}
    // The label given by the caller is ignored: the bar always shows label_, so the download and
    // processing bars keep their own names.
    void start(int maximum, const QString&) override { bar_.start(maximum, label_); }
    void step(int position) override { bar_.step(position); }
    void finish() override { bar_.finish(); }

private:
    QString label_;
    ConsoleProgress bar_;
};

// The words shown in parentheses after a value the reader did not give properly; an AnswerState
// outside the three cases gives an empty string.
QString answerText(AnswerState s)
{
    switch (s) {
    case AnswerState::NoAnswer:
        return QStringLiteral("no answer");
    case AnswerState::WrongFirstByte:
        return QStringLiteral("answer with a wrong first byte");
    case AnswerState::Good:
        return QStringLiteral("ok");
    }
    return {};
}

// Prints each command of the poll sequence as it ends. The version and the record count are
// the values kept after the command: the last reader's when this one did not answer.
class CliFetchView : public FetchView {
public:
    // status is held by reference, so each callback reads the values the poll has kept up to that
    // command.
    CliFetchView(const CliEnv& env, const ReaderStatus& status) : env(env), status_(status) {}

    void probed(const ProbeResult& r) override
    {
        if (r.found) {
            env.print(QStringLiteral("box:          found on %1").arg(r.port));
            return;
        }
        // Kept for cmdFetch, which repeats these as errors when the outcome is NoBox. Here they go
        // through env.print, so --quiet hides them. When no port had a problem, the tried ports
        // are listed instead, or "none" if no port was tried.
        problems_ = cliPortProblems(r);
        for (const QString& p : problems_)
            env.print(QStringLiteral("box:          ") + p);
        if (problems_.isEmpty())
            env.print(QStringLiteral("box:          not found (ports tried: %1)")
                         .arg(r.tried.isEmpty() ? QStringLiteral("none") : r.tried.join(QStringLiteral(", "))));
    }
    // Ports the probe could not use (busy, no permission), for the closing error.
    QStringList problems_;
    void versionRead(const VersionResult& r) override
    {
        // The version comes from status_, not from r, so a reader that did not answer shows the
        // last kept version, or "-" when none is known, e.g. "version:      - (no answer)".
        env.print(QStringLiteral("version:      %1%2").arg(status_.readerVersion.isEmpty() ? QStringLiteral("-") : status_.readerVersion,
                                                          r.state == AnswerState::Good ? QString()
                                                              : QStringLiteral(" (%1)").arg(answerText(r.state))));
    }
    void identityRead(const IdentityResult& r) override
    {
        // Decided by r.readerFound() rather than by the state alone; the state is shown in
        // parentheses when the reader is not found.
        if (r.readerFound())
            env.print(QStringLiteral("reader:       id %1, produced %2")
                         .arg(r.readerId).arg(r.productionDate.toString(QStringLiteral("yyyy-MM-dd"))));
        else
            env.print(QStringLiteral("reader:       not found (%1)").arg(answerText(r.state)));
    }
    void clockSet(const ClockResult& r) override
    {
        env.print(QStringLiteral("clock:        %1").arg(r.set ? QStringLiteral("set to ") + r.text : QStringLiteral("not set")));
    }
    void recordCountRead(const RecordCountResult& r) override
    {
        // The count is status_'s kept value; a suffix such as " (no answer)" marks that this
        // command's answer was not good.
        env.print(QStringLiteral("readings:     %1%2").arg(status_.readerRecordCount).arg(
            r.state == AnswerState::Good ? QString() : QStringLiteral(" (%1)").arg(answerText(r.state))));
    }
    void memoryGaugeSet(const MemoryGauge& g) override
    {
        // Printed only when the gauge is visible, with one decimal: a position of 12.34 prints
        // "12.3 % in use".
        if (g.visible)
            env.print(QStringLiteral("memory:       %1 % in use").arg(g.position, 0, 'f', 1));
    }
    void batteryRead(const BatteryResult& r) override
    {
        // The low warning is added only to a good answer; without an answer, no level is shown.
        if (!r.good)
            env.print(QStringLiteral("battery:      no answer"));
        else
            env.print(QStringLiteral("battery:      level %1 of 5%2").arg(r.level).arg(
                r.lowWarning ? QStringLiteral(" - LOW: the reader may switch itself off and stop reading") : QString()));
    }
    void shocksRead(const ShockResult& r) override
    {
        env.print(r.good ? QStringLiteral("shocks:       %1").arg(r.count) : QStringLiteral("shocks:       no answer"));
    }
    // runFetch draws the download and the processing through these two labelled bars.
    ProgressSink& downloadProgress() override { return download_; }
    ProgressSink& processProgress() override { return process_; }

private:
    const CliEnv& env;
    const ReaderStatus& status_;   // as the poll leaves it, command by command
    // env is declared before these members, so env.quiet() is already bound when they are built;
    // moving these declarations above env would read an unbound reference.
    LabelledProgress download_{QStringLiteral("Verileri Çek "), env.quiet()};
    LabelledProgress process_{QStringLiteral("Bilgileri İşle"), env.quiet()};
};

// Text for each way a download can end; a value outside the listed cases gives an empty string.
QString downloadEndText(DownloadEnd e)
{
    switch (e) {
    case DownloadEnd::NotRun: return QStringLiteral("not run (unknown reader version)");
    case DownloadEnd::NoRecordCount: return QStringLiteral("the reader did not give its record count");
    case DownloadEnd::FolderBusy:
        return QStringLiteral("not run: another program is downloading or processing in this program folder");
    case DownloadEnd::Complete: return QStringLiteral("complete");
    case DownloadEnd::EndMarkerEarly: return QStringLiteral("the end marker came early");
    case DownloadEnd::ExtraReading: return QStringLiteral("the reader sent more frames than any reader memory holds");
    case DownloadEnd::ShortFrame: return QStringLiteral("broken: a frame came short (stall, broken line or vanished port)");
    case DownloadEnd::BadFrame: return QStringLiteral("broken: a frame did not start with \"@\"");
    case DownloadEnd::FolderUnusable: return QStringLiteral("the program folder could not be locked");
    case DownloadEnd::LateReading:
        return QStringLiteral("the reader still sent readings after its line had been quiet, or counts more than were received");
    case DownloadEnd::NoRecount: return QStringLiteral("the reader did not confirm its record count after the download");
    }
    return {};
}
}

// Exit codes: 0 completed, 1 open failure or other failure, 2 usage, 3 no box, 4 no reader, 5
// broken download.
int cmdFetch(CliEnv& env)
{
    // Flags and ports are taken out first, so anything still left in args is an unknown argument
    // and leads to the usage error.
    const bool yes = env.takeFlag(QStringLiteral("--yes"));
    const bool no = env.takeFlag(QStringLiteral("--no"));
    // --port PATH (repeatable): these ports alone are tried.
    takeChosenPorts(env);
    if ((yes && no) || !env.args.isEmpty()) {
        cliError(QStringLiteral("usage: velmarond-cli fetch [--port PATH]... [--yes | --no]"));
        return 2;
    }
    if (!env.openDatabase())
        return 1;
    // The month folders for today's local date are created before runFetch starts.
    StartupSteps::createMonthFolders(env.ctx, CalendarTime::localNow().date());
    // Nothing irreversible happens unasked: when the terminal's delete policy wants the
    // question, the answer must be given before the reader is touched.
    if (deletePolicyAsks(env.ctx) && !yes && !no) {
        // Returning here, before runFetch, means the reader is never contacted when the answer is
        // missing.
        cliError(QStringLiteral("The terminal's delete policy asks before the reader's memory is cleared: "
                                "give --yes (clear it after the download) or --no (keep it)."));
        return 2;
    }
    // The preset answer is set only when a flag was given; otherwise the console is left as it is.
    if (yes || no)
        env.console.presetAnswer = yes;

    // status is declared before view, which keeps a reference to it for the whole run.
    ReaderStatus status;
    CliFetchView view(env, status);
    const FetchResult r = runFetch(env.ctx, status, view);

    if (r.downloadRan) {
        env.print(QStringLiteral("download:     %1 of %2 readings, %3")
                     .arg(r.download.received).arg(r.download.announced).arg(downloadEndText(r.download.end)));
        if (r.download.missedMonthly > 0)
            env.print(QStringLiteral("              %1 readings missed the monthly archive").arg(r.download.missedMonthly));
        // Only the first matching state is printed; when none holds, no memory line appears.
        if (r.clear.cleared)
            env.print(QStringLiteral("memory:       cleared"));
        else if (r.clear.kept)
            env.print(QStringLiteral("memory:       kept - ") + r.download.keepReason());
        else if (r.clear.declined)
            env.print(QStringLiteral("memory:       kept (answered no)"));
        else if (r.clear.sent)
            env.print(QStringLiteral("memory:       clear command not answered; the readings are still in the reader"));
    }
    // summary is present only when the processing ran.
    if (r.summary) {
        const Processing::Summary& s = *r.summary;
        env.print(QStringLiteral("processed:    %1 lines: %2 movements, %3 patroller cards, %4 impacts, %5 events attached, "
                                "%6 undefined cards, %7 lines rejected")
                     .arg(s.linesRead).arg(s.movements).arg(s.patrollerCards).arg(s.impacts).arg(s.eventsAttached)
                     .arg(s.undefinedCards).arg(s.linesDropped()));
        if (s.alreadyProcessed > 0)
            env.print(QStringLiteral("              %1 readings were processed before and skipped").arg(s.alreadyProcessed));
        if (!s.rejectedFile.isEmpty())
            env.print(QStringLiteral("              the rejected lines were kept in %1").arg(s.rejectedFile));
    }
    // A negative count means it is not known, and the line is skipped.
    if (r.pendingLines >= 0)
        env.print(QStringLiteral("pending:      %1 lines left in Backups/Bilgi.txt").arg(r.pendingLines));

    switch (r.outcome) {
    case FetchOutcome::Completed:
        return 0;
    case FetchOutcome::NoBox:
        // The general message appears only when no port had a named problem; otherwise each
        // problem is printed as its own error.
        if (view.problems_.isEmpty())
            cliError(QStringLiteral("fetch: the communication box did not answer"));
        for (const QString& p : view.problems_)
            cliError(QStringLiteral("fetch: ") + p);
        return 3;
    case FetchOutcome::NoReader:
        cliError(QStringLiteral("fetch: the box answered, the reader did not (is it seated on the box?)"));
        return 4;
    case FetchOutcome::BrokenDownload:
        cliError(QStringLiteral("fetch: the download was broken; the reader's memory was kept"));
        return 5;
    // Failed falls through to the generic error below, as does any value not named here.
    case FetchOutcome::Failed:
        break;
    }
    cliError(QStringLiteral("fetch: failed"));
    return 1;
}
