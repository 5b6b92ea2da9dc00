#pragma once
#include "reports/ReportOutput.h"
#include "reports/ReportParameters.h"
#include "reports/ReportRun.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

class ProgressSink;
struct ReportDescriptor;

// The patrol report: every checkpoint reading of the chosen patrollers in a range, with the
// time since the patroller's previous reading of the same round, or since the round's start
// for its first reading. Rows go to the workstation's DevriyeRaporu; DevriyeRaporuQ is left
// open on them in reading order (Zaman).
//
// A round is one patroller's round started at one date and time (Kayitno, TarihBasla,
// SaatBasla): rounds of other patrollers or other days that merely start at the same minute
// are never joined. Zaman of a listed row is the reading's own date and time (days since
// 1899-12-30), so a range over New Year lists December before January. Elapsed texts of
// 100 hours or more are kept whole (the workstation's copy of Sure is wider).
//
// One run: the range's readings are selected once (in Kayitno, Tarih, Zaman order) into
// memory, compute() turns them into the report's rows without the database, the rows are
// stored in one bulk insert, and the listing is read back in Zaman order.
namespace PatrolReport {

const ReportDescriptor& descriptor();

// One reading as the report selects it. A null text is a NULL column.
struct Reading {
    QString adi, soyadi, nokta, saat, olay, saatBasla;
    QDate tarih;                 // invalid: NULL
    double kayitno = 0;          // the round's patroller
    bool kayitnoNull = false;
    QDateTime tarihBasla;        // the round's start date as stored; invalid: NULL
};

// One row of the report, the scratch table's columns. A null text is stored as NULL.
struct Row {
    QString devriye, nokta, tarih, saat, sure, aciklama, saatBasla, tarihBasla;
    double zaman = 0;   // days since 1899-12-30, the time as the fraction
};

// The report's rows of the readings, in reading order: each reading of a checked name once
// per checked item carrying that name. Throws ReportError for a reading of a checked name
// whose date and time is not a date and time. A reading whose round's start is not a date and
// time stops the computation: with `stopped` the rows made before it are returned and the
// error text is put in *stopped; without it ReportError is thrown. Reports one step per
// reading to `progress` (start, step, no finish).
QVector<Row> compute(const QVector<Reading>& readings, const NameList& names, ProgressSink& progress,
                     QString* stopped = nullptr);

// One run over the visits of the range (impact records left out, ctx.impactLabel); returns
// the number of rows written. Throws ReportError or DbError. When the run stops on a reading
// without a round start, the rows made before it are stored and listed and then ReportError
// is thrown with the reason.
int run(const AppContext& ctx, const ReportRange& range, const QString& penText, const NameList& names,
        ProgressSink& progress);

// One run of a request: the rows are stored in the scratch table as above, and the result
// holds them in the listing's order (Zaman) for every output; nothing is read back.
ReportResult run(AppContext& ctx, const ReportRequest& request, ProgressSink& progress);

// The output of the last run read back from the scratch table (the listing dataset, for
// callers that hold no result): template DevriyeRaporu with Memo17, Memo18 and Sirket.
ReportDocument document(const AppContext& ctx, DataModule& dm, const ReportRange& range);
}
