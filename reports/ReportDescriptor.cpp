/*
 * Holds every report's descriptor as a constant-initialised object, plus the lookups over them and
 * the set-up of a report's scratch table. The wrappers near the top adapt each core file's run to
 * the descriptor's run pointer; events and impacts share one core and differ only by the Kind they
 * pass. kAll fixes which descriptors the lookups and all() can return. prepareScratch reconnects
 * first, then runs the report's own CREATE statement if it has one, and then hands the table name
 * and any widened columns to prepareScratchTable.
 */
#include "reports/ReportDescriptor.h"

#include "reports/CheckpointReport.h"
#include "reports/EventReport.h"
#include "reports/HorizontalReport.h"
#include "reports/MovementList.h"
#include "reports/PatrolReport.h"
#include "reports/ReportOutput.h"
#include "reports/TourMatching.h"
#include "reports/ReportParameters.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

// templateBase is read as Latin-1 and the path is built by ReportOutput from the context.
QString ReportDescriptor::templatePath(const AppContext& ctx) const
{
    return ReportOutput::templatePath(ctx, QString::fromLatin1(templateBase));
}

// The workbook name is read as UTF-8 because some names hold Turkish letters, as "Sağa Yatık
// Devriye Raporu" does.
QString ReportDescriptor::workbookPath(const AppContext& ctx) const
{
    return ReportOutput::workbookPath(ctx, QString::fromUtf8(workbook));
}

// Follows the order of the columns span, which is the schema's order. For descriptors written with
// {} columns (movements, map, horizontal) the list is empty.
QStringList ReportDescriptor::columnNames() const
{
    QStringList names;
    for (const ScratchColumn& c : columns)
        names << QLatin1String(c.name);
    return names;
}

