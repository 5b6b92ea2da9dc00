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

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QThread>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <unistd.h>

namespace Processing {


QString dropReasonText(DropReason reason)
{
    switch (reason) {
    case DropReason::ShortLine: return QStringLiteral("line too short");
    case DropReason::NoTerminal: return QStringLiteral("no row in the Terminal table");
    case DropReason::NoComma: return QStringLiteral("no comma after the terminal");
    case DropReason::NoTimeColon: return QStringLiteral("no ':' in the time");
    case DropReason::BadCard: return QStringLiteral("card is not ten hexadecimal digits");
    case DropReason::BadDate: return QStringLiteral("impossible date");
    case DropReason::DateFormat: return QStringLiteral("date not written yyyy/mm/dd");
    case DropReason::LongLine: return QStringLiteral("line longer than one run reads");
    case DropReason::BadTime: return QStringLiteral("impossible time");
    case DropReason::BadSeconds: return QStringLiteral("impossible seconds");
    case DropReason::EarlyYear: return QStringLiteral("year before 2000");
    case DropReason::FutureDate: return QStringLiteral("more than a day after the computer's clock");
    case DropReason::LongTerminal:
        return QStringLiteral("terminal identity longer than %1 bytes").arg(Schema::kLedgerTerminalBytes);
    }
    return QStringLiteral("unknown");
}

int Summary::linesDropped() const
{
    int n = 0;
    for (int c : dropped)
        n += c;
    return n;
}

void Summary::add(const Summary& later)
{
    linesRead += later.linesRead;
    patrollerCards += later.patrollerCards;
    movements += later.movements;
    repeatedVisits += later.repeatedVisits;
    impacts += later.impacts;
    eventsAttached += later.eventsAttached;
    eventsWithoutMovement += later.eventsWithoutMovement;
    undefinedCards += later.undefinedCards;
    undefinedReadings += later.undefinedReadings;
    alreadyProcessed += later.alreadyProcessed;
    for (auto it = later.dropped.cbegin(); it != later.dropped.cend(); ++it)
        dropped[it.key()] += it.value();
    for (const DroppedLine& d : later.droppedLines)
        if (droppedLines.size() < kMaxDroppedListed)
            droppedLines.append(d);
    if (rejectedFile.isEmpty())
        rejectedFile = later.rejectedFile;
    attempts += later.attempts;
    runs += later.runs;
    rejectedKeptBefore += later.rejectedKeptBefore;
}

QString Reading::time() const { return CalendarTime::hhmm(minuteOfDay()); }
qint64 Reading::zaman() const { return CalendarTime::zaman(date, hour, minute); }

namespace {

// The value of a run of ASCII digits; -1 when any character is no digit.
int digitsValue(QStringView s)
{
    if (s.isEmpty())
        return -1;
    int v = 0;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

bool isHexCard(const QString& s)
{
    if (s.size() != 10)
        return false;
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

// Hour and minute of an "HH:MM" time written with plain digits only (no sign, no blank) and
// within the day; false otherwise.
bool plainTime(QStringView hhmm, int& h, int& m)
{
    if (hhmm.size() < 5 || digitsValue(hhmm.mid(0, 2)) < 0 || digitsValue(hhmm.mid(3, 2)) < 0)
        return false;
    return CalendarTime::hourAndMinute(hhmm, h, m) && h <= 23 && m <= 59;
}

// Minutes after midnight of a stored "HH:MM" time; -1 when it is no valid time.
int validMinutes(const QString& hhmm)
{
    int h = 0, m = 0;
    if (hhmm.size() < 5 || hhmm.at(2) != QLatin1Char(':') || !plainTime(hhmm, h, m))
        return -1;
    return h * 60 + m;
}

// Card numbers as the server compares them: letter case and trailing blanks ignored.
QString cardKey(const QString& card)
{
    QString k = card;
    while (!k.isEmpty() && k.back() == QLatin1Char(' '))
        k.chop(1);
    return k.toUpper();
}

QString sqlDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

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

// The pending file's lines; a line ends at CR LF, LF or CR. 8-bit text, as the download
// writes it; a file saved with a byte-order mark (UTF-16 either way, or UTF-8) is decoded
// by it: `encoding` is what the file's first bytes say (see fileEncoding), `bytes` a part of
// the file after its byte-order mark.
QStringList splitLines(const QByteArray& bytes, std::optional<QStringConverter::Encoding> encoding)
{
    QString text;
    if (encoding) {
        QStringDecoder decode(*encoding, QStringDecoder::Flag::ConvertInvalidToNull | QStringDecoder::Flag::Stateless);
        text = decode(bytes);
    } else {
        text = QString::fromLatin1(bytes);
    }
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        out << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        out << text.mid(start);
    return out;
}

// The encoding a byte-order mark at the start of the file names, and the mark's length;
// nothing for the 8-bit text the download writes.
std::optional<QStringConverter::Encoding> fileEncoding(const QByteArray& head, int* bomLength)
{
    *bomLength = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        *bomLength = 3;
        return QStringConverter::Utf8;
    }
    if (head.startsWith("\xFF\xFE")) {
        *bomLength = 2;
        return QStringConverter::Utf16LE;
    }
    if (head.startsWith("\xFE\xFF")) {
        *bomLength = 2;
        return QStringConverter::Utf16BE;
    }
    return std::nullopt;
}

// A rejected line as Hatali.txt keeps it: control bytes and the backslash escaped, so that
// the line stays one line and every byte of it can be read back.
QByteArray escapedLine(const QString& line)
{
    QByteArray out;
    for (const QChar c : line) {
        const ushort u = c.unicode();
        if (u == '\\')
            out += "\\\\";
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else if (u > 0xFF)
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0').toUpper();
        else
            out += char(u);
    }
    return out;
}

// A reading's identity: the terminal as its line carries it, the card, the date and time to
// the second.
QString identityKey(const QByteArray& terminal, const QString& card, const QString& when)
{
    return QString::fromLatin1(terminal.toHex()) + QLatin1Char('|') + card + QLatin1Char('|') + when;
}

using Rejected = RejectedLine;

// A movement row (GcData) written by this run.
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

struct Patroller {
    qint64 kayitno = 0;
    QString adi, soyadi;
    bool hasCard = false;
    QString key;         // cardKey of Kartno
    bool aktif = false;
    QDate tarih;         // round start date; invalid when none
    QString saat;        // round start time as stored
};

// A row's place in "order by Zaman": a missing Zaman sorts first; rows of equal Zaman
// are taken in the order they were written.
struct Latest {
    qint64 kimlik = 0;
    double zaman = -std::numeric_limits<double>::infinity();
};
bool later(const Latest& a, const Latest& b)
{
    return a.zaman > b.zaman || (a.zaman == b.zaman && a.kimlik > b.kimlik);
}

// One run's state: the master tables read once, the movement rows of the run kept in memory
// until they are written together, and what the run needs of the rows written before it,
// read once per day or per round.
class Run {
public:
    Run(AppContext& ctx, QSqlDatabase& db, Summary& summary,
        const std::function<void(const char*, int)>& hook, std::vector<Rejected>& rejected)
        : ctx_(ctx), db_(db), s_(summary), hook_(hook), rejected_(rejected)
    {
    }

    QString impactLabel;   // the ImpactLabel, checked before the run
    QDateTime now;         // the computer's clock
    int lockWaitSeconds = 0;
    int attempt = 1;
    int lineBase = 0;      // lines of the file that runs before this one took

    // The undefined-card list shows the cards of the latest processing. A file taken in
    // several runs lists its cards once: the list is emptied by the first run that has
    // readings (`listCleared` after it), and a card listed by an earlier run is not listed
    // again (`listedCards`). A run without readings leaves the list as it was.
    bool listCleared = false;
    QSet<QString> listedCards;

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

    void loadTerminal();
    void loadMasterTables();
    void takeLockRow();
    void reject(int index, DropReason why, const QString& line);
    void loadLedger(const QDateTime& from, const QDateTime& to);
    struct Outcome {
        char sonuc = '-';
        bool listed = false;
    };
    Outcome handle(const Reading& r);
    void personalCard(int index, const Reading& r);
    int activePatroller() const;
    void appendMovement(const Patroller& p, const Reading& r, const QVariant& nokta, const QVariant& olay);
    bool repeated(const QString& key, qint64 zaman, const QDate& date);
    void keepSureOnLatestOnly(const QString& key, const QVariant& round);
    bool attachEvent(const QString& name, const QDate& date);
    bool listUndefined(const Reading& r, bool counted = true);
    void writeAll();
    void insertRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows);

    AppContext& ctx_;
    QSqlDatabase& db_;
    Summary& s_;
    const std::function<void(const char*, int)>& hook_;
    std::vector<Rejected>& rejected_;

    QHash<QString, bool> ledger_;                    // identity -> listed as undefined
    std::vector<QVariantList> ledgerRows_;

    bool hasTerminal_ = false;
    QVariant terminal_;
    qint64 allowance_ = 0;   // repeat window in minutes before the reading
    QString impactOlay_;

    std::vector<Patroller> patrollers_;      // by Kayitno
    QHash<QString, int> patrollerByCard_;    // first row with the card
    QHash<QString, QString> checkpointByCard_, eventByCard_;

    qint64 nextKimlik_ = 1;
    std::vector<Movement> rows_;
    QHash<QString, std::vector<qint64>> runZaman_;   // card -> Zaman of this run's rows, sorted
    QHash<QString, int> runLatestInRound_;           // card|round -> row
    QHash<QDate, int> runLatestOfDay_;               // reading date -> row

    QSet<QDate> dbDaysLoaded_;
    QHash<QString, std::vector<qint64>> dbZaman_;    // card -> Zaman of earlier rows, sorted
    QHash<QString, QHash<QString, Latest>> dbRounds_;   // round -> card -> latest earlier row
    QHash<QDate, std::optional<Latest>> dbLatestForEvent_;

    QSet<qint64> emptySure_;                         // earlier rows whose Sure is emptied
    QHash<qint64, QString> eventOn_;                 // earlier rows that get an event

    std::vector<QVariantList> undefined_;
    bool clearList_ = false;

    std::optional<QSqlQuery> qSetActive_, qClearActive_, qDay_, qRound_, qEventRow_;
};

void Run::loadTerminal()
{
    Dataset& t = ctx_.data->TerminalQ();
    if (!t.isEditing()) {
        if (t.isOpen())
            t.refresh();
        else
            t.open();
    }
    const int row = t.recNo();
    hasTerminal_ = row >= 0 && row < t.recordCount();
    if (!hasTerminal_)
        return;
    const QVector<QVariant>& values = t.rowValues(row);
    const int ti = t.fieldIndex(QStringLiteral("Terminal"));
    const int ki = t.fieldIndex(QStringLiteral("KartAralik"));
    terminal_ = ti >= 0 ? values.at(ti) : QVariant();
    if (!terminal_.isNull())
        terminal_ = terminal_.toString();
    // KartAralik is taken as minutes before the reading; the window always holds the
    // reading's own minute.
    allowance_ = ki >= 0 ? std::max<qint64>(0, values.at(ki).toLongLong()) : 0;
}

void Run::loadMasterTables()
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
        if (p.hasCard && !patrollerByCard_.contains(p.key))
            patrollerByCard_.insert(p.key, int(patrollers_.size()));
        patrollers_.push_back(p);
    }
    if (!q.exec(QStringLiteral("select Kartno, Adi from nokta where Kartno is not null order by Kayitno")))
        fail(q, "nokta");
    while (q.next()) {
        const QString k = cardKey(q.value(0).toString());
        if (!checkpointByCard_.contains(k))
            checkpointByCard_.insert(k, q.value(1).toString());
    }
    if (!q.exec(QStringLiteral("select Kartno, Adi from olay where Kartno is not null order by Kayitno")))
        fail(q, "olay");
    while (q.next()) {
        const QString k = cardKey(q.value(0).toString());
        if (!eventByCard_.contains(k))
            eventByCard_.insert(k, q.value(1).toString());
    }
}

