#pragma once
// The reader simulator for the main window's tests, and a closer of modal windows.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// The simulator on a pseudo-terminal reachable at a fixed link path, so a second simulator
// can take the first one's place between two fetches.
// The simulator on a pseudo-terminal; the tests find it through ExtraPorts.
class ReaderSimulator {
public:
    ReaderSimulator(const QString& link, const QStringList& args) : link_(link)
    {
        state_ = link + QStringLiteral(".json");
        QFile::remove(state_);
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(QStringLiteral(VELMAROND_BINARY_DIR "/tools/velmarond-sim"),
                    QStringList{QStringLiteral("--link"), link, QStringLiteral("--state"), state_} + args);
        EXPECT_TRUE(proc_.waitForStarted(5000));
        QByteArray out;
        while (!out.contains('\n') && proc_.waitForReadyRead(5000))
            out += proc_.readAllStandardOutput();
        EXPECT_TRUE(out.startsWith("pty ")) << out.constData();
    }
    ~ReaderSimulator()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(3000))
            proc_.kill();
        proc_.waitForFinished(1000);
    }
    QJsonObject state() const
    {
        QFile f(state_);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // How many frames with this command byte the simulator received.
    int framesOf(const char* commandHex) const
    {
        int n = 0;
        for (const QJsonValue& v : state().value(QStringLiteral("frames")).toArray())
            if (v.toString().startsWith(QStringLiteral("25 ") + QLatin1String(commandHex)))
                ++n;
        return n;
    }

private:
    QString link_, state_;
    QProcess proc_;
};


// Watches for a modal window while it lives: one that opens is reported and closed.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> seen) : seen_(std::move(seen))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                ++opened;
                if (seen_)
                    seen_(w);
                w->close();
            }
        });
        timer_.start();
    }
    int opened = 0;

private:
    std::function<void(QWidget*)> seen_;
    QTimer timer_;
};

