#pragma once
#include "base/UserInterface.h"
#include "reports/ReportOutput.h"
#include "reports/ReportParameters.h"
#include "reports/ReportRun.h"
#include "reports/TourMatcher.h"

#include <QDate>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QSqlDatabase>
#include <QVector>

#include <exception>
#include <memory>
#include <optional>
#include <thread>

struct AppContext;
class DataModule;

// Tour matching: did each scheduled occurrence of a tour (one start time on one day) get
// walked, and which of the tour's checkpoints did its round not read. The readings of the
// checked patrollers in the report range are selected once; the schedule is expanded over
// every day of the range and matched in memory (TourMatcher.h); the scratch table (TurRaporu or
// KontrolNoktaRaporu) is emptied and refilled with the reading rows and the added rows.
//
// Sound rules applied throughout:
//  - a tolerance window is a span of absolute time, so a window that reaches over midnight
//    takes rounds that start on the neighbouring day (23:58 counts for a 00:05 start with an
//    early tolerance of 10 minutes);
//  - only readings (rounds actually walked) decide whether an occurrence was walked and which
//    checkpoints were read; rows added for another occurrence never count;
//  - where several rounds start in one window, the earliest round is examined;
//  - a round is one patroller's round: patroller, start date and start time together;
//  - "Memo28" counts every occurrence nobody walked whose scheduled start lies in the range.
namespace TourMatching {

// One item of the name list: ADI + " " + SOYADI and its check mark.
using NameItem = NameList::Item;

struct RunRequest {
    QString startText, endText;   // the two range masks, dd.mm.yyyy hh:nn
    // The range converted where its texts came in; when unset run() converts the texts.
    std::optional<ReportRange> range;
    QString penText = QStringLiteral("0");
    QVector<NameItem> names;      // in list order
    QString tourName;
    // The tour report's clock: when the report runs. Occurrences whose window has not closed
    // by then and that nobody has walked are left out and counted ("HenuzGelmedi").
    // Invalid: no clock, every occurrence of the range is due (replaying a past range).
    QDateTime now;
    // Tour report: only the readings of rounds that walked an occurrence of this tour.
    bool onlyThisTour = false;
};

// The scratch rows of a run still going to the server on a worker thread (Storing::Alongside).
// finish() waits for them and commits; until then nothing else may use the connection.
struct PendingStore {
    std::thread worker;
    std::exception_ptr error;
    QSqlDatabase db;
    bool transaction = false;
    bool finished = false;
    ~PendingStore();
    void finish();   // throws DbError (the table is rolled back)
};

// When run() has the scratch table filled: before it returns, or alongside the caller's own
// work on the result (writing a PDF, a workbook); then finishStore() must follow before the
// connection is used again.
enum class Storing { Before, Alongside };

struct RunResult {
    bool noTour = false;          // no tour chosen: nothing was done
    TourDefinition tour;
    Counters counters;
    int occurrences = 0;          // occurrences examined (days × start times)
    int occurrencesInRange = 0;   // of those, scheduled within the range's bounds
    int walked = 0;               // of those in range, walked
    QVector<ScratchRow> rows;     // every row stored, in storing order
    QVector<int> listing;         // indexes into rows, in the listing's order
    QVector<QPair<QString, QString>> memos;   // name and value, in setting order
    ReportTable table;            // the listing with the scratch table's columns, in order
    // Milliseconds spent selecting readings, matching in memory, building the listing, and
    // waiting for the scratch rows after that (for the benchmark).
    qint64 msSelect = 0, msMatch = 0, msStore = 0, msListing = 0;
    std::shared_ptr<PendingStore> pending;   // set while the rows are being stored
};

// The tour's rules in one line for the page: tolerances, longest duration, order, sizes, in
// the texts' language.
QString rulesText(const TourDefinition& tour, const TourTexts& texts = TourTexts());

// Every patroller as a checked item ("Select *from Devriye", table order).
QVector<NameItem> allPatrollers(DataModule& data);
// The window's texts: offsets 13/14/15 and 17-22 (the rules) of TurRaporuFRM, 13/14 and 15-20 of
// KontrolEdilmeyenNoktaFRM.
// Falls back on built-in Turkish texts when the language file lacks them.
TourTexts textsFor(AppContext& ctx, ReportKind kind);

// One run of the tour report or the unchecked-checkpoint report: fills this workstation's
// scratch table, computes the counters and the memos and the listing (RunResult::table),
// and gives TurRaporuQ or KontrolNoktaRaporuQ the listing's statement (openListing opens
// it). Throws ReportError for a range text that is not a date and time (before anything is
// written) and DbError.
RunResult run(AppContext& ctx, ReportKind kind, const RunRequest& request, const TourTexts& texts,
              ProgressSink& progress, Storing storing = Storing::Before);
// The tour report and the unchecked-checkpoint report as every report runs (ReportRun.h):
// the request's tour must be one of the tours (ReportUsageError otherwise), its names are the
// checked patrollers; the rows may still be going to the scratch table when it returns
// (ReportResult::finishStore). The counters are the memos.
ReportResult runTour(AppContext& ctx, const ReportRequest& request, ProgressSink& progress);
ReportResult runUnchecked(AppContext& ctx, const ReportRequest& request, ProgressSink& progress);

// Waits for a store left running by Storing::Alongside and commits it; throws DbError.
// Nothing to do for a result stored before run() returned.
void finishStore(RunResult& result);

QString scratchTable(ReportKind kind);  // turraporu / kontrolnoktaraporu
QString templateBase(ReportKind kind);  // Rapor/TurRaporu, Rapor/KontrolNoktaRaporu
QString templateDataset(ReportKind kind); // TurRaporuQF / KontrolNoktaRaporuQF
QString workbookName(ReportKind kind);  // Excel/Tur Raporu, Excel/Kontrol Edilmeyen Nokta

// The output of a run: the template with the run's memos, reading the listing.
ReportDocument document(const AppContext& ctx, ReportKind kind, const RunResult& result);
// The listing of the last run, selected from the scratch table (TurRaporuQ / KontrolNoktaRaporuQ).
Dataset& openListing(DataModule& data, ReportKind kind);
QString datasetName(ReportKind kind);   // TurRaporuQ / KontrolNoktaRaporuQ
QString windowName(ReportKind kind);    // TurRaporuFRM / KontrolEdilmeyenNoktaFRM
}
