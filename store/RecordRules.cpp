#include "store/RecordRules.h"

#include "base/CalendarTime.h"
#include "store/Dataset.h"

#include <stdexcept>

namespace RecordRules {

namespace {

struct KeyStatement {
    const char* table;
    const char* sql;
    const char* column;
    const char* keyField;
};

// One key statement per table; each returns one column.
const KeyStatement kKeys[] = {
    {"devriye", "select max(Kayitno) as Kayit from devriye", "Kayit", "Kayitno"},
    {"nokta", "select max(Kayitno) as Kayit from nokta", "Kayit", "Kayitno"},
    {"olay", "select max(Kayitno) as Kayit from olay", "Kayit", "Kayitno"},
    {"terminal", "select max(Kayitno) as Kayit from terminal", "Kayit", "Kayitno"},
    {"harita", "select max(Kayitno) as Kayit from harita", "Kayit", "Kayitno"},
    {"gcdata", "select max(KIMLIK) as Kayit from gcdata", "Kayit", "KIMLIK"},
    {"turtanim", "select max(Kayitno) as Maks from turtanim", "Maks", "Kayitno"},
};

const KeyStatement& keyStatement(const QString& table)
{
    const QString t = table.toLower();
    for (const KeyStatement& k : kKeys)
        if (t == QLatin1String(k.table))
            return k;
    throw std::invalid_argument("no key statement for table " + t.toStdString());
}

// After insert: the new row's record number. A failed lookup abandons the insert.
std::function<void(Dataset&)> newKey(QSqlDatabase* db, const QString& table)
{
    return [db, table](Dataset& ds) {
        try {
            ds.setValue(QString::fromLatin1(keyStatement(table).keyField), nextKey(*db, table));
        } catch (...) {
            ds.cancel();
            throw;
        }
    };
}

// The reader records every shock as a reading of this reserved card; given to a patroller,
// a checkpoint or an event, every shock would start a round or make a visit or an event.
const QString kImpactCard = QStringLiteral("FFCCCCAAAA");

// Before post on the card tables: no other row of the same table may have the card, and the
// card may not be missing nor be the reader's impact card. The other row is named before a
// missing card is reported.
std::function<bool(Dataset&)> cardRule(QSqlDatabase* db, const QString& table)
{
    return [db, table](Dataset& ds) {
        const QString card = ds.text(QStringLiteral("Kartno"));
        const QVariant own = ds.value(QStringLiteral("Kayitno"));
        Dataset check(QStringLiteral("UpdateQ"), db);   // named as the statement always was, for its error texts
        if (own.isNull())
            check.setSql(QStringLiteral("select * from %1 where Kartno=?").arg(table), {card});
        else
            check.setSql(QStringLiteral("select * from %1 where Kayitno<>? and Kartno=?").arg(table),
                         {own, card});
        check.open();
        if (!check.isEmpty()) {
            const QString other = check.text(QStringLiteral("Adi"));
            check.close();
            ds.refusal = {RecordRefusal::Rule::CardUsed, table, other};
            return false;
        }
        check.close();
        if (card.trimmed().isEmpty()) {
            ds.refusal = {RecordRefusal::Rule::CardMissing, table, {}};
            return false;
        }
        if (card.trimmed().compare(kImpactCard, Qt::CaseInsensitive) == 0) {
            ds.refusal = {RecordRefusal::Rule::ImpactCard, table, {}};
            return false;
        }
        return true;
    };
}

// An edit mask's empty time ("  :  ", "__:__") counts as no time.
bool isBlankTime(const QString& s)
{
    for (const QChar c : s)
        if (c != QLatin1Char(' ') && c != QLatin1Char('_') && c != QLatin1Char(':'))
            return false;
    return true;
}

} // namespace

qint64 nextKey(QSqlDatabase& db, const QString& table)
{
    const KeyStatement& k = keyStatement(table);
    Dataset maks(QStringLiteral("MaksQ"), &db);
    maks.setSql(QString::fromLatin1(k.sql));
    maks.open();
    const QVariant v = maks.isEmpty() ? QVariant() : maks.value(QString::fromLatin1(k.column));
    maks.close();
    const qint64 highest = v.isNull() ? 0 : v.toLongLong();
    return highest < 0 ? 1 : highest + 1;
}

int startTimeMinutes(const QString& saat)
{
    int h = 0, m = 0;
    if (!CalendarTime::hourAndMinute(saat, h, m))
        throw std::runtime_error(QStringLiteral("'%1' is not a valid time").arg(saat).toStdString());
    return h * 60 + m;
}

void install(const Datasets& d)
{
    QSqlDatabase* db = d.db;
    d.devriye.afterInsert = newKey(db, QStringLiteral("devriye"));
    d.nokta.afterInsert = newKey(db, QStringLiteral("nokta"));
    d.olay.afterInsert = newKey(db, QStringLiteral("olay"));
    d.terminal.afterInsert = newKey(db, QStringLiteral("terminal"));
    d.harita.afterInsert = newKey(db, QStringLiteral("harita"));
    d.aralik.afterInsert = newKey(db, QStringLiteral("gcdata"));
    d.turTanim.afterInsert = newKey(db, QStringLiteral("turtanim"));
    // A key taken meanwhile by another workstation: the next highest + 1.
    const struct {
        Dataset& ds;
        const char* table;
    } renewed[] = {{d.devriye, "devriye"}, {d.nokta, "nokta"},   {d.olay, "olay"},
                   {d.terminal, "terminal"}, {d.harita, "harita"}, {d.aralik, "gcdata"},
                   {d.turTanim, "turtanim"}};
    for (const auto& r : renewed) {
        const QString table = QString::fromLatin1(r.table);
        r.ds.renewKey = [db, table](Dataset& ds) {
            ds.setValue(QString::fromLatin1(keyStatement(table).keyField), nextKey(*db, table));
        };
    }

    d.devriye.beforePost = cardRule(db, QStringLiteral("devriye"));
    d.nokta.beforePost = cardRule(db, QStringLiteral("nokta"));
    d.olay.beforePost = cardRule(db, QStringLiteral("olay"));

    d.turTanim.beforePost = [](Dataset& ds) {
        if (ds.text(QStringLiteral("Adi")).trimmed().isEmpty()) {
            ds.refusal = {RecordRefusal::Rule::TourNameMissing, QStringLiteral("turtanim"), {}};
            return false;
        }
        return true;
    };

    // A new start time belongs to the tour shown in the tour window.
    Dataset* tourDs = &d.turTanim;
    d.turSaat.afterInsert = [tourDs](Dataset& ds) {
        Dataset& tour = *tourDs;
        const QString kod = tour.hasField(QStringLiteral("Kayitno")) ? tour.text(QStringLiteral("Kayitno")) : QString();
        ds.setValue(QStringLiteral("Kod"), kod);
    };

    d.turSaat.beforePost = [](Dataset& ds) {
        const QString saat = ds.text(QStringLiteral("Saat"));
        if (saat.size() >= 5) {
            // An unreadable hour reads as 0.
            int hour = 0, minute = 0;
            CalendarTime::hourAndMinute(saat, hour, minute);
            if (hour > 23) {
                ds.refusal = {RecordRefusal::Rule::HourAbove23, QStringLiteral("tursaat"), {}};
                ds.cancel();   // nothing of the pending insert or change is stored
                return false;
            }
        }
        if (isBlankTime(saat)) {
            ds.refusal = {RecordRefusal::Rule::StartTimeMissing, QStringLiteral("tursaat"), {}};
            return false;
        }
        ds.setValue(QStringLiteral("SaatNum"), double(startTimeMinutes(saat)));
        return true;
    };
}

} // namespace RecordRules
