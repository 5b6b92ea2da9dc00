/*
 * Builds the checkpoint report's rows and stores them in the scratch table. computeAndStore checks
 * the template, selects the range's visits (the stored impact label is bound as the condition's
 * parameter), lets compute() turn them into rows in memory, and hands them to one replaceRows call
 * in which storedValue maps each descriptor column to a row field. The int run() then opens the
 * listing on the stored rows, while the request run() keeps the computed rows as the table source
 * instead of reading them back. document() opens the listing only when it is closed.
 */
#include "reports/CheckpointReport.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "reports/ReportDescriptor.h"
#include "reports/ScratchStore.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "store/Schema.h"

namespace CheckpointReport {

namespace {
using ScratchStore::stored;

// Aciklama, and any field value outside the listed cases, fall through to the description text.
BulkInsert::Value storedValue(const Row& r, Reports::CheckpointField field)
{
    using F = Reports::CheckpointField;
    switch (field) {
    case F::Nokta: return stored(r.nokta);
    case F::Devriye: return stored(r.devriye);
    case F::Tarih: return stored(r.tarih);
    case F::Saat: return stored(r.saat);
    case F::Aciklama: break;
    }
    return stored(r.aciklama);
}

}

const ReportDescriptor& descriptor() { return Reports::checkpoint(); }

QVector<Row> compute(const QVector<Reading>& readings, const NameList& names, ProgressSink& progress)
{
    QVector<Row> out;
    progress.start(int(readings.size()));
    for (int i = 0; i < readings.size(); ++i) {
        progress.step(i + 1);
        const Reading& r = readings[i];
        // isEmpty also holds for a null name, so a reading without a checkpoint gives no row and
        // is never passed to matches().
        if (r.nokta.isEmpty())
            continue;
        // The reading is repeated once per matching checked item: two checked items named "Gate"
        // give two equal rows.
        const int copies = names.matches(r.nokta);
        if (copies == 0)
            continue;
        Row row;
        row.nokta = r.nokta.left(20);
        row.devriye = (r.adi + QLatin1Char(' ') + r.soyadi).left(40);
        row.tarih = ScratchStore::dayMonth(r.tarih);
        row.saat = r.saat.left(5);
        // Only a null Olay becomes "*OK*"; a stored empty text stays empty. The widths 20, 40 and
        // 5 are cut with left(), so longer texts are truncated.
        row.aciklama = r.olay.isNull() ? QStringLiteral("*OK*") : r.olay.left(20);
        for (int k = 0; k < copies; ++k)
            out.push_back(row);
    }
    return out;
}

namespace {
QVector<Row> computeAndStore(const AppContext& ctx, const ReportRange& range, const QString& penText,
                             const NameList& names, ProgressSink& progress)
{
    DataModule& dm = *ctx.data;
    const ReportDescriptor& d = descriptor();
    // The template is checked before any select, so a missing template fails before the scratch
    // table is touched.
    ScratchStore::requireTemplate(ctx, d);
    QVector<Row> rows =
        compute(ScratchStore::selectRecords(dm, range, penText, QString::fromLatin1(kVisitsOnly),
                                           {Schema::storedImpactLabel(ctx.impactLabel)}),
                names, progress);
    // The descriptor's column order decides which Row field each scratch-table column receives
    // through storedValue.
    const auto columns = d.columns;
    ScratchStore::replaceRows(dm, d, int(rows.size()), [&](int row, int column) {
        return storedValue(rows[row], Reports::CheckpointField(columns[column].field));
    });
    progress.finish();
    return rows;
}
}

int run(const AppContext& ctx, const ReportRange& range, const QString& penText, const NameList& names,
        ProgressSink& progress)
{
    const QVector<Row> rows = computeAndStore(ctx, range, penText, names, progress);
    ScratchStore::openListing(*ctx.data, descriptor());
    return int(rows.size());
}

ReportResult run(AppContext& ctx, const ReportRequest& request, ProgressSink& progress)
{
    const ReportDescriptor& d = descriptor();
    ReportTable table;
    table.fields = d.columnNames();
    // The source is the in-memory rows with storedValue as the field mapping, so every output of
    // the result shows the rows as stored without a second select.
    table.source = std::make_shared<StoredRows<Row, Reports::CheckpointField>>(
        computeAndStore(ctx, request.range, request.penText, request.names, progress), QVector<int>(), d.columns,
        &storedValue);
    ReportResult result;
    result.rows = table.rowCount();
    // csv takes its copy before the table is moved into the document.
    result.csv = table;
    result.counters = memos(*ctx.data, request.range);
    result.document = ReportOutput::prepare(ctx, QString::fromLatin1(d.templateBase), result.counters,
                                            QString::fromLatin1(d.templateDataset), std::move(table));
    result.summary = QStringLiteral("Checkpoint report %1 - %2, pen %3: %4 rows")
                         .arg(request.range.startText, request.range.endText, request.penText)
                         .arg(result.rows);
    return result;
}

MemoList memos(DataModule& dm, const ReportRange& range)
{
    return {{QStringLiteral("Memo17"), range.startText},
            {QStringLiteral("Memo18"), range.endText},
            {QStringLiteral("Sirket"), companyText(dm)}};
}

ReportDocument document(const AppContext& ctx, DataModule& dm, const ReportRange& range)
{
    const ReportDescriptor& d = descriptor();
    Dataset& listing = dm.ds(QString::fromLatin1(d.listingDataset));
    if (!listing.isOpen())
        ScratchStore::openListing(dm, d);
    return ReportOutput::prepare(ctx, QString::fromLatin1(d.templateBase), memos(dm, range),
                                 QString::fromLatin1(d.templateDataset), ReportTable::fromDataset(listing));
}
}
