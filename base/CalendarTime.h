#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// Calendar arithmetic without time zones, as the reader and the movement table count time.
//  - Zaman: whole minutes since 1899-12-30 00:00 (days × 1440 + hour × 60 + minute).
//  - The reader's clock: seconds since 2000-01-01 00:00:00; its production date: days since then.
namespace CalendarTime {
inline const QDate kZamanEpoch{1899, 12, 30};
inline const QDate kReaderEpoch{2000, 1, 1};

qint64 zaman(const QDate& date, int hour, int minute);
qint64 zaman(const QDateTime& dt);
QDateTime fromZaman(qint64 minutes);   // a naive date-time (no zone arithmetic)

// The one reading of "HH:MM" texts: the hour from the first two characters and the minute
// from the fourth and fifth, each a whole number as QString::toInt reads it (0 when it is
// not one). The separator and the length are the caller's to require. False when either
// part is not a whole number.
bool hourAndMinute(QStringView hhmm, int& hour, int& minute);
// Minutes after midnight of an "HH:MM" text (five characters or more, ':' third); -1 when
// it is not one.
int minutesOfDay(const QString& hhmm);
// Minutes of an "H:MM", "HH:MM" or "HHH:MM" duration (hours before the colon, minutes after
// it); -1 when unreadable.
int durationMinutes(const QString& text);
QString hhmm(int minutesOfDay);        // 0..1439 -> "HH:MM"

// Reader seconds / days since 2000-01-01.
QDateTime fromReaderSeconds(quint32 seconds);
quint32 toReaderSeconds(const QDateTime& dt);
QDate fromReaderDays(int days);

// Naive local wall-clock time; never converted between zones.
QDateTime localNow();
}
