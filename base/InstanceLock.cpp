#include "base/InstanceLock.h"

#include "base/FolderFiles.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
QString userName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

QByteArray readAll(int fd)
{
    QByteArray text;
    char buf[512];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0 || text.size() > 4096)
            return text;
        text.append(buf, n);
        at += n;
    }
}
}

bool InstanceHolder::here() const
{
    const InstanceHolder me = InstanceLock::self();
    return host == me.host && user == me.user;
}

QString InstanceLock::lockFilePath(const QString& root)
{
    return QDir(root).filePath(QStringLiteral(".velmarond.lock"));
}

InstanceHolder InstanceLock::self()
{
    InstanceHolder h;
    h.host = QSysInfo::machineHostName();
    h.user = userName();
    h.pid = qint64(::getpid());
    return h;
}

QByteArray InstanceLock::format(const InstanceHolder& h)
{
    return h.host.toUtf8() + '\n' + h.user.toUtf8() + '\n' + QByteArray::number(h.pid) + '\n';
}

InstanceHolder InstanceLock::parse(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    InstanceHolder h;
    if (lines.size() < 3)
        return h;
    h.host = QString::fromUtf8(lines[0]).trimmed();
    h.user = QString::fromUtf8(lines[1]).trimmed();
    bool ok = false;
    h.pid = lines[2].trimmed().toLongLong(&ok);
    if (!ok)
        h.pid = 0;
    return h;
}

InstanceLock::InstanceLock(const QString& root)
{
    const QString path = lockFilePath(root);
    const QByteArray name = QFile::encodeName(path);
    // Mode 0660 less the umask, as every shared file of the folder: each account of the group
    // takes the lock and writes itself in. An account that may only read the file still locks
    // it (flock needs no write access); it cannot name itself then.
    bool writable = true;
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, FolderFiles::kFileMode);
    if (fd_ < 0 && errno == EACCES) {
        writable = false;
        fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        problem_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), FolderFiles::openProblem(path, errno));
        return;
    }
    int rc;
    do
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        state_ = State::Held;
        holder_ = self();
        if (writable) {
            const QByteArray text = format(holder_);
            if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.constData(), size_t(text.size()), 0) != text.size())
                problem_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                        QString::fromLocal8Bit(std::strerror(errno)));
        }
        return;
    }
    if (errno != EWOULDBLOCK) {
        problem_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd_);
        fd_ = -1;
        return;
    }
    state_ = State::HeldByAnother;
    // The holder writes itself in just after taking the lock: a start at that very moment
    // waits a little for the lines.
    for (int i = 0; i < 10; ++i) {
        holder_ = parse(readAll(fd_));
        if (holder_.known())
            break;
        QThread::msleep(50);
    }
    // A holder that could not write itself in leaves an earlier holder's lines: one of this
    // computer that is gone is no holder.
    if (holder_.known() && holder_.here() && ::kill(pid_t(holder_.pid), 0) != 0 && errno == ESRCH)
        holder_ = InstanceHolder();
    ::close(fd_);
    fd_ = -1;
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}
