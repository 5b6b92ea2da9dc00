#include "processing/ReadingProcessor.h"

#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/FolderFiles.h"
#include "base/FolderLock.h"
#include "base/LanguageTable.h"
#include "base/UserInterface.h"
#include "store/BulkInsert.h"
#include "store/DataModule.h"
#include "store/RecordRules.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <vector>

// The run: the folder lock, the database's lock row (and a cluster's claim), the master data
// and the snapshot read in a few selects, the patrol rules (PatrolRules), everything they
// decided stored in one transaction, repeated on a conflict; then the rejected lines kept and
// the lines processed removed from the pending file (PendingFile).
namespace Processing {

namespace {

// A deadlock (1213), a lock-wait time-out (1205) or a cluster's certification conflict: the
// server rolled the work back, and the whole run may be repeated.
class ServerConflict : public DbError {
public:
    using DbError::DbError;
};

// A node of a Galera cluster that has left the cluster's majority (1047, "WSREP has not yet
// prepared node for application use", or a streaming fragment it could not append): it takes
// no work, but another node of the connection's list may. Nothing of the run was stored.
class NodeNotReady : public DbError {
public:
    using DbError::DbError;
};

bool nodeNotReady(const QSqlError& e) { return e.nativeErrorCode() == QLatin1String("1047"); }

// Whether the connection's cluster node has left the cluster's majority: asked after a run
// failed on a statement whose error code did not reach us (a dataset's). A node that cannot be
// asked for another reason (the connection lost) is not taken to have left it.
bool nodeLeftMajority(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW STATUS LIKE 'wsrep\\_ready'")))
        return nodeNotReady(q.lastError());
    return q.next() && q.value(1).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) != 0;
}

bool isConflict(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    // 1047 is a cluster node without quorum: no conflict, repeating would not help.
    if (code == QLatin1String("1047"))
        return false;
    return code == QLatin1String("1213") || code == QLatin1String("1205")
        || e.text().contains(QLatin1String("WSREP"), Qt::CaseInsensitive);
}

[[noreturn]] void fail(const QSqlQuery& q, const char* what)
{
    const QString text = QStringLiteral("%1: %2").arg(QLatin1String(what), q.lastError().text());
    if (isConflict(q.lastError()))
        throw ServerConflict(text.toStdString());
    if (nodeNotReady(q.lastError()))
        throw NodeNotReady(text.toStdString());
    throw DbError(text.toStdString());
}

// On a node of a Galera cluster a row lock holds on that node only: a run on another node does
// not wait for it, and the run that commits second is rolled back by the cluster and repeated
// (a long run could so be rolled back again and again by short ones elsewhere). So a run on a
// cluster first claims the processing in a statement of its own, which the cluster replicates
// before it returns: the row "isleme-kume" of islemkilidi holds the claiming run's token
// (Sayac) and the server time the claim lapses (Zaman). A run that finds the claim taken
// waits for it; the claim is given back after the run's commit or rollback, and lapses by
// itself after kClaimSeconds (its workstation or node went away, or the run is that long).
// The run's transaction and its lock row stay what keeps the runs serialised and each reading
// stored once; the claim only makes a second run wait instead of conflict.
const QString kClusterClaim = QStringLiteral("isleme-kume");
constexpr int kClaimSeconds = 20;

// Tries once to claim the processing; true when this run holds it.
bool claimProcessing(QSqlDatabase& db, qint64 token)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral(
            "insert into islemkilidi (Amac, Sayac, Zaman) values (?, ?, now() + interval ? second) "
            "on duplicate key update Sayac = if(Zaman is null or Zaman < now() or Sayac = values(Sayac), values(Sayac), Sayac), "
            "Zaman = if(Sayac = values(Sayac), values(Zaman), Zaman)")))
        fail(q, "prepare");
    q.addBindValue(kClusterClaim);
    q.addBindValue(token);
    q.addBindValue(kClaimSeconds);
    if (!q.exec()) {
        if (isConflict(q.lastError()))
            return false;   // another node's claim came first
        fail(q, "islemkilidi");
    }
    QSqlQuery r(db);
    if (!r.prepare(QStringLiteral("select Sayac from islemkilidi where Amac = ?")))
        fail(r, "prepare");
    r.addBindValue(kClusterClaim);
    if (!r.exec())
        fail(r, "islemkilidi");
    return r.next() && r.value(0).toLongLong() == token;
}

