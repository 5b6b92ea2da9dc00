/*
 * Converts between calendar dates and the two counters the header defines (zaman minutes since
 * kZamanEpoch, reader seconds or days since kReaderEpoch) and reads and writes "HH:MM" texts. Each
 * conversion works on the date and the clock reading alone, with no zone arithmetic.
 */
#include "base/CalendarTime.h"

namespace CalendarTime {

qint64 zaman(const QDate& date, int hour, int minute)
{
    // For 1899-12-31 10:30 this is 1 × 1440 + 10 × 60 + 30 = 2070.
    return kZamanEpoch.daysTo(date) * 1440 + hour * 60 + minute;
}

qint64 zaman(const QDateTime& dt)
{
    return zaman(dt.date(), dt.time().hour(), dt.time().minute());
}

QDateTime fromZaman(qint64 minutes)
{
    // C++ division truncates toward zero, so a negative count needs the correction below: -1 gives
    // days 0 and rest -1, corrected to days -1 and rest 1439, that is 1899-12-29 23:59.
    qint64 days = minutes / 1440;
    qint64 rest = minutes % 1440;
    if (rest < 0) {
        rest += 1440;
        --days;
    }
    return QDateTime(kZamanEpoch.addDays(days), QTime(int(rest / 60), int(rest % 60)));
}

bool hourAndMinute(QStringView s, int& hour, int& minute)
{
    bool okH = false, okM = false;
    // Views, not copies: reports read this for every one of hundreds of thousands of rows.
    hour = s.left(2).toInt(&okH);
    // The third character is skipped unread; the separator is the caller's to check.
    minute = s.mid(3, 2).toInt(&okM);
    return okH && okM;
}

int minutesOfDay(const QString& s)
{
    int h = 0, m = 0;
    // The length is checked before s[2] is read; "12:3x" fails in hourAndMinute and gives -1.
    if (s.size() < 5 || s[2] != QLatin1Char(':') || !hourAndMinute(s, h, m))
        return -1;
    return h * 60 + m;
}

int durationMinutes(const QString& s)
{
    const int colon = int(s.indexOf(QLatin1Char(':')));
    // This rejects both a missing colon (-1) and a leading one (0); "123:45" gives 123 × 60 + 45 =
    // 7425.
    if (colon < 1)
        return -1;
    bool okH = false, okM = false;
    const int h = QStringView(s).left(colon).toInt(&okH);
    const int m = QStringView(s).mid(colon + 1).toInt(&okM);
    return okH && okM ? h * 60 + m : -1;
}

QString hhmm(int m)
{
    // A value past 1439 still formats, with an hour above 23: 1500 gives "25:00".
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QDateTime fromReaderSeconds(quint32 seconds)
{
    const qint64 days = seconds / 86400;
    const qint64 rest = seconds % 86400;
    return QDateTime(kReaderEpoch.addDays(days), QTime(int(rest / 3600), int(rest % 3600 / 60), int(rest % 60)));
}

quint32 toReaderSeconds(const QDateTime& dt)
{
    const QTime t = dt.time();
    return quint32(kReaderEpoch.daysTo(dt.date()) * 86400 + t.hour() * 3600 + t.minute() * 60 + t.second());
}

QDate fromReaderDays(int days) { return kReaderEpoch.addDays(days); }

QDateTime localNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time());
}

}
