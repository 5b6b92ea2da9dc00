#include "reports/TourMatching.h"

#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "reports/ReportDescriptor.h"
#include "store/BulkInsert.h"
#include "store/DataModule.h"
#include "store/DirectQuery.h"
#include "store/NativeConnection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <exception>
#include <span>
#include <thread>
#include <cmath>

namespace TourMatching {

namespace {

const QDate kEpoch(1899, 12, 30);
const QString kOrderError = QStringLiteral("Sıra Hata");
const QString kOk = QStringLiteral("*OK*");

// Dates as the server returns them: a date-time at midnight. Each distinct day is made once
// (a local date-time asks the time zone database, which is slow row by row).
QVariant dateOrNull(const QDate& d)
{
    thread_local QHash<qint64, QVariant> cache;
    if (!d.isValid())
        return QVariant(QMetaType(QMetaType::QDateTime));
    auto it = cache.constFind(d.toJulianDay());
    if (it == cache.constEnd()) {
        if (cache.size() > 100000)
            cache.clear();
        it = cache.insert(d.toJulianDay(), QVariant(QDateTime(d, QTime(0, 0))));
    }
    return it.value();
}

// Texts compared the way the server compares them (case-insensitive collation, trailing
// blanks ignored), so the in-memory match selects the rows a statement would.
QString fold(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n).toCaseFolded();
}

double dayMinutes(const QDate& d) { return double(kEpoch.daysTo(d)) * 1440.0; }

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

// The elapsed text of two such minute values: hours with at least two digits, ":",
// minutes with two, of the absolute difference.
QString elapsed(double a, double b)
{
    const qint64 m = std::llabs(std::llround(a - b));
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

// Minutes of an HH:MM (or HHH:MM) duration text; -1 when unreadable.
int durationMinutes(const QString& s)
{
    const int colon = int(s.indexOf(QLatin1Char(':')));
    if (colon < 1)
        return -1;
    bool okH = false, okM = false;
    const int h = QStringView(s).left(colon).toInt(&okH);
    const int m = QStringView(s).mid(colon + 1).toInt(&okM);
    return okH && okM ? h * 60 + m : -1;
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

struct Move {
    QString adi, soyadi, nokta, saat, saatBasla;
    QDate tarih, tarihBasla;
    QVariant girisNum;
    QVariant kayitno;
    double zaman = 0;
    RoundKey key;
};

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
    int count() const { return int(byFolded_.size()); }

private:
    QHash<QString, int> byRaw_, byFolded_;
};

QSqlQuery prepared(DataModule& data, const QString& sql)
{
    QSqlQuery q(data.db());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(q.lastError().text().toStdString());
    return q;
}

void execOrThrow(QSqlQuery& q)
{
    if (!q.exec())
        throw DbError(q.lastError().text().toStdString());
}


const ReportDescriptor& descriptorOf(ReportKind kind)
{
    return kind == ReportKind::Tour ? Reports::tour() : Reports::unchecked();
}

// The scratch table's columns, from the report's descriptor: name, row field, NULL type.
using Field = Reports::TourField;
std::span<const ScratchColumn> columnsOf(ReportKind kind) { return descriptorOf(kind).columns; }

// One value of a row. Texts point into the row, so the store's worker thread reads the rows
// without touching their reference counts.
BulkInsert::Value storedValue(const ScratchRow& r, Field field)
{
    using V = BulkInsert::Value;
    auto text = [](const QString& s) { return s.isEmpty() ? V::null() : V::of(s); };
    auto date = [](const QDate& d) { return d.isValid() ? V::of(d) : V::null(); };
    auto number = [](const QVariant& v) { return v.isNull() ? V::null() : V::of(v.toDouble()); };
    switch (field) {
    case Field::Terminal: return text(r.terminal);
    case Field::Devriye: return text(r.devriye);
    case Field::Nokta: return text(r.nokta);
    case Field::Tarih: return date(r.tarih);
    case Field::Saat: return text(r.saat);
    case Field::Bilgi: return text(r.bilgi);
    case Field::Aciklama: return text(r.aciklama);
    case Field::TarihBasla: return date(r.tarihBasla);
    case Field::SaatBasla: return text(r.saatBasla);
    case Field::Sure: return text(r.sure);
    case Field::GirisNum: return number(r.girisNum);
    case Field::Sira: return number(r.sira);
    case Field::SaatBaslaN: return number(r.saatBaslaN);
    case Field::Kayitno: return V::of(r.kayitno);
    case Field::Zaman: break;
    }
    return V::of(r.zaman);
}

// A row's values as the listing holds them, the scratch table's column order: texts, dates
// as date-times at midnight and numbers, with NULLs typed as their columns.
QVector<QVariant> rowValues(const ScratchRow& r, ReportKind kind)
{
    using V = BulkInsert::Value;
    const auto columns = columnsOf(kind);
    QVector<QVariant> out;
    out.reserve(qsizetype(columns.size()));
    for (const ScratchColumn& c : columns) {
        const V v = storedValue(r, Field(c.field));
        switch (v.kind) {
        case V::Null:
            out << QVariant(QMetaType(c.nullType));
            break;
        case V::Text:
            out << QVariant(*v.text);
            break;
        case V::Number:
            out << QVariant(v.number);
            break;
        case V::DateTime:
            out << dateOrNull(v.date);
            break;
        }
    }
    return out;
}

// The column names, in order.
QStringList columnNames(ReportKind kind)
{
    QStringList names;
    for (const ScratchColumn& c : columnsOf(kind))
        names << QLatin1String(c.name);
    return names;
}

QString columnList(ReportKind kind) { return columnNames(kind).join(QLatin1Char(',')); }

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
        return a.saatBasla < b.saatBasla;
    if (a.zaman != b.zaman)
        return a.zaman < b.zaman;
    return a.kayitno < b.kayitno;
}

QString text(AppContext& ctx, int section, int offset, const QString& fallback)
{
    if (section <= 0)
        return fallback;
    try {
        const QString t = ctx.language.text(section, offset);
        return t.isEmpty() ? fallback : t;
    } catch (const LanguageError&) {
        return fallback;
    }
}

QString number(double v) { return QString::number(v, 'g', 6); }

void setListingStatement(DataModule& data, ReportKind kind, double startMin, double endMin)
{
    Dataset& listing = data.ds(datasetName(kind));
    if (kind == ReportKind::Tour)
        listing.setSql(QStringLiteral("select %1 from turraporu where Nokta<>'' and Zaman>=? and Zaman<=? "
                                      "order by TarihBasla, SaatBasla, Zaman, Kayitno").arg(columnList(kind)),
                       {startMin, endMin});
    else
        listing.setSql(QStringLiteral("select %1 from kontrolnoktaraporu where Nokta<>'' and Zaman>=? and Zaman<=? "
                                      "and Bilgi is null order by Zaman, Kayitno").arg(columnList(kind)),
                       {startMin, endMin});
}

} // namespace

