/*
 * Drives a terminal device directly for the reader link. open takes an exclusive flock and
 * TIOCEXCL, puts the line into raw 8N1 mode at 19200 baud and keeps the descriptor non-blocking.
 * read and write can then enforce their own time-outs with poll against a monotonic clock. The
 * descriptor, port name and last failure are the state the methods share. close gives up the
 * exclusive mode and the lock, and takeOver moves a descriptor between links without closing it.
 * Port listing merges configured extra names with the ones QSerialPortInfo reports.
 */
#include "device/SerialLink.h"


#include <QSerialPortInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Monotonic milliseconds, so deadlines do not move when the wall clock is changed.
qint64 nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits until fd is ready for `events` or the deadline passes; true when ready.
bool waitFor(int fd, short events, qint64 deadline, short* revents)
{
    // poll is retried after a signal with the time left recomputed, so the caller's deadline
    // holds; a time-out or poll error returns false.
    for (;;) {
        const qint64 left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        *revents = p.revents;
        return true;
    }
}
}

// Logging is on when the variable is set to anything other than empty or "0"; it is read once, at
// construction.
SerialLink::SerialLink()
    : debug_(!qEnvironmentVariableIsEmpty("VELMAROND_SERIAL_DEBUG")
             && qEnvironmentVariable("VELMAROND_SERIAL_DEBUG") != QLatin1String("0"))
{
}

SerialLink::~SerialLink() { close(); }

bool SerialLink::open(const QString& device)
{
    // Closing first keeps one port per link, even when the same device is opened again.
    close();
    failure_ = PortFailure::None;
    // Read and write, no controlling terminal, never blocking: the read rule is timed here.
    const QByteArray path = device.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure_ = classifyOpenError(errno);
        return false;
    }
    // Non-terminals are refused before any lock or setting is tried.
    if (!isatty(fd)) {
        ::close(fd);
        failure_ = PortFailure::NotSerial;
        return false;
    }
    // Not shared with other programs: a port another program (or link) holds is refused.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is classified before close, which could change it.
        failure_ = classifyOpenError(errno);
        ::close(fd);
        return false;
    }
    // From here the descriptor belongs to the link, so a settings failure below leaves the port
    // open.
    fd_ = fd;
    name_ = device;
    // A TIOCEXCL failure does not stop the settings; it only makes the final result false.
    bool ok = ::ioctl(fd, TIOCEXCL) == 0;

    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        failure_ = PortFailure::Settings;
        return false;
    }
    // cfmakeraw turns off echo, line editing and character translation. The lines after it clear
    // hardware and software flow control and set CLOCAL, so the modem lines do not hold the port.
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;   // with O_NONBLOCK: EAGAIN when nothing is there, 0 only at hang-up
    tio.c_cc[VTIME] = 0;
    // Each call runs even after an earlier step failed, because the call stands before the && ok;
    // ok only gathers the outcome.
    ok = cfsetispeed(&tio, B19200) == 0 && ok;
    ok = cfsetospeed(&tio, B19200) == 0 && ok;
    ok = tcsetattr(fd, TCSANOW, &tio) == 0 && ok;
    if (!ok)
        failure_ = PortFailure::Settings;
    return ok;
}

PortFailure SerialLink::classifyOpenError(int error)
{
    switch (error) {
    case 0:
        return PortFailure::None;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return PortFailure::Missing;
    case EACCES:
    case EPERM:
        return PortFailure::NoPermission;
    case EBUSY:            // a terminal in exclusive mode (TIOCEXCL) held by another program
    case EWOULDBLOCK:      // the lock another program (or link) holds
        return PortFailure::Busy;
    default:
        return PortFailure::Other;
    }
}

void SerialLink::takeOver(SerialLink& other)
{
    // Taking over from itself would close the very port it is meant to keep.
    if (&other == this)
        return;
    close();
    fd_ = other.fd_;
    name_ = other.name_;
    failure_ = other.failure_;
    // The other link is left with only its descriptor and name cleared, so its own close will not
    // touch the device; its failure value stays.
    other.fd_ = -1;
    other.name_.clear();
}

