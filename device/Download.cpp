#include "device/Download.h"

#include "base/PendingReadings.h"
#include "base/CalendarTime.h"
#include "base/FolderLock.h"
#include "base/UserInterface.h"
#include "device/SerialLink.h"

#include <QTextCodec>
#include <optional>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString twoDigits(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// The backup files are 8-bit text in the Windows Turkish code page, as the language file.
QByteArray encodeLine(const QString& line)
{
    static QTextCodec* codec = QTextCodec::codecForName("Windows-1254");
    QByteArray b = codec ? codec->fromUnicode(line) : line.toLatin1();
    b.append("\r\n", 2);
    return b;
}

// Open (creating when missing), append, close. False when any step failed; the file then
// holds what it held before (or, when even the cut-back failed, a broken last line that the
// next append steps over).
bool appendTo(const QString& path, const QByteArray& line, const BackupFiles::WriteFault& fault)
{
    const QByteArray p = path.toLocal8Bit();
    const int fd = ::open(p.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    const off_t before = st.st_size;
    QByteArray bytes = line;
    char last = '\n';
    if (before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n')
        bytes.prepend("\r\n", 2);   // start on a fresh line, never glued to a broken one
    const qsizetype allowed = fault ? fault(path, bytes) : -1;

    qsizetype done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        qsizetype chunk = bytes.size() - done;
        if (allowed >= 0 && done + chunk > allowed)
            chunk = allowed - done;
        if (chunk <= 0) {
            errno = ENOSPC;   // the injected fault: the disk is full from here on
            ok = false;
            break;
        }
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    if (!ok && done > 0) {
        // Cut the part written back off. Should even that fail, the next append finds no
        // line end and starts a new line.
        [[maybe_unused]] const int cut = ::ftruncate(fd, before);
    }
    return ::close(fd) == 0 && ok;
}

bool syncFile(const QString& path)
{
    const QByteArray p = path.toLocal8Bit();
    const int fd = ::open(p.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}
}

QString BackupFiles::monthlyArchive(const ProgramFolder& folder, const QDate& today)
{
    const QString mm = twoDigits(today.month());
    return folder.path(QStringLiteral("Backups/%1/%2/%2Vemar.TXT")
                        .arg(QString::number(today.year()).rightJustified(4, QLatin1Char('0')), mm));
}

QString BackupFiles::readingArchive(const ProgramFolder& folder) { return folder.path(QStringLiteral("Backups/Vemar.txt")); }
QString BackupFiles::pendingReadings(const ProgramFolder& folder) { return folder.path(PendingReadings::kPendingFile); }

BackupFiles::AppendOutcome BackupFiles::append(const ProgramFolder& folder, const QString& line, const QDate& today,
                                               const WriteFault& fault)
{
    const QByteArray bytes = encodeLine(line);
    AppendOutcome o;
    o.monthly = appendTo(monthlyArchive(folder, today), bytes, fault);
    o.archive = appendTo(readingArchive(folder), bytes, fault);
    o.pending = appendTo(pendingReadings(folder), bytes, fault);
    return o;
}

bool BackupFiles::syncToDisk(const ProgramFolder& folder)
{
    const bool a = syncFile(readingArchive(folder));
    const bool p = syncFile(pendingReadings(folder));
    return a && p;
}

bool DownloadResult::safeToClear() const
{
    return end == DownloadEnd::Complete && received >= announced && skipped == 0 && unsafe == 0 && synced;
}

QString DownloadResult::keepReason() const
{
    const QString kept = QStringLiteral(" Kalem hafızası silinmedi; kayıtlar kalemde duruyor.");
    switch (end) {
    case DownloadEnd::NotRun:
        return QStringLiteral("Kalem sürümü tanınmadı (\"%1\"); kayıtlar okunmadı.").arg(version) + kept;
    case DownloadEnd::NoRecordCount:
        return QStringLiteral("Kalemdeki kayıt sayısı okunamadı; kayıtlar okunmadı.") + kept;
    case DownloadEnd::FolderBusy:
        return QStringLiteral("Başka bir program bu klasörde okuma indiriyor ya da işliyor; kayıtlar okunmadı.") + kept;
    case DownloadEnd::EndMarkerEarly:
        return QStringLiteral("Kalem %1 kayıt bildirdi, %2 kayıt geldi.").arg(announced).arg(received) + kept;
    case DownloadEnd::ExtraReading:
        return QStringLiteral("Kalem bir kalem hafızasının alabileceğinden fazla kayıt gönderdi; "
                              "okuma %1 kayıtta durduruldu.").arg(received) + kept;
    case DownloadEnd::ShortFrame:
        return QStringLiteral("Okuma yarıda kesildi: %1 kayıttan %2 tanesi alındı.").arg(announced).arg(received) + kept;
    case DownloadEnd::BadFrame:
        return QStringLiteral("Kalemden bozuk kayıt geldi: %1 kayıttan %2 tanesi alındı.").arg(announced).arg(received) + kept;
    case DownloadEnd::Complete:
        break;
    }
    if (unsafe > 0)
        return QStringLiteral("%1 kayıt yedek dosyalarına (Backups/Vemar.txt, Backups/Bilgi.txt) yazılamadı.").arg(unsafe) + kept;
    if (!synced)
        return QStringLiteral("Yedek dosyaları diske yazılamadı.") + kept;
    return QString();
}

DownloadResult download(SerialLink& link, const DownloadRequest& request, ProgressSink& progress)
{
    DownloadResult r;
    r.version = request.version;
    const bool gen2 = r.version == kVersion2;
    if (!gen2 && r.version != kVersion1)
        return r;

    // The backup files are appended under the program folder's lock, never while the
    // processing consumes the pending file. Another program holding it past the wait ends
    // the download before anything is read: the readings stay in the reader.
    std::optional<FolderLock> folderLock;
    try {
        folderLock.emplace(request.folder.root(), request.lockWaitMs);
    } catch (const FolderLock::Busy&) {
        r.end = DownloadEnd::FolderBusy;
        return r;
    }
    link.discardInput();
    AnswerFrame count;
    if (link.write(CommandFrame::make(Command::RecordCount).toBytes()))
        count = AnswerFrame(link.read(kAnswerSize));
    if (!count.good()) {
        r.end = DownloadEnd::NoRecordCount;
        return r;
    }
    r.announced = count.recordCount();
    const QString& terminal = request.terminal;
    // A write that fails leaves nothing to read: the first read ends the download.
    link.write(CommandFrame::make(gen2 ? Command::DownloadGen2 : Command::DownloadGen1).toBytes());

    auto store = [&](const RawReading& reading) {
        const QDate today = CalendarTime::localNow().date();
        const BackupFiles::AppendOutcome o =
            BackupFiles::append(request.folder, backupLine(terminal, reading, gen2), today, request.writeFault);
        ++r.received;
        if (!o.safe())
            ++r.unsafe;
        if (!o.monthly)
            ++r.missedMonthly;
    };

    // The count bounds the gauge, not the download: a reader that announced too few sends
    // the rest all the same, and they are written like the others. Only the largest memory a
    // reader can announce (0xFFFF readings, then the end marker) bounds the frames read.
    constexpr int kMostFrames = 0xFFFF + 1;
    r.end = DownloadEnd::Complete;
    if (gen2) {
        const int last = r.announced + 1;
        progress.start(last);
        for (int i = 1;; ++i) {
            if (i > kMostFrames) {
                r.end = DownloadEnd::ExtraReading;
                break;
            }
            if (i <= last)
                progress.step(i);
            const RawReading frame(link.read(kAnswerSize));
            if (frame.bytes.size() < kAnswerSize) {
                r.end = DownloadEnd::ShortFrame;
                break;
            }
            if (!frame.valid()) {
                r.end = DownloadEnd::BadFrame;
                break;
            }
            if (frame.isEndMarker()) {
                r.end = i < last ? DownloadEnd::EndMarkerEarly : DownloadEnd::Complete;
                break;
            }
            store(frame);   // a reading where the end marker was due is a reading all the same
        }
    } else {
        progress.start(r.announced);
        for (int i = 1;; ++i) {
            if (i > kMostFrames) {
                r.end = DownloadEnd::ExtraReading;
                break;
            }
            if (i <= r.announced)
                progress.step(i);
            const RawReading frame(link.read(kAnswerSize));
            // The first generation sends no end marker: after the announced readings, a read
            // that times out empty says the reader has nothing more.
            if (frame.bytes.isEmpty() && i > r.announced)
                break;
            if (frame.bytes.size() < kAnswerSize) {
                r.end = DownloadEnd::ShortFrame;
                break;
            }
            if (!frame.valid()) {
                ++r.skipped;   // the reading of this frame is skipped; the loop goes on
                continue;
            }
            store(frame);
        }
        if (r.end == DownloadEnd::Complete && r.skipped > 0)
            r.end = DownloadEnd::BadFrame;
    }
    progress.finish();
    r.synced = r.received == 0 || BackupFiles::syncToDisk(request.folder);
    return r;
}
