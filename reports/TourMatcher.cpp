#include "reports/TourMatcher.h"

#include "base/CalendarTime.h"

#include <algorithm>
#include <cmath>

namespace TourMatching {

namespace {

const QString kOrderError = QStringLiteral("Sıra Hata");
const QString kOk = QStringLiteral("*OK*");

// Texts compared the way the server compares them (case-insensitive collation, trailing
// blanks ignored), so the in-memory match selects the rows a statement would.
QString fold(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n).toCaseFolded();
}

double dayMinutes(const QDate& d) { return double(CalendarTime::kZamanEpoch.daysTo(d)) * 1440.0; }

// Minutes since 30.12.1899 of a date and an HH:MM text; NaN when either is unreadable.
// Plain arithmetic: no time zone is consulted.
double minutesAt(const QDate& d, const QString& saat)
{
    if (!d.isValid())
        return qQNaN();
    const int m = CalendarTime::minutesOfDay(saat);
    if (m < 0 || m >= 1440)
        return qQNaN();
    return dayMinutes(d) + m;
}

qint64 elapsedMinutes(double a, double b) { return std::llabs(std::llround(a - b)); }

// The elapsed text of a number of minutes: hours with at least two digits, ":", minutes with two.
QString elapsedText(qint64 m)
{
    auto format = [](qint64 v) {
        return QStringLiteral("%1:%2").arg(v / 60, 2, 10, QLatin1Char('0')).arg(v % 60, 2, 10, QLatin1Char('0'));
    };
    // The intervals of a report repeat a few texts hundreds of thousands of times: the
    // texts of a week's minutes are made once and shared.
    constexpr qint64 kCached = 7 * 1440;
    if (m >= kCached)
        return format(m);
    thread_local QVector<QString> made(kCached);
    QString& text = made[m];
    if (text.isNull())
        text = format(m);
    return text;
}

// One patroller's round: patroller number, start date and start time.
struct RoundKey {
    qint64 patroller = 0;
    bool noPatroller = true;
    qint64 day = 0;
    QString start;
    bool operator==(const RoundKey& o) const
    {
        return patroller == o.patroller && noPatroller == o.noPatroller && day == o.day && start == o.start;
    }
};
size_t qHash(const RoundKey& k, size_t seed = 0) { return qHashMulti(seed, k.patroller, k.day, k.start); }

RoundKey roundKey(const QVariant& kayitno, const QDate& tarihBasla, const QString& saatBasla)
{
    RoundKey k;
    k.noPatroller = kayitno.isNull();
    k.patroller = k.noPatroller ? 0 : kayitno.toLongLong();
    k.day = tarihBasla.isValid() ? tarihBasla.toJulianDay() : 0;
    k.start = saatBasla;
    return k;
}

// Names the run meets over and over (checkpoints, patrollers), each folded once and given
// a small number: equal folded names share it. A name is looked up by its own text, so a
// row costs one hash lookup.
class NameIds {
public:
    int id(const QString& raw)
    {
        auto it = byRaw_.constFind(raw);
        if (it != byRaw_.constEnd())
            return it.value();
        const QString f = fold(raw);
        auto fit = byFolded_.constFind(f);
        const int n = fit != byFolded_.constEnd() ? fit.value() : int(byFolded_.size());
        if (fit == byFolded_.constEnd())
            byFolded_.insert(f, n);
        byRaw_.insert(raw, n);
        return n;
    }

private:
    QHash<QString, int> byRaw_, byFolded_;
};

// The texts of the rows, each made once: rows that show the same text share it.
class TextPool {
public:
    SharedText get(const QString& text)
    {
        if (text.isNull())
            return {};
        auto it = texts_.constFind(text);
        if (it == texts_.constEnd())
            it = texts_.insert(text, SharedText(text));
        return it.value();
    }

private:
    QHash<QString, SharedText> texts_;
};

bool listedBefore(const ScratchRow& a, const ScratchRow& b)
{
    // order by TarihBasla, SaatBasla, Zaman, then storing order; an empty date sorts first
    if (a.tarihBasla != b.tarihBasla) {
        if (!a.tarihBasla.isValid())
            return true;
        if (!b.tarihBasla.isValid())
            return false;
        return a.tarihBasla < b.tarihBasla;
    }
    if (a.saatBasla != b.saatBasla)
        return a.saatBasla.str() < b.saatBasla.str();
    if (a.zaman != b.zaman)
        return a.zaman < b.zaman;
    return a.kayitno < b.kayitno;
}

// The last reading of every round met: the selected rows, raised by the rounds' readings
// beyond them.
QHash<RoundKey, double> lastReadings(const QVector<Movement>& moves, const QVector<RoundEnd>& beyond)
{
    QHash<RoundKey, double> last;
    for (const Movement& m : moves) {
        const RoundKey key = roundKey(m.kayitno, m.tarihBasla, m.saatBasla);
        auto it = last.find(key);
        if (it == last.end())
            last.insert(key, m.zaman);
        else if (m.zaman > it.value())
            it.value() = m.zaman;
    }
    for (const RoundEnd& e : beyond) {
        auto it = last.find(roundKey(e.kayitno, e.tarihBasla, e.saatBasla));
        if (it != last.end() && e.zaman > it.value())
            it.value() = e.zaman;
    }
    return last;
}

// The tour's checkpoints and rules as the matching asks them. The tour's checkpoints are
// numbered first, so a number at or past their count is no checkpoint of the tour.
struct TourRules {
    NameIds points;
    QVector<QVector<double>> positionsOf;   // checkpoint number -> its positions in the tour
    QVector<int> positionPoint;             // position index -> checkpoint number
    int tourPoints = 0;
    bool ordered = false;
    int limit = -1;                         // longest round in minutes; -1: none