int Run::activePatroller() const
{
    for (size_t i = 0; i < patrollers_.size(); ++i)
        if (patrollers_[i].aktif)
            return int(i);
    return -1;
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
    q.addBindValue(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    if (!q.exec())
        fail(q, "islemkilidi");
    if (hook_)
        hook_("locked", attempt);
}

void Run::reject(int index, DropReason why, const QString& line)
{
    ++s_.dropped[why];
    if (s_.droppedLines.size() < Summary::kMaxDroppedListed)
        s_.droppedLines.append({index + 1, why, line.left(80)});
    rejected_.push_back({index + 1, why, line});
}

// The ledger rows of the readings' time span, read in one statement.
void Run::loadLedger(const QDateTime& from, const QDateTime& to)
{
    QSqlQuery q = prepared(QStringLiteral(
        "select Terminal, Kartno, date_format(Zaman, '%Y-%m-%d %H:%i:%s'), Tanimsiz from islenenokumalar "
        "where Zaman >= ? and Zaman <= ?"));
    run(q, {from.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), to.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
        "islenenokumalar");
    while (q.next())
        ledger_.insert(identityKey(q.value(0).toByteArray(), q.value(1).toString(), q.value(2).toString()),
                       q.value(3).toString() == QLatin1String("E"));
}

void Run::execute(const QStringList& lines, ProgressSink& progress, const QString& label)
{
    takeLockRow();

    loadTerminal();
    loadMasterTables();
    nextKimlik_ = RecordRules::nextKey(ctx_.data->db(), QStringLiteral("gcdata"));
    impactOlay_ = storedImpactLabel(impactLabel);

    qSetActive_.emplace(prepared(QStringLiteral("update devriye set Aktif='E', Tarih=?, Saat=? where Kayitno=?")));
    qClearActive_.emplace(prepared(QStringLiteral("update devriye set Aktif='' where Kartno<>? and Aktif='E'")));
    qDay_.emplace(prepared(QStringLiteral("select Kartno, Zaman from gcdata where Zaman>=? and Zaman<?")));
    qRound_.emplace(prepared(QStringLiteral("select KIMLIK, Kartno, Zaman from gcdata where DevriyeTarih=?")));
    // The latest movement row of a day and the day before. Zaman is counted from Tarih and
    // Saat, so the Zaman range (served by its index) holds the rows of the Tarih range; the
    // Tarih condition stays as well.
    qEventRow_.emplace(prepared(QStringLiteral(
        "select KIMLIK, Zaman from gcdata where Zaman>=? and Zaman<? and Tarih>=? and Tarih<=? "
        "order by Zaman desc, KIMLIK desc limit 1")));

    // The lines are cut first, so that the ledger rows of their time span are read at once.
    s_.linesRead = int(lines.size());
    const QDate latest = now.date().addDays(1);
    const int latestSecond = now.time().msecsSinceStartOfDay() / 1000;
    std::vector<std::optional<Reading>> readings(size_t(lines.size()));
    std::vector<DropReason> reasons(size_t(lines.size()), DropReason::ShortLine);
    QDateTime from, to;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        DropReason& why = reasons[size_t(i)];
        std::optional<Reading>& r = readings[size_t(i)];
        if (line.size() < 34)
            why = DropReason::ShortLine;
        else if (!hasTerminal_)
            why = DropReason::NoTerminal;
        else
            r = parseLine(line, &why);
        if (!r)
            continue;
        const int second = r->minuteOfDay() * 60 + r->second;
        if (r->date.year() < 2000) {
            why = DropReason::EarlyYear;
            r.reset();
        } else if (r->date > latest || (r->date == latest && second > latestSecond)) {
            why = DropReason::FutureDate;
            r.reset();
        } else if (r->terminal.toUtf8().size() > Schema::kLedgerTerminalBytes) {
            why = DropReason::LongTerminal;
            r.reset();
        } else {
            // Calendar values, compared without any time zone.
            const QDateTime at(r->date, QTime(r->hour, r->minute, r->second), Qt::UTC);
            if (!from.isValid() || at < from)
                from = at;
            if (!to.isValid() || at > to)
                to = at;
        }
    }
    if (from.isValid())
        loadLedger(from, to);
    // A run with readings (processed now or before) replaces the undefined-card list.
    if (from.isValid() && !listCleared) {
        clearList_ = true;
        listCleared = true;
    }

    progress.start(int(lines.size()), label);
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    for (int i = 0; i < lines.size(); ++i) {
        if (hook_)
            hook_("line", lineBase + i);
        progress.step(i);
        const std::optional<Reading>& r = readings[size_t(i)];
        if (!r) {
            reject(lineBase + i, reasons[size_t(i)], lines.at(i));
            continue;
        }
        const QByteArray terminal = r->terminal.toUtf8();
        const QString when = sqlDate(r->date) + QLatin1Char(' ')
            + QTime(r->hour, r->minute, r->second).toString(QStringLiteral("hh:mm:ss"));
        const QString id = identityKey(terminal, r->card, when);
        const auto seen = ledger_.constFind(id);
        if (seen != ledger_.constEnd()) {
            // Stored before: nothing is done again. The undefined-card list shows the cards
            // of the latest run, so a card this reading put there is listed again.
            ++s_.alreadyProcessed;
            if (*seen)
                listUndefined(*r, false);
            continue;
        }
        const Outcome o = handle(*r);
        ledger_.insert(id, o.listed);
        // The terminal goes in as text: the bulk store sends texts as UTF-8, the bytes the
        // identity compares (a QByteArray value would be taken for a number).
        ledgerRows_.push_back({r->terminal, r->card, when, QString(QLatin1Char(o.sonuc)),
                               o.listed ? QVariant(QStringLiteral("E")) : QVariant(), stamp});
    }
    progress.step(int(lines.size()));
    if (hook_)
        hook_("write", 0);
    writeAll();
}