void releaseProcessing(QSqlDatabase& db, qint64 token)
{
    QSqlQuery q(db);
    if (q.prepare(QStringLiteral("update islemkilidi set Sayac = 0, Zaman = null where Amac = ? and Sayac = ?"))) {
        q.addBindValue(kClusterClaim);
        q.addBindValue(token);
        q.exec();   // a release that fails lapses by itself
    }
}

QString sqlDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
QString sqlDateTime(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// A date and time the server wrote as "yyyy-MM-dd hh:mm:ss", as a calendar value without a
// time zone; invalid for a null.
QDateTime calendarValue(const QVariant& v)
{
    const QString s = v.toString();
    if (v.isNull() || s.size() < 19)
        return {};
    return QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(s.mid(11, 8), QStringLiteral("hh:mm:ss")), Qt::UTC);
}

const QStringList kGcDataColumns = {
    QStringLiteral("KIMLIK"),    QStringLiteral("Kartno"),     QStringLiteral("Adi"),
    QStringLiteral("Soyadi"),    QStringLiteral("AdSoyad"),    QStringLiteral("Kayitno"),
    QStringLiteral("Tarih"),     QStringLiteral("TarihBasla"), QStringLiteral("SaatBasla"),
    QStringLiteral("SaatBaslaN"), QStringLiteral("Saat"),      QStringLiteral("GirisNum"),
    QStringLiteral("Nokta"),     QStringLiteral("Son"),        QStringLiteral("Terminal"),
    QStringLiteral("Zaman"),     QStringLiteral("DevriyeTarih"), QStringLiteral("Olay"),
    QStringLiteral("Sure"),
};

QVariantList gcDataValues(const Movement& m)
{
    return {m.kimlik,   m.kartno,     m.adi,       m.soyadi,    m.adSoyad,      m.kayitno, sqlDate(m.tarih),
            m.tarihBasla, m.saatBasla, m.saatBaslaN, m.saat,    m.girisNum,     m.nokta,   m.son,
            m.terminal, double(m.zaman), m.devriyeTarih, m.olay, m.sure};
}

// Rounds are read by their DevriyeTarih in lists of at most this many.
constexpr int kRoundsPerSelect = 500;

// One atomic run over the lines of a part, inside the caller's transaction: read what the
// readings can touch, apply the rules, store their result.
class Run {
public:
    Run(AppContext& ctx, QSqlDatabase& db, Summary& summary,
        const std::function<void(const char*, int)>& hook, std::vector<RejectedLine>& rejected)
        : ctx_(ctx), db_(db), s_(summary), hook_(hook), rejected_(rejected)
    {
    }

    QString impactLabel;   // the ImpactLabel, checked before the run
    QDateTime now;         // the computer's clock
    int lockWaitSeconds = 0;
    int attempt = 1;
    int lineBase = 0;      // lines of the file that runs before this one took
    // The undefined-card list across the parts of the file; the caller keeps the state of the
    // part that committed.
    UndefinedListState list;

    void execute(const QStringList& lines, ProgressSink& progress, const QString& label);

private:
    QSqlQuery prepared(const QString& sql)
    {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            fail(q, "prepare");
        return q;
    }
    static void run(QSqlQuery& q, const QVariantList& values, const char* what)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            fail(q, what);
    }

    void takeLockRow();
    void loadTerminal(MasterData& master);
    void loadMasterTables(MasterData& master);
    Snapshot loadSnapshot(const SnapshotScope& scope);
    void readMovements(QSqlQuery& q, Snapshot& snapshot, bool withRound);
    void store(const RulesResult& result);
    void insertRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows);

    AppContext& ctx_;
    QSqlDatabase& db_;
    Summary& s_;
    const std::function<void(const char*, int)>& hook_;
    std::vector<RejectedLine>& rejected_;
};

