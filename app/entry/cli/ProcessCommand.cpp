#include "app/entry/cli/CliCommon.h"

#include "base/PendingReadings.h"
#include "processing/ReadingProcessor.h"
#include "store/DataModule.h"

#include <QDir>

// velmarond-cli process [--file PATH]: processes the pending readings file (Backups/Bilgi.txt
// of the program folder) into movement rows, events, impacts and undefined cards, with a
// progress bar, then prints what the run did and removes the lines processed from the file.
// With --file, PATH is processed and left as it is. Readings processed before are skipped.
// A failed run stores nothing and keeps the file.
//
// Exit status: 0 done; 6 done, but lines were rejected (kept in Backups/Hatali.txt); 7 another
// workstation or program was processing (nothing stored, try again); 1 other failure; 2 usage.
int cmdProcess(CliEnv& env)
{
    constexpr int kExitRejected = 6;
    constexpr int kExitBusy = 7;
    const QString file = env.takeOption(QStringLiteral("--file"));
    if (!env.args.isEmpty()) {
        cliError(QStringLiteral("error: unexpected arguments: ") + env.args.join(QLatin1Char(' ')));
        return 2;
    }
    if (!env.openDatabase())
        return 1;
    Processing::ReadingProcessor processor(env.ctx);
    processor.progressLabel = QStringLiteral("Processing");
    ConsoleProgress progress(env.quiet());
    const QString path = file.isEmpty() ? PendingReadings::path(env.ctx) : file;
    Processing::Summary s;
    try {
        s = file.isEmpty() ? processor.run(progress) : processor.runFile(path, progress);
    } catch (const Processing::ProcessingBusy& e) {
        cliError(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        return kExitBusy;
    } catch (const std::exception& e) {
        cliError(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    env.print(QStringLiteral("Processed %1%2").arg(path, s.consumed ? QStringLiteral(" (lines processed removed)")
                                                                   : QStringLiteral(" (file left unchanged)")));
    env.print(QStringLiteral("  lines read:                 %1").arg(s.linesRead));
    if (s.runs > 1)
        env.print(QStringLiteral("  runs:                       %1 (each stored on its own)").arg(s.runs));
    env.print(QStringLiteral("  already processed:          %1").arg(s.alreadyProcessed));
    env.print(QStringLiteral("  patroller cards:            %1").arg(s.patrollerCards));
    env.print(QStringLiteral("  movements:                  %1").arg(s.movements));
    env.print(QStringLiteral("  repeated readings skipped:  %1").arg(s.repeatedVisits));
    env.print(QStringLiteral("  impacts:                    %1").arg(s.impacts));
    env.print(QStringLiteral("  events attached:            %1").arg(s.eventsAttached));
    env.print(QStringLiteral("  events without a movement:  %1").arg(s.eventsWithoutMovement));
    env.print(QStringLiteral("  undefined cards:            %1 (%2 readings)").arg(s.undefinedCards).arg(s.undefinedReadings));
    env.print(QStringLiteral("  lines rejected:             %1%2")
                 .arg(s.linesDropped())
                 .arg(s.rejectedFile.isEmpty() ? QString()
                                               : QStringLiteral(" (kept in %1)").arg(QDir::toNativeSeparators(s.rejectedFile))));
    for (auto it = s.dropped.cbegin(); it != s.dropped.cend(); ++it)
        env.print(QStringLiteral("    %1: %2").arg(Processing::dropReasonText(it.key())).arg(it.value()));
    for (const Processing::DroppedLine& d : s.droppedLines)
        env.print(QStringLiteral("    line %1 (%2): %3").arg(d.line).arg(Processing::dropReasonText(d.reason), d.text));
    if (s.droppedLines.size() < s.linesDropped())
        env.print(QStringLiteral("    ... %1 more").arg(s.linesDropped() - s.droppedLines.size()));
    return s.linesDropped() > 0 ? kExitRejected : 0;
}
