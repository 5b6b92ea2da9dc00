#pragma once
#include "reports/ReportOutput.h"
#include "reports/ReportParameters.h"
#include "reports/ReportRun.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

struct ReportDescriptor;

// The horizontal patrol report: the rounds laid out as a grid, one line per round and one
// column per checkpoint (in the checkpoint table's order) holding the time it was first read
// in the round; between two neighbouring checkpoint columns a "Fark" column holds the time
// between the first readings of the two, once the right one is read (a later reading of it
// included) after the left one.
//
// A line is one patroller's round: patroller (Kayitno), round start date and start time
// (TarihBasla, SaatBasla); rounds of two patrollers that start at the same minute, or of two
// days with the same start time, get lines of their own. A "Fark" is measured between the two
// readings' own dates and times (23:50 to 00:10 of the next day is 00:20). A reading whose
// checkpoint has no column (a name no longer in the checkpoint table) is left out and counted.
// Visits that carry an event are read like any other; impact records are left out.
//
// The columns are known only when the report runs: the grid carries them, and its document
// gives them to the report engine at run time (template DevriyeRaporu2 gives the bands).
// There is no scratch table: the grid is the result.
namespace HorizontalReport {

const ReportDescriptor& descriptor();

// The background of the "Fark" columns (the grid's own colour for them).
inline constexpr char kDifferenceFill[] = "#c8c8c8";

struct Column {
    QString heading;          // "Devriye", "Tarih", a checkpoint's name or "Fark"
    int width = 0;            // in the grid's pixels
    bool difference = false;  // a "Fark" column
};

// The grid's columns for the checkpoints in table order: "Devriye" (56), "Tarih" (60), then
// each checkpoint (8 x the length of its name) with a "Fark" (4 x the length of the next
// name) between two neighbours: 2 x N + 1 columns, none after the last checkpoint.
QVector<Column> columns(const QStringList& checkpoints);

// One reading as the report selects it.
struct Reading {
    QString adi, soyadi, nokta, saat, saatBasla;
    QDate tarih;                 // invalid: NULL
    double kayitno = 0;          // the round's patroller
    bool kayitnoNull = false;
    QDateTime tarihBasla;        // the round's start date as stored; invalid: NULL
};

struct Grid {
    QVector<Column> columns;
    // One text per column and line; a null text is an empty cell.
    QVector<QVector<QString>> lines;
    QVector<QDate> dates;        // the date of each line's first reading
    int leftOut = 0;             // readings whose checkpoint has no column

    QStringList headings() const;
};

// The grid of the readings, which come in round order (round start, patroller, reading time);
// a round's line is where its first reading is. `patrollers` ("ADI SOYADI") keeps only their
// readings; empty: every patroller.
Grid compute(const QStringList& checkpoints, const QVector<Reading>& readings, const QStringList& patrollers = {});

// One run over the visits of the range (impact records left out, ctx.impactLabel), laid out
// on the given checkpoints' columns. Throws ReportError or DbError.
Grid run(const AppContext& ctx, const ReportRange& range, const QString& penText, const QStringList& checkpoints,
         const QStringList& patrollers = {});

// The grid as the command line's CSV: the headings, then one line per grid line.
ReportTable csvTable(const Grid& grid);

// The grid's document: template DevriyeRaporu2 (Memo17, Memo18, Sirket, and the summary's
// Kayit: the lines, Sutunsuz: the readings left out) with the grid's columns given at run time.
ReportDocument document(const AppContext& ctx, DataModule& dm, const Grid& grid, const ReportRange& range);

// The report as every report runs (ReportRun.h): the columns from the checkpoint table, the
// request's names (as given, unchecked) keep only those patrollers; the CSV is the grid's
// texts under its headings. Counters: Kayit (lines) and Sutunsuz (readings without a column).
ReportResult run(AppContext& ctx, const ReportRequest& request, ProgressSink& progress);
}