// The current row of TerminalQ: the run's terminal and its repeat window.
void Run::loadTerminal(MasterData& master)
{
    Dataset& t = ctx_.data->TerminalQ();
    if (!t.isEditing()) {
        if (t.isOpen())
            t.refresh();
        else
            t.open();
    }
    const int row = t.recNo();
    master.hasTerminal = row >= 0 && row < t.recordCount();
    if (!master.hasTerminal)
        return;
    const QVector<QVariant>& values = t.rowValues(row);
    const int ti = t.fieldIndex(QStringLiteral("Terminal"));
    const int ki = t.fieldIndex(QStringLiteral("KartAralik"));
    master.terminal = ti >= 0 ? values.at(ti) : QVariant();
    if (!master.terminal.isNull())
        master.terminal = master.terminal.toString();
    // KartAralik is taken as minutes before the reading; the window always holds the
    // reading's own minute.
    master.allowance = ki >= 0 ? std::max<qint64>(0, values.at(ki).toLongLong()) : 0;
}

void Run::loadMasterTables(MasterData& master)
{
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select Kayitno, Kartno, Adi, Soyadi, Aktif, date_format(Tarih, '%Y-%m-%d'), Saat "
                               "from devriye order by Kayitno")))
        fail(q, "devriye");
    while (q.next()) {
        Patroller p;
        p.kayitno = q.value(0).toLongLong();
        p.hasCard = !q.value(1).isNull();
        p.key = cardKey(q.value(1).toString());
        p.adi = q.value(2).toString();
        p.soyadi = q.value(3).toString();
        p.aktif = q.value(4).toString().trimmed().compare(QLatin1String("E"), Qt::CaseInsensitive) == 0;
        p.tarih = QDate::fromString(q.value(5).toString(), QStringLiteral("yyyy-MM-dd"));
        p.saat = q.value(6).toString();
        master.patrollers.push_back(p);
    }
    if (!q.exec(QStringLiteral("select Kartno, Adi from nokta where Kartno is not null order by Kayitno")))
        fail(q, "nokta");
    while (q.next()) {
        const QString k = cardKey(q.value(0).toString());
        if (!master.checkpointByCard.contains(k))
            master.checkpointByCard.insert(k, q.value(1).toString());
    }
    if (!q.exec(QStringLiteral("select Kartno, Adi from olay where Kartno is not null order by Kayitno")))
        fail(q, "olay");
    while (q.next()) {
        const QString k = cardKey(q.value(0).toString());
        if (!master.eventByCard.contains(k))
            master.eventByCard.insert(k, q.value(1).toString());
    }
}

// Runs against one database follow one another: the first statement of a run's transaction
// updates the row of islemkilidi for processing, and holds it until the commit. A second run
// waits here (or, on a multi-primary cluster, one of two fails its certification and is
// repeated). Everything the run reads is read after this point, so it sees the rows of the
// run before it.
void Run::takeLockRow()
{
    if (lockWaitSeconds > 0) {
        QSqlQuery w(db_);
        if (!w.prepare(QStringLiteral("set session innodb_lock_wait_timeout = ?")))
            fail(w, "prepare");
        w.addBindValue(lockWaitSeconds);
        if (!w.exec())
            fail(w, "lock wait");
    }
    QSqlQuery q(db_);
    if (!q.prepare(QStringLiteral("insert into islemkilidi (Amac, Sayac, Zaman) values (?, 1, ?) "
                                  "on duplicate key update Sayac = Sayac + 1, Zaman = values(Zaman)")))
        fail(q, "prepare");
    q.addBindValue(QStringLiteral("isleme"));
    q.addBindValue(sqlDateTime(now));
    if (!q.exec())
        fail(q, "islemkilidi");
    if (hook_)
        hook_("locked", attempt);
}

