/*
 * Takes the folder lock by opening Backups/.lock and retrying a non-blocking flock every 50 ms
 * until it succeeds or waitMs has passed. The constructor either returns holding the descriptor or
 * closes it and throws. Unusable means an open or lock error other than contention, and Busy means
 * the wait ran out. The destructor unlocks and closes.
 */
#include "base/FolderLock.h"

#include "base/FolderFiles.h"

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
    // The folder is made first so that O_CREAT can create the file in it; a failure here surfaces
    // as the open error.
    QDir(root).mkpath(QStringLiteral("Backups"));
    auto unusable = [&](int error, const char* what) {
        return Unusable(QStringLiteral("the lock file %1 %2: %3")
                            .arg(QDir::toNativeSeparators(path), QLatin1String(what), FolderFiles::openProblem(path, error))
                            .toStdString());
    };
    // Write access is asked for although flock needs none: an account that cannot write the
    // lock file cannot write the readings files beside it either, and is told so here.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, FolderFiles::kFileMode);
    if (fd_ < 0)
        throw unusable(errno, "cannot be opened");
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        // Contention and an interrupted call are retried; any other error means the lock cannot be
        // had at all.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;   // a file system without locks
            ::close(fd_);
            fd_ = -1;
            throw unusable(error, "cannot be locked");
        }
        // A waitMs of 0 makes one attempt and then throws Busy.
        if (waited.elapsed() >= waitMs) {
            ::close(fd_);
            fd_ = -1;
            // The wait is shown in seconds with one decimal: 60000 gives "60.0".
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
