#include "processing/PendingFile.h"

#include "base/CalendarTime.h"
#include "base/FolderFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace Processing {

QString dropReasonText(DropReason reason)
{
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
    if (hhmm.size() < 5 || digitsValue(hhmm.mid(0, 2)) < 0 || digitsValue(hhmm.mid(3, 2)) < 0)
        return false;
    return CalendarTime::hourAndMinute(hhmm, h, m) && h <= 23 && m <= 59;
}


// The encoding a byte-order mark at the start of the file names, and the mark's length;
// nothing for the 8-bit text the download writes.
std::optional<QStringConverter::Encoding> fileEncoding(const QByteArray& head, int* bomLength)
{
    *bomLength = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        *bomLength = 3;
        return QStringConverter::Utf8;
    }
    if (head.startsWith("\xFF\xFE")) {
        *bomLength = 2;
        return QStringConverter::Utf16LE;
    }
    if (head.startsWith("\xFE\xFF")) {
        *bomLength = 2;
        return QStringConverter::Utf16BE;
    }
    return std::nullopt;
}

// A rejected line as Hatali.txt keeps it: control bytes and the backslash escaped, so that
// the line stays one line and every byte of it can be read back.
QByteArray escapedLine(const QString& line)
{
    QByteArray out;
    for (const QChar c : line) {
        const ushort u = c.unicode();
        if (u == '\\')
            out += "\\\\";
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else if (u > 0xFF)
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0').toUpper();
        else
            out += char(u);
    }
    return out;
}

// Backups/Hatali.txt keeps one line per rejected line: when, where from (file:line), why, and
// the line itself with its control bytes escaped, tab-separated, CR LF.
QByteArray rejectedEntryKey(const QByteArray& fromAndLine, const QByteArray& text) { return fromAndLine + '\t' + text; }

// The entries (source:line and text) that Hatali.txt got at or after `since`: a run interrupted
// after keeping its rejected lines, before the pending file was changed, kept them then. Only
// the file's end is read; entries are appended in time order.
QSet<QByteArray> entriesKeptSince(const QString& path, const QDateTime& since)
{
    QSet<QByteArray> out;
    QFile f(path);
    if (!since.isValid() || !f.open(QIODevice::ReadOnly))
        return out;
    constexpr qint64 kTail = 64LL * 1024 * 1024;
    const qint64 size = f.size();
    if (size > kTail)
        f.seek(size - kTail);
    const QByteArray sinceText = since.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 4)
            continue;   // the end of the file, or a line cut short by a full disk
        if (fields.at(0) < sinceText)
            break;
        out.insert(rejectedEntryKey(fields.at(1), fields.mid(3).join('\t')));
    }
    return out;
}

} // namespace

int plainMinutes(const QString& hhmm)
{
    int h = 0, m = 0;
    if (hhmm.size() < 5 || hhmm.at(2) != QLatin1Char(':') || !plainTime(hhmm, h, m))
        return -1;
    return h * 60 + m;
}