void Run::readMovements(QSqlQuery& q, Snapshot& snapshot, bool withRound)
{
    while (q.next()) {
        StoredMovement m;
        m.kimlik = q.value(0).toLongLong();
        m.card = cardKey(q.value(1).toString());
        if (!q.value(2).isNull())
            m.zaman = q.value(2).toDouble();
        m.tarih = calendarValue(q.value(3));
        if (withRound && !q.value(4).isNull())
            m.round = q.value(4).toString();
        snapshot.movements.push_back(std::move(m));
    }
}

// What the readings can touch, in a few selects: the highest record number, the ledger rows
// of the readings' time span, the movement rows of their days (one select per range of
// adjoining days), and the rows of the rounds they continue or start.
Snapshot Run::loadSnapshot(const SnapshotScope& scope)
{
    Snapshot snapshot;
    snapshot.nextKimlik = RecordRules::nextKey(ctx_.data->db(), QStringLiteral("gcdata"));
    if (!scope.any)
        return snapshot;
    {
        QSqlQuery q = prepared(QStringLiteral(
            "select Terminal, Kartno, date_format(Zaman, '%Y-%m-%d %H:%i:%s'), Tanimsiz from islenenokumalar "
            "where Zaman >= ? and Zaman <= ?"));
        run(q, {sqlDateTime(scope.firstReading), sqlDateTime(scope.lastReading)}, "islenenokumalar");
        while (q.next())
            snapshot.ledger.insert(readingIdentity(q.value(0).toByteArray(), q.value(1).toString(), q.value(2).toString()),
                                   q.value(3).toString() == QLatin1String("E"));
    }
    if (!scope.zamanRanges.empty()) {
        QSqlQuery q = prepared(QStringLiteral(
            "select KIMLIK, Kartno, Zaman, date_format(Tarih, '%Y-%m-%d %H:%i:%s') from gcdata where Zaman>=? and Zaman<?"));
        for (const auto& [from, to] : scope.zamanRanges) {
            run(q, {double(from), double(to)}, "gcdata");
            readMovements(q, snapshot, false);
        }
    }
    for (qsizetype at = 0; at < scope.rounds.size(); at += kRoundsPerSelect) {
        const QStringList part = scope.rounds.mid(at, kRoundsPerSelect);
        QStringList marks;
        for (qsizetype i = 0; i < part.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q = prepared(QStringLiteral("select KIMLIK, Kartno, Zaman, date_format(Tarih, '%Y-%m-%d %H:%i:%s'), "
                                              "date_format(DevriyeTarih, '%Y-%m-%d %H:%i:%s') from gcdata "
                                              "where DevriyeTarih in (%1)")
                                   .arg(marks.join(QLatin1Char(','))));
        QVariantList values;
        for (const QString& r : part)
            values << r;
        run(q, values, "gcdata");
        readMovements(q, snapshot, true);
    }
    return snapshot;
}

void Run::execute(const QStringList& lines, ProgressSink& progress, const QString& label)
{
    takeLockRow();

    MasterData master;
    loadTerminal(master);
    loadMasterTables(master);
    master.impactOlay = storedImpactLabel(impactLabel);

    // The lines are cut first, so that what their readings can touch is read at once.
    const std::vector<CutLine> cut = cutLines(lines, master.hasTerminal, now);
    const Snapshot snapshot = loadSnapshot(snapshotScope(cut, master));

    progress.start(int(lines.size()), label);
    const RulesResult result = applyPatrolRules(cut, lineBase, master, snapshot, list, [&](int i) {
        if (hook_)
            hook_("line", lineBase + i);
        progress.step(i);
    });
    progress.step(int(lines.size()));
    // The rules count the readings; how many attempts the run took is the caller's count.
    const int attempts = s_.attempts;
    s_ = result.counters;
    s_.attempts = attempts;
    s_.undefinedListReplaced = result.clearUndefinedList || !result.undefined.empty();
    rejected_ = result.rejected;
    if (hook_)
        hook_("write", 0);
    store(result);
}

void Run::insertRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows)
{
    BulkInsert::insert(db_, table, columns, int(rows.size()),
                       [&](int row, int column) { return BulkInsert::Value::of(rows[size_t(row)].at(column)); });
}

