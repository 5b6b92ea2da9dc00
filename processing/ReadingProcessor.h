#pragma once
#include "base/PendingReadings.h"
#include "store/Schema.h"
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

struct AppContext;
class ProgressSink;

// Turns the pending readings file (Backups/Bilgi.txt) into database rows: a patroller's
// personal card makes that patroller active and starts a round, a checkpoint tag read during
// a round becomes a movement row in GcData, the reserved impact card becomes an impact
// record, an event card is attached to the latest movement row of the reading day or the day
// before, and an unknown card is listed in TanimsizKartlar. Afterwards the file is emptied.
//
// One run is atomic: every database change of the run happens in one transaction, and the
// file is emptied only after the commit. A run that fails (database error, a file that cannot
// be read, a file too large to be a reader's download) leaves database and file as they were.
namespace Processing {

// The reserved card number of impact (shock) records.
inline const QString kImpactCard = QStringLiteral("FFCCCCAAAA");
// The pending file's path in the program folder.
using PendingReadings::kPendingFile;
// A reader holds a few thousand readings; a pending file beyond this is refused unread.
constexpr qint64 kDefaultMaxFileBytes = 32LL * 1024 * 1024;
using Schema::kOlayWidth;
using Schema::kAdSoyadWidth;
using Schema::storedImpactLabel;

// Why a line of the file was dropped.
enum class DropReason {
    ShortLine,     // fewer than 34 characters, or nothing after the terminal to cut
    NoTerminal,    // the Terminal table has no row
    NoComma,       // no comma after the terminal identity
    NoTimeColon,   // the time has no ":" in its third place
    BadCard,       // the card is not ten hexadecimal digits
    BadDate,       // not a calendar date (2009/02/30, letters, ...)
    BadTime,       // hour above 23 or minutes above 59, or not digits
};
QString dropReasonText(DropReason reason);

// One reading cut out of a BackupLine "TERMINAL,CARD,1 YYYY/MM/DD HH:MM:SS".
struct Reading {
    QString card;   // ten upper-case hexadecimal digits
    QDate date;
    int hour = 0;
    int minute = 0;
    QString time() const;          // "HH:MM"
    int minuteOfDay() const { return hour * 60 + minute; }
    qint64 zaman() const;          // minutes since 1899-12-30 00:00
};
// Cuts one line; on failure returns nothing and sets `why`.
std::optional<Reading> parseLine(const QString& line, DropReason* why);

struct DroppedLine {
    int line = 0;          // 1-based line number in the file
    DropReason reason = DropReason::ShortLine;
    QString text;          // the line, cut to 80 characters
};

// What one run did.
struct Summary {
    int linesRead = 0;
    int patrollerCards = 0;         // personal-card readings
    int movements = 0;              // checkpoint visit rows written
    int repeatedVisits = 0;         // checkpoint readings within the repeat window, not written
    int impacts = 0;                // impact records written
    int eventsAttached = 0;
    int eventsWithoutMovement = 0;  // event cards with no movement row to attach to
    int undefinedCards = 0;         // rows listed in TanimsizKartlar
    int undefinedReadings = 0;      // readings of those cards
    QMap<DropReason, int> dropped;  // lines dropped, by reason
    QList<DroppedLine> droppedLines;   // the first kMaxDroppedListed of them
    static constexpr int kMaxDroppedListed = 50;
    int linesDropped() const;
};

// A run that failed and changed nothing. what() says why.
class ProcessingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReadingProcessor {
public:
    explicit ReadingProcessor(AppContext& ctx);

    // Processes the program folder's pending readings file. Throws ProcessingError; then the
    // database and the file are as they were before the run.
    Summary run(ProgressSink& progress);
    Summary runFile(const QString& path, ProgressSink& progress);

    // Label of the progress shown while lines are processed.
    QString progressLabel;
    qint64 maxFileBytes = Processing::kDefaultMaxFileBytes;

    // Fault injection for tests: called at fixed points of a run; throwing from it makes the
    // run fail there. Stages: "line" (before line `index`, 0-based), "write" (after all lines,
    // before the movement rows are written), "commit" (everything written, before the commit).
    std::function<void(const char* stage, int index)> faultHook;

private:
    AppContext& ctx_;
};

// The main window's and the fetch's entry: runs the processing of the pending file and shows
// a failure through the general error display. Returns the summary, or nothing after a
// failure (database and file unchanged).
std::optional<Summary> processPendingReadings(AppContext& ctx, ProgressSink& progress);

} // namespace Processing
