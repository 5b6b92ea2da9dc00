/*
 * Helpers for the scratch-table reports: reading card movements into records, refilling a report's
 * scratch table in bulk, pointing its listing dataset at that table, and checking that its
 * template file exists. replaceRows prepares the table before inserting and empties it when an
 * insert fails, so the table is never left partly filled by a failed run. openListing reads
 * whatever replaceRows left there.
 */
#include "reports/ScratchStore.h"

#include "base/AppContext.h"
#include "reports/ReportDescriptor.h"
#include "reports/ReportParameters.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "store/DirectQuery.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace ScratchStore {

QString dayMonth(const QDate& d)
{
    if (!d.isValid())
        return QString();
    // A zero-padded day.month text built digit by digit: 5 March gives "05.03".
    const QChar out[5] = {QChar(u'0' + d.day() / 10), QChar(u'0' + d.day() % 10), QLatin1Char('.'),
                          QChar(u'0' + d.month() / 10), QChar(u'0' + d.month() % 10)};
    return QString(out, 5);
}

QVector<Record> selectRecords(DataModule& dm, const ReportRange& range, const QString& penText,
                              const QString& conditions, const QVariantList& binds)
{
    // Rows are ordered by card, date and time; the six columns are read by position below, so
    // their order here must match.
    const MovementQuery m = movementQuery(range, penText, conditions, binds, QStringLiteral("Kartno, Tarih, Zaman"),
                                          QStringLiteral("ADI, SOYADI, Nokta, Tarih, Saat, Olay"),
                                          readsByZamanIndex(dm, range.startMin, range.endMin));
    DirectQuery q(dm.db(), m.sql, m.binds);
    QVector<Record> out;
    while (q.next()) {
        Record r;
        r.adi = q.text(0);
        r.soyadi = q.text(1);
        r.nokta = q.text(2);
        r.tarih = q.date(3);
        r.saat = q.text(4);
        // An event text that is empty is still an event.
        r.olay = q.text(5);
        // QStringLiteral("") is not null, so a stored empty event can later be told apart from a
        // NULL column through isNull.
        if (r.olay.isNull() && !q.isNull(5))
            r.olay = QStringLiteral("");
        out.push_back(std::move(r));
    }
    return out;
}

void replaceRows(DataModule& dm, const ReportDescriptor& report, int rowCount, const BulkInsert::Cell& cell)
{
    Reports::prepareScratch(dm, report);
    const QString table = QString::fromLatin1(report.scratchTable);
    try {
        BulkInsert::insert(dm.db(), table, report.columnNames(), rowCount, cell);
    } catch (const DbError&) {
        // The statements before the refused one are stored already: take them out again.
        QSqlQuery(dm.db()).exec(QStringLiteral("DELETE FROM %1").arg(table));
        throw;
    }
}

void openListing(DataModule& dm, const ReportDescriptor& report)
{
    Dataset& listing = dm.ds(QString::fromLatin1(report.listingDataset));
    // The listing replaces any SQL it had and reads every column of the scratch table as stored.
    listing.setSql(QStringLiteral("select * from %1").arg(QLatin1String(report.scratchTable)));
    listing.open();
}

MissingTemplateError::MissingTemplateError(const QString& path)
    : ReportError(QStringLiteral("The report template %1 is missing").arg(path)), path_(path)
{
}

void requireTemplate(const AppContext& ctx, const ReportDescriptor& report)
{
    const QString path = report.templatePath(ctx);
    // Only an existing regular file passes; a directory at that path throws as well.
    if (!QFileInfo(path).isFile())
        throw MissingTemplateError(path);
}
}
