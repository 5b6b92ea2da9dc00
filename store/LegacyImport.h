#pragma once
#include "store/LegacyFolder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct AppContext;
class ProgressSink;

// What one stage of the import did.
struct ImportStageResult {
    int stage = 0;          // 1..8
    QString title;          // the old table's name as the window shows it ("Devriye.DBF", ...)
    bool done = false;      // false: the stage failed, stored nothing, and `reason` says why
    QString reason;         // why it failed; empty when done
    QString note;           // what a done stage wants said besides its counts (see below)
    int added = 0;          // rows (or reading lines) taken over
    int skipped = 0;        // records already present (or of a tour the new table defines otherwise)
    // What the old table held that was not taken over as it stood; each count is also said
    // in `note`.
    int duplicates = 0;     // records whose card or tour number an earlier record of the table had
    int emptyKeys = 0;      // records without card number (stages 1-3) or tour number (5, 6)
    int keptTours = 0;      // records of tours the new table defines otherwise (counted in skipped)
    int nulTexts = 0;       // records with a NUL byte in a text field (the text ends there)
    int controlTexts = 0;   // records with bytes 0x80-0x9F in a text field (see DbfTable::OddBytes)
    int shortened = 0;      // texts cut to their column's width
};

// The import of the older dBASE edition: its master data and tour definitions into the
// database, its readings file into the pending readings, its terminal settings into the first
// Terminal row. The older edition's folder holds Vemar.exe and the subfolder Data with the
// tables and Vemar.txt; names are matched without regard to letter case.
//
// Rows are written through the import's own statements, so the editors' record rules do not
// run: keys are assigned here, and a record whose duplicate test finds a row is skipped, which
// makes a second import over the same tables add nothing. A record without card number is
// skipped, and so is a record whose card (or tour number) an earlier record of the same table
// had; both are counted.
//
// Start times and positions of a tour (stages 5 and 6) are compared row by row: an old row
// is present when the new table holds the same row of that tour. A tour whose rows in the new
// table are all old rows of it (none, or a part an interrupted import left) gets the old rows
// it lacks; a tour that holds a row the old table does not have was defined in the new system
// and is left as it is. So a second import adds nothing and never doubles a row.
//
// Every stage runs by itself and is one transaction: it stores all its rows or none. The
// rows go to the server in batches of kBatchRows with bound values, not one statement per
// record. One that fails reports its reason, and the next stage runs.
namespace LegacyImport {
constexpr int kStageCount = 8;
constexpr int kBatchRows = 1000;
// The eight stage titles, in order.
const QStringList& stageTitles();

// present() and dataFolder(): see store/LegacyFolder.h.

// Runs stage `stage` (1..8) with the old tables in `dataDir` on the context's database.
// Never throws: a failure is the result's reason. Stages 1 to 6 report their progress over
// the old table's records to `progress` (start with the record count and the stage's title,
// steps, finish when the stage is done; no finish after a failure).
ImportStageResult runStage(AppContext& ctx, const QString& dataDir, int stage, ProgressSink* progress = nullptr);
// Runs the eight stages in order; onStage sees each result as soon as it is known.
QList<ImportStageResult> run(AppContext& ctx, const QString& dataDir,
                             const std::function<void(const ImportStageResult&)>& onStage = {},
                             ProgressSink* progress = nullptr);
}
