#pragma once
#include "reports/ReportOutput.h"
#include "reports/ReportParameters.h"

class ProgressSink;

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
namespace PatrolReport {
inline constexpr const char kTemplate[] = "DevriyeRaporu";
inline constexpr const char kDataset[] = "DevriyeRaporuQF";
inline constexpr const char kWorkbook[] = "Devriye Raporu";

// One run; returns the number of rows written. Throws ReportError (a reading without a
// round start) or DbError; the rows stored so far stay.
int run(DataModule& dm, const ReportRange& range, const QString& penText, const NameList& names,
        ProgressSink& progress);

// The output of the last run: template DevriyeRaporu with Memo17, Memo18 and Sirket.
ReportDocument document(const AppContext& ctx, DataModule& dm, const ReportRange& range);
}
