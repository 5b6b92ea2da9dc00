/*
 * Runs the import of the older edition's tables and the server's repair of every table from the
 * command line, printing each stage's or table's result as it arrives. StageProgress draws a
 * stage's bar on standard error, and the import's callback closes that bar before printing the
 * stage's line, even when the stage stopped halfway. cmdImport opens the database with
 * importWhenDue off and then calls runLegacyImport itself. cmdRepair returns 1 when any table is
 * damaged or failed, or when the repair cannot run.
 */
#include "app/entry/cli/CliCommon.h"

#include "store/DataModule.h"
#include "store/LegacyImport.h"
#include "store/TableRepair.h"

#include "base/ConsoleUserInterface.h"

#include <QDir>
#include <QFileInfo>

namespace {
// A stage's progress bar on standard error, its line ended before the stage's result is
// printed, also when the stage failed halfway.
class StageProgress : public ProgressSink {
public:
    explicit StageProgress(bool quiet) : quiet_(quiet), bar_(quiet) {}
    void start(int maximum, const QString& label) override
    {
        // The label is indented two spaces, in line with the stage result lines.
        bar_.start(maximum, QStringLiteral("  ") + label);
        open_ = true;
    }
    void step(int position) override { bar_.step(position); }
    void finish() override
    {
        // Only an open bar is finished, so a finish after close(), or a second finish, draws
        // nothing.
        if (open_)
            bar_.finish();
        open_ = false;
    }
    // Ends a bar that was not finished (the stage failed).
    void close()
    {
        // Under --quiet the bar drew nothing, so no line break is written.
        if (open_ && !quiet_) {
            std::fputc('\n', stderr);
            std::fflush(stderr);
        }
        open_ = false;
    }

private:
    bool quiet_;
    ConsoleProgress bar_;
    bool open_ = false;
};
}

bool runLegacyImport(CliEnv& env, const QString& dataDir)
{
    env.print(QStringLiteral("Importing the older edition's tables from %1").arg(QDir::toNativeSeparators(dataDir)));
    // Captured by reference in the callback: a failed stage clears it, while the later stages
    // still run.
    bool allDone = true;
    StageProgress progress(env.quiet());
    LegacyImport::run(env.ctx, dataDir, [&](const ImportStageResult& r) {
        // Ends any unfinished bar so that the result does not land on the bar's line.
        progress.close();
        QString line = QStringLiteral("  %1. %2: ").arg(r.stage).arg(r.title);
        if (r.done) {
            line += QStringLiteral("done, %1 added, %2 already present").arg(r.added).arg(r.skipped);
            if (!r.note.isEmpty())
                line += QStringLiteral(" (%1)").arg(r.note);
            env.print(line);
        } else {
            allDone = false;
            cliError(line + QStringLiteral("FAILED: ") + r.reason);
        }
    }, &progress);
    env.print(allDone ? QStringLiteral("Import finished: every stage done.")
                     : QStringLiteral("Import finished: some stages failed (reasons above); the other stages ran."));
    return allDone;
}

// velmarond-cli import --from DIR: the import of the older edition on demand.
int cmdImport(CliEnv& env)
{
    const QString from = env.takeOption(QStringLiteral("--from"));
    if (from.isEmpty()) {
        cliError(QStringLiteral("usage: velmarond-cli import --from DIR   (the older edition's folder, or its Data folder)"));
        return 2;
    }
    if (!QFileInfo(from).isDir()) {
        cliError(QStringLiteral("error: %1 is not a folder").arg(from));
        return 1;
    }
    // Without this, openDatabase could run the import when due, and the call below would run it a
    // second time.
    env.importWhenDue = false;   // this command runs the import itself
    if (!env.openDatabase())
        return 1;
    return runLegacyImport(env, LegacyImport::dataFolder(from)) ? 0 : 1;
}

// velmarond-cli repair: the server's repair statement on every table, with its answer.
int cmdRepair(CliEnv& env)
{
    if (!env.openDatabase())
        return 1;
    bool failed = false;
    try {
        const auto results = TableRepair::run(
            env.ctx.data->db().connectionName(),
            [](int i, int n, const QString& table) {
                // Progress goes to standard error with a 1-based index: i = 0, n = 40 prints
                // "[1/40] repairing <table>".
                cliError(QStringLiteral("[%1/%2] repairing %3").arg(i + 1).arg(n).arg(table));
            },
            [&](const TableRepairResult& r) {
                QString what;
                switch (r.outcome) {
                case TableRepairResult::Outcome::Repaired:
                    what = QStringLiteral("repaired");
                    break;
                case TableRepairResult::Outcome::Fine:
                    what = QStringLiteral("fine");
                    break;
                case TableRepairResult::Outcome::NotSupported:
                    what = QStringLiteral("engine can neither repair nor check");
                    break;
                case TableRepairResult::Outcome::Checked:
                    what = QStringLiteral("fine (engine cannot repair; checked OK)");
                    break;
                // Only Corrupt and Failed make the exit code 1; NotSupported is reported but does
                // not count as a failure.
                case TableRepairResult::Outcome::Corrupt:
                    what = QStringLiteral("DAMAGED");
                    failed = true;
                    break;
                case TableRepairResult::Outcome::Failed:
                    what = QStringLiteral("FAILED");
                    failed = true;
                    break;
                }
                env.print(QStringLiteral("%1: %2 (%3)").arg(r.table, what, r.messages.join(QStringLiteral("; "))));
                // A damaged table also gets a line on how to restore or rebuild it.
                if (r.outcome == TableRepairResult::Outcome::Corrupt)
                    env.print(QStringLiteral("  what to do: restore %1 from a backup, or rebuild it with "
                                            "ALTER TABLE `%1` FORCE (dump and reload it if that fails).")
                                 .arg(r.table));
            });
        int ok = 0;
        for (const TableRepairResult& r : results)
            ok += r.ok() ? 1 : 0;
        env.print(QStringLiteral("%1 table(s), %2 answered OK.").arg(results.size()).arg(ok));
        // With no tables at all, 0 equals 0 and this line is printed as well.
        if (ok == results.size())
            env.print(QStringLiteral("Every table is sound."));
    } catch (const std::exception& e) {
        // Any exception from the repair run gives exit code 1, and the totals are not printed.
        cliError(QStringLiteral("error: the repair could not run: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    return failed ? 1 : 0;
}