// What was done with one reading, for the ledger: P personal card, M movement, R repeated
// visit, I impact record, S impact card without a round (nothing recorded), E event attached,
// N event without a movement, U undefined card;
// `listed` when the reading put its card on the undefined-card list.
Run::Outcome Run::handle(const Reading& r)
{
    const QString& key = r.card;
    // A personal card makes its patroller active and starts a round, even when the card is
    // also a checkpoint's or an event's.
    const auto pc = patrollerByCard_.constFind(key);
    if (pc != patrollerByCard_.constEnd()) {
        personalCard(*pc, r);
        return {'P', false};
    }
    const auto cp = checkpointByCard_.constFind(key);
    const int active = activePatroller();
    bool impact = false;
    if (key == kImpactCard && active >= 0) {
        appendMovement(patrollers_[size_t(active)], r, QVariant(), impactOlay_);
        ++s_.impacts;
        impact = true;
    }
    if (cp != checkpointByCard_.constEnd() && active >= 0) {
        const Patroller& p = patrollers_[size_t(active)];
        if (repeated(key, r.zaman(), r.date)) {
            ++s_.repeatedVisits;
            return {impact ? 'I' : 'R', false};
        }
        const int start = validMinutes(p.saat);
        const QVariant round = p.tarih.isValid() && start >= 0
            ? QVariant(sqlDate(p.tarih) + QLatin1Char(' ') + CalendarTime::hhmm(start) + QStringLiteral(":00"))
            : QVariant();
        keepSureOnLatestOnly(key, round);
        appendMovement(p, r, *cp, QVariant());
        ++s_.movements;
        return {'M', false};
    }
    const auto ev = eventByCard_.constFind(key);
    if (ev != eventByCard_.constEnd()) {
        if (attachEvent(*ev, r.date)) {
            ++s_.eventsAttached;
            return {impact ? 'I' : 'E', false};
        }
        ++s_.eventsWithoutMovement;
        return {impact ? 'I' : 'N', false};
    }
    // The impact card is the reader's own shock marker, never a card to be defined: it is not
    // listed as undefined, even when no round is running to record the shock in.
    if (key == kImpactCard)
        return {impact ? 'I' : 'S', false};
    return {'U', listUndefined(r)};
}

