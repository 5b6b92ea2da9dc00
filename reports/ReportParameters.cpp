/*
 * Turns a report's range texts into date-times and minutes on the GcData.Zaman scale, formats
 * elapsed times, keeps a window's checkable name list, reads the name and pen lists, prepares
 * per-connection scratch tables and builds the movement query. ReportRange::convert parses both
 * texts through parseRangeText, which throws DateTimeTextError. Its startMin and endMin then feed
 * movementQuery, after openMovementQuery has asked readsByZamanIndex whether to force the Zaman
 * index. The readers reuse shared datasets of the DataModule (RaporListeQ, TerminalQ, SirketQ,
 * BosQ), so a call changes that dataset's statement or position for its other users.
 */
#include "reports/ReportParameters.h"

#include "base/AppContext.h"
#include "base/CalendarTime.h"

#include "store/DataModule.h"
#include "store/Dataset.h"
#include "store/DirectQuery.h"
#include "store/Schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

QDateTime parseRangeText(const QString& text)
{
    // Day, month and hour take one or two digits, the year four and the minutes two, with spaces
    // allowed around the whole text. Seconds are not accepted. "1.2.2026 9:05" matches, while the
    // empty mask text does not and throws.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s+(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (m.hasMatch()) {
        // The pattern does not check the calendar: "31.02.2026 00:00" matches it, but the QDate is
        // invalid, so it throws. QTime likewise rejects hour 24 or minute 60.
        const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        const QTime t(m.captured(4).toInt(), m.captured(5).toInt());
        if (d.isValid() && t.isValid())
            return QDateTime(d, t);
    }
    throw DateTimeTextError(text);
}

DateTimeTextError::DateTimeTextError(const QString& value)
    : ReportError(QStringLiteral("'%1' is not a valid date and time").arg(value)), value_(value)
{
}

QString DateTimeTextError::localized(const AppContext& ctx) const
{
    QString tail = QStringLiteral("geçerli bir tarih ve saat değil.");
    try {
        tail = ctx.language.text(ctx.language.findSection(QStringLiteral("RaporlarFRM")), 39);
    } catch (const std::exception&) {
        // an older language file without the line: the built-in text
    }
    // Gives the quoted value, a space, then the tail from the language file or the built-in one.
    return QLatin1Char('\'') + value_ + QStringLiteral("' ") + tail;
}

double zamanMinutes(const QDateTime& dt)
{
    // Whole days from kZamanEpoch times 1440, plus the time of day in minutes. Two days after the
    // epoch at 06:30 gives 2*1440 + 390 = 3270. Seconds become a fraction, and dates before the
    // epoch give negative values.
    return double(CalendarTime::kZamanEpoch.daysTo(dt.date())) * 1440.0 + dt.time().msecsSinceStartOfDay() / 60000.0;
}

double zamanDays(const QDateTime& dt)
{
    // 3270 minutes give 3270/1440 ≈ 2.27 days.
    return zamanMinutes(dt) / 1440.0;
}

ReportRange ReportRange::convert(const QString& startText, const QString& endText)
{
    ReportRange r;
    r.startText = startText;
    r.endText = endText;
    // A bad text throws here, so no range is returned half converted.
    r.start = parseRangeText(startText);
    r.end = parseRangeText(endText);
    r.startMin = zamanMinutes(r.start);
    r.endMin = zamanMinutes(r.end);
    return r;
}

QPair<QString, QString> ReportRange::defaultTexts(const QDateTime& now)
{
    const QString f = QString::fromLatin1(kRangeMaskFormat);
    // addDays keeps the time of day, and the format leaves out the seconds.
    return {now.addDays(-1).toString(f), now.toString(f)};
}

QString durationText(const QDateTime& a, const QDateTime& b)
{
    // The difference is rounded to the nearest minute before it is split, and its sign is dropped,
    // so the argument order does not matter. A difference of -95.4 minutes rounds to -95 and gives
    // "01:35".
    const qint64 m = std::llround(zamanMinutes(a) - zamanMinutes(b));
    const qint64 abs = m < 0 ? -m : m;
    return QStringLiteral("%1:%2").arg(abs / 60, 2, 10, QLatin1Char('0')).arg(abs % 60, 2, 10, QLatin1Char('0'));
}

QString durationText(const QString& a, const QString& b)
{
    return durationText(parseRangeText(a), parseRangeText(b));
}

// ---- NameList --------------------------------------------------------------------------

void NameList::fill(const QStringList& texts)
{
    items_.clear();
    for (const QString& t : texts)
        items_.append({t, false});
    // Resets the current item, so the next applyDefaultSelection refills and checks the whole list
    // again.
    current_ = -1;
}

void NameList::checkAll()
{
    for (Item& i : items_)
        i.checked = true;
}

void NameList::setChecked(int i, bool on)
{
    // An index outside the list is ignored.
    if (i >= 0 && i < items_.size())
        items_[i].checked = on;
}

int NameList::matches(const QString& text) const
{
    int n = 0;
    for (const Item& i : items_)
        if (i.checked && i.text == text)
            ++n;
    return n;
}

QStringList NameList::checkedTexts() const
{
    QStringList out;
    for (const Item& i : items_)
        if (i.checked)
            out << i.text;
    return out;
}

void NameList::applyDefaultSelection(const QStringList& all)
{
    // Once the user has selected an item, the check marks stay as they are, even when none are
    // checked.
    if (current_ >= 0)
        return;
    fill(all);
    checkAll();
}

// ---- data ------------------------------------------------------------------------------

