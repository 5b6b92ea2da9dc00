/*
 * Builds the event and the impact report, which differ only in their select, descriptor and title.
 * select() picks the records by Olay, compute() keeps those whose patroller's full name is
 * checked, and computeAndStore checks the template, computes the rows and stores them in one
 * replaceRows call through storedValue. prepared() binds the template to a listing and puts the
 * kind's title into it; the request run() feeds it the computed rows, and document() feeds it the
 * listing dataset, which is opened first when it is closed.
 */
#include "reports/EventReport.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "reports/ReportDescriptor.h"
#include "reports/ScratchStore.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "store/Schema.h"

namespace EventReport {

namespace {
using ScratchStore::stored;

BulkInsert::Value storedValue(const Row& r, Reports::EventField field)
{
    using F = Reports::EventField;
    switch (field) {
    case F::Devriye: return stored(r.devriye);
    case F::Nokta: return stored(r.nokta);
    case F::Tarih: return stored(r.tarih);
    case F::Saat: return stored(r.saat);
    // The round-start columns have no value in these reports and are always written as NULL.
    case F::TarihBasla:
    case F::SaatBasla: return BulkInsert::Value::null();
    // Aciklama, and any field value outside the listed cases, fall through to the event text.
    case F::Aciklama: break;
    }
    return stored(r.aciklama);
}

// The records of the range: events are every record with an Olay but the impact label, impacts
// the records with the impact label.
QVector<Reading> select(DataModule& dm, Kind kind, const ReportRange& range, const QString& penText,
                        const QString& impactOlay)
{
    // A record with NULL Olay fails both conditions and is in neither report; the impact label is
    // the one parameter in both, excluded for events and required for impacts.
    const QString conditions = kind == Kind::Events ? QStringLiteral("and Olay is not null and Olay <> ?")
                                                    : QStringLiteral("and Olay = ?");
    return ScratchStore::selectRecords(dm, range, penText, conditions, {impactOlay});
}
}

const ReportDescriptor& descriptor(Kind kind) { return kind == Kind::Events ? Reports::events() : Reports::impacts(); }

QVector<Row> compute(const QVector<Reading>& readings, const NameList& names, ProgressSink& progress)
{
    QVector<Row> out;
    progress.start(int(readings.size()));
    for (int i = 0; i < readings.size(); ++i) {
        progress.step(i + 1);
        const Reading& r = readings[i];
        // The match uses the whole name before the cut to 40, so a long name still matches its
        // item; for example ADI "Ali" and SOYADI "Kaya" are matched as "Ali Kaya". Unlike the
        // checkpoint report, a record without a checkpoint name is not skipped.
        const QString who = r.adi + QLatin1Char(' ') + r.soyadi;
        const int copies = names.matches(who);
        if (copies == 0)
            continue;
        Row row;
        row.devriye = who.left(40);
        row.nokta = r.nokta.left(20);
        row.tarih = ScratchStore::dayMonth(r.tarih);
        row.saat = r.saat.left(5);
        // No "*OK*" replacement is needed: every selected record has an Olay, either the event
        // text or the impact label, cut to 20.
        row.aciklama = r.olay.left(20);
        for (int k = 0; k < copies; ++k)
            out.push_back(row);
    }
    return out;
}

namespace {
QVector<Row> computeAndStore(const AppContext& ctx, Kind kind, const ReportRange& range, const QString& penText,
                             const NameList& names, ProgressSink& progress)
{
    DataModule& dm = *ctx.data;
    const ReportDescriptor& d = descriptor(kind);
    ScratchStore::requireTemplate(ctx, d);
    QVector<Row> rows =
        compute(select(dm, kind, range, penText, Schema::storedImpactLabel(ctx.impactLabel)), names, progress);
    const auto columns = d.columns;
    ScratchStore::replaceRows(dm, d, int(rows.size()), [&](int row, int column) {
        return storedValue(rows[row], Reports::EventField(columns[column].field));
    });
    progress.finish();
    return rows;
}

// The template with the memos and the kind's title, bound to the listing.
ReportDocument prepared(const AppContext& ctx, Kind kind, const ReportRange& range, ReportTable table)
{
    const ReportDescriptor& d = descriptor(kind);
    ReportDocument doc = ReportOutput::prepare(ctx, QString::fromLatin1(d.templateBase), memos(range),
                                               QString::fromLatin1(d.templateDataset), std::move(table));
    // The template is shared: the title is the kind's, not the one written in the file. A
    // template without "Baslik" keeps its own heading.
    if (!doc.reportTemplate().isEmpty()) {
        const QString t = title(ctx, kind);
        doc.reportTemplate().setTitle(t);
        doc.reportTemplate().setMemo(QStringLiteral("Baslik"), t);
    }
    return doc;
}
}

int run(const AppContext& ctx, Kind kind, const ReportRange& range, const QString& penText, const NameList& names,
        ProgressSink& progress)
{
    const QVector<Row> rows = computeAndStore(ctx, kind, range, penText, names, progress);
    ScratchStore::openListing(*ctx.data, descriptor(kind));
    return int(rows.size());
}

ReportResult run(AppContext& ctx, Kind kind, const ReportRequest& request, ProgressSink& progress)
{
    const ReportDescriptor& d = descriptor(kind);
    ReportTable table;
    table.fields = d.columnNames();
    table.source = std::make_shared<StoredRows<Row, Reports::EventField>>(
        computeAndStore(ctx, kind, request.range, request.penText, request.names, progress), QVector<int>(), d.columns,
        &storedValue);
    ReportResult result;
    result.rows = table.rowCount();
    result.csv = table;
    // prepared() builds its memos from the same range as the counters set below.
    result.document = prepared(ctx, kind, request.range, std::move(table));
    result.summary = QStringLiteral("%1 %2 - %3, pen %4: %5 rows")
                         .arg(kind == Kind::Events ? QStringLiteral("Event report") : QStringLiteral("Impact report"),
                              request.range.startText, request.range.endText, request.penText)
                         .arg(result.rows);
    result.counters = memos(request.range);
    return result;
}

MemoList memos(const ReportRange& range)
{
    return {{QStringLiteral("Memo4"), range.startText}, {QStringLiteral("Memo5"), range.endText}};
}

QString title(const AppContext& ctx, Kind kind)
{
    // An English program gets fixed titles; any other language uses the descriptor's title, held
    // as UTF-8.
    if (ctx.englishLanguage())
        return kind == Kind::Events ? QStringLiteral("Event Report") : QStringLiteral("Shock Report");
    return QString::fromUtf8(descriptor(kind).title);
}

ReportDocument document(const AppContext& ctx, DataModule& dm, Kind kind, const ReportRange& range)
{
    const ReportDescriptor& d = descriptor(kind);
    Dataset& listing = dm.ds(QString::fromLatin1(d.listingDataset));
    // An open listing is used as it is; a closed one is opened first through ScratchStore.
    if (!listing.isOpen())
        ScratchStore::openListing(dm, d);
    return prepared(ctx, kind, range, ReportTable::fromDataset(listing));
}
}
