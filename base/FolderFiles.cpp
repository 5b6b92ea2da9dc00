/*
 * Does the folder's shared-file work with POSIX calls. appendLines appends whole lines, giving a
 * broken last line its end first and cutting a part-written append back off. restrictNewFile
 * brings a file Qt created to kFileMode less the umask, and syncToDisk flushes a file to the disk.
 * openProblem turns an error number into the text every failure here reports, adding the owner,
 * group and mode when permission was refused.
 */
#include "base/FolderFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderFiles {

QString openProblem(const QString& path, int errorNumber)
{
    QString text = QString::fromLocal8Bit(std::strerror(errorNumber));
    // Only refusals of permission get the owner, group and mode; any other error gives the
    // system's text alone.
    if (errorNumber != EACCES && errorNumber != EPERM && errorNumber != EROFS)
        return text;
    // The file itself, or the folder where it would be created.
    QString subject = path;
    struct stat st {};
    // A file that does not exist yet is judged by its folder; when that cannot be read either, the
    // plain text is returned.
    if (::stat(QFile::encodeName(subject).constData(), &st) != 0) {
        subject = QFileInfo(path).absolutePath();
        if (::stat(QFile::encodeName(subject).constData(), &st) != 0)
            return text;
    }
    const passwd* pw = ::getpwuid(st.st_uid);
    const group* gr = ::getgrgid(st.st_gid);
    const QString owner = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid);
    const QString grp = gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(st.st_gid);
    // Printed in octal with a leading 0, setuid, setgid and sticky bits included: a group folder
    // with mode 02775 shows "02775".
    const QString mode = QStringLiteral("0%1").arg(st.st_mode & 07777, 3, 8, QLatin1Char('0'));
    const bool folder = subject != path;
    return QStringLiteral("%1 (%2%3: owner %4, group %5, mode %6; every account that uses the program folder must be "
                          "able to write it: give it to their group with write permission, e.g. chmod g+w)")
        .arg(text, folder ? QStringLiteral("folder ") : QString(), QDir::toNativeSeparators(subject), owner, grp, mode);
}

bool appendLines(const QString& path, const QByteArray& lines, const WriteFault& fault, QString* error)
{
    // Every failing exit goes through this, so each error names the file the same way.
    auto failed = [&](int e) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), openProblem(path, e));
        return false;
    };
    const QByteArray p = QFile::encodeName(path);
    // Read access is asked for because pread below needs it. O_APPEND makes the kernel put each
    // write at the end of the file.
    const int fd = ::open(p.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return failed(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return failed(e);
    }
    // This size serves both to find the last byte and as the length to cut back to on failure.
    const off_t before = st.st_size;
    QByteArray bytes = lines;
    char last = '\n';
    // For an empty file, or when the byte cannot be read, last stays '\n' and nothing is
    // prepended.
    if (before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n')
        bytes.prepend("\r\n", 2);   // start on a fresh line, never glued to a broken one
    const qsizetype allowed = fault ? fault(path, bytes) : -1;

    qsizetype done = 0;
    int writeError = 0;
    while (done < bytes.size()) {
        qsizetype chunk = bytes.size() - done;
        // With allowed 10 and 25 bytes, the first write takes 10 bytes, and the next pass gets
        // chunk 0 and fails as a full disk.
        if (allowed >= 0 && done + chunk > allowed)
            chunk = allowed - done;
        if (chunk <= 0) {
            writeError = ENOSPC;   // the injected fault: the disk is full from here on
            break;
        }
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(chunk));
        // An interrupted write is retried with the same chunk.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that stores nothing is treated as a full disk.
            writeError = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    // The cut goes back to the size before this call, so a prepended CR LF goes too.
    if (writeError != 0 && done > 0) {
        // Cut the part written back off. Should even that fail, the next append finds no
        // line end and starts a new line.
        [[maybe_unused]] const int cut = ::ftruncate(fd, before);
    }
    // The result of close is checked as well, since close can report an error of its own.
    const int closed = ::close(fd);
    if (writeError != 0)
        return failed(writeError);
    if (closed != 0)
        return failed(errno);
    return true;
}

bool restrictNewFile(QFileDevice& file)
{
    const mode_t mask = ::umask(0);   // read it: umask can only be read by setting it
    ::umask(mask);
    // With umask 022, 0660 & ~022 = 0640: owner read and write, group read.
    const mode_t mode = kFileMode & ~mask;
    QFileDevice::Permissions p;
    if (mode & S_IRUSR)
        p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR)
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP)
        p |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP)
        p |= QFileDevice::WriteGroup;
    return file.setPermissions(p);
}

bool syncToDisk(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    // No O_CREAT: a missing file gives false rather than an empty new one.
    const int fd = ::open(p.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // Both the fsync and the close must succeed.
    return ::close(fd) == 0 && ok;
}

}
