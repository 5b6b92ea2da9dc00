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

// The event report and the impact report: the records of the chosen patrollers in a range
// that carry an event (the event card read after a checkpoint, kept on that checkpoint's
// record) or that stand for an impact the reader registered (Olay is the impact label). The
// event report leaves impact records out, the impact report everything else. Both fill the
// workstation's OlayRaporu, grouped by the card read, then by date and time, and print through
// one template; a run of either replaces the other's rows. Each prints its own title (the
// template's "Baslik") and writes its own workbook, so one never overwrites the other's file.
//
// One run: the range's records are selected once into memory, compute() turns them into rows
// without the database, and the rows are stored in one bulk insert.
namespace EventReport {

enum class Kind { Events, Impacts };

const ReportDescriptor& descriptor(Kind kind);

// One record as the report selects it (the listing reports share its select).
using Reading = ScratchStore::Record;

// One row of the report, the scratch table's columns (TarihBasla and SaatBasla stay NULL).
struct Row {
    QString devriye, nokta, tarih, saat, aciklama;
};

// The rows of the records in record order: each record once per checked item whose text is
// the record's ADI + " " + SOYADI. Reports one step per record (start, step, no finish).
QVector<Row> compute(const QVector<Reading>& readings, const NameList& names, ProgressSink& progress);

// One run of the report of `kind`: the template is looked for first (MissingTemplateError),
// then the records are selected, computed and stored; returns the number of rows written.
// Throws ReportError or DbError; the scratch table is then left as it was or empty, never
// half-written.
int run(const AppContext& ctx, Kind kind, const ReportRange& range, const QString& penText, const NameList& names,
        ProgressSink& progress);

// One run of a request: stored as above; the result holds the rows in the order stored, for
// every output (nothing is read back). The counters are the memos.
ReportResult run(AppContext& ctx, Kind kind, const ReportRequest& request, ProgressSink& progress);

// The memos of the output, in the order they are set: Memo4 and Memo5, the range's texts.
MemoList memos(const ReportRange& range);

// The printed title of the kind in the program's language: "Olay Raporu" / "Event Report",
// "Darbe Raporu" / "Shock Report" (the English language file's name of the report).
QString title(const AppContext& ctx, Kind kind);

// The output of the last run read back from the scratch table (for callers that hold no
// result): template OlayRaporu with its memos, the kind's title and the listing.
ReportDocument document(const AppContext& ctx, DataModule& dm, Kind kind, const ReportRange& range);
}
