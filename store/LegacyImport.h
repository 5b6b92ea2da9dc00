#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct AppContext;

// What one stage of the import did.
struct ImportStageResult {
    int stage = 0;          // 1..8
    QString title;          // the old table's name as the window shows it ("Devriye.DBF", ...)
    bool done = false;      // false: the stage failed and `reason` says why
    QString reason;         // why it failed; empty when done
    QString note;           // what a done stage wants said besides its counts
    int added = 0;          // rows (or reading lines) taken over
    int skipped = 0;        // records already present
};

// The import of the older dBASE edition: its master data and tour definitions into the
// database, its readings file into the pending readings, its terminal settings into the first
// Terminal row. The older edition's folder holds Vemar.exe and the subfolder Data with the
// tables and Vemar.txt; names are matched without regard to letter case.
//
// Rows are written through the import's own statements, so the editors' record rules do not
// run: keys are assigned here, and a record whose duplicate test finds a row is skipped, which
// makes a second import over the same tables add nothing. Every stage runs by itself: one that
// fails keeps the rows it stored before the failure, reports its reason, and the next stage
// runs.
namespace LegacyImport {
constexpr int kStageCount = 8;
// The eight stage titles, in order.
const QStringList& stageTitles();

// Whether `legacyFolder` holds the older edition (its Vemar.exe, any letter case).
bool present(const QString& legacyFolder);
// The folder holding the old tables: the Data subfolder of `folder` (any letter case), or
// `folder` itself when it has no such subfolder (the tables' own folder was given).
QString dataFolder(const QString& folder);

// Runs stage `stage` (1..8) with the old tables in `dataDir` on the context's database.
// Never throws: a failure is the result's reason.
ImportStageResult runStage(AppContext& ctx, const QString& dataDir, int stage);
// Runs the eight stages in order; onStage sees each result as soon as it is known.
QList<ImportStageResult> run(AppContext& ctx, const QString& dataDir,
                             const std::function<void(const ImportStageResult&)>& onStage = {});
}
