#pragma once
#include "processing/PatrolRules.h"
#include "processing/PendingFile.h"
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
//
// This is the run; the pending file's handling is in PendingFile, the patrol rules, decided in
// memory without a database, in PatrolRules.
namespace Processing {

using Schema::kOlayWidth;
using Schema::kAdSoyadWidth;
using Schema::storedImpactLabel;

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
                    UndefinedListState& list, std::vector<RejectedLine>& rejected, ProgressSink& progress);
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
