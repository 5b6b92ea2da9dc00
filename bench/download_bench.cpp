// Downloads a full reader (7200 readings) from the simulator pacing its output at 19200 baud
// 8N1, through the real serial link, into the three backup files, and compares the time
// taken with the time the frames need on the line.
//
//   bench_download [--readings N] [--unpaced]
//
// Target: ratio ≤ 1.05 (our own work per frame, three appends included, hides behind the
// 5.2 ms each frame takes on the wire).
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
#include "device/Download.h"
#include "device/SerialLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int readings = 7200;
    bool paced = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--readings") && i + 1 < args.size())
            readings = args[++i].toInt();
        else if (args[i] == QLatin1String("--unpaced"))
            paced = false;
    }

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("reader"));
    QStringList simArgs{QStringLiteral("--link"), link, QStringLiteral("--generation"), QStringLiteral("2"),
                        QStringLiteral("--generate"), QString::number(readings)};
    if (paced)
        simArgs << QStringLiteral("--pace");
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(VELMAROND_BINARY_DIR "/tools/velmarond-sim"), simArgs);
    for (int i = 0; i < 500 && !QFileInfo::exists(link); ++i)
        QThread::msleep(10);

    DownloadRequest request;
    request.folder = ProgramFolder(dir.filePath(QStringLiteral("program")));
    QDir().mkpath(QFileInfo(BackupFiles::monthlyArchive(request.folder, CalendarTime::localNow().date())).path());
    request.version = QStringLiteral("VER2.0");
    request.terminal = QStringLiteral("1234");
    SerialLink serial;
    if (!serial.open(link)) {
        std::fprintf(stderr, "cannot open the simulator's port %s\n", qPrintable(link));
        return 1;
    }

    NullProgress progress;
    QElapsedTimer t;
    t.start();
    const DownloadResult r = download(serial, request, progress);
    const double measured = t.nsecsElapsed() / 1e9;
    sim.terminate();
    sim.waitForFinished(2000);

    // On the line: the record count exchange (6 + 10 bytes), the download command (6) and
    // count + 1 frames of 10 bytes (the last is the end marker), 10 bits a byte.
    const double bytes = 6 + 10 + 6 + (double(readings) + 1) * 10;
    const double lineTime = bytes * 10 / 19200.0;
    std::printf("readings downloaded : %d of %d (%s)\n", r.received, r.announced,
                r.end == DownloadEnd::Complete ? "complete" : "ENDED EARLY");
    std::printf("measured time       : %.3f s\n", measured);
    std::printf("line time of frames : %.3f s%s\n", lineTime, paced ? "" : " (not paced: ratio is meaningless)");
    std::printf("ratio               : %.4f (target <= 1.05)\n", measured / lineTime);
    std::printf("per reading         : %.3f ms\n", measured * 1000 / qMax(1, readings));
    return r.end == DownloadEnd::Complete && r.received == readings ? 0 : 1;
}
