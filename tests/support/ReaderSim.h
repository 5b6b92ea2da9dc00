/*
 * Starts the reader simulator in a temporary directory and reads back what it recorded. The
 * constructor passes a link path and a JSON state path, optionally with a readings file, then
 * waits for the link to appear. The accessors reread the state file on every call, so they always
 * see the simulator's latest frames and memory.
 */
#pragma once
// Runs the reader simulator (tools/velmarond-sim) on a pseudo-terminal for a test.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

class ReaderSim {
public:
    // `readings`: lines "CARD yyyy-mm-dd hh:mm:ss"; `args`: further simulator options.
    ReaderSim(const QString& name, const QStringList& args, const QByteArray& readings = {})
    {
        link_ = dir_.filePath(name);
        state_ = dir_.filePath(name + QStringLiteral(".json"));
        QStringList all{QStringLiteral("--link"), link_, QStringLiteral("--state"), state_};
        // The default argument is a null array, which passes no readings file; an empty but
        // non-null array still writes and passes one.
        if (!readings.isNull()) {
            const QString r = dir_.filePath(name + QStringLiteral(".txt"));
            QFile f(r);
            if (f.open(QIODevice::WriteOnly))
                f.write(readings);
            all << QStringLiteral("--readings") << r;
        }
        all << args;
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(QStringLiteral(VELMAROND_BINARY_DIR "/tools/velmarond-sim"), all);
        QElapsedTimer t;
        t.start();
        // Polls every 10 ms until the link exists, 5 s pass, or the process has exited.
        while (!QFileInfo::exists(link_) && t.elapsed() < 5000 && proc_.state() != QProcess::NotRunning)
            QThread::msleep(10);
        EXPECT_TRUE(QFileInfo::exists(link_)) << "simulator did not start";
    }
    ~ReaderSim()
    {
        // Asks the process to stop, then kills it if it is still running after 2 s.
        proc_.terminate();
        if (!proc_.waitForFinished(2000))
            proc_.kill();
        proc_.waitForFinished(1000);
    }

    QString port() const { return link_; }
    QJsonObject state() const
    {
        QFile f(state_);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // -1 when the state file is missing or has no memory value.
    int memory() const { return state().value(QStringLiteral("memory")).toInt(-1); }
    QStringList frames() const
    {
        QStringList out;
        for (const auto& v : state().value(QStringLiteral("frames")).toArray())
            out << v.toString();
        return out;
    }
    // Waits until the simulator has taken a frame (commands that read no answer).
    bool waitForFrame(const QString& frame, int ms = 2000) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (frames().contains(frame))
                return true;
            QThread::msleep(10);
        }
        return false;
    }
    // Frames received whose command byte is `command` ("BA", "AE", ...).
    int count(const QString& command) const
    {
        int n = 0;
        for (const QString& f : frames())
            n += f.mid(3, 2) == command;
        return n;
    }

private:
    QTemporaryDir dir_;
    QString link_, state_;
    QProcess proc_;
};