QString rulesText(const TourDefinition& t)
{
    if (t.kayitno <= 0)
        return QString();
    QStringList parts;
    parts << QStringLiteral("Tolerans: erken %1 dk, geç %2 dk").arg(number(t.baslaTol), number(t.bitTol));
    const bool limit = !t.enFazla.isEmpty() && t.enFazla != QLatin1String("00:00");
    parts << (limit ? QStringLiteral("En fazla %1").arg(t.enFazla) : QStringLiteral("Süre sınırı yok"));
    parts << (t.sirali.trimmed() == QLatin1String("E") ? QStringLiteral("Noktalar sıralı") : QStringLiteral("Sıra serbest"));
    int n = 0;
    for (const TourPosition& p : t.positions)
        n += p.nokta.isEmpty() ? 0 : 1;
    parts << QStringLiteral("%1 nokta, %2 başlangıç saati").arg(n).arg(t.starts.size());
    return parts.join(QStringLiteral(" · "));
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
    if (s.size() != 5)
        return QVariant(QMetaType(QMetaType::Double));
    bool okH = false, okM = false;
    const int h = QStringView(s).left(2).toInt(&okH);
    const int m = QStringView(s).mid(3, 2).toInt(&okM);
    if (!okH || !okM)
        return QVariant(QMetaType(QMetaType::Double));
    return double(h * 60 + m);
}

