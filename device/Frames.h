#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

// The frames spoken with the communication box and the reader: 6-byte commands from the PC,
// 10-byte answers and reading frames back. Numbers in answers are little-endian; the two
// numbers the PC sends (clock and bell time) are big-endian.
namespace Command {
constexpr uint8_t Probe = 0x00;          // parameters 01 02 03 04; answer: the greeting
constexpr uint8_t Version = 0xA1;        // bytes 1-9: version text
constexpr uint8_t RecordCount = 0xA2;    // bytes 8-9: readings stored
constexpr uint8_t SetClock = 0xA4;       // parameters: seconds since 2000-01-01, big-endian
constexpr uint8_t ClearMemory = 0xA7;    // answer "@"
constexpr uint8_t DownloadGen1 = 0xA9;   // stream of reading frames, count bounded
constexpr uint8_t ReadBellDuration = 0xAB;  // byte 9: seconds
constexpr uint8_t SetBellDuration = 0xAC;   // byte 2: seconds
constexpr uint8_t ReadBellSlot = 0xAD;      // byte 2: slot; answer bytes 8-9 minutes, or nine FF
constexpr uint8_t SetBellSlot = 0xAE;       // byte 2 slot, bytes 3-4 minutes big-endian or FF FF
constexpr uint8_t Status = 0xBA;         // shocks, battery, reader id, production date
constexpr uint8_t DownloadGen2 = 0xCA;   // stream of reading frames ended by the end marker
}

inline constexpr char kDeviceGreeting[] = "@Velmarond";   // DeviceGreeting, 10 characters
inline constexpr int kAnswerSize = 10;
inline constexpr int kProbeReadSize = 17;
inline const QString kVersion1 = QStringLiteral("VER1.0");
inline const QString kVersion2 = QStringLiteral("VER2.0");

// PC to box: 0x25, the command byte, four parameter bytes.
struct CommandFrame {
    std::array<uint8_t, 6> bytes{0x25, 0, 0, 0, 0, 0};

    static CommandFrame make(uint8_t command, uint8_t p2 = 0, uint8_t p3 = 0, uint8_t p4 = 0, uint8_t p5 = 0);
    static CommandFrame probe() { return make(Command::Probe, 1, 2, 3, 4); }
    static CommandFrame setClock(quint32 seconds);              // 25 A4 + seconds big-endian
    static CommandFrame setClock(const QDateTime& moment);      // seconds since 2000-01-01, low 32 bits
    static CommandFrame readBellSlot(int slot) { return make(Command::ReadBellSlot, uint8_t(slot)); }
    // minutes < 0: the slot is off (FF FF).
    static CommandFrame setBellSlot(int slot, int minutesOfDay);
    static CommandFrame setBellDuration(int seconds) { return make(Command::SetBellDuration, uint8_t(seconds)); }

    uint8_t command() const { return bytes[1]; }
    QByteArray toBytes() const { return QByteArray(reinterpret_cast<const char*>(bytes.data()), 6); }
    static CommandFrame fromBytes(const QByteArray& b);   // the first 6 bytes (zero-filled)
};

// Box to PC: whatever arrived for a 10-byte read. Good means exactly 10 bytes with "@" first.
struct AnswerFrame {
    QByteArray bytes;

    AnswerFrame() = default;
    explicit AnswerFrame(QByteArray b) : bytes(std::move(b)) {}

    bool complete() const { return bytes.size() == kAnswerSize; }
    bool good() const { return complete() && uint8_t(bytes[0]) == 0x40; }
    uint8_t at(int i) const { return uint8_t(bytes.at(i)); }
    quint16 u16(int i) const { return quint16(at(i) | (at(i + 1) << 8)); }   // little-endian
    // Bytes 1-9 all equal `value` (0xAA acknowledgement / end marker, 0xFF no such item).
    bool dataAll(uint8_t value) const;
    bool acknowledged() const { return good() && dataAll(0xAA); }

    // Version text of 0xA1: bytes 1-9 without surrounding blanks and control characters.
    QString versionText() const;
    // Status answer (0xBA).
    int shockCount() const { return u16(2); }
    int batteryLevel() const { return at(5); }
    int readerId() const { return u16(6); }
    QDate productionDate() const;      // 2000-01-01 + bytes 8-9 days
    int recordCount() const { return u16(8); }     // 0xA2
    int bellMinutes() const { return u16(8); }     // 0xAD
    int bellDuration() const { return at(9); }     // 0xAB

    static AnswerFrame acknowledgement();          // "@" and nine 0xAA
};

// The box's probe answer must be exactly the ten characters "@Velmarond", no more, no fewer.
struct DeviceGreeting {
    static QByteArray bytes() { return QByteArray(kDeviceGreeting); }
    static bool matches(const QByteArray& answer) { return answer == bytes(); }
};

// One frame of the download stream.
struct RawReading {
    QByteArray bytes;   // 10 bytes

    RawReading() = default;
    explicit RawReading(QByteArray b) : bytes(std::move(b)) {}

    bool valid() const { return bytes.size() == kAnswerSize && uint8_t(bytes[0]) == 0x40; }
    bool isEndMarker() const;                      // "@" and nine 0xAA
    // Seconds since 2000-01-01: all 32 bits (first generation) or 31 with the top bit of
    // byte 4 cleared (second generation).
    quint32 seconds(bool secondGeneration) const;
    QDateTime moment(bool secondGeneration) const;
    QString card() const;                          // bytes 5-9, ten upper-case hex digits

    static RawReading make(const QString& card, quint32 seconds);
};

// One line of the backup files, without its line end:
// terminal "," card ",1 " yyyy/mm/dd " " hh:nn:ss
QString backupLine(const QString& terminal, const QString& card, const QDateTime& moment);
inline QString backupLine(const QString& terminal, const RawReading& r, bool secondGeneration)
{
    return backupLine(terminal, r.card(), r.moment(secondGeneration));
}

QString hexBytes(const QByteArray& bytes);   // "25 A4 11 52 6A AD"
