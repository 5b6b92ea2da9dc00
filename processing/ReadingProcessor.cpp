#include "processing/ReadingProcessor.h"

#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
#include "store/BulkInsert.h"
#include "store/DataModule.h"
#include "store/RecordRules.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
    case DropReason::BadTime: return QStringLiteral("impossible time");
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

// Minutes after midnight of a stored "HH:MM" time; -1 when it is no valid time.
int validMinutes(const QString& hhmm)
{
    if (hhmm.size() < 5 || hhmm.at(2) != QLatin1Char(':'))
        return -1;
    const int h = digitsValue(QStringView(hhmm).mid(0, 2));
    const int m = digitsValue(QStringView(hhmm).mid(3, 2));
    if (h < 0 || m < 0 || h > 23 || m > 59)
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

[[noreturn]] void fail(const QSqlQuery& q, const char* what)
{
    throw DbError(QStringLiteral("%1: %2").arg(QLatin1String(what), q.lastError().text()).toStdString());
}

// The pending file's lines; a line ends at CR LF, LF or CR. 8-bit text.
QStringList splitLines(const QByteArray& bytes)
{
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r')
            continue;
        out << QString::fromLatin1(bytes.constData() + start, i - start);
        if (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        out << QString::fromLatin1(bytes.constData() + start, n - start);
    return out;
}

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
        const std::function<void(const char*, int)>& hook)
        : ctx_(ctx), db_(db), s_(summary), hook_(hook)
    {
    }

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
    void handle(const Reading& r);
    void personalCard(int index, const Reading& r);
    int activePatroller() const;
    void appendMovement(const Patroller& p, const Reading& r, const QVariant& nokta, const QVariant& olay);
    bool repeated(const QString& key, qint64 zaman, const QDate& date);
    void keepSureOnLatestOnly(const QString& key, const QVariant& round);
    bool attachEvent(const QString& name, const QDate& date);
    void listUndefined(const Reading& r);
    void writeAll();
    void insertRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows);

    AppContext& ctx_;
    QSqlDatabase& db_;
    Summary& s_;
    const std::function<void(const char*, int)>& hook_;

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

    QSet<QString> undefinedKeys_;
    std::vector<QVariantList> undefined_;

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

void Run::execute(const QStringList& lines, ProgressSink& progress, const QString& label)
{
    // The undefined-card list holds the cards of the latest run only.
    QSqlQuery del(db_);
    if (!del.exec(QStringLiteral("delete from tanimsizkartlar")))
        fail(del, "tanimsizkartlar");

    loadTerminal();
    loadMasterTables();
    nextKimlik_ = RecordRules::nextKey(*ctx_.data, QStringLiteral("gcdata"));
    QString label119 = ctx_.impactLabel;
    if (label119.isEmpty()) {
        try {
            label119 = ctx_.language.text(ctx_.language.findSection(QStringLiteral("AnaMenuFRM")), 119);
        } catch (const std::exception&) {
        }
    }
    impactOlay_ = storedImpactLabel(label119);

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

    s_.linesRead = int(lines.size());
    progress.start(int(lines.size()), label);
    for (int i = 0; i < lines.size(); ++i) {
        if (hook_)
            hook_("line", i);
        progress.step(i);
        const QString& line = lines.at(i);
        DropReason why = DropReason::ShortLine;
        std::optional<Reading> r;
        if (line.size() < 34)
            why = DropReason::ShortLine;
        else if (!hasTerminal_)
            why = DropReason::NoTerminal;
        else
            r = parseLine(line, &why);
        if (!r) {
            ++s_.dropped[why];
            if (s_.droppedLines.size() < Summary::kMaxDroppedListed)
                s_.droppedLines.append({i + 1, why, line.left(80)});
            continue;
        }
        handle(*r);
    }
    progress.step(int(lines.size()));
    if (hook_)
        hook_("write", 0);
    writeAll();
}

