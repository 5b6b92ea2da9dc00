/*
 * Turns the pending file's text lines into readings, or into the reason each one is dropped.
 * parseLine cuts one line by fixed positions counted from just after its first comma: the card in
 * the first ten characters, the date at 13–22, the time at 24–28 and the seconds at 30–31.
 * cutLines runs parseLine over a part and adds the checks that need the clock and the ledger's
 * column width. dropReasonText gives each reason the words used in Hatali.txt.
 */
#include "processing/Reading.h"

#include "base/CalendarTime.h"

#include <QRegularExpression>

namespace Processing {

QString dropReasonText(DropReason reason)
{
    // A value outside the listed enumerators falls through to "unknown" after the switch.
    switch (reason) {
    case DropReason::ShortLine: return QStringLiteral("line too short");
    case DropReason::NoTerminal: return QStringLiteral("no row in the Terminal table");
    case DropReason::NoComma: return QStringLiteral("no comma after the terminal");
    case DropReason::NoTimeColon: return QStringLiteral("no ':' in the time");
    case DropReason::BadCard: return QStringLiteral("card is not ten hexadecimal digits");
    case DropReason::BadDate: return QStringLiteral("impossible date");
    case DropReason::DateFormat: return QStringLiteral("date not written yyyy/mm/dd");
    case DropReason::LongLine: return QStringLiteral("line longer than one run reads");
    case DropReason::BadTime: return QStringLiteral("impossible time");
    case DropReason::BadSeconds: return QStringLiteral("impossible seconds");
    case DropReason::EarlyYear: return QStringLiteral("year before 2000");
    case DropReason::FutureDate: return QStringLiteral("more than a day after the computer's clock");
    case DropReason::LongTerminal:
        return QStringLiteral("terminal identity longer than %1 bytes").arg(Schema::kLedgerTerminalBytes);
    }
    return QStringLiteral("unknown");
}

QString Reading::time() const { return CalendarTime::hhmm(minuteOfDay()); }
qint64 Reading::zaman() const { return CalendarTime::zaman(date, hour, minute); }

namespace {

// The value of a run of ASCII digits; -1 when any character is no digit.
int digitsValue(QStringView s)
{
    // An empty field gives -1, so a missing field can never pass as zero.
    if (s.isEmpty())
        return -1;
    int v = 0;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

bool isHexCard(const QString& s)
{
    // Exactly ten hexadecimal digits, in either letter case; parseLine upper-cases the card
    // afterwards.
    if (s.size() != 10)
        return false;
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

// Hour and minute of an "HH:MM" time written with plain digits only (no sign, no blank) and
// within the day; false otherwise.
bool plainTime(QStringView hhmm, int& h, int& m)
{
    // Positions 0–1 and 3–4 must be plain digits before CalendarTime::hourAndMinute is asked; the
    // character between them is not checked here (plainMinutes checks it).
    if (hhmm.size() < 5 || digitsValue(hhmm.mid(0, 2)) < 0 || digitsValue(hhmm.mid(3, 2)) < 0)
        return false;
    return CalendarTime::hourAndMinute(hhmm, h, m) && h <= 23 && m <= 59;
}

} // namespace

int plainMinutes(const QString& hhmm)
{
    int h = 0, m = 0;
    // For example, "07:45" gives 7*60+45 = 465; a missing colon, a sign, a blank or an
    // out-of-range value gives -1.
    if (hhmm.size() < 5 || hhmm.at(2) != QLatin1Char(':') || !plainTime(hhmm, h, m))
        return -1;
    return h * 60 + m;
}

std::optional<Reading> parseLine(const QString& line, DropReason* why)
{
    auto reject = [why](DropReason r) {
        if (why)
            *why = r;
        return std::optional<Reading>();
    };
    if (line.size() < 34)
        return reject(DropReason::ShortLine);
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0)
        return reject(DropReason::NoComma);
    // The text after the first comma, less the line's last character (a digit of the seconds).
    QString rest = line.mid(comma + 1);
    // Because the last character is chopped, `rest` must still reach position 28, the last minute
    // digit; the seconds are read from the unchopped text further down.
    rest.chop(1);
    if (rest.size() < 29)
        return reject(DropReason::ShortLine);
    // The colon at 26 separates the hour (24–25) from the minute (27–28). When it is out of place,
    // the checks run in order: the card before the next comma, then the date as the second
    // blank-separated word after it. Only when both look right is the time blamed.
    if (rest.at(26) != QLatin1Char(':')) {
        // The fields are cut by position; say which one pushed the time out of place.
        const qsizetype comma2 = rest.indexOf(QLatin1Char(','));
        // With no second comma, comma2 is -1: the whole rest is tested as the card, and mid(0)
        // makes `after` the whole rest too.
        if (!isHexCard((comma2 < 0 ? rest : rest.left(comma2)).trimmed()))
            return reject(DropReason::BadCard);
        const QString after = rest.mid(comma2 + 1).trimmed();
        const QString date = after.section(QLatin1Char(' '), 1, 1);
        static const QRegularExpression kDate(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$"));
        if (!kDate.match(date).hasMatch())
            return reject(DropReason::DateFormat);
        return reject(DropReason::NoTimeColon);
    }
    const QString card = rest.left(10).trimmed();
    if (!isHexCard(card))
        return reject(DropReason::BadCard);
    const QStringView date = QStringView(rest).mid(13, 10);
    const int y = digitsValue(date.mid(0, 4)), mo = digitsValue(date.mid(5, 2)), d = digitsValue(date.mid(8, 2));
    // Only years before 1900 are caught here; cutLines drops years before 2000 with a reason of
    // their own.
    if (date.at(4) != QLatin1Char('/') || date.at(7) != QLatin1Char('/') || y < 1900 || mo < 0 || d < 0)
        return reject(DropReason::BadDate);
    Reading r;
    r.date = QDate(y, mo, d);
    // Digits in the right places can still name no day, e.g. 2023/02/30, which QDate rejects.
    if (!r.date.isValid())
        return reject(DropReason::BadDate);
    if (!plainTime(QStringView(rest).mid(24, 5), r.hour, r.minute))
        return reject(DropReason::BadTime);
    // The seconds (positions 31 and 32 of the text after the comma) belong to the reading's
    // identity.
    const QString full = line.mid(comma + 1);
    // In "…,CARD… 12:34:56" the hour is at 24, colons at 26 and 29, and the seconds at 30–31 of
    // the text after the comma.
    r.second = full.size() >= 32 && full.at(29) == QLatin1Char(':') ? digitsValue(QStringView(full).mid(30, 2)) : -1;
    if (r.second < 0 || r.second > 59)
        return reject(DropReason::BadSeconds);
    r.card = card.toUpper();
    // The terminal is kept exactly as written before the comma, untrimmed, because the ledger
    // identity uses it as the line carries it.
    r.terminal = line.left(comma);
    return r;
}

std::vector<CutLine> cutLines(const QStringList& lines, bool hasTerminal, const QDateTime& now)
{
    // Readings up to one day ahead of the clock pass. At 10:00:00, a reading dated tomorrow at
    // 10:00:00 is kept, while one at 10:00:01 is dropped.
    const QDate latest = now.date().addDays(1);
    const int latestSecond = now.time().msecsSinceStartOfDay() / 1000;
    std::vector<CutLine> out(size_t(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        CutLine& c = out[size_t(i)];
        c.text = line;
        // Length is tested before the Terminal row, so a short line reports ShortLine even when no
        // Terminal row exists.
        if (line.size() < 34)
            c.reason = DropReason::ShortLine;
        else if (!hasTerminal)
            c.reason = DropReason::NoTerminal;
        else
            c.reading = parseLine(line, &c.reason);
        // Every line keeps its text; a line with no reading has its reason set.
        if (!c.reading)
            continue;
        const Reading& r = *c.reading;
        const int second = r.minuteOfDay() * 60 + r.second;
        if (r.date.year() < 2000) {
            c.reason = DropReason::EarlyYear;
            c.reading.reset();
        } else if (r.date > latest || (r.date == latest && second > latestSecond)) {
            c.reason = DropReason::FutureDate;
            c.reading.reset();
        } else if (r.terminal.toUtf8().size() > Schema::kLedgerTerminalBytes) {
            c.reason = DropReason::LongTerminal;
            c.reading.reset();
        }
    }
    return out;
}

} // namespace Processing