namespace Reports {

namespace {
// These are the only NULL types the column tables use. The DateTime columns of the tour and
// unchecked tables get a QDateTime NULL; every other text column gets a QString NULL.
constexpr QMetaType::Type kText = QMetaType::QString, kDate = QMetaType::QDateTime, kNumber = QMetaType::Double;

// Turns any report's field enumerator into the int that ScratchColumn::field holds. It is
// constexpr so the column tables stay constant-initialised.
template <typename E>
constexpr int f(E e)
{
    return int(e);
}

// The runs of the kinds that share a core file.
ReportResult runEvents(AppContext& ctx, const ReportRequest& request, ProgressSink& progress)
{
    // Each wrapper has exactly the signature of ReportDescriptor::run, so a descriptor can point
    // at it.
    return EventReport::run(ctx, EventReport::Kind::Events, request, progress);
}
ReportResult runImpacts(AppContext& ctx, const ReportRequest& request, ProgressSink& progress)
{
    return EventReport::run(ctx, EventReport::Kind::Impacts, request, progress);
}
ReportResult runPatrol(AppContext& ctx, const ReportRequest& request, ProgressSink& progress)
{
    return PatrolReport::run(ctx, request, progress);
}
ReportResult runCheckpoint(AppContext& ctx, const ReportRequest& request, ProgressSink& progress)
{
    return CheckpointReport::run(ctx, request, progress);
}
ReportResult runHorizontal(AppContext& ctx, const ReportRequest& request, ProgressSink& progress)
{
    return HorizontalReport::run(ctx, request, progress);
}
ReportResult runMovements(AppContext& ctx, const ReportRequest& request, ProgressSink& progress)
{
    return MovementList::run(ctx, request, progress);
}

// These are the movement list's own options that take a value. The header says they go into
// ReportRequest::options under these names.
constexpr const char* kMovementOptions[] = {"--adi", "--soyadi", "--kartno", "--nokta"};

// ---- movement list of the reports window (no scratch table: it reads GcData itself) -----------

constexpr ReportDescriptor kMovements{
    "movements",
    "Hareketler",
    "RaporlarFRM",
    "Hareketler",
    "AralikQ",
    "AralikQ",
    "Hareketler",
    nullptr,
    nullptr,
    {},
    {},
    "movements [--adi T] [--soyadi T] [--kartno T] [--nokta T]   the movement list (by round start date)",
    runMovements,
    ReportNames::None,
    false,
    false,
    kMovementOptions,
};

// ---- patrol report -------------------------------------------------------------------------

using P = PatrolField;
// The order here is the scratch table's column order. It matches PatrolField, so each field equals
// its position, for example Zaman is field 8 and the ninth column.
constexpr ScratchColumn kPatrolColumns[] = {
    {"Devriye", f(P::Devriye), kText},     {"Nokta", f(P::Nokta), kText},
    {"Tarih", f(P::Tarih), kText},         {"Saat", f(P::Saat), kText},
    {"Sure", f(P::Sure), kText},           {"Aciklama", f(P::Aciklama), kText},
    {"SaatBasla", f(P::SaatBasla), kText}, {"TarihBasla", f(P::TarihBasla), kText},
    {"Zaman", f(P::Zaman), kNumber}};
// An elapsed text of 100 hours or more is kept whole.
constexpr const char* kPatrolWiden[] = {"Sure Varchar(12)"};

// scratchCreate is null, so this workstation copies the shared layout and only Sure is replaced by
// the widened definition. names, takesTour, penAll and cliOptions keep their defaults: Patrollers,
// false, false and none.
constexpr ReportDescriptor kPatrol{
    "patrol",
    "Devriye Raporu",
    "DevriyeRaporuFRM",
    "DevriyeRaporu",
    "DevriyeRaporuQF",
    "DevriyeRaporuQ",
    "Devriye Raporu",
    "devriyeraporu",
    nullptr,
    kPatrolWiden,
    kPatrolColumns,
    "patrol [--pen N] [--name \"ADI SOYADI\"]...   the patrol report",
    runPatrol,
};

// ---- tour report and unchecked-checkpoint report ----------------------------------------------

using T = TourField;
// The Tarih and TarihBasla columns use the date NULL type because the CREATE statement below makes
// them DateTime rather than text.
constexpr ScratchColumn kTourColumns[] = {
    {"Terminal", f(T::Terminal), kText},     {"Devriye", f(T::Devriye), kText},
    {"Nokta", f(T::Nokta), kText},           {"Tarih", f(T::Tarih), kDate},
    {"Saat", f(T::Saat), kText},             {"Bilgi", f(T::Bilgi), kText},
    {"Aciklama", f(T::Aciklama), kText},     {"TarihBasla", f(T::TarihBasla), kDate},
    {"SaatBasla", f(T::SaatBasla), kText},   {"Sure", f(T::Sure), kText},
    {"GirisNum", f(T::GirisNum), kNumber},   {"Sira", f(T::Sira), kNumber},
    {"SaatBaslaN", f(T::SaatBaslaN), kNumber}, {"Kayitno", f(T::Kayitno), kNumber},
    {"Zaman", f(T::Zaman), kNumber}};
// The order follows the unchecked table's CREATE statement, not TourField, so field and position
// differ. The sixth column, GirisNum, holds TourField::GirisNum, which is 10, and Bilgi comes
// second to last.
constexpr ScratchColumn kUncheckedColumns[] = {
    {"Terminal", f(T::Terminal), kText},     {"Devriye", f(T::Devriye), kText},
    {"Nokta", f(T::Nokta), kText},           {"Tarih", f(T::Tarih), kDate},
    {"Saat", f(T::Saat), kText},             {"GirisNum", f(T::GirisNum), kNumber},
    {"TarihBasla", f(T::TarihBasla), kDate}, {"SaatBasla", f(T::SaatBasla), kText},
    {"SaatBaslaN", f(T::SaatBaslaN), kNumber}, {"Kayitno", f(T::Kayitno), kNumber},
    {"Bilgi", f(T::Bilgi), kText},           {"Zaman", f(T::Zaman), kNumber}};

// Constant-initialised: the command-line tool's subcommands read them while statics are set up.
// The copies have no keys (the matching is done in memory) and take texts the shared layout
// would cut: a patroller's full name is up to 41 characters, an interval of 100 hours or
// more six, and "Fazla 100:00Sıra Hata" 21.
constexpr ReportDescriptor kTour{
    "tour",
    "Tur Raporu",
    "TurRaporuFRM",
    "TurRaporu",
    "TurRaporuQF",
    "TurRaporuQ",
    "Tur Raporu",
    "turraporu",
    "CREATE TEMPORARY TABLE IF NOT EXISTS turraporu (Terminal Varchar(20),Devriye Varchar(60),"
    "Nokta Varchar(20),Tarih DateTime,Saat Varchar(5),Bilgi Varchar(20),Aciklama Varchar(60),"
    "TarihBasla DateTime,SaatBasla Varchar(5),Sure Varchar(10),GirisNum Float,Sira Float,"
    "SaatBaslaN Float,Kayitno Float,Zaman Double) ENGINE=MyISAM",
    {},
    kTourColumns,
    "tour --tour NAME [--only-this-tour] [--skip-without-tour] [--pen N] [--name \"ADI SOYADI\"]...   the tour report "
    "(counters as name: value lines; --only-this-tour: only the rounds that walked this tour)",
    TourMatching::runTour,
    ReportNames::Patrollers,
    true,
};

// This report shares TourMatching and the TourField list with the tour report but has its own
// table, without Sure, Sira or Aciklama.
constexpr ReportDescriptor kUnchecked{
    "unchecked",
    "Kontrol Edilmeyen Nokta Raporu",
    "KontrolEdilmeyenNoktaFRM",
    "KontrolNoktaRaporu",
    "KontrolNoktaRaporuQF",
    "KontrolNoktaRaporuQ",
    "Kontrol Edilmeyen Nokta",
    "kontrolnoktaraporu",
    "CREATE TEMPORARY TABLE IF NOT EXISTS kontrolnoktaraporu (Terminal Varchar(20),"
    "Devriye Varchar(60),Nokta Varchar(20),Tarih Datetime,Saat Varchar(5),GirisNum Float,"
    "TarihBasla Datetime,SaatBasla Varchar(5),SaatBaslaN Float,Kayitno Float,Bilgi Varchar(20),"
    "Zaman Double) ENGINE=MyISAM",
    {},
    kUncheckedColumns,
    "unchecked --tour NAME [--skip-without-tour] [--pen N] [--name \"ADI SOYADI\"]...   checkpoints the tour's occurrences missed",
    TourMatching::runUnchecked,
    ReportNames::Patrollers,
    true,
};

// Only the id, title, window name and usage line are set, and run stays null. kMap is left out of
// kAll, so byId and byTemplateDataset never return it; it is reached only through map().
constexpr ReportDescriptor kMap{
    "map",
    "Harita Raporu",
    "HaritaRaporuFRM",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    {},
    {},
    "map --date dd.mm.yyyy [--pdf FILE] [--png FILE]   the map report: the lists as \"checkpoint: name time, ...\" lines",
};

// ---- checkpoint report ---------------------------------------------------------------------
// The workstation copies of the checkpoint and event tables are MyISAM like the tour's: a
// month's tens of thousands of rows are stored several times faster than into InnoDB, and the
// listing reads them back in the order they were stored.

using C = CheckpointField;
// The order matches CheckpointField, so each field equals its position.
constexpr ScratchColumn kCheckpointColumns[] = {
    {"Nokta", f(C::Nokta), kText}, {"Devriye", f(C::Devriye), kText}, {"Tarih", f(C::Tarih), kText},
    {"Saat", f(C::Saat), kText},   {"Aciklama", f(C::Aciklama), kText}};

// names is Checkpoints, so --name on the command line selects checkpoints, not patrollers.
constexpr ReportDescriptor kCheckpoint{
    "checkpoint",
    "Nokta Raporu",
    "NoktaRaporuFRM",
    "NoktaRaporu",
    "NoktaRaporuQF",
    "NoktaRaporuQ",
    "Nokta Raporu",
    "noktaraporu",
    "CREATE TEMPORARY TABLE IF NOT EXISTS noktaraporu (Nokta Varchar(20),Devriye Varchar(40),Tarih Varchar(5),"
    "Saat Varchar(5),Aciklama Varchar(20)) ENGINE=MyISAM",
    {},
    kCheckpointColumns,
    "checkpoint [--pen N] [--name \"NOKTA\"]...   the checkpoint report (--name: checkpoint names)",
    runCheckpoint,
    ReportNames::Checkpoints,
};

// ---- event and impact reports: one scratch table, one template, a workbook each -------------

using E = EventField;
constexpr ScratchColumn kEventColumns[] = {
    {"Devriye", f(E::Devriye), kText},       {"Nokta", f(E::Nokta), kText},
    {"Tarih", f(E::Tarih), kText},           {"Saat", f(E::Saat), kText},
    {"TarihBasla", f(E::TarihBasla), kText}, {"SaatBasla", f(E::SaatBasla), kText},
    {"Aciklama", f(E::Aciklama), kText}};

// kEvents and kImpacts both use this statement and both name the olayraporu table, so they share
// one temporary table on a connection.
constexpr const char* kEventScratch =
    "CREATE TEMPORARY TABLE IF NOT EXISTS olayraporu (Devriye Varchar(40),Nokta Varchar(20),Tarih Varchar(5),"
    "Saat Varchar(5),TarihBasla Varchar(5),SaatBasla Varchar(5),Aciklama Varchar(20)) ENGINE=MyISAM";

constexpr ReportDescriptor kEvents{
    "events",
    "Olay Raporu",
    "OlayRaporuFRM",
    "OlayRaporu",
    "OlayRaporuQF",
    "OlayRaporuQ",
    "Olay Raporu",
    "olayraporu",
    kEventScratch,
    {},
    kEventColumns,
    "events [--pen N] [--name \"ADI SOYADI\"]...   the event report (events read after checkpoints)",
    runEvents,
};

// This differs from kEvents only in id, title, window, workbook, usage and run. Both have the
// dataset "OlayRaporuQF", and byTemplateDataset returns kEvents for it because kEvents comes first
// in kAll.
constexpr ReportDescriptor kImpacts{
    "impacts",
    "Darbe Raporu",
    "DarbeRaporuFRM",
    "OlayRaporu",
    "OlayRaporuQF",
    "OlayRaporuQ",
    "Darbe Raporu",
    "olayraporu",
    kEventScratch,
    {},
    kEventColumns,
    "impacts [--pen N] [--name \"ADI SOYADI\"]...   the impact report (shocks the readers registered)",
    runImpacts,
};

// ---- horizontal patrol report (no scratch table: the grid's columns come from the checkpoints) ----

constexpr ReportDescriptor kHorizontal{
    "horizontal",
    "Sağa Yatık Devriye Raporu",
    "DevriyeRaporu2FRM",
    "DevriyeRaporu2",
    "DevriyeRaporu2QF",
    nullptr,
    "Sağa Yatık Devriye Raporu",
    nullptr,
    nullptr,
    {},
    {},
    "horizontal [--pen N] [--name \"ADI SOYADI\"]...   the horizontal patrol report (a line per round, a column per "
    "checkpoint)",
    runHorizontal,
    ReportNames::PatrollerFilter,
    false,
    true,
};

// This is the order of the command-line help. Every entry here has a non-null id and
// templateDataset, which the two lookups below compare against.
constexpr const ReportDescriptor* kAll[] = {&kMovements, &kPatrol, &kTour, &kUnchecked, &kCheckpoint, &kEvents, &kImpacts, &kHorizontal};
}

// Each accessor returns a reference to the constant itself.
const ReportDescriptor& movements() { return kMovements; }
const ReportDescriptor& patrol() { return kPatrol; }
const ReportDescriptor& tour() { return kTour; }
const ReportDescriptor& unchecked() { return kUnchecked; }
const ReportDescriptor& checkpoint() { return kCheckpoint; }
const ReportDescriptor& events() { return kEvents; }
const ReportDescriptor& impacts() { return kImpacts; }
const ReportDescriptor& map() { return kMap; }
const ReportDescriptor& horizontal() { return kHorizontal; }

// The span covers the eight entries of kAll.
std::span<const ReportDescriptor* const> all() { return kAll; }

// A linear scan that returns the first descriptor whose id equals the given text, or null when
// none does.
const ReportDescriptor* byId(QStringView id)
{
    for (const ReportDescriptor* d : kAll)
        if (id == QLatin1String(d->id))
            return d;
    return nullptr;
}

// A linear scan with first match winning, so on a dataset name shared by two reports the earlier
// one in kAll is returned.
const ReportDescriptor* byTemplateDataset(QStringView name)
{
    for (const ReportDescriptor* d : kAll)
        if (name == QLatin1String(d->templateDataset))
            return d;
    return nullptr;
}

void prepareScratch(DataModule& dm, const ReportDescriptor& report)
{
    // Reports without a scratch table (movements, horizontal) return here without touching the
    // connection.
    if (!report.scratchTable)
        return;
    // A connection lost since the last run (a cluster node gone) is made again first; the
    // temporary table goes with the connection, and is made again below.
    dm.reconnectIfLost();
    // Runs only for reports with their own statement: tour, unchecked, checkpoint, events and
    // impacts. Because the statement says IF NOT EXISTS, a copy already on this connection is kept
    // as it is.
    if (report.scratchCreate) {
        QSqlQuery q(dm.db());
        if (!q.exec(QString::fromUtf8(report.scratchCreate)))
            throw DbError(q.lastError().text().toStdString());
    }
    // Each definition is read as Latin-1. For the patrol report the list holds only "Sure
    // Varchar(12)"; for every other report it is empty.
    QStringList widen;
    for (const char* w : report.scratchWiden)
        widen << QString::fromLatin1(w);
    prepareScratchTable(dm, QString::fromLatin1(report.scratchTable), widen);
}
}