void Run::personalCard(int index, const Reading& r)
{
    Patroller& p = patrollers_[size_t(index)];
    run(*qSetActive_, {sqlDate(r.date), r.time(), p.kayitno}, "devriye");
    run(*qClearActive_, {r.card}, "devriye");
    p.aktif = true;
    p.tarih = r.date;
    p.saat = r.time();
    for (Patroller& o : patrollers_)
        if (o.aktif && o.hasCard && o.key != r.card)
            o.aktif = false;
    ++s_.patrollerCards;
}

void Run::appendMovement(const Patroller& p, const Reading& r, const QVariant& nokta, const QVariant& olay)
{
    Movement m;
    m.kimlik = nextKimlik_++;
    m.kartno = r.card;
    m.adi = p.adi;
    m.soyadi = p.soyadi;
    m.adSoyad = (p.adi + QLatin1Char(' ') + p.soyadi).left(kAdSoyadWidth);
    m.kayitno = p.kayitno;
    m.tarih = r.date;
    m.saat = r.time();
    m.tarihBasla = p.tarih.isValid() ? QVariant(sqlDate(p.tarih)) : QVariant();
    m.saatBasla = p.saat.isNull() ? QVariant() : QVariant(p.saat);
    const int start = validMinutes(p.saat);
    if (start >= 0)
        m.saatBaslaN = double(start);
    // Minutes after midnight, left empty at 00:00; a round that began the day before (or
    // after) counts on past midnight.
    if (r.minuteOfDay() > 0) {
        int g = r.minuteOfDay();
        if (p.tarih.isValid() && std::abs(p.tarih.daysTo(r.date)) == 1)
            g += 1440;
        m.girisNum = double(g);
    }
    m.nokta = nokta;
    m.son = QStringLiteral("E");
    // The reader the reading was downloaded from, as its line names it; the terminal row
    // stands in for a line that names none.
    m.terminal = r.terminal.isEmpty() ? terminal_ : QVariant(r.terminal.left(Schema::kTerminalWidth));
    m.zaman = r.zaman();
    if (p.tarih.isValid() && start >= 0) {
        m.devriyeTarih = sqlDate(p.tarih) + QLatin1Char(' ') + CalendarTime::hhmm(start) + QStringLiteral(":00");
        const qint64 from = CalendarTime::zaman(p.tarih, start / 60, start % 60);
        m.sure = CalendarTime::hhmm(int(std::llabs(m.zaman - from) % 1440));
    }
    m.olay = olay;

    const int index = int(rows_.size());
    rows_.push_back(m);
    std::vector<qint64>& z = runZaman_[m.kartno];
    z.insert(std::upper_bound(z.begin(), z.end(), m.zaman), m.zaman);
    if (!m.devriyeTarih.isNull()) {
        const QString k = m.kartno + QLatin1Char('|') + m.devriyeTarih.toString();
        const auto it = runLatestInRound_.constFind(k);
        if (it == runLatestInRound_.constEnd() || m.zaman >= rows_[size_t(*it)].zaman)
            runLatestInRound_.insert(k, index);
    }
    const auto d = runLatestOfDay_.constFind(m.tarih);
    if (d == runLatestOfDay_.constEnd() || m.zaman >= rows_[size_t(*d)].zaman)
        runLatestOfDay_.insert(m.tarih, index);
}

