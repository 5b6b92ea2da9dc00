#pragma once
#include "base/ProgramFolder.h"
#include "device/Frames.h"

#include <QDate>
#include <QString>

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
};
// Appends line + CR LF to MonthlyArchive, ReadingArchive and PendingReadingsFile, each
// created when missing; a file that cannot be written misses the line, the others still
// get it.
AppendOutcome append(const ProgramFolder& folder, const QString& line, const QDate& today);
// Flushes ReadingArchive and PendingReadingsFile to the disk; false when either fails.
bool syncToDisk(const ProgramFolder& folder);
}

// How a download ended.
enum class DownloadEnd {
    NotRun,            // ReaderVersion is neither "VER1.0" nor "VER2.0": nothing was sent
    NoRecordCount,     // the record count was not answered
    Complete,          // every announced reading was read (second generation: then the end marker)
    EndMarkerEarly,    // second generation: the end marker came before every announced reading
    ExtraReading,      // second generation: a reading came where the end marker was due (dropped)
    ShortFrame,        // fewer than 10 bytes: a stall, a broken line or a vanished port
    BadFrame,          // byte 0 not "@" (second generation ends; first generation skips the frame)
};

struct DownloadResult {
    QString version;          // the ReaderVersion the download ran for
    DownloadEnd end = DownloadEnd::NotRun;
    int announced = 0;        // the record count the reader gave
    int received = 0;         // readings read and turned into backup lines
    int skipped = 0;          // first generation: frames dropped for a wrong first byte
    int unsafe = 0;           // readings that missed ReadingArchive or PendingReadingsFile
    int missedMonthly = 0;    // readings that missed MonthlyArchive (its month folder missing)
    bool synced = false;      // ReadingArchive and PendingReadingsFile flushed to disk

    // Every reading the reader announced is in the pending file and the archive, on disk,
    // and nothing the reader sent was dropped: only then may its memory be cleared.
    bool safeToClear() const;
    // Why the memory must be kept (Turkish, for the user); empty when safe.
    QString keepReason() const;
};

// What a download needs to know besides the link.
struct DownloadRequest {
    QString version;          // ReaderVersion: "VER1.0" or "VER2.0"; anything else sends nothing
    QString terminal;         // the terminal text each backup line begins with
    ProgramFolder folder;     // where the backup files are
};

// OkuClick: downloads every reading of the reader whose generation `request.version` names
// and appends each to the three backup files. The gauge runs 0..count+1 (second generation)
// or 0..count (first generation).
DownloadResult download(SerialLink& link, const DownloadRequest& request, ProgressSink& progress);