    explicit TourRules(const TourDefinition& tour)
    {
        for (const TourPosition& p : tour.positions) {
            const int id = points.id(p.nokta);
            positionsOf.resize(std::max(int(positionsOf.size()), id + 1));
            positionsOf[id].push_back(p.sirano);
            positionPoint << id;
        }
        tourPoints = int(positionsOf.size());
        ordered = tour.sirali.trimmed() == QLatin1String("E");
        if (!tour.enFazla.isEmpty() && tour.enFazla != QLatin1String("00:00"))
            limit = CalendarTime::durationMinutes(tour.enFazla);
    }
};

// What the tour report notes on a reading: its place in its round, the time since the
// reading before, and whether the round ran too long or out of order.
struct Note {
    QString sure, aciklama;
    int sira = 0;
    bool over = false, outOfOrder = false;
};

// Follows the rounds through the readings, which come round by round (one patroller's
// round: patroller, start date and start time together).
class RoundTracker {
public:
    RoundTracker(TourRules& rules, QHash<RoundKey, double> last) : rules_(rules), last_(std::move(last)) {}

    Note note(const Movement& m)
    {
        const RoundKey key = roundKey(m.kayitno, m.tarihBasla, m.saatBasla);
        if (prev_ && key == prevKey_) {
            reference_ = minutesAt(prev_->tarih, prev_->saat);
            ++position_;
        } else {
            roundStart_ = minutesAt(m.tarihBasla, m.saatBasla);
            reference_ = roundStart_;
            position_ = 1;
            const auto it = last_.constFind(key);
            haveLast_ = it != last_.constEnd();
            lastZaman_ = haveLast_ ? it.value() : 0;
        }
        prevKey_ = key;
        prev_ = &m;

        Note n;
        n.sira = position_;
        const double reading = minutesAt(m.tarih, m.saat);
        if (!qIsNaN(reading) && !qIsNaN(reference_))
            n.sure = elapsedText(elapsedMinutes(reading, reference_));
        // The round's whole duration, on its last reading only.
        qint64 total = 0;
        if (haveLast_ && m.zaman == lastZaman_ && !qIsNaN(reading) && !qIsNaN(roundStart_))
            total = elapsedMinutes(reading, roundStart_);
        if (rules_.limit >= 0 && total != 0 && total > rules_.limit) {
            n.aciklama = QStringLiteral("Fazla ") + elapsedText(total);
            n.over = true;
        }
        if (rules_.ordered && !inOrder(m.nokta, n.sira)) {
            n.aciklama += kOrderError;
            n.outOfOrder = true;
        }
        return n;
    }

private:
    // The reading is in order when its place in the round is one of the positions its
    // checkpoint holds in the tour.
    bool inOrder(const QString& nokta, int sira)
    {
        const int point = rules_.points.id(nokta);
        return !nokta.isEmpty() && point < rules_.tourPoints && rules_.positionsOf[point].contains(double(sira));
    }