// Everything the rules decided, in the run's transaction.
void Run::store(const RulesResult& result)
{
    if (!result.patrollerChanges.empty()) {
        QSqlQuery setActive = prepared(QStringLiteral("update devriye set Aktif='E', Tarih=?, Saat=? where Kayitno=?"));
        QSqlQuery clearOthers = prepared(QStringLiteral("update devriye set Aktif='' where Kartno<>? and Aktif='E'"));
        for (const PatrollerChange& c : result.patrollerChanges) {
            run(setActive, {sqlDate(c.date), c.time, c.kayitno}, "devriye");
            run(clearOthers, {c.card}, "devriye");
        }
    }
    if (!result.emptySure.isEmpty()) {
        QSqlQuery q = prepared(QStringLiteral("update gcdata set Sure=? where KIMLIK=?"));
        for (qint64 k : result.emptySure)
            run(q, {QStringLiteral(""), k}, "gcdata");
    }
    if (!result.eventOn.isEmpty()) {
        QSqlQuery q = prepared(QStringLiteral("update gcdata set Olay=?, Son=? where KIMLIK=?"));
        for (auto it = result.eventOn.cbegin(); it != result.eventOn.cend(); ++it)
            run(q, {it.value(), QStringLiteral(""), it.key()}, "gcdata");
    }
    std::vector<QVariantList> values;
    values.reserve(result.inserts.size());
    for (const Movement& m : result.inserts)
        values.push_back(gcDataValues(m));
    insertRows(QStringLiteral("gcdata"), kGcDataColumns, values);
    if (result.clearUndefinedList) {
        QSqlQuery del(db_);
        if (!del.exec(QStringLiteral("delete from tanimsizkartlar")))
            fail(del, "tanimsizkartlar");
    }
    values.clear();
    for (const UndefinedCard& u : result.undefined)
        values.push_back({sqlDate(u.date), u.card, u.time, 0});
    insertRows(QStringLiteral("tanimsizkartlar"),
               {QStringLiteral("Tarih"), QStringLiteral("Kartno"), QStringLiteral("Saat"), QStringLiteral("Kayitno")},
               values);
    // The terminal goes in as text: the bulk store sends texts as UTF-8, the bytes the
    // identity compares (a QByteArray value would be taken for a number).
    const QString stamp = sqlDateTime(now);
    values.clear();
    values.reserve(result.ledger.size());
    for (const LedgerEntry& e : result.ledger)
        values.push_back({e.terminal, e.card, e.when, QString(QLatin1Char(e.outcome)),
                          e.listed ? QVariant(QStringLiteral("E")) : QVariant(), stamp});
    insertRows(QStringLiteral("islenenokumalar"),
               {QStringLiteral("Terminal"), QStringLiteral("Kartno"), QStringLiteral("Zaman"), QStringLiteral("Sonuc"),
                QStringLiteral("Tanimsiz"), QStringLiteral("Islendi")},
               values);
}

} // namespace

ReadingProcessor::ReadingProcessor(AppContext& ctx) : ctx_(ctx) {}

Summary ReadingProcessor::run(ProgressSink& progress) { return process(PendingReadings::path(ctx_), true, progress); }

Summary ReadingProcessor::runFile(const QString& path, ProgressSink& progress)
{
    return process(path, false, progress);
}

