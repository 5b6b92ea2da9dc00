#pragma once
#include <QDateTime>
#include <QString>

// Words for a point in time on the command line, read against `now` (local time):
//   now            this minute
//   today          today 00:00            yesterday     yesterday 00:00
//   -Nd            N days before today, 00:00 (-0d is today)
//   -Nh            N hours before this minute
//   this-week      Monday of this week, 00:00     last-week    the Monday before that
//   this-month     the first of this month, 00:00 last-month   the first of the month before
// Letter case is ignored. Returns an invalid QDateTime when the text is none of these (it may
// still be a written time such as "12.12.2026 00:00").
QDateTime relativeTime(const QString& text, const QDateTime& now);

// The text in the report masks' form ("dd.MM.yyyy hh:mm") for a word above; any other text is
// returned unchanged.
QString resolveRelativeTimeText(const QString& text, const QDateTime& now);
