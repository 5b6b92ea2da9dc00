#pragma once
#include "processing/Reading.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// The patrol rules: what the readings of one run do to the database, decided in memory.
//
// A personal card makes its patroller active and starts a round (even when the card is also a
// checkpoint's or an event's). A checkpoint tag read during a round becomes a movement row,
// unless a row of the same card lies within the repeat window before it; within one round
// only the latest visit of a checkpoint keeps its Sure. The reserved impact card read during a
// round becomes an impact record (no repeat test). An event card becomes the Olay of the
// latest movement row of the reading day or the day before. Any other card is listed once as
// undefined, with its first reading. A reading already in the ledger of processed readings
// changes nothing.
//
// Plain values in, plain values out: the readings of a part of the pending file, the master
// data, and a snapshot of what the database already holds that the readings can touch (the
// movement rows of their days and of the rounds they continue or start, the ledger entries of
// their time span). No database, no context, no user interface here; the run loads the
// snapshot, calls applyPatrolRules and stores what it returns.
namespace Processing {

// The reserved card number of impact (shock) records.
inline const QString kImpactCard = QStringLiteral("FFCCCCAAAA");

// A line of the file that was dropped, cut to 80 characters for the summary.
struct DroppedLine {
    int line = 0;          // 1-based line number in the file
    DropReason reason = DropReason::ShortLine;
    QString text;          // the line, cut to 80 characters
};

// What one run did.
struct Summary {
    int linesRead = 0;
    int patrollerCards = 0;         // personal-card readings
    int movements = 0;              // checkpoint visit rows written
    int repeatedVisits = 0;         // checkpoint readings within the repeat window, not written
    int impacts = 0;                // impact records written
    int eventsAttached = 0;
    int eventsWithoutMovement = 0;  // event cards with no movement row to attach to
    int undefinedCards = 0;         // rows listed in TanimsizKartlar
    int undefinedReadings = 0;      // readings of those cards
    int alreadyProcessed = 0;       // readings in the ledger already, or repeated in the file
    QMap<DropReason, int> dropped;  // lines rejected, by reason
    QList<DroppedLine> droppedLines;   // the first kMaxDroppedListed of them
    static constexpr int kMaxDroppedListed = 50;
    QString rejectedFile;           // where the rejected lines went; empty when none
    bool consumed = false;          // the lines processed were removed from the file
    int attempts = 0;               // runs of the transaction (more than 1 after a conflict)
    int runs = 0;                   // atomic runs the file took (more than 1 for a large file)
    int rejectedKeptBefore = 0;     // rejected lines an interrupted run had already kept
    // The undefined-card list (TanimsizKartlar) was replaced: whoever shows it reads it again.
    bool undefinedListReplaced = false;
    int linesDropped() const;       // lines rejected
    // Adds the counters of a later run over the same file.
    void add(const Summary& later);
};

// Card numbers as the server compares them: letter case and trailing blanks ignored.
QString cardKey(const QString& card);

// A row of Devriye.
struct Patroller {
    qint64 kayitno = 0;
    QString adi, soyadi;
    bool hasCard = false;
    QString key;         // cardKey of Kartno
    bool aktif = false;
    QDate tarih;         // round start date; invalid when none
    QString saat;        // round start time as stored; null when none
};

// The master data a run reads once.
struct MasterData {
    // The current Terminal row: whether there is one (every line is dropped without it), its
    // Terminal (stands in for a line that names no terminal) and its repeat window in minutes
    // before the reading (KartAralik; the window always holds the reading's own minute).
    bool hasTerminal = false;
    QVariant terminal;
    qint64 allowance = 0;
    // The Olay text of impact records: the ImpactLabel cut to the column.
    QString impactOlay;
    std::vector<Patroller> patrollers;          // by Kayitno
    QHash<QString, QString> checkpointByCard;   // cardKey -> Nokta.Adi, first row by Kayitno
    QHash<QString, QString> eventByCard;        // cardKey -> Olay.Adi, first row by Kayitno
};

// A movement row (GcData) as stored before the run, as far as the rules look at it.
struct StoredMovement {
    qint64 kimlik = 0;
    QString card;                  // cardKey of Kartno
    std::optional<double> zaman;   // null Zaman: none
    QDateTime tarih;               // Tarih; invalid when null
    QString round;                 // DevriyeTarih as "yyyy-MM-dd hh:mm:ss"; empty when null
};

// What the run loads before the rules run: everything the readings can touch.
struct Snapshot {
    qint64 nextKimlik = 1;                // highest GcData.KIMLIK plus 1
    QHash<QString, bool> ledger;          // readingIdentity -> the reading listed its card as undefined
    // Every movement row with Zaman in the scope's ranges, and every row of the scope's
    // rounds (a row may come twice).
    std::vector<StoredMovement> movements;
};

// What a snapshot must hold for a part's readings.
struct SnapshotScope {
    bool any = false;                  // the part holds readings at all
    QDateTime firstReading, lastReading;   // the readings' time span, to the second (ledger)
    // Zaman ranges [from, to) whose movement rows the repeat test and the event look-up read:
    // each reading day less the repeat window, and for events the day before as well; adjoining
    // days are merged, so a download of a few days is one range.
    std::vector<std::pair<qint64, qint64>> zamanRanges;
    // Rounds ("yyyy-MM-dd hh:mm:ss") whose rows the Sure rule reads: the round of every
    // patroller active before the run and every round a personal card of the part starts.
    QStringList rounds;
};
SnapshotScope snapshotScope(const std::vector<CutLine>& lines, const MasterData& master);

// The identity of a reading in the ledger: the terminal as its line carries it, the card, the
// date and time to the second ("yyyy-MM-dd hh:mm:ss").
QString readingIdentity(const QByteArray& terminal, const QString& card, const QString& when);

// A new movement row (GcData).
struct Movement {
    qint64 kimlik = 0;
    QString adi, soyadi, adSoyad, kartno;
    QVariant nokta;
    QDate tarih;
    QString saat;
    QVariant girisNum;
    qint64 kayitno = 0;
    QVariant terminal;
    QVariant devriyeTarih;   // "yyyy-MM-dd hh:mm:00", null when the round's start is unknown
    QVariant sure;
    QVariant olay;
    QString son;
    QVariant tarihBasla, saatBasla, saatBaslaN;
    qint64 zaman = 0;
};

// A personal card read: the patroller becomes active with the reading's date and time, and
// every other active patroller with a card other than this one stops being active
// ("update devriye set Aktif='E', Tarih, Saat where Kayitno", then
// "update devriye set Aktif='' where Kartno<>card and Aktif='E'"). Applied in order.
struct PatrollerChange {
    qint64 kayitno = 0;
    QDate date;
    QString time;    // "HH:MM"
    QString card;
};

// A ledger entry of a reading handled by this run.
struct LedgerEntry {
    QString terminal;    // as the line carries it
    QString card;
    QString when;        // "yyyy-MM-dd hh:mm:ss"
    // What was done: P personal card, M movement, R repeated visit, I impact record, S impact
    // card without a round (nothing recorded), E event attached, N event without a movement,
    // U undefined card.
    char outcome = '-';
    bool listed = false;  // the reading put its card on the undefined-card list
};

// A row of the undefined-card list (TanimsizKartlar).
struct UndefinedCard {
    QDate date;
    QString card;
    QString time;   // "HH:MM"
};

// The undefined-card list across the parts of one file: the list shows the cards of the latest
// processing, so the first part with readings empties it (`cleared` after it), and a card
// listed by an earlier part is not listed again.
struct UndefinedListState {
    bool cleared = false;
    QSet<QString> listed;
};

// What the rules decided for one part.
struct RulesResult {
    std::vector<PatrollerChange> patrollerChanges;   // in reading order
    std::vector<Movement> inserts;                   // new GcData rows, KIMLIK from the snapshot's
    QSet<qint64> emptySure;                          // stored rows whose Sure becomes ""
    QHash<qint64, QString> eventOn;                  // stored rows that get Olay = name, Son = ""
    std::vector<LedgerEntry> ledger;
    bool clearUndefinedList = false;                 // empty TanimsizKartlar before adding
    std::vector<UndefinedCard> undefined;
    std::vector<RejectedLine> rejected;              // whole lines, numbered in the file
    Summary counters;                                // linesRead, readings, drops
};

// Applies the rules to the cut lines of one part (line numbers counted on from `lineBase`).
// `list` is read and updated. `beforeLine` (may be empty) is called with each line's index in
// the part before it is handled.
RulesResult applyPatrolRules(const std::vector<CutLine>& lines, int lineBase, const MasterData& master,
                             const Snapshot& snapshot, UndefinedListState& list,
                             const std::function<void(int)>& beforeLine = {});

} // namespace Processing
