#pragma once
#include "base/PendingReadings.h"
#include "store/Schema.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

// The pending readings file as processing sees it: read in parts of whole lines (decoded by its
// byte-order mark, if any), each line cut into a reading or rejected with its reason, the
// rejected lines kept in Backups/Hatali.txt, and the lines processed removed from the file.
// No database here: the run (ReadingProcessor) decides when each step happens.
namespace Processing {

// The pending file's path in the program folder.
using PendingReadings::kPendingFile;
// Where rejected lines are kept, with their reason: append-only, CR LF.
inline const QString kRejectedFile = QStringLiteral("Backups/Hatali.txt");
// A reader holds a few thousand readings; a larger pending file (an old edition's readings
// handed over by the import) is processed in runs of at most this many bytes, each atomic.
constexpr qint64 kDefaultMaxFileBytes = 32LL * 1024 * 1024;

// A run that failed and changed nothing. what() says why.
class ProcessingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

// The pending file's lines; a line ends at CR LF, LF or CR. 8-bit text, as the download
// writes it; `encoding` is what a byte-order mark at the file's start said (see
// PendingFileParts), `bytes` a part of the file after the mark.
QStringList splitLines(const QByteArray& bytes, std::optional<QStringConverter::Encoding> encoding);

// Reads the pending file in parts of whole lines, each at most a run's size: the byte-order
// mark decides the encoding once, and a part ends after its last complete line. Only the bytes
// the file held when it was opened are read; lines appended meanwhile wait for the next run.
class PendingFileParts {
public:
    explicit PendingFileParts(QFile& file);

    bool atEnd() const { return fileDone() && pending_.isEmpty(); }
    // Bytes of the file taken so far (mark included), and their SHA-1.
    qint64 consumed() const { return offset_; }
    QByteArray digest() const { return digest_.result(); }

    // The next part of at most `maxBytes` bytes. A line longer than that is skipped up to its
    // end and given back in `longLine` (its start), to be rejected.
    QStringList next(qint64 maxBytes, std::optional<QString>* longLine);

private:
    bool fileDone() const { return file_.pos() >= end_; }
    QByteArray readFile(qint64 most);
    qsizetype lastLineEnd(const QByteArray& bytes) const;
    void take(const QByteArray& bytes);
    void skipLine(QByteArray bytes);

    QFile& file_;
    const qint64 end_;
    std::optional<QStringConverter::Encoding> encoding_;
    int unit_ = 1;
    QByteArray pending_;
    qint64 offset_ = 0;
    QCryptographicHash digest_{QCryptographicHash::Sha1};
};

// Appends the rejected lines of `source` to the file at `path` (Backups/Hatali.txt), whole (a
// write that fails part-way is cut back), and ends with the data on disk. A line already kept
// there since `fileChanged` (the pending file's last change) by a run that stopped before
// emptying the file is not kept again. Returns how many were already there. Throws
// ProcessingError when the lines cannot be kept.
int keepRejected(const QString& path, const QString& source, const QDateTime& now, const QDateTime& fileChanged,
                 const std::vector<RejectedLine>& lines);

// Removes the first `done` bytes (the lines processed, whose SHA-1 is `digest`) from the file,
// keeping whatever was appended after they were read. The file is replaced in one step, so
// that a crash leaves either the old file (whose readings a new run skips) or the new one.
// Throws ProcessingError when the file changed meanwhile or cannot be written.
void removeProcessed(const QString& path, qint64 done, const QByteArray& digest);

} // namespace Processing