// The repeat test: any row of this card with Zaman from the reading's minute less the
// allowance up to the reading's minute.
bool Run::repeated(const QString& key, qint64 zaman, const QDate& date)
{
    const qint64 from = zaman - allowance_;
    auto within = [&](const std::vector<qint64>& v) {
        const auto it = std::lower_bound(v.begin(), v.end(), from);
        return it != v.end() && *it <= zaman;
    };
    if (!dbDaysLoaded_.contains(date)) {
        const qint64 dayStart = CalendarTime::zaman(date, 0, 0);
        run(*qDay_, {double(dayStart - allowance_), double(dayStart + 1440)}, "gcdata");
        QSet<QString> touched;
        while (qDay_->next()) {
            if (qDay_->value(1).isNull())
                continue;
            const QString k = cardKey(qDay_->value(0).toString());
            dbZaman_[k].push_back(qint64(std::llround(qDay_->value(1).toDouble())));
            touched.insert(k);
        }
        for (const QString& k : touched)
            std::sort(dbZaman_[k].begin(), dbZaman_[k].end());
        dbDaysLoaded_.insert(date);
    }
    const auto db = dbZaman_.constFind(key);
    if (db != dbZaman_.constEnd() && within(*db))
        return true;
    const auto rn = runZaman_.constFind(key);
    return rn != runZaman_.constEnd() && within(*rn);
}

// Within one round only the latest reading of a checkpoint keeps its Sure: the latest row of
// this card in this round (by Zaman) has its Sure emptied before the new row is written.
void Run::keepSureOnLatestOnly(const QString& key, const QVariant& round)
{
    if (round.isNull())
        return;
    const QString r = round.toString();
    auto rounds = dbRounds_.find(r);
    if (rounds == dbRounds_.end()) {
        QHash<QString, Latest> latest;
        run(*qRound_, {r}, "gcdata");
        while (qRound_->next()) {
            Latest l;
            l.kimlik = qRound_->value(0).toLongLong();
            if (!qRound_->value(2).isNull())
                l.zaman = qRound_->value(2).toDouble();
            const QString k = cardKey(qRound_->value(1).toString());
            const auto it = latest.constFind(k);
            if (it == latest.constEnd() || later(l, *it))
                latest.insert(k, l);
        }
        rounds = dbRounds_.insert(r, latest);
    }
    std::optional<Latest> best;
    bool inRun = false;
    int runRow = -1;
    const auto db = rounds->constFind(key);
    if (db != rounds->constEnd())
        best = *db;
    const auto rn = runLatestInRound_.constFind(key + QLatin1Char('|') + r);
    if (rn != runLatestInRound_.constEnd()) {
        const Movement& m = rows_[size_t(*rn)];
        const Latest l{m.kimlik, double(m.zaman)};
        if (!best || later(l, *best)) {
            best = l;
            inRun = true;
            runRow = *rn;
        }
    }
    if (!best)
        return;
    if (inRun)
        rows_[size_t(runRow)].sure = QStringLiteral("");
    else
        emptySure_.insert(best->kimlik);
}

