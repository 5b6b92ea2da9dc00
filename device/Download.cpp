#include "device/Download.h"

#include "base/PendingReadings.h"
#include "base/CalendarTime.h"
#include "base/FolderLock.h"
#include "base/UserInterface.h"
#include "device/SerialLink.h"

#include <QTextCodec>
#include <optional>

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
    QString archiveProblem, pendingProblem;
    o.monthly = FolderFiles::appendLines(monthlyArchive(folder, today), bytes, fault);
    o.archive = FolderFiles::appendLines(readingArchive(folder), bytes, fault, &archiveProblem);
    o.pending = FolderFiles::appendLines(pendingReadings(folder), bytes, fault, &pendingProblem);
    o.problem = !archiveProblem.isEmpty() ? archiveProblem : pendingProblem;
    return o;
}

bool BackupFiles::syncToDisk(const ProgramFolder& folder)
{
    const bool a = FolderFiles::syncToDisk(readingArchive(folder));
    const bool p = FolderFiles::syncToDisk(pendingReadings(folder));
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
    case DownloadEnd::FolderUnusable:
        return QStringLiteral("Program klasörü kilitlenemedi, kayıtlar okunmadı: %1.").arg(problem) + kept;
    case DownloadEnd::LateReading:
        if (recounted > received)
            return QStringLiteral("Okumadan sonra kalem %1 kayıt bildirdi, %2 kayıt alındı.").arg(recounted).arg(received)
                + kept;
        return QStringLiteral("Okuma bittikten sonra kalemden kayıt gelmeye devam etti; %1 kayıt alındı.").arg(received)
            + kept;
    case DownloadEnd::NoRecount:
        return QStringLiteral("Okumadan sonra kalem kayıt sayısını bildirmedi (hâlâ gönderiyor olabilir); %1 kayıt alındı.")
                   .arg(received)
            + kept;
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
        return QStringLiteral("%1 kayıt yedek dosyalarına (Backups/Vemar.txt, Backups/Bilgi.txt) yazılamadı: %2.")
                   .arg(unsafe)
                   .arg(problem)
            + kept;
    if (!synced)
        return QStringLiteral("Yedek dosyaları diske yazılamadı.") + kept;
    return QString();
}

namespace {
// First generation, after a download that ended on a quiet line: the reader may still hold
// readings (it paused for longer than the quiet time). Its record count is asked again; the
// download stays complete only when nothing but that answer arrives and the reader counts no
// more readings than were written. A frame that comes instead is a reading still on its way.
void confirmCount(SerialLink& link, DownloadResult& r)
{
    constexpr int kAfterAnswerMs = 300;   // a frame right behind the answer
    if (link.waitForInput(0)) {
        r.end = DownloadEnd::LateReading;
        return;
    }
    AnswerFrame again;
    if (link.write(CommandFrame::make(Command::RecordCount).toBytes()))
        again = AnswerFrame(link.read(kAnswerSize));
    if (!again.complete()) {
        r.end = again.bytes.isEmpty() ? DownloadEnd::NoRecount : DownloadEnd::LateReading;
        return;
    }
    if (!again.good() || link.waitForInput(kAfterAnswerMs)) {
        r.end = DownloadEnd::LateReading;
        return;
    }
    r.recounted = again.recordCount();
    if (r.recounted > r.received)
        r.end = DownloadEnd::LateReading;
}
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
    } catch (const FolderLock::Unusable& e) {
        r.end = DownloadEnd::FolderUnusable;
        r.problem = QString::fromUtf8(e.what());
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
        if (!o.safe()) {
            if (r.unsafe++ == 0)
                r.problem = o.problem;
        }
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
            // The first generation sends no end marker: after the announced readings, a line
            // that stays quiet for the quiet time says the reader has nothing more. A slow
            // reader pauses within its stream for longer than one read waits.
            if (i > r.announced && !link.waitForInput(request.quietMs))
                break;
            const RawReading frame(link.read(kAnswerSize));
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
        if (r.end == DownloadEnd::Complete)
            confirmCount(link, r);
    }
    progress.finish();
    r.synced = r.received == 0 || BackupFiles::syncToDisk(request.folder);
    return r;
}
