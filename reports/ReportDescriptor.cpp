#include "reports/ReportDescriptor.h"

#include "reports/ReportOutput.h"
#include "reports/ReportParameters.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

QString ReportDescriptor::templatePath(const AppContext& ctx) const
{
    return ReportOutput::templatePath(ctx, QString::fromLatin1(templateBase));
}

QString ReportDescriptor::workbookPath(const AppContext& ctx) const
{
    return ReportOutput::workbookPath(ctx, QString::fromUtf8(workbook));
}

QStringList ReportDescriptor::columnNames() const
{
    QStringList names;
    for (const ScratchColumn& c : columns)
        names << QLatin1String(c.name);
    return names;
}

namespace Reports {

namespace {
constexpr QMetaType::Type kText = QMetaType::QString, kDate = QMetaType::QDateTime, kNumber = QMetaType::Double;

template <typename E>
constexpr int f(E e)
{
    return int(e);
}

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
};

// ---- patrol report -------------------------------------------------------------------------

using P = PatrolField;
constexpr ScratchColumn kPatrolColumns[] = {
    {"Devriye", f(P::Devriye), kText},     {"Nokta", f(P::Nokta), kText},
    {"Tarih", f(P::Tarih), kText},         {"Saat", f(P::Saat), kText},
    {"Sure", f(P::Sure), kText},           {"Aciklama", f(P::Aciklama), kText},
    {"SaatBasla", f(P::SaatBasla), kText}, {"TarihBasla", f(P::TarihBasla), kText},
    {"Zaman", f(P::Zaman), kNumber}};
// An elapsed text of 100 hours or more is kept whole.
constexpr const char* kPatrolWiden[] = {"Sure Varchar(12)"};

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
};

// ---- tour report and unchecked-checkpoint report ----------------------------------------------

using T = TourField;
constexpr ScratchColumn kTourColumns[] = {
    {"Terminal", f(T::Terminal), kText},     {"Devriye", f(T::Devriye), kText},
    {"Nokta", f(T::Nokta), kText},           {"Tarih", f(T::Tarih), kDate},
    {"Saat", f(T::Saat), kText},             {"Bilgi", f(T::Bilgi), kText},
    {"Aciklama", f(T::Aciklama), kText},     {"TarihBasla", f(T::TarihBasla), kDate},
    {"SaatBasla", f(T::SaatBasla), kText},   {"Sure", f(T::Sure), kText},
    {"GirisNum", f(T::GirisNum), kNumber},   {"Sira", f(T::Sira), kNumber},
    {"SaatBaslaN", f(T::SaatBaslaN), kNumber}, {"Kayitno", f(T::Kayitno), kNumber},
    {"Zaman", f(T::Zaman), kNumber}};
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
    "tour --tour NAME [--pen N] [--name \"ADI SOYADI\"]...   the tour report (counters as name: value lines)",
};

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
    "unchecked --tour NAME [--pen N] [--name \"ADI SOYADI\"]...   checkpoints the tour's occurrences missed",
};

constexpr const ReportDescriptor* kAll[] = {&kMovements, &kPatrol, &kTour, &kUnchecked};
}

const ReportDescriptor& movements() { return kMovements; }
const ReportDescriptor& patrol() { return kPatrol; }
const ReportDescriptor& tour() { return kTour; }
const ReportDescriptor& unchecked() { return kUnchecked; }

std::span<const ReportDescriptor* const> all() { return kAll; }

const ReportDescriptor* byId(QStringView id)
{
    for (const ReportDescriptor* d : kAll)
        if (id == QLatin1String(d->id))
            return d;
    return nullptr;
}

const ReportDescriptor* byTemplateDataset(QStringView name)
{
    for (const ReportDescriptor* d : kAll)
        if (name == QLatin1String(d->templateDataset))
            return d;
    return nullptr;
}

void prepareScratch(DataModule& dm, const ReportDescriptor& report)
{
    if (!report.scratchTable)
        return;
    // A connection lost since the last run (a cluster node gone) is made again first; the
    // temporary table goes with the connection, and is made again below.
    dm.reconnectIfLost();
    if (report.scratchCreate) {
        QSqlQuery q(dm.db());
        if (!q.exec(QString::fromUtf8(report.scratchCreate)))
            throw DbError(q.lastError().text().toStdString());
    }
    QStringList widen;
    for (const char* w : report.scratchWiden)
        widen << QString::fromLatin1(w);
    prepareScratchTable(dm, QString::fromLatin1(report.scratchTable), widen);
}
}
