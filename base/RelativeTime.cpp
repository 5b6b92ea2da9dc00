/*
 * Turns command-line time words into local date-times, and resolveRelativeTimeText() turns them
 * into the masks' "dd.MM.yyyy hh:mm" text, also filling in a time for a bare day.
 */
#include "base/RelativeTime.h"

#include <QRegularExpression>

QDateTime relativeTime(const QString& text, const QDateTime& now)
{
    const QString w = text.trimmed().toLower();
    const QDate today = now.date();
    const auto midnight = [](const QDate& d) { return QDateTime(d, QTime(0, 0)); };
    if (w == QLatin1String("now"))
        return QDateTime(today, QTime(now.time().hour(), now.time().minute()));
    if (w == QLatin1String("today"))
        return midnight(today);
    if (w == QLatin1String("yesterday"))
        return midnight(today.addDays(-1));
    // dayOfWeek() is 1 for Monday to 7 for Sunday: on a Wednesday (3) this steps back 2 days.
    if (w == QLatin1String("this-week"))
        return midnight(today.addDays(1 - today.dayOfWeek()));
    if (w == QLatin1String("last-week"))
        return midnight(today.addDays(1 - today.dayOfWeek() - 7));
    if (w == QLatin1String("this-month"))
        return midnight(QDate(today.year(), today.month(), 1));
    if (w == QLatin1String("last-month"))
        return midnight(QDate(today.year(), today.month(), 1).addMonths(-1));
    // The text is already lowercased, so "-3H" matches too; -0h is this minute.
    static const QRegularExpression back(QStringLiteral("^-(\\d{1,5})([dh])$"));
    const QRegularExpressionMatch m = back.match(w);
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (m.captured(2) == QLatin1String("d"))
            return midnight(today.addDays(-n));
        const QDateTime minute(today, QTime(now.time().hour(), now.time().minute()));
        // The hours are taken from a date-time, so they cross midnight: at 01:30, -3h gives 22:30
        // of the day before.
        return minute.addSecs(-qint64(n) * 3600);
    }
    return {};
}

QString resolveRelativeTimeText(const QString& text, const QDateTime& now, RangeEnd end)
{
    const QDateTime t = relativeTime(text, now);
    if (t.isValid())
        return t.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    // A day alone covers the whole day: from its first minute to its last.
    static const QRegularExpression day(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    if (const QRegularExpressionMatch m = day.match(text); m.hasMatch()) {
        const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        // An impossible day such as 31.02.2026 fails here and the text comes back unchanged.
        if (d.isValid())
            return QDateTime(d, end == RangeEnd::Start ? QTime(0, 0) : QTime(23, 59)).toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    return text;
}