QVector<NameItem> allPatrollers(DataModule& data)
{
    QVector<NameItem> items;
    for (const QString& name : patrollerNames(data))
        items.push_back({name, true});
    return items;
}

QStringList tourNames(DataModule& data)
{
    QStringList names;
    QSqlQuery q = prepared(data, QStringLiteral("select Adi from turtanim"));
    execOrThrow(q);
    while (q.next())
        names << q.value(0).toString();
    return names;
}

TourDefinition loadTour(DataModule& data, const QString& name)
{
    TourDefinition t;
    QSqlQuery q = prepared(data, QStringLiteral("select Kayitno, Adi, BaslaTol, BitTol, EnFazla, Sirali from turtanim where Adi=?"));
    q.addBindValue(name);
    execOrThrow(q);
    if (!q.next())
        return t;
    t.kayitno = q.value(0).toLongLong();
    t.adi = q.value(1).toString();
    t.baslaTol = q.value(2).toDouble();
    t.bitTol = q.value(3).toDouble();
    t.enFazla = q.value(4).toString();
    t.sirali = q.value(5).toString();
    if (t.kayitno <= 0)
        return t;
    const QString kod = QString::number(t.kayitno);
    QSqlQuery p = prepared(data, QStringLiteral("select Sirano, Nokta from turnoktalar where Kod=?"));
    p.addBindValue(kod);
    execOrThrow(p);
    while (p.next())
        t.positions.push_back({p.value(0).toDouble(), p.value(1).toString()});
    QSqlQuery s = prepared(data, QStringLiteral("select Saat, SaatNum from tursaat where Kod=?"));
    s.addBindValue(kod);
    execOrThrow(s);
    while (s.next()) {
        TourStart st;
        st.saat = s.value(0).toString();
        // A start time stored without its minute value is measured from its text.
        st.saatNum = s.value(1).isNull() ? double(CalendarTime::minutesOfDay(st.saat)) : s.value(1).toDouble();
        t.starts.push_back(st);
    }
    return t;
}

TourTexts textsFor(AppContext& ctx, ReportKind kind)
{
    const int section = ctx.useSection(windowName(kind));
    TourTexts t;
    if (kind == ReportKind::Tour) {
        t.uncheckedLabel = text(ctx, section, 13, QStringLiteral("Kontrol Edilmemiş"));
        t.notPerformed = text(ctx, section, 14, QStringLiteral("Tur Yapılmadı"));
        t.noTourMessage = text(ctx, section, 15, QStringLiteral("Lütfen raporlanacak turu seçiniz."));
    } else {
        t.notPerformed = text(ctx, section, 13, QStringLiteral("Tur Yapılmadı"));
        t.noTourMessage = text(ctx, section, 14, QStringLiteral("Lütfen raporlanacak turu seçiniz."));
    }
    return t;
}

QString scratchTable(ReportKind kind)
{
    return QString::fromLatin1(descriptorOf(kind).scratchTable);
}

QString templateBase(ReportKind kind)
{
    return QString::fromLatin1(descriptorOf(kind).templateBase);
}

QString templateDataset(ReportKind kind)
{
    return QString::fromLatin1(descriptorOf(kind).templateDataset);
}

QString workbookName(ReportKind kind)
{
    return QString::fromUtf8(descriptorOf(kind).workbook);
}

ReportDocument document(const AppContext& ctx, ReportKind kind, const RunResult& result)
{
    return ReportOutput::prepare(ctx, templateBase(kind), result.memos, templateDataset(kind), result.table);
}

Dataset& openListing(DataModule& data, ReportKind kind)
{
    Dataset& listing = data.ds(datasetName(kind));
    listing.open();
    return listing;
}

