// velmarond-cli report tour | unchecked --tour NAME: the tour report and the
// unchecked-checkpoint report of the windows TurRaporuFRM and KontrolEdilmeyenNoktaFRM.
#include "app/entry/cli/ReportCommand.h"

#include "base/CalendarTime.h"
#include "reports/ReportDescriptor.h"
#include "reports/TourMatching.h"
#include "store/DataModule.h"

#include <cstdio>

namespace {

int runTourKind(CliEnv& env, const ReportCliOptions& o, TourMatching::ReportKind kind)
{
    using namespace TourMatching;
    DataModule& dm = *env.ctx.data;
    RunRequest req;
    req.tourName = env.takeOption(QStringLiteral("--tour"));
    const TourTexts texts = textsFor(env.ctx, kind);
    if (req.tourName.isEmpty()) {
        cliError(texts.noTourMessage + QStringLiteral(" (--tour NAME; tours: ") +
                 TourDefinition::names(dm).join(QStringLiteral(", ")) + QLatin1Char(')'));
        return 2;
    }
    if (!TourDefinition::names(dm).contains(req.tourName, Qt::CaseInsensitive)) {
        cliError(QStringLiteral("No tour is named \"%1\"; tours: %2").arg(req.tourName, TourDefinition::names(dm).join(QStringLiteral(", "))));
        return 2;
    }
    // Only this tour's rounds (off: every round of the range is listed).
    req.onlyThisTour = env.takeFlag(QStringLiteral("--only-this-tour"));
    // The clock the tour report reads to leave out occurrences still to come; --now (not in
    // the usage) sets it for tests.
    const QString nowText = env.takeOption(QStringLiteral("--now"));
    req.now = nowText.isEmpty() ? CalendarTime::localNow() : parseRangeText(nowText);
    req.startText = o.fromText;
    req.endText = o.toText;
    req.penText = o.penGiven ? o.penText : defaultPenText(dm);
    const NameList names = cliNameList(patrollerNames(dm), o.names);
    for (const NameList::Item& it : names.items())
        req.names.push_back(it);
    ConsoleProgress progress;
    // The scratch table is filled alongside the output; a failed store still fails the command.
    RunResult r = run(env.ctx, kind, req, texts, progress, Storing::Alongside);
    // When the CSV itself goes to standard output, everything else goes to standard error
    // so the CSV stays clean.
    const bool csvOnStdout = o.pdf.isEmpty() && o.xlsx.isEmpty() && o.csv.isEmpty();
    auto say = csvOnStdout ? cliError : cliPrint;
    say(QStringLiteral("%1 \"%2\" %3 - %4, pen %5: %6 occurrences, %7 walked, %8 rows listed")
                 .arg(kind == ReportKind::Tour ? QStringLiteral("Tour report") : QStringLiteral("Unchecked checkpoints"),
                      r.tour.adi, req.startText, req.endText, req.penText)
                 .arg(r.occurrencesInRange)
                 .arg(r.walked)
                 .arg(r.listing.size()));
    const ReportDocument doc = document(env.ctx, kind, r);
    const int rc = writeReportOutputs(o, doc, r.table);
    finishStore(r);
    // The counters as "name: value" lines.
    for (const auto& m : r.memos)
        say(m.first + QStringLiteral(": ") + m.second);
    return rc;
}

}

int runTourReport(CliEnv& env, const ReportCliOptions& o) { return runTourKind(env, o, TourMatching::ReportKind::Tour); }
int runUncheckedReport(CliEnv& env, const ReportCliOptions& o)
{
    return runTourKind(env, o, TourMatching::ReportKind::Unchecked);
}
