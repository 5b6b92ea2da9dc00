#pragma once
#include <QString>

// Who holds a program folder's instance lock, as its holder wrote it into the lock file.
struct InstanceHolder {
    QString host;
    QString user;
    qint64 pid = 0;
    bool known() const { return !host.isEmpty() && pid > 0; }
    // Whether it runs on this computer as this user: only then can its window be brought forward.
    bool here() const;
};

// The lock that keeps a second window program off a program folder: flock(2) on the folder's
// .velmarond.lock, which holds its holder's host name, user and process id, one a line. The
// kernel lets go of it when the holder ends, however it ends; on a folder shared over the
// network (NFS) the lock is the server's and holds across computers. The command-line tool
// takes no such lock: it runs beside the window program.
class InstanceLock {
public:
    enum class State {
        Held,            // this process holds it
        HeldByAnother,   // another process does: holder() says which
        Unusable,        // the lock file cannot be opened or locked: problem() says why
    };

    // Tries once to take the lock of the program folder `root`; does not wait.
    explicit InstanceLock(const QString& root);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    InstanceHolder holder() const { return holder_; }
    QString problem() const { return problem_; }

    static QString lockFilePath(const QString& root);
    // This process as a holder: host name, user, process id.
    static InstanceHolder self();
    // The lock file's text for a holder, and a holder read back from it.
    static QByteArray format(const InstanceHolder& h);
    static InstanceHolder parse(const QByteArray& text);

private:
    int fd_ = -1;
    State state_ = State::Unusable;
    InstanceHolder holder_;
    QString problem_;
};
