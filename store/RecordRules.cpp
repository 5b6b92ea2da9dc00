#include "store/RecordRules.h"

#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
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

void show(AppContext& ctx, const QString& text)
{
    if (ctx.ui)
        ctx.ui->message(text);
}

// The editors whose sections hold the rules' messages. A rule reads its message from its own
// editor's section when it shows it, whichever window loaded its texts last.
const QString kDevriyeTexts = QStringLiteral("DevriyeFRM");
const QString kNoktaTexts = QStringLiteral("NoktaFRM");
const QString kOlayTexts = QStringLiteral("OlayFRM");
const QString kTourTexts = QStringLiteral("TurTanimFRM");

// The text at `offset` of a window's section; throws LanguageError past the end of the file,
// which abandons the store with the general error display.
QString message(const AppContext& ctx, const QString& window, int offset)
{
    return ctx.language.section(window).text(offset);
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

struct CardTexts {
    const char* table;
    QString window;   // the editor whose section holds the messages
    int usedFirst, usedSecond, missing, impactCard;
};

// The reader records every shock as a reading of this reserved card; given to a patroller,
// a checkpoint or an event, every shock would start a round or make a visit or an event.
const QString kImpactCard = QStringLiteral("FFCCCCAAAA");

// Before post on the card tables: no other row of the same table may have the card, and the
// card may not be missing nor be the reader's impact card. The other row is named before a
// missing card is reported.
std::function<bool(Dataset&)> cardRule(AppContext& ctx, QSqlDatabase* db, CardTexts t)
{
    return [&ctx, db, t](Dataset& ds) {
        const TextSection texts = ctx.language.section(t.window);
        const QString table = QString::fromLatin1(t.table);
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
            show(ctx, texts.text(t.usedFirst) + QLatin1Char(' ') + other + QLatin1Char(' ') + texts.text(t.usedSecond));
            return false;
        }
        check.close();
        if (card.trimmed().isEmpty()) {
            show(ctx, texts.text(t.missing));
            return false;
        }
        if (card.trimmed().compare(kImpactCard, Qt::CaseInsensitive) == 0) {
            show(ctx, texts.text(t.impactCard));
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

void install(AppContext& ctx, const Datasets& d)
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

    using namespace Offsets;
    d.devriye.beforePost = cardRule(ctx, db, {"devriye", kDevriyeTexts, kCardUsedFirst, kCardUsedSecond, kCardMissing, kImpactCardRefused});
    d.nokta.beforePost = cardRule(ctx, db, {"nokta", kNoktaTexts, kCardUsedFirst, kCardUsedSecond, kCardMissing, kImpactCardRefused});
    d.olay.beforePost = cardRule(ctx, db, {"olay", kOlayTexts, kOlayCardUsedFirst, kOlayCardUsedSecond, kOlayCardMissing, kOlayImpactCardRefused});

    d.turTanim.beforePost = [&ctx](Dataset& ds) {
        if (ds.text(QStringLiteral("Adi")).trimmed().isEmpty()) {
            show(ctx, message(ctx, kTourTexts, kTourNameMissing));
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

    d.turSaat.beforePost = [&ctx](Dataset& ds) {
        const QString saat = ds.text(QStringLiteral("Saat"));
        if (saat.size() >= 5) {
            // An unreadable hour reads as 0.
            int hour = 0, minute = 0;
            CalendarTime::hourAndMinute(saat, hour, minute);
            if (hour > 23) {
                show(ctx, message(ctx, kTourTexts, kHourAbove23));
                ds.cancel();   // nothing of the pending insert or change is stored
                return false;
            }
        }
        if (isBlankTime(saat)) {
            show(ctx, message(ctx, kTourTexts, kStartTimeMissing));
            return false;
        }
        ds.setValue(QStringLiteral("SaatNum"), double(startTimeMinutes(saat)));
        return true;
    };
}

} // namespace RecordRules
