#pragma once
#include <QString>
#include <stdexcept>

// The advisory lock that serialises the download and the processing of one program folder:
// flock(2) on Backups/.lock. Whoever appends readings to the backup files or consumes the
// pending file holds it, so lines are never appended while the pending file is being
// emptied. The lock is held until the object is destroyed (or the process ends), and is
// released by the kernel when a holder dies.
class FolderLock {
public:
    // The folder is busy longer than the wait allowed.
    class Busy : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The lock cannot be taken at all: the lock file cannot be created or opened (an account
    // of a shared folder without write permission on it), or the file system has no locks.
    // Going on unlocked could lose readings, so whoever asked for the lock stops; what()
    // names the file and the permission.
    class Unusable : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Takes the lock of the program folder `root`, waiting at most `waitMs` for another holder
    // to let go; throws Busy after the wait and Unusable when the lock cannot be taken. The
    // lock file is created with mode 0660 less the umask, so that every account of a shared
    // folder's group can take it.
    FolderLock(const QString& root, int waitMs = kDefaultWaitMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    static QString lockFilePath(const QString& root);
    bool held() const { return fd_ >= 0; }

    // A download of a full reader takes about 40 s on the line; the other side waits that long.
    static constexpr int kDefaultWaitMs = 60000;

private:
    int fd_ = -1;
};