void SerialLink::close()
{
    if (fd_ >= 0) {
        // The exclusive mode would outlive us where another holder keeps the terminal open
        // (a pseudo-terminal's other side): give it up explicitly.
        ::ioctl(fd_, TIOCNXCL);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    fd_ = -1;
    name_.clear();
}

bool SerialLink::write(const QByteArray& bytes)
{
    log("->", bytes);
    if (fd_ < 0)
        return false;
    // The deadline grows with the size: 6 bytes allow 100 + 100 × 6 = 700 ms for all partial
    // writes together.
    const qint64 deadline = nowMs() + kTotalConstantMs + qint64(kTotalPerByteMs) * bytes.size();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // EAGAIN means the output buffer is full; the loop waits for POLLOUT instead of spinning.
        short rev = 0;
        if (!waitFor(fd_, POLLOUT, deadline, &rev) || (rev & (POLLERR | POLLNVAL)))
            return false;
    }
    return true;
}

void SerialLink::discardInput()
{
    if (fd_ < 0)
        return;
    // tcflush drops what the driver holds; the loop then empties anything that arrived meanwhile,
    // ending at the first empty read.
    tcflush(fd_, TCIFLUSH);
    char buf[256];
    while (::read(fd_, buf, sizeof buf) > 0) {
    }
}

QByteArray SerialLink::read(int count)
{
    QByteArray out;
    if (fd_ < 0 || count <= 0) {
        log("<-", out);
        return out;
    }
    out.reserve(count);
    const qint64 start = nowMs();
    // For a ten-byte answer the total limit is 100 + 100 × 10 = 1100 ms after the start.
    const qint64 total = start + kTotalConstantMs + qint64(kTotalPerByteMs) * count;
    qint64 lastByte = -1;
    char buf[256];
    while (out.size() < count) {
        // Before the first byte only the total time-out counts; after it, also the gap.
        const qint64 deadline = lastByte < 0 ? total : std::min(total, lastByte + kIntervalMs);
        // Never asks for more than is still missing, so bytes beyond the requested count stay in
        // the driver for the next read.
        const ssize_t n = ::read(fd_, buf, size_t(std::min<qsizetype>(count - out.size(), sizeof buf)));
        if (n > 0) {
            out.append(buf, n);
            lastByte = nowMs();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            break;   // the device went away (hang-up, I/O error): what arrived is all there is
        short rev = 0;
        if (!waitFor(fd_, POLLIN, deadline, &rev))
            break;
        // Hang-up or error without data ends the read; when POLLIN is set as well, the loop reads
        // once more first so pending bytes are not lost.
        if ((rev & POLLIN) == 0 && (rev & (POLLHUP | POLLERR | POLLNVAL)))
            break;
    }
    log("<-", out);
    return out;
}

bool SerialLink::waitForInput(int ms)
{
    if (fd_ < 0)
        return false;
    // A negative wait counts as 0; poll is retried after a signal with the time left.
    const qint64 deadline = nowMs() + std::max(0, ms);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, int(std::max<qint64>(0, deadline - nowMs())));
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && (p.revents & POLLIN);
    }
}

void SerialLink::log(const char* dir, const QByteArray& bytes) const
{
    if (!debug_)
        return;
    // One line per transfer: port name, direction, byte count and the bytes in hex.
    std::fprintf(stderr, "serial %s %s [%d] %s\n", qPrintable(name_), dir, int(bytes.size()),
                 bytes.toHex(' ').toUpper().constData());
}

QStringList SerialLink::systemPorts()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    // Sorting makes the order independent of the system's enumeration; removeDuplicates then keeps
    // that order.
    std::sort(names.begin(), names.end());
    names.removeDuplicates();
    return names;
}

int SerialPorts::listPorts(QStringList& ports, const QStringList& extraPorts)
{
    int added = 0;
    // Names are trimmed; blank names and names already listed are skipped, so existing entries
    // keep their places.
    auto add = [&](const QString& name) {
        const QString n = name.trimmed();
        if (!n.isEmpty() && !ports.contains(n)) {
            ports << n;
            ++added;
        }
    };
    // Extra ports are added before system ports, so a configured name comes first when both are
    // new.
    for (const QString& p : extraPorts)
        add(p);
    for (const QString& p : SerialLink::systemPorts())
        add(p);
    return added;
}
