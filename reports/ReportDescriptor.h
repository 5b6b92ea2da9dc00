#pragma once
#include <QMetaType>
#include <QStringList>
#include <QString>
#include <QStringView>

#include <span>

struct AppContext;
class DataModule;
class ProgressSink;
struct ReportRequest;
struct ReportResult;

// What the command line's --name names for a report.
enum class ReportNames {
    None,          // no names: --pen and --name are refused
    Patrollers,    // checked patrollers
    Checkpoints,   // checked checkpoints
    PatrollerFilter,   // every patroller unless --name keeps only those named (pen default: every pen)
};

// What the program knows about one report, written once: the window's name (its language
// section and control names), the template and the dataset name it reads, the listing's
// dataset, the workbook, the workstation's scratch table with its columns, and the
// command-line subcommand. Windows, the command-line tool and the scratch-table set-up all
// take the names from here.
//
// A report is then: its descriptor here, one core file (select once -> rows in memory ->
// pure computation -> one bulk store), one window file, one template under Rapor/, its tests.

// One scratch column as the schema spells it and orders it: the field of the report's
// own row that it holds (an enumerator of that report's field list) and the type of its
// NULL in the listing.
struct ScratchColumn {
    const char* name;
    int field;
    QMetaType::Type nullType;
};

struct ReportDescriptor {
    const char* id;               // "patrol": the command-line subcommand
    const char* title;            // "Devriye Raporu": the window's caption without a language file
    const char* windowName;       // "DevriyeRaporuFRM": language section and control names
    const char* templateBase;     // "DevriyeRaporu": Rapor/DevriyeRaporu.html
    const char* templateDataset;  // "DevriyeRaporuQF": the dataset name the template binds
    const char* listingDataset;   // "DevriyeRaporuQ": the listing read from the scratch table; null: none
    const char* workbook;         // "Devriye Raporu": Excel/Devriye Raporu.xlsx
    const char* scratchTable;     // "devriyeraporu", lower case as in every statement; null: none
    // This workstation's copy of the scratch table: a complete CREATE TEMPORARY TABLE
    // statement where the copy differs from the shared layout (no keys, wider texts), or
    // null to copy the shared layout; then column definitions that replace shared ones.
    const char* scratchCreate;
    std::span<const char* const> scratchWiden;
    std::span<const ScratchColumn> columns;
    const char* cliUsage;         // "patrol [--pen N] ...   the patrol report"

    // The run: a request in, a result out (ReportRun.h). The map report, which draws the
    // map itself, has none.
    ReportResult (*run)(AppContext& ctx, const ReportRequest& request, ProgressSink& progress) = nullptr;
    // The command line's options: what --name names, whether --tour (with --only-this-tour
    // and --skip-without-tour) belongs to the report, and the report's own options with a
    // value (put in ReportRequest::options under their names).
    ReportNames names = ReportNames::Patrollers;
    bool takesTour = false;
    bool penAll = false;          // without --pen: every pen ("0"); otherwise the first terminal's
    std::span<const char* const> cliOptions = {};

    QString templatePath(const AppContext& ctx) const;   // Rapor/[English/]<templateBase>.html
    QString workbookPath(const AppContext& ctx) const;   // Excel/<workbook>.xlsx
    QStringList columnNames() const;                     // the columns, in order
};

namespace Reports {

// The field lists the scratch columns name. Each report's core reads its own.
enum class PatrolField { Devriye, Nokta, Tarih, Saat, Sure, Aciklama, SaatBasla, TarihBasla, Zaman };
enum class TourField { Terminal, Devriye, Nokta, Tarih, Saat, Bilgi, Aciklama, TarihBasla, SaatBasla, Sure, GirisNum,
                       Sira, SaatBaslaN, Kayitno, Zaman };
enum class CheckpointField { Nokta, Devriye, Tarih, Saat, Aciklama };
enum class EventField { Devriye, Nokta, Tarih, Saat, TarihBasla, SaatBasla, Aciklama };

const ReportDescriptor& movements();   // the movement list of RaporlarFRM
const ReportDescriptor& patrol();      // DevriyeRaporuFRM
const ReportDescriptor& tour();        // TurRaporuFRM
const ReportDescriptor& unchecked();   // KontrolEdilmeyenNoktaFRM
const ReportDescriptor& checkpoint();  // NoktaRaporuFRM
const ReportDescriptor& events();      // OlayRaporuFRM
const ReportDescriptor& impacts();     // DarbeRaporuFRM: the event report's scratch table and template, its own workbook
// The map report (HaritaRaporuFRM) draws the map itself: no template, no scratch table, no
// workbook, so it is not among all(); its window name and subcommand are written here.
const ReportDescriptor& map();
const ReportDescriptor& horizontal();  // DevriyeRaporu2FRM (no scratch table: the grid is built in memory)

// Every report the program has, in the order of the command-line help.
std::span<const ReportDescriptor* const> all();
// The report of a command-line subcommand or a template dataset name; null when none.
const ReportDescriptor* byId(QStringView id);
const ReportDescriptor* byTemplateDataset(QStringView name);

// Gives this workstation its own copy of the report's scratch table (a temporary table under
// the shared name, which shadows the shared one for this connection only), created when the
// connection has none yet, and empties it. Throws DbError.
void prepareScratch(DataModule& dm, const ReportDescriptor& report);
}