QStringList splitLines(const QByteArray& bytes, std::optional<QStringConverter::Encoding> encoding)
{
    QString text;
    if (encoding) {
        QStringDecoder decode(*encoding, QStringDecoder::Flag::ConvertInvalidToNull | QStringDecoder::Flag::Stateless);
        text = decode(bytes);
    } else {
        text = QString::fromLatin1(bytes);
    }
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        out << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        out << text.mid(start);
    return out;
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
    rest.chop(1);
    if (rest.size() < 29)
        return reject(DropReason::ShortLine);
    if (rest.at(26) != QLatin1Char(':')) {
        // The fields are cut by position; say which one pushed the time out of place.
        const qsizetype comma2 = rest.indexOf(QLatin1Char(','));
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
    if (date.at(4) != QLatin1Char('/') || date.at(7) != QLatin1Char('/') || y < 1900 || mo < 0 || d < 0)
        return reject(DropReason::BadDate);
    Reading r;
    r.date = QDate(y, mo, d);
    if (!r.date.isValid())
        return reject(DropReason::BadDate);
    if (!plainTime(QStringView(rest).mid(24, 5), r.hour, r.minute))
        return reject(DropReason::BadTime);
    // The seconds (positions 31 and 32 of the text after the comma) belong to the reading's
    // identity.
    const QString full = line.mid(comma + 1);
    r.second = full.size() >= 32 && full.at(29) == QLatin1Char(':') ? digitsValue(QStringView(full).mid(30, 2)) : -1;
    if (r.second < 0 || r.second > 59)
        return reject(DropReason::BadSeconds);
    r.card = card.toUpper();
    r.terminal = line.left(comma);
    return r;
}

std::vector<CutLine> cutLines(const QStringList& lines, bool hasTerminal, const QDateTime& now)
{
    const QDate latest = now.date().addDays(1);
    const int latestSecond = now.time().msecsSinceStartOfDay() / 1000;
    std::vector<CutLine> out(size_t(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        CutLine& c = out[size_t(i)];
        c.text = line;
        if (line.size() < 34)
            c.reason = DropReason::ShortLine;
        else if (!hasTerminal)
            c.reason = DropReason::NoTerminal;
        else
            c.reading = parseLine(line, &c.reason);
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

int keepRejected(const QString& path, const QString& source, const QDateTime& now, const QDateTime& fileChanged,
                 const std::vector<RejectedLine>& lines)
{
    const QSet<QByteArray> kept = entriesKeptSince(path, fileChanged);
    QByteArray out;
    int before = 0;
    const QByteArray stamp = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
    const QByteArray from = escapedLine(source);
    for (const RejectedLine& r : lines) {
        const QByteArray where = from + ':' + QByteArray::number(r.line);
        const QByteArray text = escapedLine(r.text);
        if (kept.contains(rejectedEntryKey(where, text))) {
            ++before;
            continue;
        }
        out += stamp + '\t' + where + '\t' + dropReasonText(r.reason).toLatin1() + '\t' + text + "\r\n";
    }
    if (out.isEmpty())
        return before;
    QString error;
    if (!FolderFiles::appendLines(path, out, {}, &error) || !FolderFiles::syncToDisk(path))
        throw ProcessingError(QStringLiteral("processing: the readings were stored, but the rejected lines could not be "
                                             "kept: %1; the readings file was left as it is")
                                  .arg(error.isEmpty() ? QDir::toNativeSeparators(path) : error)
                                  .toStdString());
    return before;
}

void removeProcessed(const QString& path, qint64 done, const QByteArray& digest)
{
    auto failed = [&](const QString& why) {
        return ProcessingError(QStringLiteral("processing: the readings were stored, but %1 could not be emptied: %2; "
                                              "the readings it still holds will not be stored again")
                                   .arg(path, why)
                                   .toStdString());
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw failed(f.errorString());
    QCryptographicHash now(QCryptographicHash::Sha1);
    for (qint64 left = done; left > 0;) {
        const QByteArray part = f.read(std::min<qint64>(left, 1 << 20));
        if (part.isEmpty())
            break;
        now.addData(part);
        left -= part.size();
    }
    if (now.result() != digest)
        throw failed(QStringLiteral("it was changed while it was processed"));
    if (f.size() == done) {
        if (!f.resize(0))
            throw failed(f.errorString());
        f.close();
        return;
    }
    QSaveFile rest(path);
    if (!rest.open(QIODevice::WriteOnly))
        throw failed(rest.errorString());
    while (!f.atEnd()) {
        const QByteArray part = f.read(1 << 20);
        if (part.isEmpty() || rest.write(part) != part.size())
            throw failed(part.isEmpty() ? f.errorString() : rest.errorString());
    }
    f.close();
    if (!rest.commit())
        throw failed(rest.errorString());
}

PendingFileParts::PendingFileParts(QFile& file) : file_(file), end_(file.size())
{
    int bom = 0;
    encoding_ = fileEncoding(file_.peek(3), &bom);
    unit_ = encoding_ && *encoding_ != QStringConverter::Utf8 ? 2 : 1;
    const QByteArray mark = file_.read(bom);
    digest_.addData(mark);
    offset_ = bom;
}

QStringList PendingFileParts::next(qint64 maxBytes, std::optional<QString>* longLine)
{
    QByteArray bytes = pending_ + readFile(maxBytes - pending_.size());
    pending_.clear();
    if (bytes.isEmpty())
        return {};
    if (!fileDone()) {
        const qsizetype cut = lastLineEnd(bytes);
        if (cut < 0) {
            *longLine = splitLines(bytes.left(256), encoding_).value(0);
            skipLine(bytes);
            return {};
        }
        pending_ = bytes.mid(cut);
        bytes.truncate(cut);
    }
    take(bytes);
    return splitLines(bytes, encoding_);
}

QByteArray PendingFileParts::readFile(qint64 most)
{
    return file_.read(std::max<qint64>(0, std::min(most, end_ - file_.pos())));
}

// Just after the last line end (LF, or CR) of `bytes`, on a code unit's border; -1 when none.
qsizetype PendingFileParts::lastLineEnd(const QByteArray& bytes) const
{
    const qsizetype whole = bytes.size() - bytes.size() % unit_;   // a code unit may be cut in two
    for (qsizetype i = whole - unit_; i >= 0; i -= unit_) {
        const bool last = i + unit_ == whole;
        const char lo = unit_ == 2 && *encoding_ == QStringConverter::Utf16BE ? bytes.at(i + 1) : bytes.at(i);
        const char hi = unit_ == 2 ? (*encoding_ == QStringConverter::Utf16BE ? bytes.at(i) : bytes.at(i + 1)) : 0;
        // A CR at the very end may be the first half of a CR LF: the line ends before it.
        if ((lo == '\n' || (lo == '\r' && !last)) && hi == 0)
            return i + unit_;
    }
    return -1;
}

void PendingFileParts::take(const QByteArray& bytes)
{
    digest_.addData(bytes);
    offset_ += bytes.size();
}

// Reads on to the end of an overlong line, taking every byte of it.
void PendingFileParts::skipLine(QByteArray bytes)
{
    for (;;) {
        const qsizetype cut = lastLineEnd(bytes);
        if (cut >= 0) {
            take(bytes.left(cut));
            pending_ = bytes.mid(cut);
            return;
        }
        take(bytes.left(bytes.size() - bytes.size() % unit_));
        const QByteArray odd = bytes.right(bytes.size() % unit_);
        if (fileDone()) {
            take(odd);
            return;
        }
        bytes = odd + readFile(1 << 20);
    }
}

} // namespace Processing
