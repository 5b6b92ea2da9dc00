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

    // The system's serial ports, sorted by name.
    static QStringList systemPorts();

private:
    void log(const char* dir, const QByteArray& bytes) const;
    int fd_ = -1;
    QString name_;
    bool debug_ = false;
};

namespace SerialPorts {
// Brings the port list `ports` up to date: `extraPorts` (the setting ExtraPorts) first, then
// the system's serial ports sorted by name; names already present are not added again and
// none is ever removed or moved. Returns the number of names added.
int listPorts(QStringList& ports, const QStringList& extraPorts);
}