QString impactLabelFor(const LanguageTable& language)
{
    const TextSection main = language.section(QStringLiteral("AnaMenuFRM"));
    if (!main.found())
        throw ProcessingError("processing: the language file has no section \"***AnaMenuFRM***\", whose line 119 "
                              "names impact records; nothing was processed");
    QString label;
    try {
        label = main.text(119);
    } catch (const std::exception&) {
        throw ProcessingError("processing: the language file ends before line 119 of its section \"***AnaMenuFRM***\", "
                              "which names impact records; nothing was processed");
    }
    if (label.trimmed().isEmpty())
        throw ProcessingError("processing: line 119 of the section \"***AnaMenuFRM***\" of the language file, which "
                              "names impact records, is empty; nothing was processed");
    return label;
}

Summary ReadingProcessor::process(const QString& path, bool consume, ProgressSink& progress)
{
    if (!ctx_.data || !ctx_.data->isConnected())
        throw ProcessingError("processing: the database is not connected");
    const QString impactLabel = impactLabelFor(ctx_.language);

    // Download and processing of one program folder never overlap.
    std::optional<FolderLock> folderLock;
    try {
        folderLock.emplace(ctx_.folder.root(), folderLockWaitMs);
    } catch (const FolderLock::Busy& e) {
        throw ProcessingBusy(ProcessingBusy::Where::Folder,
                             QStringLiteral("processing: %1; nothing was processed").arg(QString::fromUtf8(e.what())).toStdString());
    } catch (const FolderLock::Unusable& e) {
        throw ProcessingError(
            QStringLiteral("processing: %1; nothing was processed").arg(QString::fromUtf8(e.what())).toStdString());
    }

    const QFileInfo info(path);
    if (!info.exists())
        throw ProcessingError(QStringLiteral("processing: the readings file %1 does not exist").arg(path).toStdString());
    QFile file(path);
    // The pending file is opened for writing as well, so that a file that could not be
    // emptied afterwards is refused before anything is stored.
    if (!file.open(consume ? QIODevice::ReadWrite : QIODevice::ReadOnly)) {
        const QString why = file.error() == QFileDevice::OpenError || file.error() == QFileDevice::PermissionsError
            ? FolderFiles::openProblem(path, errno)
            : file.errorString();
        throw ProcessingError(QStringLiteral("processing: %1: %2; nothing was processed").arg(path, why).toStdString());
    }
    const QDateTime fileChanged = info.lastModified();
    const QDateTime now = clock ? clock() : CalendarTime::localNow();

    // A connection lost since the last run (its cluster node went away, say) is made again,
    // to the next server of the connection's list that answers.
    try {
        ctx_.data->reconnectIfLost();
    } catch (const std::exception& e) {
        throw ProcessingError(QStringLiteral("processing: %1; nothing was stored and the readings file was kept")
                                  .arg(QString::fromUtf8(e.what()))
                                  .toStdString());
    }

    Summary total;
    PendingFileParts parts(file);
    int lineBase = 0;
    UndefinedListState list;
    do {
        std::optional<QString> longLine;
        const QStringList lines = parts.next(std::max<qint64>(1, maxFileBytes), &longLine);
        if (longLine) {
            // Nothing of it can be a reading; it is kept among the rejected lines.
            ++lineBase;
            ++total.linesRead;
            ++total.dropped[DropReason::LongLine];
            if (total.droppedLines.size() < Summary::kMaxDroppedListed)
                total.droppedLines.append({lineBase, DropReason::LongLine, longLine->left(80)});
            total.rejectedFile = ctx_.path(kRejectedFile);
            total.rejectedKeptBefore += keepRejected(total.rejectedFile, QDir::toNativeSeparators(path), now,
                                                     fileChanged, {{lineBase, DropReason::LongLine, *longLine}});
            continue;
        }
        std::vector<RejectedLine> rejected;
        Summary summary = runOnce(lines, lineBase, impactLabel, now, list, rejected, progress);
        summary.runs = 1;
        // Committed. What follows changes files only; a run that stops here is repeated as
        // a no-op, since the ledger holds every reading just stored.
        if (faultHook)
            faultHook("truncate", 0);
        if (!rejected.empty()) {
            summary.rejectedFile = ctx_.path(kRejectedFile);
            summary.rejectedKeptBefore =
                keepRejected(summary.rejectedFile, QDir::toNativeSeparators(path), now, fileChanged, rejected);
        }
        lineBase += int(lines.size());
        total.add(summary);
    } while (!parts.atEnd());
    if (total.runs == 0)
        total.runs = 1;

    if (faultHook)
        faultHook("consume", 0);
    if (consume) {
        removeProcessed(path, parts.consumed(), parts.digest());
        total.consumed = true;
    }
    file.close();
    folderLock.reset();
    // The undefined-card list is not opened here: the summary says whether the run replaced
    // it, and whoever shows the list reads it again.
    return total;
}