void Run::handle(const Reading& r)
{
    const QString& key = r.card;
    // A personal card makes its patroller active and starts a round, even when the card is
    // also a checkpoint's or an event's.
    const auto pc = patrollerByCard_.constFind(key);
    if (pc != patrollerByCard_.constEnd()) {
        personalCard(*pc, r);
        return;
    }
    const auto cp = checkpointByCard_.constFind(key);
    const int active = activePatroller();
    if (key == kImpactCard && active >= 0) {
        appendMovement(patrollers_[size_t(active)], r, QVariant(), impactOlay_);
        ++s_.impacts;
    }
    if (cp != checkpointByCard_.constEnd() && active >= 0) {
        const Patroller& p = patrollers_[size_t(active)];
        if (repeated(key, r.zaman(), r.date)) {
            ++s_.repeatedVisits;
            return;
        }
        const int start = validMinutes(p.saat);
        const QVariant round = p.tarih.isValid() && start >= 0
            ? QVariant(sqlDate(p.tarih) + QLatin1Char(' ') + CalendarTime::hhmm(start) + QStringLiteral(":00"))
            : QVariant();
        keepSureOnLatestOnly(key, round);
        appendMovement(p, r, *cp, QVariant());
        ++s_.movements;
        return;
    }
    const auto ev = eventByCard_.constFind(key);
    if (ev != eventByCard_.constEnd()) {
        if (attachEvent(*ev, r.date))
            ++s_.eventsAttached;
        else
            ++s_.eventsWithoutMovement;
        return;
    }
    listUndefined(r);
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
    m.terminal = terminal_;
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

// An unknown card is listed once per run, with its first reading.
void Run::listUndefined(const Reading& r)
{
    ++s_.undefinedReadings;
    if (undefinedKeys_.contains(r.card))
        return;
    undefinedKeys_.insert(r.card);
    undefined_.push_back({sqlDate(r.date), r.card, r.time(), 0});
    ++s_.undefinedCards;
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
    insertRows(QStringLiteral("tanimsizkartlar"),
               {QStringLiteral("Tarih"), QStringLiteral("Kartno"), QStringLiteral("Saat"), QStringLiteral("Kayitno")},
               undefined_);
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
    if (rest.at(26) != QLatin1Char(':'))
        return reject(DropReason::NoTimeColon);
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
    const QStringView time = QStringView(rest).mid(24, 5);
    r.hour = digitsValue(time.mid(0, 2));
    r.minute = digitsValue(time.mid(3, 2));
    if (r.hour < 0 || r.minute < 0 || r.hour > 23 || r.minute > 59)
        return reject(DropReason::BadTime);
    r.card = card.toUpper();
    return r;
}

ReadingProcessor::ReadingProcessor(AppContext& ctx) : ctx_(ctx) {}

Summary ReadingProcessor::run(ProgressSink& progress) { return runFile(PendingReadings::path(ctx_), progress); }

Summary ReadingProcessor::runFile(const QString& path, ProgressSink& progress)
{
    if (!ctx_.data || !ctx_.data->isConnected())
        throw ProcessingError("processing: the database is not connected");
    const QFileInfo info(path);
    if (!info.exists())
        throw ProcessingError(QStringLiteral("processing: the readings file %1 does not exist").arg(path).toStdString());
    if (info.size() > maxFileBytes)
        throw ProcessingError(QStringLiteral("processing: the readings file %1 holds %2 bytes, more than a reader's "
                                             "download can (at most %3); nothing was processed")
                                  .arg(path)
                                  .arg(info.size())
                                  .arg(maxFileBytes)
                                  .toStdString());
    QFile file(path);
    // Opened for writing as well, so that a file that could not be emptied afterwards is
    // refused before anything is stored.
    if (!file.open(QIODevice::ReadWrite))
        throw ProcessingError(QStringLiteral("processing: %1: %2").arg(path, file.errorString()).toStdString());
    const QStringList lines = splitLines(file.readAll());
    file.close();

    Summary summary;
    QSqlDatabase& db = ctx_.data->db();
    if (!db.transaction())
        throw ProcessingError(QStringLiteral("processing: no transaction: %1").arg(db.lastError().text()).toStdString());
    try {
        Run run(ctx_, db, summary, faultHook);
        run.execute(lines, progress, progressLabel);
        if (faultHook)
            faultHook("commit", 0);
        if (!db.commit())
            throw DbError(QStringLiteral("commit: %1").arg(db.lastError().text()).toStdString());
        progress.finish();
    } catch (const std::exception& e) {
        db.rollback();
        progress.finish();
        throw ProcessingError(QStringLiteral("processing: %1; nothing was stored and the readings file was kept")
                                  .arg(QString::fromUtf8(e.what()))
                                  .toStdString());
    }

    // Every reading is processed once: the file is emptied now that its rows are stored.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ProcessingError(QStringLiteral("processing: the readings were stored, but %1 could not be emptied: %2")
                                  .arg(path, file.errorString())
                                  .toStdString());
    file.close();

    try {
        Dataset& t = ctx_.data->TanimsizQ();
        t.setSql(QStringLiteral("select * from tanimsizkartlar"));
        t.open();
    } catch (const std::exception&) {
        // The list is opened again by whoever shows it.
    }
    return summary;
}

std::optional<Summary> processPendingReadings(AppContext& ctx, ProgressSink& progress)
{
    try {
        return ReadingProcessor(ctx).run(progress);
    } catch (const std::exception& e) {
        if (ctx.ui)
            ctx.ui->showError(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

} // namespace Processing
