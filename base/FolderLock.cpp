#include "base/FolderLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString FolderLock::lockFilePath(const QString& root)
{
    return QDir(root).filePath(QStringLiteral("Backups/.lock"));
}

FolderLock::FolderLock(const QString& root, int waitMs)
{
    const QString path = lockFilePath(root);
    QDir(root).mkpath(QStringLiteral("Backups"));
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd_);   // a file system without locks: nothing is locked
            fd_ = -1;
            return;
        }
        if (waited.elapsed() >= waitMs) {
            ::close(fd_);
            fd_ = -1;
            throw Busy(QStringLiteral("another program is downloading or processing readings in %1 "
                                      "(waited %2 s); try again when it has finished")
                           .arg(QDir::toNativeSeparators(root))
                           .arg(waitMs / 1000.0, 0, 'f', 1)
                           .toStdString());
        }
        QThread::msleep(50);
    }
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}
