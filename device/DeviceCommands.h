#pragma once
#include "device/Frames.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct AppContext;

// The status commands of the communication box and the reader. Each writes one frame on the
// process-wide SerialLink, reads the answer with the fixed time-outs and records its outcome
// in the process-wide values (ReaderVersion, ProductionDate, ReaderRecordCount, the shown
// Comport / ID / Saat texts) and, for probe and identity, in the current row of TerminalQ.
// The result says what a window shows on its indicators. Device failures are no errors: each
// result carries its own no-answer state. A database error while storing the terminal row
// throws (DbError) and ends the sequence that ran the command.

enum class AnswerState {
    NoAnswer,        // fewer than 10 bytes arrived
    WrongFirstByte,  // 10 bytes, but byte 0 is not "@"
    Good,
};

struct ProbeResult {
    bool found = false;       // the box answered the greeting; Image3, else Image2 + blinking
    QString port;             // the port it answered on (Comport), empty when none
    QStringList tried;        // ports tried, in order
};

struct VersionResult {
    AnswerState state = AnswerState::NoAnswer;
    QString version;          // ReaderVersion after the command (kept when no good answer)
};

struct IdentityResult {
    AnswerState state = AnswerState::NoAnswer;   // NoAnswer: pen not found (Image5, blinking);
                                                 // WrongFirstByte: every pen picture hidden;
                                                 // Good: pen found (Image4)
    int readerId = 0;
    QDate productionDate;
    bool readerFound() const { return state == AnswerState::Good; }
};

struct ClockResult {
    bool set = false;         // acknowledged
    QDateTime moment;         // the PC's moment sent
    QString text;             // Saat: "dd/MM/yyyy hh:mm:ss" when set, empty otherwise
};

struct RecordCountResult {
    AnswerState state = AnswerState::NoAnswer;
    int count = 0;            // ReaderRecordCount after the command
};

struct MemoryGauge {
    bool visible = false;     // the memory group is shown only for readers made after 2009-03-17
    double position = 0;      // 0 to 100: count / 7200 × 100
};

struct BatteryResult {
    bool good = false;        // false: hide the battery group
    int level = 0;            // byte 5
    bool known = false;       // levels 0-5 change the gauge; 6-255 leave everything unchanged
    int gaugePosition = 0;
    bool lowWarning = false;  // levels 0 and 1: blinking low-battery warning
    int textOffset = 0;       // 125-130 of the main window's section
    QString gaugeText;        // the text at that offset
};

struct ShockResult {
    bool good = false;        // false: hide the shock group
    int count = 0;            // Edit_Darbe
    bool showGroup = false;   // count above 0; a count of 0 leaves the group as it was
};

struct ClearResult {
    bool good = false;        // good answer: the memory gauge goes to 0
};

namespace DeviceCommands {
ProbeResult probe(AppContext& ctx);                       // BaglanClick
VersionResult readVersion(AppContext& ctx);               // Version_DurumClick
IdentityResult readIdentity(AppContext& ctx);             // UretimIDClick
ClockResult setClock(AppContext& ctx, const QDateTime& now);   // TimeClick
ClockResult setClock(AppContext& ctx);                    // with the PC's local time
RecordCountResult readRecordCount(AppContext& ctx);       // KayitSayisiClick
MemoryGauge memoryGauge(const AppContext& ctx);           // KayitClick, no exchange
BatteryResult readBattery(AppContext& ctx);               // Pil_DurumClick
ShockResult readShocks(AppContext& ctx);                  // Darbe_DurumClick
ClearResult clearMemory(AppContext& ctx);                 // SilClick

// The text stored in Terminal.ComPort (20 characters): the port name when it fits, otherwise
// its last path component, cut to 20. Long device paths (/dev/serial/by-id/...) are common.
QString comPortColumnText(const QString& port);
// Writes the current row of TerminalQ (a new row when the table is empty). Throws DbError.
void storeTerminalPort(AppContext& ctx, const QString& port);
void storeTerminalId(AppContext& ctx, const QString& readerId);
}

// Told as each command of the poll sequence ends, so a window can set its indicators at once.
class PollObserver {
public:
    virtual ~PollObserver() = default;
    virtual void probed(const ProbeResult&) {}
    virtual void versionRead(const VersionResult&) {}
    virtual void identityRead(const IdentityResult&) {}
    virtual void clockSet(const ClockResult&) {}
    virtual void recordCountRead(const RecordCountResult&) {}
    virtual void memoryGaugeSet(const MemoryGauge&) {}
    virtual void batteryRead(const BatteryResult&) {}
    virtual void shocksRead(const ShockResult&) {}
};

struct PollResult {
    ProbeResult probe;
    VersionResult version;
    IdentityResult identity;
    ClockResult clock;
    RecordCountResult recordCount;
    MemoryGauge gauge;
    bool statusRead = false;  // battery and shocks were asked (only for "VER2.0")
    BatteryResult battery;
    ShockResult shocks;
    bool aborted = false;     // a database error ended the sequence (shown on the error display)

    bool boxFound() const { return probe.found; }
    bool readerFound() const { return identity.readerFound(); }
};

// The poll sequence: probe, version, identity, clock, record count, memory gauge and, only
// for "VER2.0", battery then shocks. A failing command does not stop it; a database error
// does (it goes to the general error display).
PollResult runPollSequence(AppContext& ctx, PollObserver* observer = nullptr);
