#pragma once
#include "base/PendingReadings.h"
#include "store/Schema.h"
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <vector>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

struct AppContext;
class LanguageTable;
class ProgressSink;

// Turns the pending readings file (Backups/Bilgi.txt) into database rows: a patroller's
// personal card makes that patroller active and starts a round, a checkpoint tag read during
// a round becomes a movement row in GcData, the reserved impact card becomes an impact
// record, an event card is attached to the latest movement row of the reading day or the day
// before, and an unknown card is listed in TanimsizKartlar. Afterwards the lines processed are
// removed from the file.
//
// Every reading is processed exactly once. A reading is identified by the terminal as its line
// carries it, the card, and the date and time to the second; the ledger islenenokumalar holds
// the identity of every reading processed, written in the run's transaction. A reading already
// in the ledger (or met before in the same file) is skipped and counted as already processed,
// so processing a file again, in whatever order, changes nothing.
//
// One run is atomic: every database change of the run happens in one transaction, and the
// file is changed only after the commit. A run that fails (database error, a file that cannot
// be read) leaves database and file as they were; a run interrupted between its commit and the
// file change is repeated as a no-op. A file larger than `maxFileBytes` is processed in
// several runs of whole lines, in order, each atomic; the file is emptied after the last.
//
// Runs are serialised: on one program folder by the folder lock that the download holds too,
// on one database by the row of islemkilidi that a run updates first in its transaction. A run
// that meets a deadlock, a lock-wait time-out or a cluster's certification conflict is
// repeated whole a few times before it gives up with ProcessingBusy.
//
// Lines that cannot be processed are rejected with their reason: appended, whole, to
// Backups/Hatali.txt (control bytes escaped), never silently deleted. A line that a run
// interrupted before the file change had already kept there (the same source, line number
// and text, kept since the file was last changed) is not kept twice.
//
// A movement row carries the terminal identity of its own line (the reader it was downloaded
// from), so readings of two readers downloaded one after the other stay apart.
namespace Processing {

// The reserved card number of impact (shock) records.
inline const QString kImpactCard = QStringLiteral("FFCCCCAAAA");
// The pending file's path in the program folder.
using PendingReadings::kPendingFile;
// Where rejected lines are kept, with their reason: append-only, CR LF.
inline const QString kRejectedFile = QStringLiteral("Backups/Hatali.txt");
// A reader holds a few thousand readings; a larger pending file (an old edition's readings
// handed over by the import) is processed in runs of at most this many bytes, each atomic.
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
    DateFormat,    // the date is not written yyyy/mm/dd (2026/1/1)
    LongLine,      // a line longer than any run reads at once
    BadTime,       // hour above 23 or minutes above 59, or not digits
    BadSeconds,    // the seconds are not two digits from 00 to 59
    EarlyYear,     // a year before 2000, before any reader's clock
    FutureDate,    // more than a day after the computer's clock
    LongTerminal,  // a terminal identity longer than the ledger keeps
};
QString dropReasonText(DropReason reason);

// One reading cut out of a BackupLine "TERMINAL,CARD,1 YYYY/MM/DD HH:MM:SS".
struct Reading {
    QString terminal;   // as the line carries it, before the first comma
    QString card;   // ten upper-case hexadecimal digits
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    QString time() const;          // "HH:MM"
    int minuteOfDay() const { return hour * 60 + minute; }
    qint64 zaman() const;          // minutes since 1899-12-30 00:00
};
// Cuts one line; on failure returns nothing and sets `why`. The plausibility of the year is
// checked by the run, which knows the clock.
std::optional<Reading> parseLine(const QString& line, DropReason* why);

