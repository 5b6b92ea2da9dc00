/*
 * Keeps one window program per program folder and user: claim takes the folder's instance lock and
 * branches on its state. When this process holds it, a local server listens on socketName and
 * raises the window set by setWindow whenever a client sends the raise line; bringForward is that
 * client, used by a second start. When another process holds the lock, runningText and
 * runningButtons turn the holder's details into a question, and claim returns false so the caller
 * quits. An unusable lock only warns and lets the program go on.
 */
#include "app/ui/SingleInstance.h"

#include "base/BuiltInTexts.h"
#include "base/UserInterface.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {
// A whole line, newline included, because the server compares it with what readLine returns.
const QByteArray kRaise = "raise\n";
}

InstanceGuard::InstanceGuard(const QString& root, BuiltInTexts texts, QObject* parent)
    : QObject(parent), root_(root), texts_(texts)
{
}

InstanceGuard::~InstanceGuard()
{
    // The server is a child of this object, so Qt deletes it; closing here stops listening first.
    if (server_)
        server_->close();
}

QString InstanceGuard::socketName(const QString& root)
{
    // canonicalFilePath is empty for a path that does not exist, so the absolute path stands in
    // and still gives a stable key.
    const QString canonical = QFileInfo(root).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? QDir(root).absolutePath() : canonical).toUtf8();
    // The effective user id keeps users apart; the first 16 hex digits (8 bytes of the SHA-256)
    // keep folders apart while the name stays short.
    return QStringLiteral("velmarond-%1-%2")
        .arg(::geteuid())
        .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16)));
}

bool InstanceGuard::bringForward(const QString& root)
{
    // Only the request is sent: the running program raises its window when its event loop
    // takes the connection, however busy it is just now.
    QLocalSocket socket;
    socket.connectToServer(socketName(root));
    // Each wait is capped at two seconds, so a hung holder delays a second start by at most about
    // four seconds.
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(kRaise);
    const bool sent = socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    // True means the request was written, not that the window came forward; no reply is awaited.
    return sent;
}

QString InstanceGuard::runningText(const BuiltInTexts& texts, const QString& root, const InstanceHolder& holder)
{
    const QString folder = QDir::toNativeSeparators(root);
    // Nothing is known of the holder, so only the folder is named and nothing is offered.
    if (!holder.known())
        return texts("Velmarond bu program klasöründe zaten çalışıyor: %1\n"
                       "Aynı klasörde iki Velmarond penceresi birlikte çalışamaz.")
            .arg(folder);
    if (holder.here())
        return texts("Velmarond bu program klasöründe zaten çalışıyor: %1 (işlem %2).\n"
                       "Aynı klasörde iki Velmarond penceresi birlikte çalışamaz. Çalışan pencere öne getirilsin mi?")
            .arg(folder)
            .arg(holder.pid);
    return texts("Velmarond bu program klasöründe başka bir yerde zaten çalışıyor: %1\n"
                   "Bilgisayar: %2, kullanıcı: %3, işlem: %4.\n"
                   "Aynı klasörde iki Velmarond penceresi birlikte çalışamaz; önce oradaki programı kapatınız.")
        .arg(folder, holder.host, holder.user)
        .arg(holder.pid);
}

// An unknown holder still gets both buttons, since it may be on this computer.
QStringList InstanceGuard::runningButtons(const BuiltInTexts& texts, const InstanceHolder& holder)
{
    // Another computer's or another user's window cannot be brought forward here.
    if (holder.known() && !holder.here())
        return {texts("Çık")};
    return {texts("Öne Getir"), texts("Çık")};
}

bool InstanceGuard::claim(UserInterface& ui)
{
    // Kept in a member so the lock lives as long as the guard.
    lock_ = std::make_unique<InstanceLock>(root_);
    switch (lock_->state()) {
    case InstanceLock::State::Unusable:
        std::fprintf(stderr, "warning: the program folder's instance lock cannot be used, a second window "
                             "program on it is not kept off: %s\n",
                     lock_->problem().toLocal8Bit().constData());
        return true;
    case InstanceLock::State::Held: {
        if (!lock_->problem().isEmpty())
            std::fprintf(stderr, "warning: %s\n", lock_->problem().toLocal8Bit().constData());
        // This process holds the folder: a socket left by one that ended without closing its
        // own is stale, and is removed before listening.
        const QString name = socketName(root_);
        // Removing first lets listen succeed where a dead process left its socket name behind.
        QLocalServer::removeServer(name);
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        // A failed listen is only warned about; this process still runs, but a second start cannot
        // reach it.
        if (!server_->listen(name))
            std::fprintf(stderr, "warning: a second start cannot bring this window forward: %s\n",
                         server_->errorString().toLocal8Bit().constData());
        connect(server_, &QLocalServer::newConnection, this, [this] {
            // Several connections can be pending at one signal, so all are taken.
            while (QLocalSocket* s = server_->nextPendingConnection()) {
                connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QLocalSocket::readyRead, this, [this, s] {
                    // A partial line waits for the next readyRead; anything but the exact raise
                    // line is ignored.
                    if (s->canReadLine() && s->readLine() == kRaise)
                        raiseWindow();
                });
            }
        });
        return true;
    }
    case InstanceLock::State::HeldByAnother:
        break;
    }
    const InstanceHolder holder = lock_->holder();
    const QStringList buttons = runningButtons(texts_, holder);
    const int chosen = ui.choice(runningText(texts_, root_, holder), buttons);
    // The size check matters: with only "Çık" offered, index 0 means quit, not bring forward.
    if (buttons.size() > 1 && chosen == 0 && !bringForward(root_))
        ui.message(texts_("Çalışan Velmarond penceresine ulaşılamadı; onu görev çubuğunda bulabilirsiniz."));
    return false;
}

void InstanceGuard::raiseWindow()
{
    // QPointer is null when no window was set or it was destroyed, and then nothing happens.
    QWidget* w = window_;
    if (!w)
        return;
    // A minimized window would stay hidden behind raise, so it is restored first.
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    // A dialog open over it comes forward with it.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    // Emitted only when a window was there to raise.
    emit broughtForward();
}