    TourRules& rules_;
    const QHash<RoundKey, double> last_;
    RoundKey prevKey_;
    const Movement* prev_ = nullptr;
    double reference_ = qQNaN(), roundStart_ = qQNaN();
    int position_ = 0;
    double lastZaman_ = 0;
    bool haveLast_ = false;
};

class Matcher {
public:
    Matcher(MatchInput& in, MatchResult& out) : in_(in), out_(out), rules_(in.tour), rows_(out.rows) {}

    void run(const MatchProgress& progress)
    {
        reserveRows();
        addReadings(progress);
        // The readings are all in rows now; their memory serves the listing built below.
        in_.movements = QVector<Movement>();
        indexRoundStarts();
        expandSchedule();
        keepNotesOfTourRounds();
        buildListing();
    }

private:
    struct Start {
        double abs;
        double kayitno;
        int row;
    };

    void reserveRows();
    void addReadings(const MatchProgress& progress);
    ScratchRow readingRow(const Movement& m, const SharedText& fullName);
    void indexRoundStarts();
    void expandSchedule();
    void occurrence(const QDate& day, const TourStart& start);
    void addRow(const QDate& day, const SharedText& saat, double zaman, const SharedText& devriye,
                const SharedText& nokta, const SharedText& saatBasla, const QDate& tarihBasla, ScratchRow::Mark mark);
    void keepNotesOfTourRounds();
    void buildListing();