// A rejected line, whole, as Backups/Hatali.txt keeps it.
struct RejectedLine {
    int line = 0;          // 1-based line number in the file
    DropReason reason = DropReason::ShortLine;
    QString text;
};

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
    int alreadyProcessed = 0;       // readings in the ledger already, or repeated in the file
    QMap<DropReason, int> dropped;  // lines rejected, by reason
    QList<DroppedLine> droppedLines;   // the first kMaxDroppedListed of them
    static constexpr int kMaxDroppedListed = 50;
    QString rejectedFile;           // where the rejected lines went; empty when none
    bool consumed = false;          // the lines processed were removed from the file
    int attempts = 0;               // runs of the transaction (more than 1 after a conflict)
    int runs = 0;                   // atomic runs the file took (more than 1 for a large file)
    int rejectedKeptBefore = 0;     // rejected lines an interrupted run had already kept
    int linesDropped() const;       // lines rejected
    // Adds the counters of a later run over the same file.
    void add(const Summary& later);
};

// A run that failed and changed nothing. what() says why.
class ProcessingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Another run held the database or the program folder for longer than a run waits; nothing
// was stored and the file was kept. what() says so in English, without the server's text.
class ProcessingBusy : public ProcessingError {
public:
    enum class Where { Database, Folder };
    ProcessingBusy(Where w, const std::string& text) : ProcessingError(text), where(w) {}
    Where where;
};

// The impact label (offset 119 of the main window's section "AnaMenuFRM"); throws
// ProcessingError when the language file lacks the section, the offset or the text.
QString impactLabelFor(const LanguageTable& language);

class ReadingProcessor {
public:
    explicit ReadingProcessor(AppContext& ctx);

    // Processes the program folder's pending readings file and removes the lines processed.
    // Throws ProcessingError; then the database and the file are as they were before the run.
    Summary run(ProgressSink& progress);
    // Processes another file (an archive, a copy) and leaves it unchanged: the readings it
    // holds are stored once, like any other.
    Summary runFile(const QString& path, ProgressSink& progress);

    // Label of the progress shown while lines are processed.
    QString progressLabel;
    qint64 maxFileBytes = Processing::kDefaultMaxFileBytes;

    // How long a run waits for the program folder's lock, and for the database's lock row (per
    // attempt; 0 keeps the server's setting), and how often a conflicting run is repeated:
    // a second workstation gives up after about a minute.
    int folderLockWaitMs = 60000;
    int lockWaitSeconds = 15;
    int maxAttempts = 4;
    // The computer's clock, for the check of readings dated in the future.
    std::function<QDateTime()> clock;

    // Fault injection for tests: called at fixed points of a run; throwing from it makes the
    // run fail there. Stages: "locked" (the database's lock row is held; `index` is the
    // attempt), "line" (before line `index`, 0-based), "write" (after all lines, before the
    // movement rows are written), "commit" (everything written, before the commit),
    // "truncate" (committed, before the rejected lines are kept and the file is changed),
    // "consume" (the rejected lines kept, before the file is changed).
    std::function<void(const char* stage, int index)> faultHook;

private:
    Summary process(const QString& path, bool consume, ProgressSink& progress);
    Summary runOnce(const QStringList& lines, int lineBase, const QString& impactLabel, const QDateTime& now,
                    bool& listCleared, QSet<QString>& listedCards, std::vector<RejectedLine>& rejected,
                    ProgressSink& progress);
    void moveToAnotherNode(int attempt, int attempts, ProgressSink& progress);
    AppContext& ctx_;
};

// Offsets of the main window's section ("AnaMenuFRM") of the language file that processing's
// messages and summary use.
constexpr int kTextDatabaseBusy = 132;   // another workstation is processing
constexpr int kTextFolderBusy = 133;     // another program downloads or processes in the folder
constexpr int kTextSummary = 134;        // movements %1, impacts %2, events %3, undefined cards %4
constexpr int kTextAlreadyProcessed = 135;   // %1 readings processed before
constexpr int kTextRejected = 136;       // %1 lines rejected, kept in %2
// A text of the main window's section, or `fallback` when the language file lacks it.
QString mainWindowText(const AppContext& ctx, int offset, const QString& fallback);

// The main window's and the fetch's entry: runs the processing of the pending file and shows
// a failure through the general error display. Returns the summary, or nothing after a
// failure (database and file unchanged).
// `setUp` may adjust the run (waits, attempts) before it starts.
std::optional<Summary> processPendingReadings(AppContext& ctx, ProgressSink& progress,
                                              const std::function<void(ReadingProcessor&)>& setUp = {});

} // namespace Processing