// An event becomes the Olay of the latest movement row (by Zaman) of the reading day or the
// day before, of any patroller and terminal.
bool Run::attachEvent(const QString& name, const QDate& date)
{
    auto db = dbLatestForEvent_.find(date);
    if (db == dbLatestForEvent_.end()) {
        const QDate before = date.addDays(-1);
        run(*qEventRow_,
            {double(CalendarTime::zaman(before, 0, 0)), double(CalendarTime::zaman(date.addDays(1), 0, 0)),
             sqlDate(before), sqlDate(date)},
            "gcdata");
        std::optional<Latest> found;
        if (qEventRow_->next())
            found = Latest{qEventRow_->value(0).toLongLong(), qEventRow_->value(1).toDouble()};
        db = dbLatestForEvent_.insert(date, found);
    }
    std::optional<Latest> best = *db;
    int runRow = -1;
    for (const QDate& d : {date.addDays(-1), date}) {
        const auto it = runLatestOfDay_.constFind(d);
        if (it == runLatestOfDay_.constEnd())
            continue;
        const Movement& m = rows_[size_t(*it)];
        const Latest l{m.kimlik, double(m.zaman)};
        if (!best || later(l, *best)) {
            best = l;
            runRow = *it;
        }
    }
    if (!best)
        return false;
    if (runRow >= 0) {
        rows_[size_t(runRow)].olay = name;
        rows_[size_t(runRow)].son = QStringLiteral("");
    } else {
        eventOn_.insert(best->kimlik, name);
    }
    return true;
}

// An unknown card is listed once per run, with its first reading. True when this reading
// put the card on the list.
bool Run::listUndefined(const Reading& r, bool counted)
{
    if (counted)
        ++s_.undefinedReadings;
    if (listedCards.contains(r.card))
        return false;
    listedCards.insert(r.card);
    undefined_.push_back({sqlDate(r.date), r.card, r.time(), 0});
    ++s_.undefinedCards;
    return true;
}

void Run::insertRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows)
{
    BulkInsert::insert(db_, table, columns, int(rows.size()),
                       [&](int row, int column) { return BulkInsert::Value::of(rows[size_t(row)].at(column)); });
}

void Run::writeAll()
{
    if (!emptySure_.isEmpty()) {
        QSqlQuery q = prepared(QStringLiteral("update gcdata set Sure=? where KIMLIK=?"));
        for (qint64 k : emptySure_)
            run(q, {QStringLiteral(""), k}, "gcdata");
    }
    if (!eventOn_.isEmpty()) {
        QSqlQuery q = prepared(QStringLiteral("update gcdata set Olay=?, Son=? where KIMLIK=?"));
        for (auto it = eventOn_.cbegin(); it != eventOn_.cend(); ++it)
            run(q, {it.value(), QStringLiteral(""), it.key()}, "gcdata");
    }
    std::vector<QVariantList> values;
    values.reserve(rows_.size());
    for (const Movement& m : rows_)
        values.push_back(gcDataValues(m));
    insertRows(QStringLiteral("gcdata"), kGcDataColumns, values);
    if (clearList_) {
        QSqlQuery del(db_);
        if (!del.exec(QStringLiteral("delete from tanimsizkartlar")))
            fail(del, "tanimsizkartlar");
    }
    insertRows(QStringLiteral("tanimsizkartlar"),
               {QStringLiteral("Tarih"), QStringLiteral("Kartno"), QStringLiteral("Saat"), QStringLiteral("Kayitno")},
               undefined_);
    insertRows(QStringLiteral("islenenokumalar"),
               {QStringLiteral("Terminal"), QStringLiteral("Kartno"), QStringLiteral("Zaman"), QStringLiteral("Sonuc"),
                QStringLiteral("Tanimsiz"), QStringLiteral("Islendi")},
               ledgerRows_);
}

} // namespace

