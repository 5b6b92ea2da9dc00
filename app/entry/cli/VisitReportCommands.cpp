// velmarond-cli report checkpoint | events | impacts: the checkpoint report of NoktaRaporuFRM
// and the event and impact reports of OlayRaporuFRM and DarbeRaporuFRM.
#include "app/entry/cli/ReportCommand.h"

#include "reports/CheckpointReport.h"
#include "reports/EventReport.h"
#include "reports/ReportDescriptor.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

namespace {

// Every --name must be an item of the list; an unknown one ends the command before anything
// is selected or written.
bool namesKnown(const QStringList& all, const QStringList& names, const QString& what)
{
    bool known = true;
    for (const QString& n : names)
        if (!all.contains(n)) {
            cliError(QStringLiteral("No %1 is named \"%2\"").arg(what, n));
            known = false;
        }
    return known;
}

// The run is done; writes the outputs and the memos as "name: value" lines. When the CSV
// itself goes to standard output, everything else goes to standard error so the CSV stays clean.
int finish(CliEnv& env, const ReportCliOptions& o, const ReportDescriptor& d, const QString& summary,
           const MemoList& memos, const ReportDocument& doc)
{
    const bool csvOnStdout = o.pdf.isEmpty() && o.xlsx.isEmpty() && o.csv.isEmpty();
    auto say = csvOnStdout ? cliError : cliPrint;
    say(summary);
    const int rc =
        writeReportOutputs(o, doc, ReportTable::fromDataset(env.ctx.data->ds(QString::fromLatin1(d.listingDataset))));
    for (const auto& m : memos)
        say(m.first + QStringLiteral(": ") + m.second);
    return rc;
}

int runEventKind(CliEnv& env, const ReportCliOptions& o, EventReport::Kind kind)
{
    DataModule& dm = *env.ctx.data;
    const ReportRange range = ReportRange::convert(o.fromText, o.toText);
    const QString pen = o.penGiven ? o.penText : defaultPenText(dm);
    const QStringList all = patrollerNames(dm);
    if (!namesKnown(all, o.names, QStringLiteral("patroller")))
        return 1;
    const NameList names = cliNameList(all, o.names);
    ConsoleProgress progress;
    const int rows = EventReport::run(env.ctx, kind, range, pen, names, progress);
    const QString what = kind == EventReport::Kind::Events ? QStringLiteral("Event report") : QStringLiteral("Impact report");
    return finish(env, o, EventReport::descriptor(kind),
                  QStringLiteral("%1 %2 - %3, pen %4: %5 rows").arg(what, range.startText, range.endText, pen).arg(rows),
                  EventReport::memos(range), EventReport::document(env.ctx, dm, kind, range));
}
}

int runCheckpointReport(CliEnv& env, const ReportCliOptions& o)
{
    DataModule& dm = *env.ctx.data;
    const ReportRange range = ReportRange::convert(o.fromText, o.toText);
    const QString pen = o.penGiven ? o.penText : defaultPenText(dm);
    const QStringList all = checkpointNames(dm);
    if (!namesKnown(all, o.names, QStringLiteral("checkpoint")))
        return 1;
    const NameList names = cliNameList(all, o.names);
    ConsoleProgress progress;
    const int rows = CheckpointReport::run(env.ctx, range, pen, names, progress);
    return finish(env, o, CheckpointReport::descriptor(),
                  QStringLiteral("Checkpoint report %1 - %2, pen %3: %4 rows").arg(range.startText, range.endText, pen).arg(rows),
                  CheckpointReport::memos(dm, range), CheckpointReport::document(env.ctx, dm, range));
}

int runEventReport(CliEnv& env, const ReportCliOptions& o) { return runEventKind(env, o, EventReport::Kind::Events); }
int runImpactReport(CliEnv& env, const ReportCliOptions& o) { return runEventKind(env, o, EventReport::Kind::Impacts); }