// One atomic run over `lines`: the transaction, repeated on a conflict, and on a cluster node
// that left the majority repeated on the next server of the connection that takes work.
Summary ReadingProcessor::runOnce(const QStringList& lines, int lineBase, const QString& impactLabel,
                                  const QDateTime& now, UndefinedListState& list,
                                  std::vector<RejectedLine>& rejected, ProgressSink& progress)
{
    Summary summary;
    QSqlDatabase& db = ctx_.data->db();
    // The run's own lock wait holds for its transaction only; the connection gets the
    // server's setting back afterwards.
    struct RestoreLockWait {
        QSqlDatabase& db;
        bool active;
        ~RestoreLockWait()
        {
            if (active)
                QSqlQuery(db).exec(QStringLiteral("set session innodb_lock_wait_timeout = default"));
        }
    } restoreLockWait{db, lockWaitSeconds > 0};
    const int attempts = std::max(1, maxAttempts);
    // On a cluster node: the claim of the processing (see claimProcessing), given back when
    // this function returns. The token stays the same when the run moves to another node, so
    // that the claim it made before is its own there too.
    struct Claim {
        QSqlDatabase& db;
        qint64 token = 0;
        bool held = false;
        ~Claim()
        {
            if (held)
                releaseProcessing(db, token);
        }
    } claim{db};
    auto busy = [&](int attempt) {
        progress.finish();
        return ProcessingBusy(ProcessingBusy::Where::Database,
                              QStringLiteral("processing: another workstation is processing readings on this database "
                                             "right now (%1 attempts); nothing was stored and the readings file was "
                                             "kept; try again in a moment")
                                  .arg(attempt)
                                  .toStdString());
    };
    for (int attempt = 1;; ++attempt) {
        summary = Summary();
        summary.attempts = attempt;
        rejected.clear();
        if (ctx_.data->onClusterNode() && !claim.held) {
            if (!claim.token)
                claim.token = qint64(QRandomGenerator::global()->generate64() >> 2) + 1;
            QDeadlineTimer wait(std::max(1, lockWaitSeconds) * 1000);
            bool held = false;
            try {
                while (!(held = claimProcessing(db, claim.token)) && !wait.hasExpired())
                    QThread::msleep(100);
            } catch (const NodeNotReady&) {
                moveToAnotherNode(attempt, attempts, progress);
                continue;
            } catch (const std::exception& e) {
                progress.finish();
                throw ProcessingError(QStringLiteral("processing: %1; nothing was stored and the readings file was kept")
                                          .arg(QString::fromUtf8(e.what()))
                                          .toStdString());
            }
            if (held)
                claim.held = true;
            else if (attempt < attempts)
                continue;
            else
                throw busy(attempt);
        }
        if (!db.transaction()) {
            if (isConflict(db.lastError()) && attempt < attempts)
                continue;
            if (nodeNotReady(db.lastError())) {
                moveToAnotherNode(attempt, attempts, progress);
                claim.held = false;
                continue;
            }
            throw ProcessingError(QStringLiteral("processing: no transaction: %1").arg(db.lastError().text()).toStdString());
        }
        Run run(ctx_, db, summary, faultHook, rejected);
        run.impactLabel = impactLabel;
        run.now = now;
        run.lockWaitSeconds = lockWaitSeconds;
        run.attempt = attempt;
        run.lineBase = lineBase;
        run.list = list;
        try {
            run.execute(lines, progress, progressLabel);
            if (faultHook)
                faultHook("commit", 0);
            if (!db.commit()) {
                const QSqlError e = db.lastError();
                if (isConflict(e))
                    throw ServerConflict(QStringLiteral("commit: %1").arg(e.text()).toStdString());
                if (nodeNotReady(e))
                    throw NodeNotReady(QStringLiteral("commit: %1").arg(e.text()).toStdString());
                throw DbError(QStringLiteral("commit: %1").arg(e.text()).toStdString());
            }
            progress.finish();
            list = run.list;
            return summary;
        } catch (const ServerConflict&) {
            db.rollback();
            if (attempt < attempts) {
                // Another workstation's run held the lock row or won the certification: the
                // whole run is repeated, a little later each time.
                QThread::msleep(100u << std::min(attempt, 5));
                continue;
            }
            throw busy(attempt);
        } catch (const NodeNotReady&) {
            db.rollback();
            moveToAnotherNode(attempt, attempts, progress);
            claim.held = false;
        } catch (const std::exception& e) {
            db.rollback();
            if (ctx_.data->onClusterNode() && nodeLeftMajority(db)) {
                moveToAnotherNode(attempt, attempts, progress);
                claim.held = false;
                continue;
            }
            progress.finish();
            throw ProcessingError(QStringLiteral("processing: %1; nothing was stored and the readings file was kept")
                                      .arg(QString::fromUtf8(e.what()))
                                      .toStdString());
        }
    }
}

