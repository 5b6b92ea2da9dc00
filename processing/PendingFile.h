#pragma once
#include "base/PendingReadings.h"
#include "processing/Reading.h"

#include <QByteArray>
#include <QCryptographicHash>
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
