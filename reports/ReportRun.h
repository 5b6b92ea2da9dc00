#pragma once
#include "reports/ReportOutput.h"
#include "reports/ReportParameters.h"
#include "store/BulkInsert.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <span>

struct ScratchColumn;

// The one shape of every report run: a request goes in, a result comes out.
//
// The request carries the range as times (converted once, where the text came in: the
// window's fields or the command line's options), the pen, the names and the tour. The
// result carries the listing's rows in their order (printed from memory: the preview, the
// PDF, the workbook, the CSV and the HTML read them where the run left them), the memos and
// the counters. The scratch tables are still filled by the runs, for templates and other
// tools; nothing is read back from them to print.

// What a report is asked for.
struct ReportRequest {
    ReportRange range;
    QString penText = QStringLiteral("0");
    bool penGiven = false;        // the pen was chosen (not the report's default)
    NameList names;               // the checked names (patrollers or checkpoints)
    QStringList nameTexts;        // the names as given (the command line's --name), unchecked
    QString tourName;             // the tour reports
    bool onlyThisTour = false;    // the tour report: only the rounds that walked this tour
    QDateTime now;                // the clock of the run; invalid: none (a past range replayed)
    QHash<QString, QString> options;   // a report's own options ("--adi" ...), by name
};

// What a run gives back.
struct ReportResult {
    ReportDocument document;      // the template with the memos, bound to the listing
    ReportTable csv;              // the rows the CSV writes: the listing unless the report says otherwise
    QString summary;              // one line: the report, its range, pen and row count
    MemoList counters;            // the counters as the command line prints them ("name: value")
    int rows = 0;                 // rows listed
    // Writes the report's workbook (Excel/<name>.xlsx or a file given) where its layout is not
    // the document's; empty: the document's (ReportDocument::writeXlsx). Throws ReportError.
    // The window's Excel button and the command line's --xlsx both write through this.
    std::function<void(const QString& path)> writeWorkbook;
    // Waits for rows still going to the scratch table on a worker thread; empty when the store
    // was done before the run returned. Throws DbError.
    std::function<void()> finishStore;
};

// A usage mistake in a request (no tour chosen, an option that does not belong to the
// report): the command line ends with status 2.
class ReportUsageError : public ReportError {
public:
    using ReportError::ReportError;
};

// The rows of a run, in a listing order, shown through the report's scratch columns: a
// column's cell is the value the run stores in it (BulkInsert::Value), given as the listing
// would read it back (a text, a number, a date-time at midnight, or a NULL of the column's
// type). The rows are kept once; nothing is copied per cell.
template <typename Row, typename Field>
class StoredRows final : public ReportRowSource {
public:
    using Stored = BulkInsert::Value (*)(const Row&, Field);
    StoredRows(QVector<Row> rows, QVector<int> order, std::span<const ScratchColumn> columns, Stored stored)
        : rows_(std::move(rows)), order_(std::move(order)), columns_(columns), stored_(stored)
    {
    }
    int rowCount() const override { return int(order_.isEmpty() ? rows_.size() : order_.size()); }
    QVariant cell(int row, int column) const override;
    const QVector<Row>& rows() const { return rows_; }

private:
    QVector<Row> rows_;
    QVector<int> order_;   // indexes into rows_ in listing order; empty: the rows' own order
    std::span<const ScratchColumn> columns_;
    Stored stored_;
};

namespace ReportRows {
// A stored value as the listing reads it back; a null is a null of `nullType`.
QVariant listed(const BulkInsert::Value& v, int nullType);
// The column names of a report's scratch columns, in order.
QStringList fieldNames(std::span<const ScratchColumn> columns);
}

#include "reports/ReportDescriptor.h"

template <typename Row, typename Field>
QVariant StoredRows<Row, Field>::cell(int row, int column) const
{
    if (column < 0 || size_t(column) >= columns_.size())
        return QVariant();
    const Row& r = rows_.at(order_.isEmpty() ? row : order_.at(row));
    const ScratchColumn& c = columns_[size_t(column)];
    return ReportRows::listed(stored_(r, Field(c.field)), int(c.nullType));
}