    MatchInput& in_;
    MatchResult& out_;
    TourRules rules_;
    QVector<ScratchRow>& rows_;
    double counter_ = 1;
    TextPool texts_;
    const SharedText terminal_{in_.pen.left(20)};
    const SharedText ok_{kOk};
    const SharedText notPerformed_{in_.notPerformed};
    const SharedText addedLabel_{in_.kind == ReportKind::Tour ? in_.uncheckedLabel.left(40) : QString()};
    QString startText_;
    SharedText startShared_;
    OptionalNumber startN_ = minutesOfStart(QString());
    QVector<Start> starts_;   // every reading's round start, in time order
    // The round starts of every patroller's readings of each of the tour's checkpoints
    // (patroller number -> checkpoint number -> starts); other checkpoints are never asked.
    NameIds patrollers_;
    QVector<QVector<QVector<double>>> readStarts_;
    // Tour report: the round of every reading row and its order and duration flags (indexed
    // like the reading rows, which come first), and the rounds found walking an occurrence.
    // Rounds are numbered as they come; a reading row keeps its round's number and what is
    // noted on it, compactly (the elapsed time is in the row already).
    struct KeptNote {
        SharedText aciklama;
        int sira = 0;
        bool over = false, outOfOrder = false;
    };
    QHash<RoundKey, int> roundIds_;
    QVector<int> roundOfRow_;
    QVector<KeptNote> noteOfRow_;
    QVector<bool> tourRound_;   // by round number
};

// Room for every reading row and every row the schedule may add (an occurrence adds at most
// one row per position and one for itself), so the rows never move.
void Matcher::reserveRows()
{
    const QVector<Movement>& moves = in_.movements;
    qint64 readingRows = 0;
    int times = 0;
    for (int i = 0; i < moves.size(); ++i) {
        const Movement& m = moves[i];
        if (i == 0 || m.adi != moves[i - 1].adi || m.soyadi != moves[i - 1].soyadi)
            times = in_.checked.value(m.adi + QLatin1Char(' ') + m.soyadi, 0);
        readingRows += times;
    }
    const qint64 days = in_.firstDay.isValid() && in_.lastDay.isValid()
        ? std::max<qint64>(0, in_.firstDay.daysTo(in_.lastDay) + 1) : 0;
    rows_.reserve(readingRows + days * in_.tour.starts.size() * (in_.tour.positions.size() + 1));
}

// A. One row per reading and checked item of its patroller's name.
void Matcher::addReadings(const MatchProgress& progress)
{
    const QVector<Movement>& moves = in_.movements;
    const bool tourReport = in_.kind == ReportKind::Tour;
    RoundTracker rounds(rules_, tourReport ? lastReadings(moves, in_.roundEnds) : QHash<RoundKey, double>());
    QString lastAdi, lastSoyadi;
    SharedText fullName;
    int times = 0;
    RoundKey lastRound;
    int roundId = -1;
    for (int i = 0; i < moves.size(); ++i) {
        const Movement& m = moves[i];
        const Note note = tourReport ? rounds.note(m) : Note();
        const RoundKey round = tourReport ? roundKey(m.kayitno, m.tarihBasla, m.saatBasla) : RoundKey();
        // Rows come patroller by patroller: the name and its checked count are looked up
        // once per patroller.
        if (i == 0 || m.adi != lastAdi || m.soyadi != lastSoyadi) {
            lastAdi = m.adi;
            lastSoyadi = m.soyadi;
            fullName = texts_.get(m.adi + QLatin1Char(' ') + m.soyadi);
            times = in_.checked.value(fullName.str(), 0);
        }
        const SharedText sure = tourReport && times > 0 ? texts_.get(note.sure) : SharedText();
        if (tourReport && times > 0 && (roundId < 0 || !(round == lastRound))) {
            // Readings come round by round: the number is looked up when the round changes.
            lastRound = round;
            auto it = roundIds_.constFind(round);
            if (it == roundIds_.constEnd()) {
                it = roundIds_.insert(round, int(roundIds_.size()));
                tourRound_.push_back(false);
            }
            roundId = it.value();
        }
        const KeptNote kept = tourReport && times > 0
            ? KeptNote{texts_.get(note.aciklama), note.sira, note.over, note.outOfOrder} : KeptNote();
        for (int k = 0; k < times; ++k) {
            ScratchRow r = readingRow(m, fullName);
            if (tourReport) {
                r.sure = sure;
                // Position and flags are kept once the schedule shows the round walked this
                // tour (keepNotesOfTourRounds).
                roundOfRow_.push_back(roundId);
                noteOfRow_.push_back(kept);
                ++out_.counters.readings;
            }
            rows_.push_back(std::move(r));
        }
        if (progress && (i & 63) == 63)
            progress(i + 1);
    }
    if (progress)
        progress(int(moves.size()));
}

ScratchRow Matcher::readingRow(const Movement& m, const SharedText& fullName)
{
    ScratchRow r;
    r.reading = true;
    r.kayitno = counter_++;
    r.terminal = terminal_;
    r.devriye = fullName;
    r.nokta = texts_.get(m.nokta);
    r.girisNum = m.girisNum;
    // A round over midnight counts its next day's readings from the day before.
    if (!m.girisNum.isNull() && m.tarihBasla.isValid() && m.tarih.isValid() && std::abs(m.tarihBasla.daysTo(m.tarih)) == 1)
        r.girisNum = m.girisNum.toDouble() + 1440.0;
    r.tarih = m.tarih;
    r.saat = texts_.get(m.saat);
    if (m.saatBasla != startText_ || startShared_.isNull() != m.saatBasla.isNull()) {
        // Readings come round by round: the start and its minutes change rarely.
        startText_ = m.saatBasla;
        startShared_ = texts_.get(startText_);
        startN_ = minutesOfStart(startText_);
    }
    r.saatBasla = startShared_;
    r.tarihBasla = m.tarihBasla;
    r.saatBaslaN = startN_;
    r.bilgi = ok_;
    r.zaman = zamanOf(m.tarih, m.saat);
    return r;
}

void Matcher::indexRoundStarts()
{
    int lastPatroller = -1;
    const QString* lastDevriye = nullptr;
    for (int i = 0; i < rows_.size(); ++i) {
        const ScratchRow& r = rows_[i];
        if (r.saatBaslaN.isNull() || !r.tarihBasla.isValid())
            continue;
        const double abs = dayMinutes(r.tarihBasla) + r.saatBaslaN.toDouble();
        starts_.push_back({abs, r.kayitno, i});
        const int point = rules_.points.id(r.nokta);
        if (point >= rules_.tourPoints)
            continue;
        // Readings come patroller by patroller.
        if (!lastDevriye || *lastDevriye != r.devriye) {
            lastPatroller = patrollers_.id(r.devriye);
            lastDevriye = &r.devriye.str();
            if (lastPatroller >= readStarts_.size())
                readStarts_.resize(lastPatroller + 1, QVector<QVector<double>>(rules_.tourPoints));
        }
        readStarts_[lastPatroller][point].push_back(abs);
    }
    std::sort(starts_.begin(), starts_.end(),
              [](const Start& a, const Start& b) { return a.abs != b.abs ? a.abs < b.abs : a.kayitno < b.kayitno; });
    for (auto& perPoint : readStarts_)
        for (auto& list : perPoint)
            std::sort(list.begin(), list.end());
}

// B. The schedule over every day of the range, matched against the rounds walked.
void Matcher::expandSchedule()
{
    for (QDate d = in_.firstDay; d.isValid() && d <= in_.lastDay; d = d.addDays(1))
        for (const TourStart& st : in_.tour.starts)
            occurrence(d, st);
}

void Matcher::occurrence(const QDate& d, const TourStart& st)
{
    const TourDefinition& tour = in_.tour;
    const double dayAbs = dayMinutes(d);
    const double a = dayAbs + st.saatNum - tour.baslaTol;
    const double b = dayAbs + st.saatNum + tour.bitTol;
    const SharedText saat = texts_.get(st.saat.left(5));
    const double zaman = zamanOf(d, saat);
    const bool inRange = zaman >= in_.startMin && zaman <= in_.endMin;
    ++out_.occurrences;
    if (inRange)
        ++out_.occurrencesInRange;
    const auto found = std::lower_bound(starts_.cbegin(), starts_.cend(), a,
                                        [](const Start& s, double v) { return s.abs < v; });
    if (found == starts_.cend() || found->abs > b) {
        // Nobody has walked it, but its window is still open (or still to come): it is
        // neither walked nor missed yet.
        if (b >= in_.nowMin) {
            if (inRange)
                ++out_.counters.notYetDue;
            return;
        }
        if (inRange)
            ++out_.counters.notPerformed;
        addRow(d, saat, zaman, notPerformed_, SharedText(), saat, d, ScratchRow::Mark::Missed);
        for (const TourPosition& p : tour.positions)
            if (!p.nokta.isEmpty())
                addRow(d, saat, zaman, notPerformed_, texts_.get(p.nokta), saat, d, ScratchRow::Mark::Missed);
        return;
    }
    if (inRange)
        ++out_.walked;
    // The earliest round in the window is examined: its patroller must have read every
    // position in a round that starts inside the window.
    // (The round's values are copied: adding rows may move the rows.)
    // Every round that starts inside the window walks this occurrence of the tour.
    for (auto it = found; it != starts_.cend() && it->abs <= b; ++it)
        if (it->row < roundOfRow_.size())
            tourRound_[roundOfRow_[it->row]] = true;
    const SharedText devriye = rows_[found->row].devriye;
    const SharedText saatBasla = rows_[found->row].saatBasla;
    const QDate tarihBasla = rows_[found->row].tarihBasla;
    const int patroller = patrollers_.id(devriye);
    for (int k = 0; k < tour.positions.size(); ++k) {
        const TourPosition& p = tour.positions[k];
        if (p.nokta.isEmpty())
            continue;
        bool read = false;
        if (patroller < readStarts_.size()) {
            const QVector<double>& list = readStarts_[patroller][rules_.positionPoint[k]];
            const auto x = std::lower_bound(list.cbegin(), list.cend(), a);
            read = x != list.cend() && *x <= b;
        }
        if (!read)
            addRow(d, saat, zaman, devriye, texts_.get(p.nokta), saatBasla, tarihBasla, ScratchRow::Mark::Unchecked);
    }
}

void Matcher::addRow(const QDate& day, const SharedText& saat, double zaman, const SharedText& devriye,
                     const SharedText& nokta, const SharedText& saatBasla, const QDate& tarihBasla,
                     ScratchRow::Mark mark)
{
    ScratchRow r;
    r.kayitno = counter_++;
    r.terminal = terminal_;
    r.devriye = devriye;
    r.nokta = nokta;
    r.tarih = day;
    r.saat = saat;
    r.saatBasla = saatBasla;
    r.saatBaslaN = minutesOfStart(saatBasla);
    r.tarihBasla = tarihBasla;
    r.zaman = zaman;
    r.aciklama = addedLabel_;
    r.mark = in_.kind == ReportKind::Tour ? mark : ScratchRow::Mark::None;
    rows_.push_back(std::move(r));
}

// A reading's position in its round, "Sıra Hata" and "Fazla" belong to this tour's rounds:
// only a round that starts inside the window of one of its occurrences is measured against its positions and
// its longest duration, and only its flags are counted. A reading of any other round (another
// tour's, or no tour's) is listed with its elapsed time, without position or flags.
void Matcher::keepNotesOfTourRounds()
{
    // Asked for only this tour's rounds: the readings of other rounds are dropped here, before
    // the listing and the store, so the counters, the stored table and the listing agree.
    QVector<bool> drop;
    if (in_.onlyThisTour)
        drop.resize(roundOfRow_.size());
    for (int i = 0; i < roundOfRow_.size(); ++i) {
        const KeptNote& note = noteOfRow_[i];
        ScratchRow& r = rows_[i];
        const bool tourRound = tourRound_[roundOfRow_[i]];
        if (in_.onlyThisTour && !tourRound) {
            drop[i] = true;
            --out_.counters.readings;
            continue;
        }
        if (tourRound) {
            r.sira = double(note.sira);
            r.aciklama = note.aciklama;
            out_.counters.overLimit += note.over ? 1 : 0;
            out_.counters.orderErrors += note.outOfOrder ? 1 : 0;
            // Both on one reading: the order error is the mark (both texts are in Aciklama).
            if (note.outOfOrder)
                r.mark = ScratchRow::Mark::OrderError;
            else if (note.over)
                r.mark = ScratchRow::Mark::OverLimit;
        }
    }
    roundOfRow_ = QVector<int>();
    noteOfRow_ = QVector<KeptNote>();
    roundIds_ = QHash<RoundKey, int>();
    tourRound_ = QVector<bool>();
    if (!drop.isEmpty()) {
        int kept = 0;
        for (int i = 0; i < rows_.size(); ++i)
            if (i >= drop.size() || !drop[i]) {
                if (kept != i)
                    rows_[kept] = std::move(rows_[i]);
                ++kept;
            }
        rows_.resize(kept);
    }
}

// The listing: rows with a checkpoint inside the range (the unchecked-checkpoint report lists
// the added rows only), with the count of unchecked rows.
void Matcher::buildListing()
{
    const bool tourReport = in_.kind == ReportKind::Tour;
    const QString label = tourReport ? in_.uncheckedLabel.left(40) : QString();
    for (int i = 0; i < rows_.size(); ++i) {
        const ScratchRow& r = rows_[i];
        if (r.nokta.isEmpty() || r.zaman < in_.startMin || r.zaman > in_.endMin)
            continue;
        if (!tourReport && r.reading)
            continue;
        out_.listing.push_back(i);
        if (tourReport && !r.reading && r.aciklama == label)
            ++out_.counters.unchecked;
    }
    const QVector<ScratchRow>& rows = rows_;
    if (tourReport)
        std::stable_sort(out_.listing.begin(), out_.listing.end(),
                         [&](int x, int y) { return listedBefore(rows[x], rows[y]); });
    else
        std::stable_sort(out_.listing.begin(), out_.listing.end(), [&](int x, int y) {
            return rows[x].zaman != rows[y].zaman ? rows[x].zaman < rows[y].zaman : rows[x].kayitno < rows[y].kayitno;
        });
}

} // namespace

MatchResult match(MatchInput input, const MatchProgress& progress)
{
    MatchResult out;
    Matcher(input, out).run(progress);
    return out;
}

double zamanOf(const QDate& d, const QString& saat)
{
    if (!d.isValid())
        return 0;
    const int m = CalendarTime::minutesOfDay(saat);
    return dayMinutes(d) + (m < 0 ? 0 : m);
}

QVariant minutesOfStart(const QString& s)
{
    int h = 0, m = 0;
    if (s.size() != 5 || !CalendarTime::hourAndMinute(s, h, m))
        return QVariant(QMetaType(QMetaType::Double));
    return double(h * 60 + m);
}

} // namespace TourMatching
