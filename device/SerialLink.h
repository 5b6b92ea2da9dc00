#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The one open serial port of the process. Opening a port closes the one held before; a
// port stays open after a failed probe or command until the next open or the end of the
// process. Line settings are fixed: 19200 baud, 8 data bits, no parity, 1 stop bit, no
// handshake.
//
// Reads follow one exact rule: read(N) returns when N bytes have arrived, when 100 ms pass
// between two bytes, or when 100 + 100 × N ms have passed in total, whichever comes first.
// Writes give up after 100 + 100 × N ms. Every command decides by the number of bytes read.
//
// Works on any terminal device: real serial ports, USB adapters and pseudo-terminals.
// Setting VELMAROND_SERIAL_DEBUG=1 logs every byte written and read, in hexadecimal, on
// standard error; nothing is logged otherwise.
// Why a port could not be used. The probe reports it per port, so a port another program
// holds or one the user may not open is told apart from a port without a box.
enum class PortFailure {
    None,          // opened with every line setting
    Missing,       // no such device (unplugged adapter, stale name)
    Busy,          // held by another program (or another link of this one)
    NoPermission,  // the user may not open it (not in the group that owns the serial ports)
    NotSerial,     // not a terminal device
    Settings,      // opened, but refused a line setting (it stays open)
    Other,         // any other error of the system
};

class SerialLink {
public:
    static constexpr int kIntervalMs = 100;       // between two bytes of one read
    static constexpr int kTotalConstantMs = 100;  // total time-out: constant part
    static constexpr int kTotalPerByteMs = 100;   // total time-out: per byte requested / written

    SerialLink();
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Closes the port held, opens `device` exclusively and applies the line settings. True
    // only when every step succeeded; a port that opened but refused a setting stays open.
    bool open(const QString& device);
    // Why the last open failed (None after a good open).
    PortFailure lastFailure() const { return failure_; }
    // The kind of an errno of open(2) or flock(2) on a terminal device.
    static PortFailure classifyOpenError(int error);
    // Closes the port held and takes over the one `other` holds (which ends closed), without
    // closing the device in between: a box powered from the port's control lines stays up.
    void takeOver(SerialLink& other);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    QString portName() const { return name_; }

    // Writes every byte or fails (closed port, error, time-out).
    bool write(const QByteArray& bytes);
    // Drops bytes that arrived unasked (late answers, line noise) before a new command.
    void discardInput();
    // The read rule above; the bytes that arrived, possibly none. A closed or vanished port
    // yields none.
    QByteArray read(int count);
    // Waits at most `ms` (0: only looks) for a byte to arrive, without reading it; true when
    // one is there to be read. A closed or vanished port has none.
    bool waitForInput(int ms);

    // The system's serial ports, sorted by name.
    static QStringList systemPorts();

private:
    void log(const char* dir, const QByteArray& bytes) const;
    int fd_ = -1;
    QString name_;
    PortFailure failure_ = PortFailure::None;
    bool debug_ = false;
};

namespace SerialPorts {
// Brings the port list `ports` up to date: `extraPorts` (the setting ExtraPorts) first, then
// the system's serial ports sorted by name; names already present are not added again and
// none is ever removed or moved. Returns the number of names added.
int listPorts(QStringList& ports, const QStringList& extraPorts);
}
