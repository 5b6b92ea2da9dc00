#include "processing/PatrolRules.h"

#include "base/CalendarTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Processing {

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
    undefinedListReplaced = undefinedListReplaced || later.undefinedListReplaced;
}

QString cardKey(const QString& card)
{
    QString k = card;
    while (!k.isEmpty() && k.back() == QLatin1Char(' '))
        k.chop(1);
    return k.toUpper();
}

QString readingIdentity(const QByteArray& terminal, const QString& card, const QString& when)
{
    return QString::fromLatin1(terminal.toHex()) + QLatin1Char('|') + card + QLatin1Char('|') + when;
}

namespace {

QString isoDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The round a patroller's stored start names, as DevriyeTarih holds it; empty when the start
// is unknown or its time is no valid time.
QString roundOf(const QDate& tarih, const QString& saat)
{
    const int start = plainMinutes(saat);
    if (!tarih.isValid() || start < 0)
        return {};
    return isoDate(tarih) + QLatin1Char(' ') + CalendarTime::hhmm(start) + QStringLiteral(":00");
}

const QDate kZamanEpoch(1899, 12, 30);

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

// One part's work: the snapshot indexed once, the movement rows of the part kept in memory.
class Rules {
public:
    Rules(const MasterData& master, const Snapshot& snapshot, UndefinedListState& list, RulesResult& out)
        : m_(master), list_(list), out_(out), s_(out.counters), patrollers_(master.patrollers)
    {
        for (size_t i = 0; i < patrollers_.size(); ++i) {
            const Patroller& p = patrollers_[i];
            if (p.hasCard && !patrollerByCard_.contains(p.key))
                patrollerByCard_.insert(p.key, int(i));
        }
        nextKimlik_ = snapshot.nextKimlik;
        index(snapshot);
    }

    void apply(const std::vector<CutLine>& lines, int lineBase, const Snapshot& snapshot,
               const std::function<void(int)>& beforeLine);

private:
    void index(const Snapshot& snapshot);
    void reject(int line, DropReason why, const QString& text);
    struct Outcome {
        char sonuc = '-';
        bool listed = false;
    };
    Outcome handle(const Reading& r);
    void personalCard(int index, const Reading& r);
    int activePatroller() const;
    void appendMovement(const Patroller& p, const Reading& r, const QVariant& nokta, const QVariant& olay);
    bool repeated(const QString& key, qint64 zaman) const;
    void keepSureOnLatestOnly(const QString& key, const QString& round);
    bool attachEvent(const QString& name, const QDate& date);
    bool listUndefined(const Reading& r, bool counted = true);

    const MasterData& m_;
    UndefinedListState& list_;
    RulesResult& out_;
    Summary& s_;

    std::vector<Patroller> patrollers_;      // as the part's personal cards leave them
    QHash<QString, int> patrollerByCard_;    // first row with the card
    QHash<QString, bool> seen_;              // identities of this part's readings

    qint64 nextKimlik_ = 1;
    std::vector<Movement>& rows() { return out_.inserts; }
    QHash<QString, std::vector<qint64>> runZaman_;   // card -> Zaman of this part's rows, sorted
    QHash<QString, int> runLatestInRound_;           // card|round -> row
    QHash<QDate, int> runLatestOfDay_;               // reading date -> row

