#include "device/Download.h"

#include "base/AppContext.h"
#include "base/PendingReadings.h"
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
#include "device/DeviceCommands.h"
#include "device/SerialLink.h"
#include "store/DataModule.h"

#include <QTextCodec>
#include <cerrno>
#include <fcntl.h>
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

// Open (creating when missing), append, close. False when any step failed.
bool appendTo(const QString& path, const QByteArray& bytes)
{
    const QByteArray p = path.toLocal8Bit();
    const int fd = ::open(p.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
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

QString terminalText(AppContext& ctx)
{
    if (ctx.data) {
        Dataset& t = ctx.data->TerminalQ();
        if (t.isOpen() && !t.isEmpty())
            return t.text(QStringLiteral("Terminal"));
        if (t.isOpen())
            return QString();
    }
    return ctx.readerIdText;
}
}

QString BackupFiles::monthlyArchive(const AppContext& ctx, const QDate& today)
{
    const QString mm = twoDigits(today.month());
    return ctx.path(QStringLiteral("Backups/%1/%2/%2Vemar.TXT")
                        .arg(QString::number(today.year()).rightJustified(4, QLatin1Char('0')), mm));
}

QString BackupFiles::readingArchive(const AppContext& ctx) { return ctx.path(QStringLiteral("Backups/Vemar.txt")); }
QString BackupFiles::pendingReadings(const AppContext& ctx) { return PendingReadings::path(ctx); }

BackupFiles::AppendOutcome BackupFiles::append(const AppContext& ctx, const QString& line, const QDate& today)
{
    const QByteArray bytes = encodeLine(line);
    AppendOutcome o;
    o.monthly = appendTo(monthlyArchive(ctx, today), bytes);
    o.archive = appendTo(readingArchive(ctx), bytes);
    o.pending = appendTo(pendingReadings(ctx), bytes);
    return o;
}

bool BackupFiles::syncToDisk(const AppContext& ctx)
{
    const bool a = syncFile(readingArchive(ctx));
    const bool p = syncFile(pendingReadings(ctx));
    return a && p;
}

bool DownloadResult::safeToClear() const
{
    return end == DownloadEnd::Complete && received == announced && skipped == 0 && unsafe == 0 && synced;
}

QString DownloadResult::keepReason() const
{
    const QString kept = QStringLiteral(" Kalem hafızası silinmedi; kayıtlar kalemde duruyor.");
    switch (end) {
    case DownloadEnd::NotRun:
        return QStringLiteral("Kalem sürümü tanınmadı (\"%1\"); kayıtlar okunmadı.").arg(version) + kept;
    case DownloadEnd::NoRecordCount:
        return QStringLiteral("Kalemdeki kayıt sayısı okunamadı; kayıtlar okunmadı.") + kept;
    case DownloadEnd::EndMarkerEarly:
        return QStringLiteral("Kalem %1 kayıt bildirdi, %2 kayıt geldi.").arg(announced).arg(received) + kept;
    case DownloadEnd::ExtraReading:
        return QStringLiteral("Kalem bildirdiği %1 kayıttan fazlasını gönderdi.").arg(announced) + kept;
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

DownloadResult download(AppContext& ctx, ProgressSink& progress)
{
    DownloadResult r;
    r.version = ctx.readerVersion;
    const bool gen2 = r.version == kVersion2;
    if (!gen2 && r.version != kVersion1)
        return r;

    SerialLink& link = SerialPorts::link(ctx);
    link.discardInput();
    AnswerFrame count;
    if (link.write(CommandFrame::make(Command::RecordCount).toBytes()))
        count = AnswerFrame(link.read(kAnswerSize));
    if (!count.good()) {
        r.end = DownloadEnd::NoRecordCount;
        return r;
    }
    r.announced = count.recordCount();
    const QString terminal = terminalText(ctx);
    // A write that fails leaves nothing to read: the first read ends the download.
    link.write(CommandFrame::make(gen2 ? Command::DownloadGen2 : Command::DownloadGen1).toBytes());

    auto store = [&](const RawReading& reading) {
        const QDate today = CalendarTime::localNow().date();
        const BackupFiles::AppendOutcome o =
            BackupFiles::append(ctx, backupLine(terminal, reading, gen2), today);
        ++r.received;
        if (!o.safe())
            ++r.unsafe;
        if (!o.monthly)
            ++r.missedMonthly;
    };

    r.end = DownloadEnd::Complete;
    if (gen2) {
        const int last = r.announced + 1;
        progress.start(last);
        for (int i = 1; i <= last; ++i) {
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
                r.end = i == last ? DownloadEnd::Complete : DownloadEnd::EndMarkerEarly;
                break;
            }
            if (i == last) {
                r.end = DownloadEnd::ExtraReading;   // read, not stored
                break;
            }
            store(frame);
        }
    } else {
        progress.start(r.announced);
        for (int i = 1; i <= r.announced; ++i) {
            progress.step(i);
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
    }
    progress.finish();
    r.synced = r.received == 0 || BackupFiles::syncToDisk(ctx);
    return r;
}

bool deletePolicyAsks(AppContext& ctx)
{
    if (ctx.undefinedListOpen || !ctx.data)
        return false;
    Dataset& t = ctx.data->TerminalQ();
    if (!t.isOpen() || t.isEmpty())
        return false;
    return t.text(QStringLiteral("SilmeDurum")) == QLatin1String("E");
}

ClearOutcome clearAfterDownload(AppContext& ctx, const DownloadResult& result)
{
    ClearOutcome o;
    if (!result.safeToClear()) {
        o.kept = true;
        if (ctx.ui)
            ctx.ui->message(result.keepReason());
        return o;
    }
    if (deletePolicyAsks(ctx)) {
        o.asked = true;
        QString text, caption;
        try {
            ctx.useSection(QStringLiteral("AnaMenuFRM"));
            text = ctx.text(123);
            caption = ctx.text(124);
        } catch (const LanguageError&) {
        }
        if (text.isEmpty())
            text = QStringLiteral("Kalem hafızası silinsin mi?");
        if (!ctx.ui || !ctx.ui->question(text, caption)) {
            o.declined = true;
            return o;
        }
    }
    o.sent = true;
    o.cleared = DeviceCommands::clearMemory(ctx).good;
    return o;
}
