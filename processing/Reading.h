#pragma once
#include "store/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One line of the pending file cut into a reading (card, date, time, the terminal its line
// names), or the reason it is none. Plain values: the patrol rules take these.
namespace Processing {

// Why a line of the file was dropped.
enum class DropReason {
    ShortLine,     // fewer than 34 characters, or nothing after the terminal to cut
    NoTerminal,    // the Terminal table has no row
    NoComma,       // no comma after the terminal identity
    NoTimeColon,   // the time has no ":" in its third place
    BadCard,       // the card is not ten hexadecimal digits
    BadDate,       // not a calendar date (2009/02/30, letters, ...)
    DateFormat,    // the date is not written yyyy/mm/dd (2026/1/1)
    LongLine,      // a line longer than any run reads at once
    BadTime,       // hour above 23 or minutes above 59, or not digits
    BadSeconds,    // the seconds are not two digits from 00 to 59
    EarlyYear,     // a year before 2000, before any reader's clock
    FutureDate,    // more than a day after the computer's clock
    LongTerminal,  // a terminal identity longer than the ledger keeps
};
QString dropReasonText(DropReason reason);

// One reading cut out of a BackupLine "TERMINAL,CARD,1 YYYY/MM/DD HH:MM:SS".
struct Reading {
    QString terminal;   // as the line carries it, before the first comma
    QString card;   // ten upper-case hexadecimal digits
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    QString time() const;          // "HH:MM"
    int minuteOfDay() const { return hour * 60 + minute; }
    qint64 zaman() const;          // minutes since 1899-12-30 00:00
};
// Cuts one line; on failure returns nothing and sets `why`. The plausibility of the year is
// checked by cutLines, which knows the clock.
std::optional<Reading> parseLine(const QString& line, DropReason* why);

// Minutes after midnight of a stored "HH:MM" time written with plain digits and within the
// day; -1 otherwise.
int plainMinutes(const QString& hhmm);

// One line of a part, cut: the reading, or why it is none.
struct CutLine {
    QString text;   // the line as read
    std::optional<Reading> reading;
    DropReason reason = DropReason::ShortLine;   // when there is no reading
};
// Cuts every line of a part. `hasTerminal`: whether the Terminal table has a row (every line
// is dropped when it has none); `now`: the computer's clock, for readings dated after it.
std::vector<CutLine> cutLines(const QStringList& lines, bool hasTerminal, const QDateTime& now);

// A rejected line, whole, as Backups/Hatali.txt keeps it.
struct RejectedLine {
    int line = 0;          // 1-based line number in the file
    DropReason reason = DropReason::ShortLine;
    QString text;
};

} // namespace Processing