std::optional<Reading> parseLine(const QString& line, DropReason* why)
{
    auto reject = [why](DropReason r) {
        if (why)
            *why = r;
        return std::optional<Reading>();
    };
    if (line.size() < 34)
        return reject(DropReason::ShortLine);
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0)
        return reject(DropReason::NoComma);
    // The text after the first comma, less the line's last character (a digit of the seconds).
    QString rest = line.mid(comma + 1);
    rest.chop(1);
    if (rest.size() < 29)
        return reject(DropReason::ShortLine);
    if (rest.at(26) != QLatin1Char(':')) {
        // The fields are cut by position; say which one pushed the time out of place.
        const qsizetype comma2 = rest.indexOf(QLatin1Char(','));
        if (!isHexCard((comma2 < 0 ? rest : rest.left(comma2)).trimmed()))
            return reject(DropReason::BadCard);
        const QString after = rest.mid(comma2 + 1).trimmed();
        const QString date = after.section(QLatin1Char(' '), 1, 1);
        static const QRegularExpression kDate(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$"));
        if (!kDate.match(date).hasMatch())
            return reject(DropReason::DateFormat);
        return reject(DropReason::NoTimeColon);
    }
    const QString card = rest.left(10).trimmed();
    if (!isHexCard(card))
        return reject(DropReason::BadCard);
    const QStringView date = QStringView(rest).mid(13, 10);
    const int y = digitsValue(date.mid(0, 4)), mo = digitsValue(date.mid(5, 2)), d = digitsValue(date.mid(8, 2));
    if (date.at(4) != QLatin1Char('/') || date.at(7) != QLatin1Char('/') || y < 1900 || mo < 0 || d < 0)
        return reject(DropReason::BadDate);
    Reading r;
    r.date = QDate(y, mo, d);
    if (!r.date.isValid())
        return reject(DropReason::BadDate);
    if (!plainTime(QStringView(rest).mid(24, 5), r.hour, r.minute))
        return reject(DropReason::BadTime);
    // The seconds (positions 31 and 32 of the text after the comma) belong to the reading's
    // identity.
    const QString full = line.mid(comma + 1);
    r.second = full.size() >= 32 && full.at(29) == QLatin1Char(':') ? digitsValue(QStringView(full).mid(30, 2)) : -1;
    if (r.second < 0 || r.second > 59)
        return reject(DropReason::BadSeconds);
    r.card = card.toUpper();
    r.terminal = line.left(comma);
    return r;
}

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

namespace {
// Backups/Hatali.txt keeps one line per rejected line: when, where from (file:line), why, and
// the line itself with its control bytes escaped, tab-separated, CR LF.
QByteArray rejectedEntryKey(const QByteArray& fromAndLine, const QByteArray& text) { return fromAndLine + '\t' + text; }

// The entries (source:line and text) that Hatali.txt got at or after `since`: a run interrupted
// after keeping its rejected lines, before the pending file was changed, kept them then. Only
// the file's end is read; entries are appended in time order.
QSet<QByteArray> entriesKeptSince(const QString& path, const QDateTime& since)
{
    QSet<QByteArray> out;
    QFile f(path);
    if (!since.isValid() || !f.open(QIODevice::ReadOnly))
        return out;
    constexpr qint64 kTail = 64LL * 1024 * 1024;
    const qint64 size = f.size();
    if (size > kTail)
        f.seek(size - kTail);
    const QByteArray sinceText = since.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 4)
            continue;   // the end of the file, or a line cut short by a full disk
        if (fields.at(0) < sinceText)
            break;
        out.insert(rejectedEntryKey(fields.at(1), fields.mid(3).join('\t')));
    }
    return out;
}

// Appends the rejected lines to Backups/Hatali.txt, whole (a write that fails part-way is cut
// back), and ends with the data on disk. A line already kept there since `fileChanged` (the
// pending file's last change) by a run that stopped before emptying the file is not kept
// again. Returns how many were already there.
int keepRejected(const QString& path, const QString& source, const QDateTime& now, const QDateTime& fileChanged,
                 const std::vector<Rejected>& lines)
{
    const QSet<QByteArray> kept = entriesKeptSince(path, fileChanged);
    QByteArray out;
    int before = 0;
    const QByteArray stamp = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
    const QByteArray from = escapedLine(source);
    for (const Rejected& r : lines) {
        const QByteArray where = from + ':' + QByteArray::number(r.line);
        const QByteArray text = escapedLine(r.text);
        if (kept.contains(rejectedEntryKey(where, text))) {
            ++before;
            continue;
        }
        out += stamp + '\t' + where + '\t' + dropReasonText(r.reason).toLatin1() + '\t' + text + "\r\n";
    }
    if (out.isEmpty())
        return before;
    QString error;
    if (!FolderFiles::appendLines(path, out, {}, &error) || !FolderFiles::syncToDisk(path))
        throw ProcessingError(QStringLiteral("processing: the readings were stored, but the rejected lines could not be "
                                             "kept: %1; the readings file was left as it is")
                                  .arg(error.isEmpty() ? QDir::toNativeSeparators(path) : error)
                                  .toStdString());
    return before;
}