QStringList patrollerNames(DataModule& dm)
{
    // Both name readers replace RaporListeQ's statement and close it after reading.
    Dataset& q = dm.ds(QStringLiteral("RaporListeQ"));
    q.setSql(QStringLiteral("select * from devriye"));
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.text(QStringLiteral("ADI")) + QLatin1Char(' ') + q.text(QStringLiteral("SOYADI"));
    q.close();
    return out;
}

QStringList checkpointNames(DataModule& dm)
{
    Dataset& q = dm.ds(QStringLiteral("RaporListeQ"));
    q.setSql(QStringLiteral("select * from nokta"));
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.text(QStringLiteral("ADI"));
    q.close();
    return out;
}

QString defaultPenText(DataModule& dm)
{
    Dataset& t = dm.TerminalQ();
    t.setSql(QStringLiteral("select * from terminal"));
    t.open();
    t.first();
    // "0" is the pen text that movementQuery treats as every pen.
    return t.isEmpty() ? QStringLiteral("0") : t.text(QStringLiteral("TERMINAL"));
}

QStringList penTexts(DataModule& dm)
{
    // Read apart from TerminalQ, whose current row other windows show and use.
    QStringList out{QStringLiteral("0")};
    // "0" is listed first, and the contains() check keeps a terminal literally named "0" from
    // being listed twice.
    DirectQuery q(dm.db(), QStringLiteral("select TERMINAL from terminal"));
    while (q.next()) {
        const QString text = q.text(0);
        if (!out.contains(text))
            out << text;
    }
    return out;
}

QString companyText(DataModule& dm)
{
    Dataset& s = dm.SirketQ();
    // The dataset is opened only when closed, so an open SirketQ keeps its current row.
    if (!s.isOpen())
        s.open();
    return s.isEmpty() ? QString() : s.text(QStringLiteral("Aciklama"));
}

void prepareScratchTable(DataModule& dm, const QString& table, const QStringList& widen)
{
    const QString name = table.toLower();
    const TableDef* def = Schema::find(name);
    if (!def)
        throw DbError(QStringLiteral("unknown scratch table %1").arg(name).toStdString());
    QString create = def->createStatement;
    // Only a statement that begins with CREATE TABLE is rewritten. With IF NOT EXISTS, a
    // connection's existing copy is kept, and the DELETE below empties it.
    create.replace(QRegularExpression(QStringLiteral("^CREATE TABLE"), QRegularExpression::CaseInsensitiveOption),
                   QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS"));
    QSqlQuery q(dm.db());
    if (!q.exec(create))
        throw DbError(q.lastError().text().toStdString());
    // Each entry is a column definition placed after MODIFY, and it runs on every call. The first
    // failing statement throws DbError with the server's text, and the statements before it stay
    // done.
    for (const QString& column : widen)
        if (!q.exec(QStringLiteral("ALTER TABLE %1 MODIFY %2").arg(name, column)))
            throw DbError(q.lastError().text().toStdString());
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(name)))
        throw DbError(q.lastError().text().toStdString());
}

bool readsByZamanIndex(DataModule& dm, double startMin, double endMin)
{
    QSqlQuery q(dm.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select min(Zaman), max(Zaman) from gcdata")))
        throw DbError(q.lastError().text().toStdString());
    // An empty table has a null minimum, so no index is forced.
    if (!q.next() || q.value(0).isNull())
        return false;
    const double first = q.value(0).toDouble(), last = q.value(1).toDouble();
    const double span = last - first;
    // The range is clipped to the table's first and last Zaman. With a table spanning 0..100000,
    // the range 10000..25000 covers 15000 ≤ 20000 and uses the index, while 0..30000 covers 30000
    // and does not. A table whose rows share one Zaman has span 0 and never uses it.
    const double lo = std::max(startMin, first), hi = std::min(endMin, last);
    if (hi < lo)
        return true;   // nothing of the table in range: the index finds that at once
    return span > 0 && (hi - lo) <= span / 5;
}

QString zamanIndexClause(bool byZamanIndex)
{
    return byZamanIndex ? QStringLiteral(" force index (Zaman)") : QString();
}

MovementQuery movementQuery(const ReportRange& range, const QString& penText, const QString& conditions,
                            const QVariantList& conditionValues, const QString& orderBy, const QString& columns,
                            bool byZamanIndex)
{
    MovementQuery m;
    m.sql = QStringLiteral("select %1 from gcdata%2 where Zaman >= ? and Zaman <= ?")
                .arg(columns, zamanIndexClause(byZamanIndex));
    // The values follow the placeholders in order: start, end, then the pen when one is set, then
    // the condition values.
    m.binds = {range.startMin, range.endMin};
    if (penText != QLatin1String("0")) {
        m.sql += QStringLiteral(" and Terminal = ?");
        // An empty pen text looks for an empty Terminal, never for a missing one.
        m.binds << (penText.isNull() ? QStringLiteral("") : penText);
    }
    if (!conditions.isEmpty())
        m.sql += QLatin1Char(' ') + conditions;
    m.binds << conditionValues;
    if (!orderBy.isEmpty())
        m.sql += QStringLiteral(" order by ") + orderBy;
    return m;
}

Dataset& openMovementQuery(DataModule& dm, const ReportRange& range, const QString& penText,
                           const QString& conditions, const QVariantList& conditionValues, const QString& orderBy,
                           const QString& columns)
{
    // Runs the extra min/max query before every open; a failure there throws DbError before BosQ
    // is touched.
    const MovementQuery m = movementQuery(range, penText, conditions, conditionValues, orderBy, columns,
                                          readsByZamanIndex(dm, range.startMin, range.endMin));
    // BosQ's previous statement is replaced, and the caller gets it back open.
    Dataset& q = dm.BosQ();
    q.setSql(m.sql, m.binds);
    q.open();
    return q;
}
