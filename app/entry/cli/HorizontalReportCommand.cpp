// velmarond-cli report horizontal: the horizontal patrol report of the window DevriyeRaporu2FRM,
// with the grid's columns from the checkpoint table.
#include "app/entry/cli/ReportCommand.h"

#include "reports/HorizontalReport.h"
#include "store/DataModule.h"

int runHorizontalReport(CliEnv& env, const ReportCliOptions& o)
{
    DataModule& dm = *env.ctx.data;
    const ReportRange range = ReportRange::convert(o.fromText, o.toText);
    // As in the window, the pen is "0" (every pen) unless one is given.
    const QString pen = o.penGiven ? o.penText : QStringLiteral("0");
    // The window reports every patroller; --name keeps only those named.
    const QStringList known = patrollerNames(dm);
    for (const QString& n : o.names)
        if (!known.contains(n)) {
            cliError(QStringLiteral("No patroller is named \"%1\"").arg(n));
            return 1;
        }
    const HorizontalReport::Grid grid = HorizontalReport::run(env.ctx, range, pen, checkpointNames(dm), o.names);
    // When the CSV itself goes to standard output, everything else goes to standard error.
    const bool csvOnStdout = o.pdf.isEmpty() && o.xlsx.isEmpty() && o.csv.isEmpty();
    auto say = csvOnStdout ? cliError : cliPrint;
    say(QStringLiteral("Horizontal patrol report %1 - %2, pen %3: %4 rounds, %5 columns")
            .arg(range.startText, range.endText, pen)
            .arg(grid.lines.size())
            .arg(grid.columns.size()));
    const ReportDocument doc = HorizontalReport::document(env.ctx, dm, grid, range);
    const int rc = writeReportOutputs(o, doc, HorizontalReport::csvTable(grid));
    // The summary's counters as "name: value" lines.
    say(QStringLiteral("Kayit: %1").arg(grid.lines.size()));
    say(QStringLiteral("Sutunsuz: %1").arg(grid.leftOut));
    return rc;
}
