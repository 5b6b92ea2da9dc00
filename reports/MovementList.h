#pragma once
#include "reports/ReportOutput.h"
#include "reports/ReportRun.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct AppContext;
class DataModule;
class Dataset;
class ProgressSink;
class TextSection;

// The movement list of the reports window: GcData rows filtered by name, surname, card
// number and checkpoint (substring matches, the texts bound as typed) and by the round
// start date, both ends inclusive, in round start order (Kayitno, Zaman).
struct MovementFilter {
    QString name, surname, card, checkpoint;
    QDate from, to;
};

struct ReportDescriptor;
namespace FirstPointScan {
struct Summary;
}

namespace MovementList {
// Template Hareketler over AralikQ, workbook Hareketler, subcommand "movements".
const ReportDescriptor& descriptor();

// The LIKE pattern (escape character "!") that finds `typed` as typed anywhere in a column.
QString containsPattern(const QString& typed);

// Reopens AralikQ with the filter. On an error of the query false is returned and `error`
// (when given) gets its text, for the window to say why the list was not refreshed.
bool refresh(DataModule& dm, const MovementFilter& f, QString* error = nullptr);

// Whether the list is flat (grid mode "Fast") rather than grouped by patroller and round.
bool isFastLayout(const AppContext& ctx);

// The list as every report runs (ReportRun.h): the request's range gives the round start
// dates, its options "--adi", "--soyadi", "--kartno" and "--nokta" the text filters. Throws
// ReportError when the list cannot be read.
ReportResult run(AppContext& ctx, const ReportRequest& request, ProgressSink& progress);

// The print of the list: template Hareketler over AralikQ, no memos.
ReportDocument document(const AppContext& ctx, DataModule& dm);

// The workbook of the list: headings (offsets 26-33 of the reports window's section) in
// row 1, row 2 empty, one row per list row from row 3 in dataset order: Adi and Soyadi as
// texts, Kartno, Nokta, Tarih (a date value), Saat (a time value), Sure, Olay. Throws
// ReportError when it cannot be written.
void writeWorkbook(const QStringList& headings, const Dataset& list, const QString& path);
// The workbook's headings: offsets 26 to 33 of the reports window's section, handed in by the
// caller. Throws LanguageError past the end of the language file.
QStringList workbookHeadings(const TextSection& raporlar);

// The first-point scan over the readings dated from..to (FirstPointScan): each reading of a
// patroller after a reading of a first-point checkpoint (Nokta.IlkNokta not "H") gets that
// reading as its round start; the round's latest reading keeps the elapsed time, earlier ones
// an empty Sure. Runs only when `accessCode` is the one in the settings; returns false
// otherwise (nothing changed). The changes are stored in one transaction: on an error
// (DbError) nothing is changed. `summary`, when given, gets what was done.
bool firstPointScan(AppContext& ctx, const QDate& from, const QDate& to, const QString& accessCode,
                    ProgressSink& progress, FirstPointScan::Summary* summary = nullptr);

// Impact records (Olay = impact label) whose round started in the month of `today`.
int impactCount(AppContext& ctx, const QDate& today);
inline constexpr int kImpactWarningAbove = 20;
}
