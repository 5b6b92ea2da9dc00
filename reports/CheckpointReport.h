#pragma once
#include "reports/ReportOutput.h"
#include "reports/ReportParameters.h"
#include "reports/ReportRun.h"
#include "reports/ScratchStore.h"

#include <QDate>
#include <QString>
#include <QVector>

class ProgressSink;
struct ReportDescriptor;

// The checkpoint report: every visit of the chosen checkpoints in a range — who read the
// checkpoint, on which day, at what time — grouped by the card read (the checkpoint's tag),
// then by date and time. Rows go to the workstation's NoktaRaporu; NoktaRaporuQ is left open
// on them in that order.
//
// Impact records are no visits and are left out; a visit an event card was attached to stays
// and shows the event in Aciklama ("*OK*" for a plain visit). A reading matches a checked
// item by the checkpoint name stored with it, so readings taken under a checkpoint's old name
// match no item, and a reading of two checked checkpoints of one name is listed twice.
//
// One run: the range's visits are selected once into memory, compute() turns them into rows
// without the database, and the rows are stored in one bulk insert.
namespace CheckpointReport {

const ReportDescriptor& descriptor();

// One record as the report selects it (the listing reports share its select).
using Reading = ScratchStore::Record;

// One row of the report, the scratch table's columns. A null text is stored as NULL.
struct Row {
    QString nokta, devriye, tarih, saat, aciklama;
};

// The rows of the readings in reading order: each reading once per checked item whose text is
// its checkpoint name (a reading without a checkpoint name matches none). Reports one step per
// reading to `progress` (start, step, no finish).
QVector<Row> compute(const QVector<Reading>& readings, const NameList& names, ProgressSink& progress);

// One run: the template is looked for first (MissingTemplateError), then the range's visits
// are selected, computed and stored; returns the number of rows written. Throws ReportError or
// DbError; the scratch table is then left as it was or empty, never half-written.
int run(const AppContext& ctx, const ReportRange& range, const QString& penText, const NameList& names,
        ProgressSink& progress);

// One run of a request: stored as above; the result holds the rows in the order stored, for
// every output (nothing is read back). The counters are the memos.
ReportResult run(AppContext& ctx, const ReportRequest& request, ProgressSink& progress);

// The memos of a run's output, in the order they are set: Memo17 and Memo18 (the range's
// texts) and Sirket (the company).
MemoList memos(DataModule& dm, const ReportRange& range);

// The output of the last run read back from the scratch table (for callers that hold no
// result): template NoktaRaporu with its memos and the listing.
ReportDocument document(const AppContext& ctx, DataModule& dm, const ReportRange& range);
}
