#include "reports/TourMatching.h"

#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "reports/ReportDescriptor.h"
#include "store/BulkInsert.h"
#include "store/DataModule.h"
#include "store/DirectQuery.h"
#include "store/NativeConnection.h"
#include "store/Schema.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <exception>
#include <span>
#include <thread>

namespace TourMatching {

namespace {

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

// One value of a row as the listing holds it: a text, a date as a date-time at midnight or a
// number, a NULL typed as its column.
QVariant cellValue(const ScratchRow& r, const ScratchColumn& c)
{
    using V = BulkInsert::Value;
    const V v = storedValue(r, Field(c.field));
    switch (v.kind) {
    case V::Null: return QVariant(QMetaType(c.nullType));
    case V::Text: return QVariant(*v.text);
    case V::Number: return QVariant(v.number);
    case V::DateTime: break;
    }
    return dateOrNull(v.date);
}

// The listing read straight from the run's rows (shared with the result and the store's
// worker, never copied): the rows in the listing's order, a cell made when an output reads it.
class ListingRows final : public ReportRowSource {
public:
    ListingRows(ReportKind kind, QVector<ScratchRow> rows, QVector<int> listing)
        : columns_(columnsOf(kind)), rows_(std::move(rows)), listing_(std::move(listing))
    {
    }
    int rowCount() const override { return int(listing_.size()); }
    QVariant cell(int row, int column) const override
    {
        if (column < 0 || size_t(column) >= columns_.size())
            return QVariant();
        return cellValue(rows_.at(listing_.at(row)), columns_[size_t(column)]);   // at(): no detach
    }

private:
    std::span<const ScratchColumn> columns_;
    QVector<ScratchRow> rows_;
    QVector<int> listing_;
};

// The column names, in order.
QStringList columnNames(ReportKind kind)
{
    QStringList names;
    for (const ScratchColumn& c : columnsOf(kind))
        names << QLatin1String(c.name);
    return names;
}

QString columnList(ReportKind kind) { return columnNames(kind).join(QLatin1Char(',')); }

QString text(const TextSection& section, int offset, const QString& fallback)
{
    if (!section.found())
        return fallback;
    try {
        const QString t = section.text(offset);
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

QString rulesText(const TourDefinition& t, const TourTexts& texts)
{
    if (t.kayitno <= 0)
        return QString();
    QStringList parts;
    parts << QString(texts.rulesTolerance).arg(number(t.baslaTol), number(t.bitTol));
    const bool limit = !t.enFazla.isEmpty() && t.enFazla != QLatin1String("00:00");
    parts << (limit ? QString(texts.rulesLongest).arg(t.enFazla) : texts.rulesNoLimit);
    parts << (t.sirali.trimmed() == QLatin1String("E") ? texts.rulesOrdered : texts.rulesAnyOrder);
    int n = 0;
    for (const TourPosition& p : t.positions)
        n += p.nokta.isEmpty() ? 0 : 1;
    parts << QString(texts.rulesSizes).arg(n).arg(t.starts.size());
    return parts.join(QStringLiteral(" · "));
}

QVector<NameItem> allPatrollers(DataModule& data)
{
    QVector<NameItem> items;
    for (const QString& name : patrollerNames(data))
        items.push_back({name, true});
    return items;
}

TourTexts textsFor(AppContext& ctx, ReportKind kind)
{
    const TextSection section = ctx.language.section(windowName(kind));
    TourTexts t;
    if (kind == ReportKind::Tour) {
        t.uncheckedLabel = text(section, 13, QStringLiteral("Kontrol Edilmemiş"));
        t.notPerformed = text(section, 14, QStringLiteral("Tur Yapılmadı"));
        t.noTourMessage = text(section, 15, QStringLiteral("Lütfen raporlanacak turu seçiniz."));
    } else {
        t.notPerformed = text(section, 13, QStringLiteral("Tur Yapılmadı"));
        t.noTourMessage = text(section, 14, QStringLiteral("Lütfen raporlanacak turu seçiniz."));
    }
    // The rules line; a language file from before these offsets has other lines there (the
    // next section's marker, at least), and then the built-in texts stay.
    const int first = kind == ReportKind::Tour ? 17 : 15;
    QString* rules[] = {&t.rulesTolerance, &t.rulesLongest, &t.rulesNoLimit, &t.rulesOrdered, &t.rulesAnyOrder, &t.rulesSizes};
    QString read[6];
    bool usable = true;
    for (int i = 0; i < 6; ++i) {
        read[i] = text(section, first + i, QString());
        usable = usable && !read[i].isEmpty() && !read[i].trimmed().startsWith(QLatin1String("***"));
    }
    usable = usable && read[0].contains(QLatin1String("%2")) && read[5].contains(QLatin1String("%2"));
    if (usable)
        for (int i = 0; i < 6; ++i)
            *rules[i] = read[i];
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

namespace {

// Checked items by text: a reading is added once per checked item of its name.
QHash<QString, int> checkedCounts(const QVector<NameItem>& names)
{
    QHash<QString, int> counts;
    for (const NameItem& it : names)
        if (it.checked)
            ++counts[it.text];
    return counts;
}

// The visits of the range: every movement row but the impact records (`impactOlay`); a
// visit an event card was attached to is a visit.
QVector<Movement> selectMovements(DataModule& data, const RunRequest& req, double startMin, double endMin,
                                  const QString& impactOlay)
{
    QString sql = QStringLiteral("select Adi, Soyadi, Nokta, cast(Tarih as date), Saat, GirisNum, Kayitno, "
                                 "cast(TarihBasla as date), SaatBasla, Zaman "
                                 "from gcdata%1 where Zaman>=? and Zaman<=?")
                          .arg(zamanIndexClause(readsByZamanIndex(data, startMin, endMin)));
    QVariantList binds{startMin, endMin};
    if (req.penText != QLatin1String("0")) {
        sql += QStringLiteral(" and Terminal=?");
        binds << req.penText;
    }
    sql += QLatin1Char(' ') + QString::fromLatin1(kVisitsOnly) + QStringLiteral(" order by Kayitno, Tarih, Zaman");
    binds << impactOlay;
    QVector<Movement> moves;
    // Closed here: closing the statement talks to the server, which must not happen on the
    // connection while the store's worker has it.
    DirectQuery mq(data.db(), sql, binds);
    // A year has half a million rows but few distinct texts: each text is kept once and
    // shared by the rows that carry it (names and round starts repeat from row to row).
    QHash<QString, QString> texts;
    auto shared = [&texts](QString&& s, const QString& previous) -> QString {
        if (s.isNull())
            return QString();
        if (!previous.isNull() && s == previous)
            return previous;
        auto it = texts.constFind(s);
        if (it == texts.constEnd())
            it = texts.insert(s, s);
        return it.value();
    };
    Movement last;
    while (mq.next()) {
        Movement m;
        m.adi = shared(mq.text(0), last.adi);
        m.soyadi = shared(mq.text(1), last.soyadi);
        m.nokta = shared(mq.text(2), last.nokta);
        m.tarih = mq.date(3);
        m.saat = shared(mq.text(4), last.saat);
        m.girisNum = mq.value(5);
        m.kayitno = mq.value(6);
        m.tarihBasla = mq.date(7);
        m.saatBasla = shared(mq.text(8), last.saatBasla);
        m.zaman = mq.number(9);
        last.adi = m.adi;
        last.soyadi = m.soyadi;
        last.nokta = m.nokta;
        last.saat = m.saat;
        last.saatBasla = m.saatBasla;
        moves.push_back(std::move(m));
    }
    return moves;
}

// The last reading of the rounds met, over the whole movement table. Within the range the
// selected rows already hold it; only rounds that go on past the range end (or, with one pen
// chosen, that have readings of another pen) need the table, and one grouped statement
// finds those.
QVector<RoundEnd> selectRoundEnds(DataModule& data, const QVector<Movement>& moves, const RunRequest& req,
                                  double startMin, double endMin, const QString& impactOlay)
{
    QDate lo, hi;
    for (const Movement& m : moves) {
        if (!m.tarihBasla.isValid())
            continue;
        if (!lo.isValid() || m.tarihBasla < lo)
            lo = m.tarihBasla;
        if (!hi.isValid() || m.tarihBasla > hi)
            hi = m.tarihBasla;
    }
    QVector<RoundEnd> ends;
    if (!lo.isValid())
        return ends;
    QSqlQuery q = prepared(data, QStringLiteral(
        "select Kayitno, cast(TarihBasla as date), SaatBasla, max(Zaman) from gcdata where (Olay is null or Olay<>?) "
        "and Zaman>? and TarihBasla>=? and TarihBasla<? group by Kayitno, TarihBasla, SaatBasla"));
    q.addBindValue(impactOlay);
    q.addBindValue(req.penText == QLatin1String("0") ? endMin : startMin - 1);
    q.addBindValue(lo);
    q.addBindValue(hi.addDays(1));
    execOrThrow(q);
    while (q.next())
        ends.push_back({q.value(0), q.value(1).toDate(), q.value(2).toString(), q.value(3).toDouble()});
    return ends;
}

// The rows sent to the scratch table in one bulk insert inside a transaction: on a worker
// thread when the connection has a Connector/C handle, which then has the connection to
// itself until the store is finished.
std::shared_ptr<PendingStore> startStore(DataModule& data, ReportKind kind, const QVector<ScratchRow>& rows)
{
    const QString table = scratchTable(kind);
    auto pending = std::make_shared<PendingStore>();
    pending->db = data.db();
    pending->transaction = data.db().transaction();
    const QStringList columns = columnNames(kind);
    // The worker reads its own handle on the rows: the result may be moved or copied while
    // it runs.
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
    return pending;
}

// The colour of a tour report row: the one place its marks meet the report palette.
ReportRowStyle rowStyle(ScratchRow::Mark mark)
{
    switch (mark) {
    case ScratchRow::Mark::Missed:
        return ReportRowStyle::Alert;
    case ScratchRow::Mark::Unchecked:
        return ReportRowStyle::Warning;
    case ScratchRow::Mark::OverLimit:
        return ReportRowStyle::Notice;
    case ScratchRow::Mark::OrderError:
        return ReportRowStyle::Caution;
    case ScratchRow::Mark::None:
        break;
    }
    return ReportRowStyle::Plain;
}

// The listing as the template reads it, built from the rows being stored while the worker
// sends them.
ReportTable listingTable(ReportKind kind, const QVector<ScratchRow>& rows, const QVector<int>& listing)
{
    ReportTable table;
    table.fields = columnNames(kind);
    table.source = std::make_shared<ListingRows>(kind, rows, listing);
    if (kind == ReportKind::Tour) {
        table.styles.reserve(listing.size());
        for (int i : listing)
            table.styles.push_back(rowStyle(rows.at(i).mark));
    }
    return table;
}

// The memos, in the order they are set.
QVector<QPair<QString, QString>> memosOf(ReportKind kind, const RunRequest& req, const RunResult& res,
                                         const TourTexts& texts, const QString& company)
{
    QVector<QPair<QString, QString>> memos;
    const QString tourName = res.tour.kayitno > 0 ? res.tour.adi : req.tourName;
    memos << qMakePair(QStringLiteral("Memo4"), req.startText) << qMakePair(QStringLiteral("Memo5"), req.endText);
    if (kind == ReportKind::Tour) {
        const Counters& c = res.counters;
        memos << qMakePair(QStringLiteral("Memo28"), QString::number(c.notPerformed))
              << qMakePair(QStringLiteral("Memo29"), QString::number(c.unchecked))
              << qMakePair(QStringLiteral("Memo30"), QString::number(c.readings))
              << qMakePair(QStringLiteral("Memo32"), QString::number(c.orderErrors))
              << qMakePair(QStringLiteral("Memo35"), QStringLiteral("0"))
              << qMakePair(QStringLiteral("Memo37"), QString::number(c.overLimit))
              << qMakePair(QStringLiteral("Memo39"), tourName);
    }
    memos << qMakePair(QStringLiteral("Sirket"), company);
    // What a reader of the page needs to judge a complaint: which tour, how many occurrences
    // the schedule had in the range, how many were walked, and the rules they were held to.
    if (kind == ReportKind::Tour)
        memos << qMakePair(QStringLiteral("TurPlan"), QString::number(res.occurrencesInRange))
              << qMakePair(QStringLiteral("TurYapilan"), QString::number(res.walked))
              // The legend names the rows' marks with the very texts the rows carry.
              << qMakePair(QStringLiteral("TurYapilmadi"), texts.notPerformed)
              << qMakePair(QStringLiteral("KontrolEdilmemis"), texts.uncheckedLabel);
    else
        memos << qMakePair(QStringLiteral("Memo39"), tourName);
    // Occurrences still to come when the report ran: neither walked nor missed, so not listed.
    memos << qMakePair(QStringLiteral("HenuzGelmedi"), QString::number(res.counters.notYetDue));
    memos << qMakePair(QStringLiteral("TurKural"), rulesText(res.tour, texts));
    return memos;
}

} // namespace

RunResult run(AppContext& ctx, ReportKind kind, const RunRequest& req, const TourTexts& texts, ProgressSink& progress,
              Storing storing)
{
    RunResult res;
    if (req.tourName.isEmpty()) {
        res.noTour = true;
        return res;
    }
    // Both range texts are read before anything is written.
    const ReportRange range = req.range ? *req.range : ReportRange::convert(req.startText, req.endText);
    DataModule& data = *ctx.data;
    // A connection lost since the last run (a cluster node gone) is made again first.
    data.reconnectIfLost();
    QElapsedTimer clock;
    clock.start();

    MatchInput in;
    in.kind = kind;
    in.tour = TourDefinition::load(data, req.tourName);
    in.checked = checkedCounts(req.names);
    in.pen = req.penText;
    in.startMin = range.startMin;
    in.endMin = range.endMin;
    in.firstDay = range.start.date();
    in.lastDay = range.end.date();
    in.notPerformed = texts.notPerformed;
    in.uncheckedLabel = texts.uncheckedLabel;
    // An occurrence whose window has not closed when the report runs is neither walked nor
    // missed, in the tour report and in the unchecked-checkpoint report alike.
    if (req.now.isValid())
        in.nowMin = double(CalendarTime::zaman(req.now));
    if (kind == ReportKind::Tour)
        in.onlyThisTour = req.onlyThisTour;
    const QString impactOlay = Schema::storedImpactLabel(ctx.impactLabel);
    in.movements = selectMovements(data, req, range.startMin, range.endMin, impactOlay);
    progress.start(int(in.movements.size()));
    if (kind == ReportKind::Tour && !in.movements.isEmpty())
        in.roundEnds = selectRoundEnds(data, in.movements, req, range.startMin, range.endMin, impactOlay);
    res.tour = in.tour;
    res.msSelect = clock.restart();

    MatchResult matched = match(std::move(in), [&progress](int n) { progress.step(n); });
    res.rows = std::move(matched.rows);
    res.listing = std::move(matched.listing);
    res.counters = matched.counters;
    res.occurrences = matched.occurrences;
    res.occurrencesInRange = matched.occurrencesInRange;
    res.walked = matched.walked;
    res.msMatch = clock.restart();

    // Read before the store starts: while it runs the worker has the connection to itself.
    const QString company = companyText(data);
    Reports::prepareScratch(data, descriptorOf(kind));
    // The listing's dataset gets the statement that reads the table once it is filled (set
    // now: resetting a dataset notifies the windows showing it).
    setListingStatement(data, kind, range.startMin, range.endMin);
    std::shared_ptr<PendingStore> pending = startStore(data, kind, res.rows);
    res.table = listingTable(kind, res.rows, res.listing);
    res.msListing = clock.restart();
    if (storing == Storing::Before) {
        pending->finish();
        res.msStore = clock.restart();
    } else {
        res.pending = pending;
    }
    progress.finish();
    res.memos = memosOf(kind, req, res, texts, company);
    return res;
}

namespace {
ReportResult runRequest(AppContext& ctx, ReportKind kind, const ReportRequest& request, ProgressSink& progress)
{
    DataModule& dm = *ctx.data;
    const TourTexts texts = textsFor(ctx, kind);
    const QStringList tours = TourDefinition::names(dm);
    if (request.tourName.isEmpty())
        throw ReportUsageError(texts.noTourMessage + QStringLiteral(" (--tour NAME; tours: ") +
                               tours.join(QStringLiteral(", ")) + QLatin1Char(')'));
    if (!tours.contains(request.tourName, Qt::CaseInsensitive))
        throw ReportUsageError(QStringLiteral("No tour is named \"%1\"; tours: %2")
                                   .arg(request.tourName, tours.join(QStringLiteral(", "))));
    RunRequest req;
    req.startText = request.range.startText;
    req.endText = request.range.endText;
    req.range = request.range;
    req.penText = request.penText;
    req.tourName = request.tourName;
    req.now = request.now;
    req.onlyThisTour = request.onlyThisTour;
    for (const NameList::Item& it : request.names.items())
        req.names.push_back(it);
    // The scratch table is filled alongside the output; a failed store still fails the run.
    auto r = std::make_shared<RunResult>(run(ctx, kind, req, texts, progress, Storing::Alongside));
    ReportResult result;
    result.rows = int(r->listing.size());
    result.csv = r->table;
    result.counters = r->memos;
    result.summary = QStringLiteral("%1 \"%2\" %3 - %4, pen %5: %6 occurrences, %7 walked, %8 rows listed")
                         .arg(kind == ReportKind::Tour ? QStringLiteral("Tour report") : QStringLiteral("Unchecked checkpoints"),
                              r->tour.adi, req.startText, req.endText, req.penText)
                         .arg(r->occurrencesInRange)
                         .arg(r->walked)
                         .arg(r->listing.size());
    result.document = document(ctx, kind, *r);
    // The result keeps the rows (shared with the listing) and the store until it is finished.
    r->table = ReportTable();
    result.finishStore = [r] { finishStore(*r); };
    return result;
}
}

ReportResult runTour(AppContext& ctx, const ReportRequest& request, ProgressSink& progress)
{
    return runRequest(ctx, ReportKind::Tour, request, progress);
}

ReportResult runUnchecked(AppContext& ctx, const ReportRequest& request, ProgressSink& progress)
{
    return runRequest(ctx, ReportKind::Unchecked, request, progress);
}

} // namespace TourMatching
