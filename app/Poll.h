#pragma once
#include "device/DeviceCommands.h"
#include "device/Download.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct AppContext;
class ProgressSink;
class SerialLink;

// The device link as the program uses it: runs the device commands on the process's serial
// link and applies what they return to the reader's status its caller keeps (ReaderVersion,
// ProductionDate, ReaderRecordCount, the Comport / ID / Saat texts) and to the current row of
// TerminalQ, which describes the connected reader.

// What the polls so far found out about the box and the reader. The caller (the main window,
// the command-line tool) keeps one and hands it to each poll: a value the latest reader did not
// answer stays as the one before found it.
struct ReaderStatus {
    QString readerVersion;                // "VER1.0" / "VER2.0" once a reader answered
    QDate productionDate;                 // null: no reader seen
    int readerRecordCount = 0;
    // The shown values of the main window's status bar: Comport, ID, Saat.
    QString comPortText, readerIdText, clockText;
    // The ports known so far; the list only grows (see SerialPorts::listPorts).
    QStringList portList;
};

// How a fetch was started. The undefined-card list runs the main window's fetch while it is
// open (it is modal, so no other fetch runs meanwhile).
struct FetchOptions {
    bool undefinedListOpen = false;   // the memory is cleared without the delete policy's question
    bool undefinedCardFetch = false;  // no reports window afterwards; the battery text stays
};

// The process's one serial link, kept in the context and created on first use.
SerialLink& serialLink(AppContext& ctx);

namespace Poll {
// Each applies one command's result. A database error while storing the terminal row throws
// (DbError); a record rule that refuses the row has said why and the row is left unchanged.
void applyProbe(AppContext& ctx, ReaderStatus& s, const ProbeResult& r);       // Comport; ComPort, Kayitno, KartAralik
void applyVersion(ReaderStatus& s, const VersionResult& r);                    // ReaderVersion, kept without a good answer
void applyIdentity(AppContext& ctx, ReaderStatus& s, const IdentityResult& r); // ProductionDate, ID; Terminal
void applyClock(ReaderStatus& s, const ClockResult& r);                        // Saat, emptied when not set
void applyRecordCount(ReaderStatus& s, const RecordCountResult& r);            // ReaderRecordCount, kept without a good answer
// The memory gauge of the reader the status describes.
MemoryGauge memoryGauge(const ReaderStatus& s);
// The battery gauge's text: the main window's text at the result's offset (empty when none).
QString batteryText(AppContext& ctx, const BatteryResult& r);

// What the main window says about the ports that kept the probe from the box: one text per
// port held by another program (offset 137) or not open to this user (offset 138, with how to
// get the right: membership of the serial ports' group). Empty when the box was found.
QStringList portProblemTexts(AppContext& ctx, const ProbeResult& r);
// The name of the user the program runs as (for the group hint).
QString userName();

// Writes the current row of TerminalQ (a new row when the table is empty). Throws DbError.
void storeTerminalPort(AppContext& ctx, const QString& port);
void storeTerminalId(AppContext& ctx, const QString& readerId);
// The terminal text of the backup lines: column Terminal of the current TerminalQ row, or,
// without a database, the reader id shown last.
QString terminalText(AppContext& ctx, const ReaderStatus& s);
}

// Told as each command of the poll sequence ends, after its result was applied to the
// reader's status and the terminal row, so a window can set its indicators at once.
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
    BatteryResult battery;    // with its gauge text put in from the main window's section
    ShockResult shocks;
    bool aborted = false;     // a database error ended the sequence (shown on the error display)
    ReaderStatus status;      // the caller's reader status as this poll left it

    bool boxFound() const { return probe.found; }
    bool readerFound() const { return identity.readerFound(); }
};

// The poll sequence: probe (over the ports the user chose, or else the port list brought up to
// date; a list entry of Settings.ini that cannot be read is an error), version, identity, clock,
// record count, memory gauge and, only for "VER2.0", battery then shocks; each result applied
// to `status` as it comes. A failing command does not stop it; a database error does (it goes
// to the general error display).
PollResult runPollSequence(AppContext& ctx, ReaderStatus& status, PollObserver* observer = nullptr);

// OkuClick for the reader the status describes: its ReaderVersion, the terminal text of the
// current TerminalQ row, the program folder's backup files.
DownloadResult downloadReadings(AppContext& ctx, const ReaderStatus& status, ProgressSink& progress);

// The terminal's delete policy (SilmeDurum of the current TerminalQ row): true when the user
// must be asked before the memory is cleared ("E", and the undefined-card list is not open).
bool deletePolicyAsks(AppContext& ctx, const FetchOptions& options = {});

struct ClearOutcome {
    bool kept = false;        // the download was not safe; the user was told why
    bool asked = false;       // the delete policy asked the question
    bool declined = false;    // ... and the user said no
    bool cleared = false;     // the clear command was answered
    bool sent = false;        // the clear command was sent
};

// Clears the reader's memory after a download: only when the download is safe to clear
// (otherwise the user is told why and the memory is kept), then by the delete policy, asking
// with the main window's texts at offsets 123 (question) and 124 (caption).
ClearOutcome clearAfterDownload(AppContext& ctx, const DownloadResult& result, const FetchOptions& options = {});