// Removes the first `done` bytes (the lines processed, whose SHA-1 is `digest`) from the file,
// keeping whatever was appended after they were read. The file is replaced in one step, so
// that a crash leaves either the old file (whose readings a new run skips) or the new one.
void removeProcessed(const QString& path, qint64 done, const QByteArray& digest)
{
    auto failed = [&](const QString& why) {
        return ProcessingError(QStringLiteral("processing: the readings were stored, but %1 could not be emptied: %2; "
                                              "the readings it still holds will not be stored again")
                                   .arg(path, why)
                                   .toStdString());
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw failed(f.errorString());
    QCryptographicHash now(QCryptographicHash::Sha1);
    for (qint64 left = done; left > 0;) {
        const QByteArray part = f.read(std::min<qint64>(left, 1 << 20));
        if (part.isEmpty())
            break;
        now.addData(part);
        left -= part.size();
    }
    if (now.result() != digest)
        throw failed(QStringLiteral("it was changed while it was processed"));
    if (f.size() == done) {
        if (!f.resize(0))
            throw failed(f.errorString());
        f.close();
        return;
    }
    QSaveFile rest(path);
    if (!rest.open(QIODevice::WriteOnly))
        throw failed(rest.errorString());
    while (!f.atEnd()) {
        const QByteArray part = f.read(1 << 20);
        if (part.isEmpty() || rest.write(part) != part.size())
            throw failed(part.isEmpty() ? f.errorString() : rest.errorString());
    }
    f.close();
    if (!rest.commit())
        throw failed(rest.errorString());
}

// Reads the pending file in parts of whole lines, each at most a run's size: the byte-order
// mark decides the encoding once, and a part ends after its last complete line. Only the bytes
// the file held when it was opened are read; lines appended meanwhile wait for the next run.
class LineParts {
public:
    explicit LineParts(QFile& file) : file_(file), end_(file.size())
    {
        int bom = 0;
        encoding_ = fileEncoding(file_.peek(3), &bom);
        unit_ = encoding_ && *encoding_ != QStringConverter::Utf8 ? 2 : 1;
        const QByteArray mark = file_.read(bom);
        digest_.addData(mark);
        offset_ = bom;
    }

    bool atEnd() const { return fileDone() && pending_.isEmpty(); }
    qint64 consumed() const { return offset_; }
    QByteArray digest() const { return digest_.result(); }

    // The next part of at most `maxBytes` bytes. A line longer than that is skipped up to its
    // end and given back in `longLine` (its start), to be rejected.
    QStringList next(qint64 maxBytes, std::optional<QString>* longLine)
    {
        QByteArray bytes = pending_ + readFile(maxBytes - pending_.size());
        pending_.clear();
        if (bytes.isEmpty())
            return {};
        if (!fileDone()) {
            const qsizetype cut = lastLineEnd(bytes);
            if (cut < 0) {
                *longLine = splitLines(bytes.left(256), encoding_).value(0);
                skipLine(bytes);
                return {};
            }
            pending_ = bytes.mid(cut);
            bytes.truncate(cut);
        }
        take(bytes);
        return splitLines(bytes, encoding_);
    }

private:
    bool fileDone() const { return file_.pos() >= end_; }
    QByteArray readFile(qint64 most) { return file_.read(std::max<qint64>(0, std::min(most, end_ - file_.pos()))); }

    // Just after the last line end (LF, or CR) of `bytes`, on a code unit's border; -1 when none.
    qsizetype lastLineEnd(const QByteArray& bytes) const
    {
        const qsizetype whole = bytes.size() - bytes.size() % unit_;   // a code unit may be cut in two
        for (qsizetype i = whole - unit_; i >= 0; i -= unit_) {
            const bool last = i + unit_ == whole;
            const char lo = unit_ == 2 && *encoding_ == QStringConverter::Utf16BE ? bytes.at(i + 1) : bytes.at(i);
            const char hi = unit_ == 2 ? (*encoding_ == QStringConverter::Utf16BE ? bytes.at(i) : bytes.at(i + 1)) : 0;
            // A CR at the very end may be the first half of a CR LF: the line ends before it.
            if ((lo == '\n' || (lo == '\r' && !last)) && hi == 0)
                return i + unit_;
        }
        return -1;
    }
    void take(const QByteArray& bytes)
    {
        digest_.addData(bytes);
        offset_ += bytes.size();
    }
    // Reads on to the end of an overlong line, taking every byte of it.
    void skipLine(QByteArray bytes)
    {
        for (;;) {
            const qsizetype cut = lastLineEnd(bytes);
            if (cut >= 0) {
                take(bytes.left(cut));
                pending_ = bytes.mid(cut);
                return;
            }
            take(bytes.left(bytes.size() - bytes.size() % unit_));
            const QByteArray odd = bytes.right(bytes.size() % unit_);
            if (fileDone()) {
                take(odd);
                return;
            }
            bytes = odd + readFile(1 << 20);
        }
    }

    QFile& file_;
    const qint64 end_;
    std::optional<QStringConverter::Encoding> encoding_;
    int unit_ = 1;
    QByteArray pending_;
    qint64 offset_ = 0;
    QCryptographicHash digest_{QCryptographicHash::Sha1};
};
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
    LineParts parts(file);
    int lineBase = 0;
    bool listCleared = false;
    QSet<QString> listedCards;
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
        std::vector<Rejected> rejected;
        Summary summary = runOnce(lines, lineBase, impactLabel, now, listCleared, listedCards, rejected, progress);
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

    try {
        Dataset& t = ctx_.data->TanimsizQ();
        t.setSql(QStringLiteral("select * from tanimsizkartlar"));
        t.open();
    } catch (const std::exception&) {
        // The list is opened again by whoever shows it.
    }
    return total;
}

// One atomic run over `lines`: the transaction, repeated on a conflict, and on a cluster node
// that left the majority repeated on the next server of the connection that takes work.
Summary ReadingProcessor::runOnce(const QStringList& lines, int lineBase, const QString& impactLabel,
                                  const QDateTime& now, bool& listCleared, QSet<QString>& listedCards,
                                  std::vector<Rejected>& rejected, ProgressSink& progress)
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
        run.listCleared = listCleared;
        run.listedCards = listedCards;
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
            listCleared = run.listCleared;
            listedCards = run.listedCards;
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