// The cluster node of the connection left the cluster's majority during a run (which stored
// nothing): connects to the next server of the connection's list that takes work, for the
// run to be repeated there. Throws ProcessingError when none does, or after the last attempt.
void ReadingProcessor::moveToAnotherNode(int attempt, int attempts, ProgressSink& progress)
{
    const QString from = ctx_.data->currentServer();
    bool moved = false;
    QString why;
    try {
        moved = ctx_.data->reconnectIfLost();
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    if (moved && attempt < attempts)
        return;
    progress.finish();
    throw ProcessingError(
        QStringLiteral("processing: the database server %1 is a cluster node that has left the cluster's majority and "
                       "takes no work now%2; nothing was stored and the readings file was kept")
            .arg(from, why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why))
            .toStdString());
}

QString mainWindowText(const AppContext& ctx, int offset, const QString& fallback)
{
    const TextSection main = ctx.language.section(QStringLiteral("AnaMenuFRM"));
    try {
        if (main.found()) {
            const QString t = main.text(offset);
            if (!t.trimmed().isEmpty())
                return t;
        }
    } catch (const std::exception&) {
    }
    return fallback;
}

std::optional<Summary> processPendingReadings(AppContext& ctx, ProgressSink& progress,
                                              const std::function<void(ReadingProcessor&)>& setUp)
{
    try {
        ReadingProcessor processor(ctx);
        if (setUp)
            setUp(processor);
        return processor.run(progress);
    } catch (const ProcessingBusy& e) {
        // Said in the window's language; the readings wait in the file for the next run.
        if (ctx.ui) {
            if (e.where == ProcessingBusy::Where::Database)
                ctx.ui->showError(mainWindowText(ctx, kTextDatabaseBusy,
                                                 QStringLiteral("Başka bir iş istasyonu şu anda okumaları işliyor; okumalar "
                                                                "dosyada bekliyor, biraz sonra yeniden deneyin.")));
            else
                ctx.ui->showError(mainWindowText(ctx, kTextFolderBusy,
                                                 QStringLiteral("Başka bir program bu klasörde okuma indiriyor ya da "
                                                                "işliyor; okumalar dosyada bekliyor, biraz sonra yeniden "
                                                                "deneyin.")));
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        if (ctx.ui)
            ctx.ui->showError(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

} // namespace Processing