QString datasetName(ReportKind kind)
{
    return QString::fromLatin1(descriptorOf(kind).listingDataset);
}

QString windowName(ReportKind kind)
{
    return QString::fromLatin1(descriptorOf(kind).windowName);
}

PendingStore::~PendingStore()
{
    try {
        finish();
    } catch (...) {
        // The error was the caller's to take from finishStore(); a result dropped without
        // it leaves the table rolled back.
    }
}

void PendingStore::finish()
{
    if (finished)
        return;
    finished = true;
    if (worker.joinable())
        worker.join();
    if (error) {
        if (transaction)
            db.rollback();
        std::rethrow_exception(error);
    }
    if (transaction && !db.commit()) {
        const QString text = db.lastError().text();
        db.rollback();
        throw DbError(text.toStdString());
    }
}

void finishStore(RunResult& result)
{
    if (!result.pending)
        return;
    const std::shared_ptr<PendingStore> p = std::move(result.pending);
    p->finish();
}

RunResult run(AppContext& ctx, ReportKind kind, const RunRequest& req, const TourTexts& texts, ProgressSink& progress,
              Storing storing)
{
    RunResult res;
    if (req.tourName.isEmpty()) {
        res.noTour = true;
        return res;
    }
    // Both range texts are read before anything is written.
    const ReportRange range = ReportRange::convert(req.startText, req.endText);
    const double startMin = range.startMin;
    const double endMin = range.endMin;
    const QDate firstDay = parseRangeText(req.startText).date();
    const QDate lastDay = parseRangeText(req.endText).date();
    const bool tourReport = kind == ReportKind::Tour;
    const QString table = scratchTable(kind);
    DataModule& data = *ctx.data;

    QElapsedTimer clock;
    clock.start();
    res.tour = loadTour(data, req.tourName);
    const TourDefinition& tour = res.tour;

    // Checked items by text: a reading is added once per checked item of its name.
    QHash<QString, int> checkedCount;
    for (const NameItem& it : req.names)
        if (it.checked)
            ++checkedCount[it.text];

    // A. The movement rows of the range, without events and impacts.
    QString sql = QStringLiteral("select Adi, Soyadi, Nokta, cast(Tarih as date), Saat, GirisNum, Kayitno, "
                                 "cast(TarihBasla as date), SaatBasla, Zaman "
                                 "from gcdata where Zaman>=? and Zaman<=?");
    QVariantList binds{startMin, endMin};
    if (req.penText != QLatin1String("0")) {
        sql += QStringLiteral(" and Terminal=?");
        binds << req.penText;
    }
    sql += QStringLiteral(" and Olay is null order by Kayitno, Tarih, Zaman");
    QVector<Move> moves;
    {
        // Closed here: closing the statement talks to the server, which must not happen
        // on the connection while the store's worker below has it.
        DirectQuery mq(data.db(), sql, binds);
        while (mq.next()) {
            Move m;
            m.adi = mq.text(0);
            m.soyadi = mq.text(1);
            m.nokta = mq.text(2);
            m.tarih = mq.date(3);
            m.saat = mq.text(4);
            m.girisNum = mq.value(5);
            m.kayitno = mq.value(6);
            m.tarihBasla = mq.date(7);
            m.saatBasla = mq.text(8);
            m.zaman = mq.number(9);
            m.key = roundKey(m.kayitno, m.tarihBasla, m.saatBasla);
            moves.push_back(std::move(m));
        }
    }
    progress.start(int(moves.size()));
    res.msSelect = clock.restart();

    // The last reading of every round met, over the whole movement table. Within the range
    // the selected rows already hold it; only rounds that go on past the range end (or, with
    // one pen chosen, that have readings of another pen) need the table, and one grouped
    // statement finds those.
    QHash<RoundKey, double> roundLast;
    if (tourReport && !moves.isEmpty()) {
        QDate lo, hi;
        for (const Move& m : moves) {
            auto it = roundLast.find(m.key);
            if (it == roundLast.end())
                roundLast.insert(m.key, m.zaman);
            else if (m.zaman > it.value())
                it.value() = m.zaman;
            if (!m.tarihBasla.isValid())
                continue;
            if (!lo.isValid() || m.tarihBasla < lo)
                lo = m.tarihBasla;
            if (!hi.isValid() || m.tarihBasla > hi)
                hi = m.tarihBasla;
        }
        if (lo.isValid()) {
            QSqlQuery lq = prepared(data, QStringLiteral(
                "select Kayitno, cast(TarihBasla as date), SaatBasla, max(Zaman) from gcdata where Olay is null and Zaman>? "
                "and TarihBasla>=? and TarihBasla<? group by Kayitno, TarihBasla, SaatBasla"));
            lq.addBindValue(req.penText == QLatin1String("0") ? endMin : startMin - 1);
            lq.addBindValue(lo);
            lq.addBindValue(hi.addDays(1));
            execOrThrow(lq);
            while (lq.next()) {
                const RoundKey key = roundKey(lq.value(0), lq.value(1).toDate(), lq.value(2).toString());
                auto it = roundLast.find(key);
                if (it != roundLast.end() && lq.value(3).toDouble() > it.value())
                    it.value() = lq.value(3).toDouble();
            }
        }
    }

    // Positions of each checkpoint in the tour, by checkpoint number: the tour's checkpoints
    // are numbered first, so a number at or past their count is no checkpoint of the tour.
    NameIds points;
    QVector<QVector<double>> positionsOf;
    for (const TourPosition& p : tour.positions) {
        const int id = points.id(p.nokta);
        positionsOf.resize(std::max(int(positionsOf.size()), id + 1));
        positionsOf[id].push_back(p.sirano);
    }
    const int tourPoints = int(positionsOf.size());
    const bool ordered = tour.sirali.trimmed() == QLatin1String("E");
    const int limit = (tour.enFazla.isEmpty() || tour.enFazla == QLatin1String("00:00")) ? -1 : durationMinutes(tour.enFazla);

    double counter = 1;
    QVector<ScratchRow>& rows = res.rows;
    // Room for every reading row and every row the schedule may add (an occurrence adds at
    // most one row per position and one for itself), so the rows never move.
    {
        qint64 readingRows = 0;
        int times = 0;
        for (int i = 0; i < moves.size(); ++i) {
            const Move& m = moves[i];
            if (i == 0 || m.adi != moves[i - 1].adi || m.soyadi != moves[i - 1].soyadi)
                times = checkedCount.value(m.adi + QLatin1Char(' ') + m.soyadi, 0);
            readingRows += times;
        }
        const qint64 days = firstDay.isValid() && lastDay.isValid() ? std::max<qint64>(0, firstDay.daysTo(lastDay) + 1) : 0;
        rows.reserve(readingRows + days * tour.starts.size() * (tour.positions.size() + 1));
    }

    QString lastAdi, lastSoyadi, fullName;
    int times = 0;
    // Round tracking state.
    RoundKey prevKey;
    bool havePrev = false;
    double reference = qQNaN(), roundStart = qQNaN();
    int position = 0;
    double lastZaman = 0;
    bool haveLast = false;
    const Move* prev = nullptr;
    QString startText;
    QVariant startN = minutesOfStart(startText);

    for (int i = 0; i < moves.size(); ++i) {
        const Move& m = moves[i];
        QString sure, aciklama;
        int sira = 0;
        bool over = false, outOfOrder = false;
        if (tourReport) {
            // One patroller's round: patroller, start date and start time together.
            const RoundKey& key = m.key;
            if (havePrev && key == prevKey && prev) {
                reference = minutesAt(prev->tarih, prev->saat);
                ++position;
            } else {
                roundStart = minutesAt(m.tarihBasla, m.saatBasla);
                reference = roundStart;
                position = 1;
                const auto it = roundLast.constFind(key);
                haveLast = it != roundLast.constEnd();
                lastZaman = haveLast ? it.value() : 0;
            }
            prevKey = key;
            havePrev = true;
            sira = position;
            const double reading = minutesAt(m.tarih, m.saat);
            if (!qIsNaN(reading) && !qIsNaN(reference))
                sure = elapsed(reading, reference);
            QString total = QStringLiteral("00:00");
            if (haveLast && m.zaman == lastZaman && !qIsNaN(reading) && !qIsNaN(roundStart))
                total = elapsed(reading, roundStart);
            if (limit >= 0 && total != QLatin1String("00:00") && durationMinutes(total) > limit) {
                aciklama = QStringLiteral("Fazla ") + total;
                over = true;
            }
            if (ordered) {
                // The reading is in order when its place in the round is one of the
                // positions its checkpoint holds in the tour.
                const int point = points.id(m.nokta);
                const bool inOrder = !m.nokta.isEmpty() && point < tourPoints &&
                                     positionsOf[point].contains(double(sira));
                if (!inOrder) {
                    aciklama += kOrderError;
                    outOfOrder = true;
                }
            }
        }
        prev = &m;

        // Rows come patroller by patroller: the name and its checked count are looked up
        // once per patroller.
        if (i == 0 || m.adi != lastAdi || m.soyadi != lastSoyadi) {
            lastAdi = m.adi;
            lastSoyadi = m.soyadi;
            fullName = m.adi + QLatin1Char(' ') + m.soyadi;
            times = checkedCount.value(fullName, 0);
        }
        for (int k = 0; k < times; ++k) {
            ScratchRow r;
            r.reading = true;
            r.kayitno = counter++;
            r.terminal = req.penText.left(20);
            r.devriye = fullName;
            r.nokta = m.nokta;
            r.girisNum = m.girisNum;
            if (!m.girisNum.isNull() && m.tarihBasla.isValid() && m.tarih.isValid() &&
                std::abs(m.tarihBasla.daysTo(m.tarih)) == 1)
                r.girisNum = m.girisNum.toDouble() + 1440.0;
            r.tarih = m.tarih;
            r.saat = m.saat;
            r.saatBasla = m.saatBasla;
            r.tarihBasla = m.tarihBasla;
            if (m.saatBasla != startText) {
                // Readings come round by round: the start's minutes change rarely.
                startText = m.saatBasla;
                startN = minutesOfStart(startText);
            }
            r.saatBaslaN = startN;
            r.bilgi = kOk;
            r.zaman = zamanOf(m.tarih, m.saat);
            if (tourReport) {
                r.sure = sure;
                r.sira = double(sira);
                r.aciklama = aciklama;
                if (over)
                    ++res.counters.overLimit;
                if (outOfOrder)
                    ++res.counters.orderErrors;
                ++res.counters.readings;
            }
            rows.push_back(std::move(r));
        }
        if ((i & 63) == 63)
            progress.step(i + 1);
    }
    progress.step(int(moves.size()));
    // The readings are all in rows now; their memory serves the listing built below.
    moves = QVector<Move>();

    // B. Schedule expansion, matched in memory against the rounds walked.
    struct Start {
        double abs;
        double kayitno;
        int row;
    };
    QVector<Start> starts;
    // The round starts of every patroller's readings of each of the tour's checkpoints
    // (patroller number -> checkpoint number -> starts); other checkpoints are never asked.
    NameIds patrollers;
    QVector<QVector<QVector<double>>> readStarts;
    int lastPatroller = -1;
    const QString* lastDevriye = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        const ScratchRow& r = rows[i];
        if (r.saatBaslaN.isNull() || !r.tarihBasla.isValid())
            continue;
        const double abs = dayMinutes(r.tarihBasla) + r.saatBaslaN.toDouble();
        starts.push_back({abs, r.kayitno, i});
        const int point = points.id(r.nokta);
        if (point >= tourPoints)
            continue;
        // Readings come patroller by patroller.
        if (!lastDevriye || *lastDevriye != r.devriye) {
            lastPatroller = patrollers.id(r.devriye);
            lastDevriye = &r.devriye;
            if (lastPatroller >= readStarts.size())
                readStarts.resize(lastPatroller + 1, QVector<QVector<double>>(tourPoints));
        }
        readStarts[lastPatroller][point].push_back(abs);
    }
    std::sort(starts.begin(), starts.end(),
              [](const Start& a, const Start& b) { return a.abs != b.abs ? a.abs < b.abs : a.kayitno < b.kayitno; });
    for (auto& perPoint : readStarts)
        for (auto& list : perPoint)
            std::sort(list.begin(), list.end());
    QVector<int> positionPoint;   // the checkpoint number of every position of the tour
    for (const TourPosition& p : tour.positions)
        positionPoint << points.id(p.nokta);

    const QString label = tourReport ? texts.uncheckedLabel.left(40) : QString();
    for (QDate d = firstDay; d.isValid() && d <= lastDay; d = d.addDays(1)) {
        const double dayAbs = dayMinutes(d);
        for (const TourStart& st : tour.starts) {
            const double a = dayAbs + st.saatNum - tour.baslaTol;
            const double b = dayAbs + st.saatNum + tour.bitTol;
            const QString saat = st.saat.left(5);
            const double zaman = zamanOf(d, saat);
            const bool inRange = zaman >= startMin && zaman <= endMin;
            ++res.occurrences;
            if (inRange)
                ++res.occurrencesInRange;
            const auto found = std::lower_bound(starts.cbegin(), starts.cend(), a,
                                                [](const Start& s, double v) { return s.abs < v; });
            const bool walked = found != starts.cend() && found->abs <= b;
            auto added = [&](const QString& devriye, const QString& nokta, const QString& saatBasla,
                             const QDate& tarihBasla) {
                ScratchRow r;
                r.kayitno = counter++;
                r.terminal = req.penText.left(20);
                r.devriye = devriye;
                r.nokta = nokta;
                r.tarih = d;
                r.saat = saat;
                r.saatBasla = saatBasla;
                r.saatBaslaN = minutesOfStart(saatBasla);
                r.tarihBasla = tarihBasla;
                r.zaman = zaman;
                r.aciklama = label;
                rows.push_back(std::move(r));
            };
            if (!walked) {
                if (inRange)
                    ++res.counters.notPerformed;
                added(texts.notPerformed, QString(), saat, d);
                for (const TourPosition& p : tour.positions)
                    if (!p.nokta.isEmpty())
                        added(texts.notPerformed, p.nokta, saat, d);
                continue;
            }
            if (inRange)
                ++res.walked;
            // The earliest round in the window is examined: its patroller must have read
            // every position in a round that starts inside the window.
            // (The round's values are copied: adding rows may move the rows.)
            const QString devriye = rows[found->row].devriye;
            const QString saatBasla = rows[found->row].saatBasla;
            const QDate tarihBasla = rows[found->row].tarihBasla;
            const int patroller = patrollers.id(devriye);
            for (int k = 0; k < tour.positions.size(); ++k) {
                const TourPosition& p = tour.positions[k];
                if (p.nokta.isEmpty())
                    continue;
                bool read = false;
                if (patroller < readStarts.size()) {
                    const QVector<double>& list = readStarts[patroller][positionPoint[k]];
                    const auto x = std::lower_bound(list.cbegin(), list.cend(), a);
                    read = x != list.cend() && *x <= b;
                }
                if (!read)
                    added(devriye, p.nokta, saatBasla, tarihBasla);
            }
        }
    }

    // Listing and counters.
    for (int i = 0; i < rows.size(); ++i) {
        const ScratchRow& r = rows[i];
        if (r.nokta.isEmpty() || r.zaman < startMin || r.zaman > endMin)
            continue;
        if (!tourReport && r.reading)
            continue;
        res.listing.push_back(i);
        if (tourReport && !r.reading && r.aciklama == label)
            ++res.counters.unchecked;
    }
    if (tourReport)
        std::stable_sort(res.listing.begin(), res.listing.end(),
                         [&](int x, int y) { return listedBefore(rows[x], rows[y]); });
    else
        std::stable_sort(res.listing.begin(), res.listing.end(), [&](int x, int y) {
            return rows[x].zaman != rows[y].zaman ? rows[x].zaman < rows[y].zaman : rows[x].kayitno < rows[y].kayitno;
        });

    // This workstation's scratch table, emptied and refilled. Its copy has no keys (the
    // matching is done in memory) and takes texts the shared layout would cut: a
    // patroller's full name is up to 41 characters, an interval of 100 hours or more six,
    // and "Fazla 100:00Sıra Hata" 21.
    res.msMatch = clock.restart();
    // Read before the store starts: while it runs the worker has the connection to itself.
    const QString company = companyText(data);
    Reports::prepareScratch(data, descriptorOf(kind));
    // The listing's dataset gets the statement that reads the table once it is filled (set
    // now: resetting a dataset notifies the windows showing it).
    setListingStatement(data, kind, startMin, endMin);
    auto pending = std::make_shared<PendingStore>();
    pending->db = data.db();
    pending->transaction = data.db().transaction();
    {
        const QStringList columns = columnNames(kind);
        // The worker reads its own handle on the rows: the result may be moved or copied
        // while it runs.
        const QVector<ScratchRow> stored = rows;
        const auto fields = columnsOf(kind);
        auto cell = [stored, fields](int row, int column) { return storedValue(stored[row], Field(fields[column].field)); };
        if (st_mysql* const native = nativeHandle(data.db())) {
            PendingStore* p = pending.get();
            pending->worker = std::thread([p, native, table, columns, cell, n = int(stored.size())] {
                try {
                    BulkInsert::insertNative(native, table, columns, n, cell);
                } catch (...) {
                    p->error = std::current_exception();
                }
            });
        } else {
            try {
                BulkInsert::insert(data.db(), table, columns, int(stored.size()), cell);
            } catch (...) {
                pending->error = std::current_exception();
            }
        }
    }
    // The listing as the template reads it, built from the rows being stored while the
    // worker sends them.
    res.table.fields = columnNames(kind);
    res.table.rows.reserve(res.listing.size());
    for (int i : res.listing)
        res.table.rows.push_back(rowValues(rows.at(i), kind));   // at(): no detach from the worker's copy
    res.msListing = clock.restart();
    if (storing == Storing::Before) {
        pending->finish();
        res.msStore = clock.restart();
    } else {
        res.pending = pending;
    }
    progress.finish();

    // The memos, in the order they are set.
    res.memos << qMakePair(QStringLiteral("Memo4"), req.startText) << qMakePair(QStringLiteral("Memo5"), req.endText);
    if (tourReport) {
        const Counters& c = res.counters;
        res.memos << qMakePair(QStringLiteral("Memo28"), QString::number(c.notPerformed))
                  << qMakePair(QStringLiteral("Memo29"), QString::number(c.unchecked))
                  << qMakePair(QStringLiteral("Memo30"), QString::number(c.readings))
                  << qMakePair(QStringLiteral("Memo32"), QString::number(c.orderErrors))
                  << qMakePair(QStringLiteral("Memo35"), QStringLiteral("0"))
                  << qMakePair(QStringLiteral("Memo37"), QString::number(c.overLimit))
                  << qMakePair(QStringLiteral("Memo39"), tour.kayitno > 0 ? tour.adi : req.tourName);
    }
    res.memos << qMakePair(QStringLiteral("Sirket"), company);
    // What a reader of the page needs to judge a complaint: which tour, how many occurrences
    // the schedule had in the range, how many were walked, and the rules they were held to.
    if (tourReport)
        res.memos << qMakePair(QStringLiteral("TurPlan"), QString::number(res.occurrencesInRange))
                  << qMakePair(QStringLiteral("TurYapilan"), QString::number(res.walked));
    else
        res.memos << qMakePair(QStringLiteral("Memo39"), tour.kayitno > 0 ? tour.adi : req.tourName);
    res.memos << qMakePair(QStringLiteral("TurKural"), rulesText(tour));
    return res;
}

} // namespace TourMatching
