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

// Which end of a range a text gives.
enum class RangeEnd { Start, End };

// The text in the report masks' form ("dd.MM.yyyy hh:mm") for a word above, or for a day
// written without a time ("12.12.2026", "1.2.2027"): 00:00 as the start of a range, 23:59 as
// its end. Any other text is returned unchanged.
QString resolveRelativeTimeText(const QString& text, const QDateTime& now, RangeEnd end = RangeEnd::Start);
