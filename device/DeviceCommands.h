#pragma once
#include "device/Frames.h"
#include "device/SerialLink.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The status commands of the communication box and the reader: the protocol alone. Each
// writes one frame on the serial link it is given, reads the answer with the fixed time-outs
// and returns what the device said. Nothing is kept here: the caller applies a result to
// whatever it keeps (the process-wide values, the terminal row, the indicators). Device
// failures are no errors: each result carries its own no-answer state.

enum class AnswerState {
    NoAnswer,        // fewer than 10 bytes arrived
    WrongFirstByte,  // 10 bytes, but byte 0 is not "@"
    Good,
};

// How one port of the list took the probe.
struct PortProbe {
    enum class Outcome {
        Greeted,     // the box answered the greeting
        Silent,      // opened, but no greeting (nothing, too little, too much or other bytes)
        Failed,      // could not be opened or set up: see `failure`
        Unfinished,  // still waiting when an earlier port had already answered
    };
    QString port;
    Outcome outcome = Outcome::Unfinished;
    PortFailure failure = PortFailure::None;
};

struct ProbeResult {
    bool found = false;       // the box answered the greeting; Image3, else Image2 + blinking
    QString port;             // the port it answered on (Comport), empty when none
    QStringList tried;        // ports tried, in order, up to the box's (all without a box)
    QList<PortProbe> ports;   // each port's outcome, in list order (the whole list)
    // The ports whose probe failed with `failure`, in list order.
    QStringList failedWith(PortFailure failure) const;
};

struct VersionResult {
    AnswerState state = AnswerState::NoAnswer;
    QString version;          // the version text answered; empty without a good answer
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
    QString text;             // Saat: "dd.MM.yyyy hh:mm:ss" when set (the dates of the rest of the program), empty otherwise
};

struct RecordCountResult {
    AnswerState state = AnswerState::NoAnswer;
    int count = 0;            // the count answered; 0 without a good answer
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
    QString gaugeText;        // the text at that offset: the device leaves it empty, the
                              // caller puts it in from the language table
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
// BaglanClick: the box is on the first port of the list that greets. Every port is probed at
// the same time, each on a link of its own in a thread of its own, so the probe takes the time
// of one port's probe whatever the length of the list; a later port that answers sooner never
// wins over an earlier one that answers too. The probe returns as soon as the list order
// decides: the box's port is then open on `link` (handed over without being closed in
// between); ports still waiting are let go when their own probe ends. With no box the port
// last in the list stays open on `link` (or it is closed when that port failed to open).
ProbeResult probe(SerialLink& link, const QStringList& ports);
VersionResult readVersion(SerialLink& link);                          // Version_DurumClick
IdentityResult readIdentity(SerialLink& link);                        // UretimIDClick
ClockResult setClock(SerialLink& link, const QDateTime& now);         // TimeClick
RecordCountResult readRecordCount(SerialLink& link);                  // KayitSayisiClick
// KayitClick, no exchange: the gauge of a reader made on `productionDate` holding `recordCount`.
MemoryGauge memoryGauge(const QDate& productionDate, int recordCount);
BatteryResult readBattery(SerialLink& link);                          // Pil_DurumClick
ShockResult readShocks(SerialLink& link);                             // Darbe_DurumClick
ClearResult clearMemory(SerialLink& link);                            // SilClick

// The text stored in Terminal.ComPort (20 characters): the port name when it fits, otherwise
// its last path component, cut to 20. Long device paths (/dev/serial/by-id/...) are common.
QString comPortColumnText(const QString& port);
}
