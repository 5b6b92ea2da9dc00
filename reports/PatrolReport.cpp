/*
 * Builds the patrol report. select() reads the range's visits in one query ordered Kayitno, Tarih,
 * Zaman. compute() turns each visit of a listed patroller into rows carrying the time since the
 * previous reading of its round, or since the round start for a round's first reading.
 * computeAndStore() bulk-inserts those rows into the descriptor's scratch table. The window's
 * run() then reopens the listing dataset over that table, while the request run() sorts the rows
 * in memory by Zaman and hands them to the template directly.
 */
#include "reports/PatrolReport.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "reports/ReportDescriptor.h"
#include "store/BulkInsert.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "store/Schema.h"
#include "store/DirectQuery.h"

#include <algorithm>

namespace PatrolReport {

namespace {
// Minutes after midnight of an "HH:MM" text; -1 when it is not one. (A month holds tens of
// thousands of readings; this is much cheaper than a format-driven parse.)
int hhmmMinutes(QStringView s)
{
    // A non-digit counts as −100, which drives the hour or minute negative so the test below
    // rejects it. Examples: "07:45" gives 465; "7:45" (four characters) and "24:00" give −1.
    s = s.trimmed();
    if (s.size() != 5 || s[2] != QLatin1Char(':'))
        return -1;
    const auto digit = [&](int i) { return s[i].isDigit() ? s[i].digitValue() : -100; };
    const int h = digit(0) * 10 + digit(1), m = digit(3) * 10 + digit(4);
    return h < 0 || h > 23 || m < 0 || m > 59 ? -1 : h * 60 + m;
}

// A date and an HH:MM text as one date-time; invalid when either is missing.
QDateTime joined(const QDate& d, const QString& hhmm)
{
    const int m = hhmmMinutes(hhmm);
    if (!d.isValid() || m < 0)
        return QDateTime();
    return QDateTime(d, QTime(m / 60, m % 60));
}

// "dd.MM" of a date.
QString dayMonth(const QDate& d)
{
    // Built from the digits directly; day 5 of month 3 gives "05.03". An invalid date gives a null
    // text, which stored() turns into NULL.
    if (!d.isValid())
        return QString();
    const QChar out[5] = {QChar(u'0' + d.day() / 10), QChar(u'0' + d.day() % 10), QLatin1Char('.'),
                          QChar(u'0' + d.month() / 10), QChar(u'0' + d.month() % 10)};
    return QString(out, 5);
}

// A stored text: a null text is NULL.
BulkInsert::Value stored(const QString& s)
{
    // Only a null text becomes NULL; an empty non-null text is stored as an empty text.
    return s.isNull() ? BulkInsert::Value::null() : BulkInsert::Value::of(s);
}

BulkInsert::Value storedValue(const Row& r, Reports::PatrolField field)
{
    using F = Reports::PatrolField;
    switch (field) {
    case F::Devriye: return stored(r.devriye);
    case F::Nokta: return stored(r.nokta);
    case F::Tarih: return stored(r.tarih);
    case F::Saat: return stored(r.saat);
    case F::Sure: return stored(r.sure);
    case F::Aciklama: return stored(r.aciklama);
    case F::SaatBasla: return stored(r.saatBasla);
    case F::TarihBasla: return stored(r.tarihBasla);
    // Zaman is the one field stored as a number rather than a text, hence the fall-through to the
    // line after the switch.
    case F::Zaman: break;
    }
    return BulkInsert::Value::of(r.zaman);
}

// The columns the report reads, in the order select() takes them.
const char kColumns[] = "ADI, SOYADI, Nokta, Tarih, Saat, Olay, Kayitno, TarihBasla, SaatBasla";

// The range's visits, selected once; a month has tens of thousands of rows. A visit an event
// was attached to is kept (its Olay becomes the row's Aciklama); impact records are no visits.
QVector<Reading> select(DataModule& dm, const ReportRange& range, const QString& penText, const QString& impactOlay)
{
    const MovementQuery m = movementQuery(range, penText, QString::fromLatin1(kVisitsOnly), {impactOlay},
                                          QStringLiteral("Kayitno, Tarih, Zaman"), QString::fromLatin1(kColumns),
                                          readsByZamanIndex(dm, range.startMin, range.endMin));
    DirectQuery q(dm.db(), m.sql, m.binds);
    QVector<Reading> out;
    while (q.next()) {
        Reading r;
        r.adi = q.text(0);
        r.soyadi = q.text(1);
        r.nokta = q.text(2);
        r.tarih = q.date(3);
        r.saat = q.text(4);
        r.olay = q.text(5);
        // The NULL flag is kept beside the number so compute() treats a NULL Kayitno as different
        // from every stored number.
        r.kayitnoNull = q.isNull(6);
        r.kayitno = q.number(6);
        r.tarihBasla = q.value(7).toDateTime();
        r.saatBasla = q.text(8);
        out.push_back(std::move(r));
    }
    return out;
}
}

const ReportDescriptor& descriptor() { return Reports::patrol(); }

namespace {
// The listing: the scratch table in reading order.
QString listingSql()
{
    return QStringLiteral("select * from %1 order by Zaman").arg(QLatin1String(descriptor().scratchTable));
}
}

QVector<Row> compute(const QVector<Reading>& readings, const NameList& names, ProgressSink& progress,
                     QString* stopped)
{
    QVector<Row> out;
    // Progress runs over the readings, stepped once per reading whether or not it makes rows.
    progress.start(int(readings.size()));
    // The round of the previous reading and its date and time.
    const Reading* prev = nullptr;
    QDateTime prevReading;
    for (int i = 0; i < readings.size(); ++i) {
        progress.step(i + 1);
        const Reading& r = readings[i];
        const QDateTime reading = joined(r.tarih, r.saat);
        // Two readings share a round when Kayitno (NULL-ness included) and the round start date
        // and time all match. Within a round the reference is the previous reading, else the round
        // start. Example: a round started 08:00 and read at 08:10 and 08:25 measures 08:00→08:10,
        // then 08:10→08:25.
        const bool sameRound = prev && r.kayitnoNull == prev->kayitnoNull && r.kayitno == prev->kayitno &&
                               r.tarihBasla == prev->tarihBasla && r.saatBasla == prev->saatBasla;
        const QDateTime reference = sameRound ? prevReading : joined(r.tarihBasla.date(), r.saatBasla);

        const QString who = r.adi + QLatin1Char(' ') + r.soyadi;
        // The number of list entries matching the name gives that many copies of the row; 0 skips
        // the reading.
        const int copies = names.matches(who);
        if (copies > 0) {
            // An invalid reading time throws whether or not `stopped` is given.
            if (!reading.isValid())
                throw ReportError(QStringLiteral("'%1 %2' is not a valid date and time")
                                      .arg(r.tarih.toString(QStringLiteral("dd.MM.yyyy")), r.saat));
            if (!reference.isValid()) {
                const QString why = QStringLiteral("' ' is not a valid date and time (reading of %1 at %2 %3 has no round start)")
                                        .arg(who, reading.toString(QStringLiteral("dd.MM.yyyy")), r.saat);
                // With `stopped`, the rows made so far are returned and the reason is passed back
                // instead of thrown.
                if (!stopped)
                    throw ReportError(why);
                *stopped = why;
                return out;
            }
            Row row;
            // Texts are cut to column widths: patroller 40, times 5, description 20. A visit with
            // no event reads "*OK*".
            row.devriye = who.left(40);
            row.nokta = r.nokta;
            row.tarih = dayMonth(reading.date());
            row.saat = r.saat.left(5);
            row.sure = durationText(reading, reference);
            row.aciklama = r.olay.isNull() ? QStringLiteral("*OK*") : r.olay.left(20);
            row.saatBasla = r.saatBasla.left(5);
            row.tarihBasla = dayMonth(r.tarihBasla.date());
            row.zaman = zamanDays(reading);
            for (int k = 0; k < copies; ++k)
                out.push_back(row);
        }
        // Updated for skipped readings too, so the next reading of the round measures from this
        // one even when its patroller was not listed.
        prev = &r;
        prevReading = reading;
    }
    return out;
}


namespace {
// Selects, computes and stores the rows of a run; a run stopped on a reading without a round
// start keeps the rows made before it and says why in `stopped`.
QVector<Row> computeAndStore(const AppContext& ctx, const ReportRange& range, const QString& penText,
                             const NameList& names, ProgressSink& progress, QString& stopped)
{
    DataModule& dm = *ctx.data;
    const ReportDescriptor& d = descriptor();
    // The scratch table is prepared before computing. Rows are inserted even when compute()
    // stopped, so it then holds the rows made before the stop.
    Reports::prepareScratch(dm, d);
    const QVector<Row> rows =
        compute(select(dm, range, penText, Schema::storedImpactLabel(ctx.impactLabel)), names, progress, &stopped);
    const auto columns = d.columns;
    BulkInsert::insert(dm.db(), QString::fromLatin1(d.scratchTable), d.columnNames(), int(rows.size()),
                       [&](int row, int column) {
                           return storedValue(rows[row], Reports::PatrolField(columns[column].field));
                       });
    progress.finish();
    return rows;
}

MemoList memosOf(DataModule& dm, const ReportRange& range)
{
    return {{QStringLiteral("Memo17"), range.startText},
            {QStringLiteral("Memo18"), range.endText},
            {QStringLiteral("Sirket"), companyText(dm)}};
}
}

int run(const AppContext& ctx, const ReportRange& range, const QString& penText, const NameList& names,
        ProgressSink& progress)
{
    QString stopped;
    const QVector<Row> rows = computeAndStore(ctx, range, penText, names, progress, stopped);
    // The listing is reopened before a stop is reported, so the window shows the rows stored up to
    // it.
    Dataset& listing = ctx.data->ds(QString::fromLatin1(descriptor().listingDataset));
    listing.setSql(listingSql());
    listing.open();
    if (!stopped.isEmpty())
        throw ReportError(stopped);
    return int(rows.size());
}

ReportResult run(AppContext& ctx, const ReportRequest& request, ProgressSink& progress)
{
    const ReportDescriptor& d = descriptor();
    QString stopped;
    QVector<Row> rows = computeAndStore(ctx, request.range, request.penText, request.names, progress, stopped);
    // A stopped run throws here, after its partial rows were already stored.
    if (!stopped.isEmpty())
        throw ReportError(stopped);
    // The listing's order: by the reading's time, rows of one time in the order they were made.
    QVector<int> order(rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // The stable sort keeps rows of one Zaman, including copies of one reading, in the order
    // compute() made them. Only the order vector is sorted; the rows stay where they are.
    std::stable_sort(order.begin(), order.end(), [&rows](int a, int b) { return rows[a].zaman < rows[b].zaman; });
    ReportTable table;
    table.fields = d.columnNames();
    table.source = std::make_shared<StoredRows<Row, Reports::PatrolField>>(std::move(rows), std::move(order), d.columns,
                                                                           &storedValue);
    ReportResult result;
    result.rows = table.rowCount();
    // The CSV copies the table before it is moved into prepare().
    result.csv = table;
    result.document = ReportOutput::prepare(ctx, QString::fromLatin1(d.templateBase), memosOf(*ctx.data, request.range),
                                            QString::fromLatin1(d.templateDataset), std::move(table));
    result.summary = QStringLiteral("Patrol report %1 - %2, pen %3: %4 rows")
                         .arg(request.range.startText, request.range.endText, request.penText)
                         .arg(result.rows);
    return result;
}

ReportDocument document(const AppContext& ctx, DataModule& dm, const ReportRange& range)
{
    const ReportDescriptor& d = descriptor();
    Dataset& listing = dm.ds(QString::fromLatin1(d.listingDataset));
    // An open listing is reused as the last run left it; only a closed one is opened over the
    // scratch table.
    if (!listing.isOpen()) {
        listing.setSql(listingSql());
        listing.open();
    }
    return ReportOutput::prepare(ctx, QString::fromLatin1(d.templateBase), memosOf(dm, range),
                                 QString::fromLatin1(d.templateDataset), ReportTable::fromDataset(listing));
}
}
