#include "processing/PendingFile.h"

#include "base/FolderFiles.h"

#include <QDir>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace Processing {

namespace {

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
