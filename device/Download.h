#pragma once
#include "base/FolderFiles.h"
#include "base/FolderLock.h"
#include "base/ProgramFolder.h"
#include "device/Frames.h"

#include <QDate>
#include <QString>
#include <functional>

class ProgressSink;
class SerialLink;

// The three backup files every downloaded reading is appended to, in this order.
namespace BackupFiles {
// Backups/yyyy/mm/mmVemar.TXT for the PC's date at the moment of writing.
QString monthlyArchive(const ProgramFolder& folder, const QDate& today);
QString readingArchive(const ProgramFolder& folder);   // Backups/Vemar.txt
QString pendingReadings(const ProgramFolder& folder);  // Backups/Bilgi.txt

struct AppendOutcome {
    bool monthly = false, archive = false, pending = false;
    bool safe() const { return archive && pending; }
    QString problem;   // why the first file that missed the line missed it
};
// Fault injection for tests (see FolderFiles::WriteFault).
using WriteFault = FolderFiles::WriteFault;

// Appends line + CR LF to MonthlyArchive, ReadingArchive and PendingReadingsFile, each
// created when missing (mode 0660 less the umask, for a folder shared by a group); a file
// that cannot be written misses the line, the others still get it. A line goes in whole or
// not at all (FolderFiles::appendLines).
AppendOutcome append(const ProgramFolder& folder, const QString& line, const QDate& today,
                     const WriteFault& fault = {});
// Flushes ReadingArchive and PendingReadingsFile to the disk; false when either fails.
bool syncToDisk(const ProgramFolder& folder);
}

// How a download ended.
enum class DownloadEnd {
    NotRun,            // ReaderVersion is neither "VER1.0" nor "VER2.0": nothing was sent
    NoRecordCount,     // the record count was not answered
    FolderBusy,        // another program held the program folder's backups: nothing was read
    FolderUnusable,    // the program folder's lock could not be taken (no permission, no
                       // locks on its file system): nothing was read
    Complete,          // the reader had nothing more: the end marker (second generation) or a
                       // read that timed out empty after the announced readings (first)
    EndMarkerEarly,    // second generation: the end marker came before every announced reading
    ExtraReading,      // more frames came than any reader memory holds (0xFFFF readings and
                       // the end marker): the download stopped there
    ShortFrame,        // fewer than 10 bytes: a stall, a broken line or a vanished port
    BadFrame,          // byte 0 not "@" (second generation ends; first generation skips the frame)
    LateReading,       // first generation: after the line had been quiet, a frame still came,
                       // or the reader's count asked again says it holds more than were written
    NoRecount,         // first generation: the reader did not answer its record count asked
                       // after the download (it may still be sending)
};

struct DownloadResult {
    QString version;          // the ReaderVersion the download ran for
    DownloadEnd end = DownloadEnd::NotRun;
    int announced = 0;        // the record count the reader gave
    int recounted = -1;       // first generation: the count it gave after the download
    int received = 0;         // readings read and turned into backup lines
    int skipped = 0;          // first generation: frames dropped for a wrong first byte
    int unsafe = 0;           // readings that missed ReadingArchive or PendingReadingsFile
    int missedMonthly = 0;    // readings that missed MonthlyArchive (its month folder missing)
    bool synced = false;      // ReadingArchive and PendingReadingsFile flushed to disk
    QString problem;          // the folder's or the first failed file's error, naming the file

    // The reader had nothing more to send, every reading it sent (at least the announced
    // count) is in the pending file and the archive, on disk, and nothing was dropped: only
    // then may its memory be cleared.
    bool safeToClear() const;
    // Why the memory must be kept (Turkish, for the user); empty when safe.
    QString keepReason() const;
};

// What a download needs to know besides the link.
struct DownloadRequest {
    QString version;          // ReaderVersion: "VER1.0" or "VER2.0"; anything else sends nothing
    QString terminal;         // the terminal text each backup line begins with
    ProgramFolder folder;     // where the backup files are
    BackupFiles::WriteFault writeFault;   // tests only: fails backup writes on purpose
    int lockWaitMs = FolderLock::kDefaultWaitMs;   // how long another holder of the folder is waited for
    // First generation: how long the line must stay quiet after the announced readings before
    // the reader is taken to have nothing more (a slow reader pauses in its stream). The
    // setting Device/QuietTimeMs.
    int quietMs = kDefaultQuietMs;
    static constexpr int kDefaultQuietMs = 3000;
};

// OkuClick: downloads every reading of the reader whose generation `request.version` names
// and appends each to the three backup files. The gauge runs 0..count+1 (second generation)
// or 0..count (first generation).
//
// The first generation sends no end marker. Its download ends when the line has stayed quiet
// for `quietMs` after the announced readings; then the reader's record count is asked again,
// and the download is complete only when that answer comes alone and counts no more readings
// than were written. Anything else keeps the reader's memory (LateReading, NoRecount).
DownloadResult download(SerialLink& link, const DownloadRequest& request, ProgressSink& progress);