    QHash<QString, std::vector<qint64>> dbZaman_;        // card -> Zaman of stored rows, sorted
    QHash<QString, QHash<QString, Latest>> dbRounds_;    // round -> card -> latest stored row
    QHash<QDate, Latest> dbLatestForEvent_;              // event day -> latest stored row
};

// The stored rows as the rules ask for them. An event read on day D goes to the latest row
// (by Zaman) with Zaman within D-1 and D and Tarih from D-1 00:00 to D 00:00.
void Rules::index(const Snapshot& snapshot)
{
    for (const StoredMovement& row : snapshot.movements) {
        if (!row.round.isEmpty()) {
            Latest l{row.kimlik, row.zaman.value_or(-std::numeric_limits<double>::infinity())};
            QHash<QString, Latest>& round = dbRounds_[row.round];
            const auto it = round.constFind(row.card);
            if (it == round.constEnd() || later(l, *it))
                round.insert(row.card, l);
        }
        if (!row.zaman)
            continue;
        dbZaman_[row.card].push_back(qint64(std::llround(*row.zaman)));
        if (!row.tarih.isValid())
            continue;
        const QDate zamanDay = kZamanEpoch.addDays(qint64(std::floor(*row.zaman / 1440.0)));
        const QDate tarihDay = row.tarih.date();
        const bool midnight = row.tarih.time() == QTime(0, 0);
        const Latest l{row.kimlik, *row.zaman};
        for (const QDate& d : {zamanDay, zamanDay.addDays(1)}) {
            const bool tarihFits = d == tarihDay.addDays(1) || (midnight && d == tarihDay);
            if (!tarihFits)
                continue;
            const auto it = dbLatestForEvent_.constFind(d);
            if (it == dbLatestForEvent_.constEnd() || later(l, *it))
                dbLatestForEvent_.insert(d, l);
        }
    }
    for (std::vector<qint64>& v : dbZaman_)
        std::sort(v.begin(), v.end());
}

void Rules::reject(int line, DropReason why, const QString& text)
{
    ++s_.dropped[why];
    if (s_.droppedLines.size() < Summary::kMaxDroppedListed)
        s_.droppedLines.append({line + 1, why, text.left(80)});
    out_.rejected.push_back({line + 1, why, text});
}

void Rules::apply(const std::vector<CutLine>& lines, int lineBase, const Snapshot& snapshot,
                  const std::function<void(int)>& beforeLine)
{
    s_.linesRead = int(lines.size());
    // A part with readings (processed now or before) replaces the undefined-card list.
    const bool anyReading = std::any_of(lines.begin(), lines.end(), [](const CutLine& c) { return c.reading.has_value(); });
    if (anyReading && !list_.cleared) {
        out_.clearUndefinedList = true;
        list_.cleared = true;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (beforeLine)
            beforeLine(int(i));
        const CutLine& c = lines[i];
        if (!c.reading) {
            reject(lineBase + int(i), c.reason, c.text);
            continue;
        }
        const Reading& r = *c.reading;
        const QString when = isoDate(r.date) + QLatin1Char(' ')
            + QTime(r.hour, r.minute, r.second).toString(QStringLiteral("hh:mm:ss"));
        const QString id = readingIdentity(r.terminal.toUtf8(), r.card, when);
        std::optional<bool> listedBefore;
        if (const auto it = seen_.constFind(id); it != seen_.constEnd())
            listedBefore = *it;
        else if (const auto jt = snapshot.ledger.constFind(id); jt != snapshot.ledger.constEnd())
            listedBefore = *jt;
        if (listedBefore) {
            // Stored before: nothing is done again. The undefined-card list shows the cards
            // of the latest run, so a card this reading put there is listed again.
            ++s_.alreadyProcessed;
            if (*listedBefore)
                listUndefined(r, false);
            continue;
        }
        const Outcome o = handle(r);
        seen_.insert(id, o.listed);
        out_.ledger.push_back({r.terminal, r.card, when, o.sonuc, o.listed});
    }
}

// What was done with one reading, for the ledger (see LedgerEntry::outcome); `listed` when the
// reading put its card on the undefined-card list.
Rules::Outcome Rules::handle(const Reading& r)
{
    const QString& key = r.card;
    // A personal card makes its patroller active and starts a round, even when the card is
    // also a checkpoint's or an event's.
    const auto pc = patrollerByCard_.constFind(key);
    if (pc != patrollerByCard_.constEnd()) {
        personalCard(*pc, r);
        return {'P', false};
    }
    const auto cp = m_.checkpointByCard.constFind(key);
    const int active = activePatroller();
    bool impact = false;
    if (key == kImpactCard && active >= 0) {
        appendMovement(patrollers_[size_t(active)], r, QVariant(), m_.impactOlay);
        ++s_.impacts;
        impact = true;
    }
    if (cp != m_.checkpointByCard.constEnd() && active >= 0) {
        const Patroller& p = patrollers_[size_t(active)];
        if (repeated(key, r.zaman())) {
            ++s_.repeatedVisits;
            return {impact ? 'I' : 'R', false};
        }
        keepSureOnLatestOnly(key, roundOf(p.tarih, p.saat));
        appendMovement(p, r, *cp, QVariant());
        ++s_.movements;
        return {'M', false};
    }
    const auto ev = m_.eventByCard.constFind(key);
    if (ev != m_.eventByCard.constEnd()) {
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

int Rules::activePatroller() const
{
    for (size_t i = 0; i < patrollers_.size(); ++i)
        if (patrollers_[i].aktif)
            return int(i);
    return -1;
}

void Rules::personalCard(int index, const Reading& r)
{
    Patroller& p = patrollers_[size_t(index)];
    out_.patrollerChanges.push_back({p.kayitno, r.date, r.time(), r.card});
    p.aktif = true;
    p.tarih = r.date;
    p.saat = r.time();
    for (Patroller& o : patrollers_)
        if (o.aktif && o.hasCard && o.key != r.card)
            o.aktif = false;
    ++s_.patrollerCards;
}

void Rules::appendMovement(const Patroller& p, const Reading& r, const QVariant& nokta, const QVariant& olay)
{
    Movement m;
    m.kimlik = nextKimlik_++;
    m.kartno = r.card;
    m.adi = p.adi;
    m.soyadi = p.soyadi;
    m.adSoyad = (p.adi + QLatin1Char(' ') + p.soyadi).left(Schema::kAdSoyadWidth);
    m.kayitno = p.kayitno;
    m.tarih = r.date;
    m.saat = r.time();
    m.tarihBasla = p.tarih.isValid() ? QVariant(isoDate(p.tarih)) : QVariant();
    m.saatBasla = p.saat.isNull() ? QVariant() : QVariant(p.saat);
    const int start = plainMinutes(p.saat);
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
    m.terminal = r.terminal.isEmpty() ? m_.terminal : QVariant(r.terminal.left(Schema::kTerminalWidth));
    m.zaman = r.zaman();
    const QString round = roundOf(p.tarih, p.saat);
    if (!round.isEmpty()) {
        m.devriyeTarih = round;
        const qint64 from = CalendarTime::zaman(p.tarih, start / 60, start % 60);
        m.sure = CalendarTime::hhmm(int(std::llabs(m.zaman - from) % 1440));
    }
    m.olay = olay;

    const int index = int(rows().size());
    rows().push_back(m);
    std::vector<qint64>& z = runZaman_[m.kartno];
    z.insert(std::upper_bound(z.begin(), z.end(), m.zaman), m.zaman);
    if (!round.isEmpty()) {
        const QString k = m.kartno + QLatin1Char('|') + round;
        const auto it = runLatestInRound_.constFind(k);
        if (it == runLatestInRound_.constEnd() || m.zaman >= rows()[size_t(*it)].zaman)
            runLatestInRound_.insert(k, index);
    }
    const auto d = runLatestOfDay_.constFind(m.tarih);
    if (d == runLatestOfDay_.constEnd() || m.zaman >= rows()[size_t(*d)].zaman)
        runLatestOfDay_.insert(m.tarih, index);
}

// The repeat test: any row of this card with Zaman from the reading's minute less the
// allowance up to the reading's minute.
bool Rules::repeated(const QString& key, qint64 zaman) const
{
    const qint64 from = zaman - m_.allowance;
    auto within = [&](const std::vector<qint64>& v) {
        const auto it = std::lower_bound(v.begin(), v.end(), from);
        return it != v.end() && *it <= zaman;
    };
    const auto db = dbZaman_.constFind(key);
    if (db != dbZaman_.constEnd() && within(*db))
        return true;
    const auto rn = runZaman_.constFind(key);
    return rn != runZaman_.constEnd() && within(*rn);
}

// Within one round only the latest reading of a checkpoint keeps its Sure: the latest row of
// this card in this round (by Zaman) has its Sure emptied before the new row is written.
void Rules::keepSureOnLatestOnly(const QString& key, const QString& round)
{
    if (round.isEmpty())
        return;
    std::optional<Latest> best;
    const auto rounds = dbRounds_.constFind(round);
    if (rounds != dbRounds_.constEnd()) {
        const auto db = rounds->constFind(key);
        if (db != rounds->constEnd())
            best = *db;
    }
    int runRow = -1;
    const auto rn = runLatestInRound_.constFind(key + QLatin1Char('|') + round);
    if (rn != runLatestInRound_.constEnd()) {
        const Movement& m = rows()[size_t(*rn)];
        const Latest l{m.kimlik, double(m.zaman)};
        if (!best || later(l, *best)) {
            best = l;
            runRow = *rn;
        }
    }
    if (!best)
        return;
    if (runRow >= 0)
        rows()[size_t(runRow)].sure = QStringLiteral("");
    else
        out_.emptySure.insert(best->kimlik);
}

// An event becomes the Olay of the latest movement row (by Zaman) of the reading day or the
// day before, of any patroller and terminal.
bool Rules::attachEvent(const QString& name, const QDate& date)
{
    std::optional<Latest> best;
    const auto db = dbLatestForEvent_.constFind(date);
    if (db != dbLatestForEvent_.constEnd())
        best = *db;
    int runRow = -1;
    for (const QDate& d : {date.addDays(-1), date}) {
        const auto it = runLatestOfDay_.constFind(d);
        if (it == runLatestOfDay_.constEnd())
            continue;
        const Movement& m = rows()[size_t(*it)];
        const Latest l{m.kimlik, double(m.zaman)};
        if (!best || later(l, *best)) {
            best = l;
            runRow = *it;
        }
    }
    if (!best)
        return false;
    if (runRow >= 0) {
        rows()[size_t(runRow)].olay = name;
        rows()[size_t(runRow)].son = QStringLiteral("");
    } else {
        out_.eventOn.insert(best->kimlik, name);
    }
    return true;
}

// An unknown card is listed once per run, with its first reading. True when this reading
// put the card on the list.
bool Rules::listUndefined(const Reading& r, bool counted)
{
    if (counted)
        ++s_.undefinedReadings;
    if (list_.listed.contains(r.card))
        return false;
    list_.listed.insert(r.card);
    out_.undefined.push_back({r.date, r.card, r.time()});
    ++s_.undefinedCards;
    return true;
}

} // namespace

RulesResult applyPatrolRules(const std::vector<CutLine>& lines, int lineBase, const MasterData& master,
                             const Snapshot& snapshot, UndefinedListState& list,
                             const std::function<void(int)>& beforeLine)
{
    RulesResult out;
    Rules rules(master, snapshot, list, out);
    rules.apply(lines, lineBase, snapshot, beforeLine);
    return out;
}

SnapshotScope snapshotScope(const std::vector<CutLine>& lines, const MasterData& master)
{
    SnapshotScope scope;
    QSet<QDate> days;
    QSet<QString> rounds, personalCards;
    for (const Patroller& p : master.patrollers) {
        if (p.hasCard)
            personalCards.insert(p.key);
        if (!p.aktif)
            continue;
        const QString round = roundOf(p.tarih, p.saat);
        if (!round.isEmpty())
            rounds.insert(round);
    }
    for (const CutLine& c : lines) {
        if (!c.reading)
            continue;
        const Reading& r = *c.reading;
        // Calendar values, compared without any time zone.
        const QDateTime at(r.date, QTime(r.hour, r.minute, r.second), Qt::UTC);
        if (!scope.any || at < scope.firstReading)
            scope.firstReading = at;
        if (!scope.any || at > scope.lastReading)
            scope.lastReading = at;
        scope.any = true;
        days.insert(r.date);
        if (personalCards.contains(r.card))
            rounds.insert(roundOf(r.date, r.time()));
    }
    // Per reading day D: the repeat test reads [D - allowance, D + 1 day), the event look-up
    // [D - 1 day, D + 1 day).
    std::vector<std::pair<qint64, qint64>> ranges;
    ranges.reserve(size_t(days.size()));
    for (const QDate& d : days) {
        const qint64 start = CalendarTime::zaman(d, 0, 0);
        ranges.push_back({start - std::max<qint64>(master.allowance, 1440), start + 1440});
    }
    std::sort(ranges.begin(), ranges.end());
    for (const auto& r : ranges) {
        if (!scope.zamanRanges.empty() && r.first <= scope.zamanRanges.back().second)
            scope.zamanRanges.back().second = std::max(scope.zamanRanges.back().second, r.second);
        else
            scope.zamanRanges.push_back(r);
    }
    scope.rounds = QStringList(rounds.begin(), rounds.end());
    scope.rounds.sort();
    return scope;
}

} // namespace Processing
