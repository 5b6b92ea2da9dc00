// The box probe and the whole poll sequence with no box: N pseudo-terminal ports (the reader
// simulator with its "no-box" fault) that open but never answer, so every port takes the
// probe's full 1.8 s read. All ports are probed at once, so the probe should take the time of
// one port, not N.
//
//   probe_bench [--ports N] [--runs R]
//
// Prints the probe time (min and max over the runs), the time the ports would take one after
// the other, and the time of the whole poll sequence (whose further commands wait on the port
// left open, each up to 1.1 s).
#include "app/Poll.h"
#include "base/AppContext.h"
#include "device/DeviceCommands.h"
#include "device/SerialLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int portCount = 4;
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--ports"))
            portCount = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = qMax(1, args[++i].toInt());
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> sims;
    QStringList ports;
    for (int i = 0; i < portCount; ++i) {
        const QString link = dir.filePath(QStringLiteral("port%1").arg(i));
        auto sim = std::make_unique<QProcess>();
        sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim->start(QStringLiteral(VELMAROND_BINARY_DIR "/tools/velmarond-sim"),
                   {QStringLiteral("--link"), link, QStringLiteral("--state"), link + QStringLiteral(".json"),
                    QStringLiteral("--fault"), QStringLiteral("no-box")});
        for (int w = 0; w < 500 && !QFileInfo::exists(link); ++w)
            QThread::msleep(10);
        ports << link;
        sims.push_back(std::move(sim));
    }

    double best = 1e9, worst = 0;
    bool found = false;
    for (int r = 0; r < runs; ++r) {
        SerialLink link;
        QElapsedTimer t;
        t.start();
        found = DeviceCommands::probe(link, ports).found || found;
        const double s = t.nsecsElapsed() / 1e9;
        best = std::min(best, s);
        worst = std::max(worst, s);
    }

    AppContext ctx;
    ReaderStatus status;
    status.portList = ports;
    QElapsedTimer t;
    t.start();
    const PollResult poll = runPollSequence(ctx, status);
    const double pollTime = t.nsecsElapsed() / 1e9;

    const double onePort = (SerialLink::kTotalConstantMs + SerialLink::kTotalPerByteMs * kProbeReadSize) / 1000.0;
    std::printf("ports without a box      : %d\n", portCount);
    std::printf("probe, all ports at once : min %.3f s, max %.3f s over %d runs%s\n", best, worst, runs,
                found ? " (A BOX WAS FOUND?)" : "");
    std::printf("one port's probe read    : %.3f s (one after the other: %.3f s)\n", onePort, onePort * portCount);
    std::printf("poll sequence, no box    : %.3f s%s\n", pollTime, poll.boxFound() ? " (A BOX WAS FOUND?)" : "");
    // The commands after the probe wait their time-outs only when the last port of the list
    // (the system's ports come after these) opened and stays open, as a probe leaves it.
    const SerialLink& left = serialLink(ctx);
    std::printf("port left open           : %s (of %d in the list)\n",
                left.isOpen() ? qPrintable(left.portName()) : "none", int(status.portList.size()));
    for (auto& sim : sims) {
        sim->terminate();
        sim->waitForFinished(2000);
    }
    return found ? 1 : 0;
}
