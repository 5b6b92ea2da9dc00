#pragma once
#include "reports/ReportRowStyle.h"
#include "reports/ReportTemplate.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class Dataset;
class QPageLayout;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

// Rows a report made, read where they lie: a run's result hands its own rows to the
// outputs through this, so nothing is copied on the way to the page. A cell is made as a
// value only when an output asks for it; a null text or number is a null value of the
// column's type, as a dataset gives a NULL.
class ReportRowSource {
public:
    virtual ~ReportRowSource() = default;
    virtual int rowCount() const = 0;
    virtual QVariant cell(int row, int column) const = 0;
};

// Rows handed to a template: the column names, and the rows either as a run's own rows
// (source) or as values (a dataset's copy, a sample). Outputs read rowCount() and cell().
struct ReportTable {
    QStringList fields;
    // Rows given as values; not read when a source is set.
    QVector<QVector<QVariant>> rows;
    // A run's rows, shared with the result that made them.
    std::shared_ptr<const ReportRowSource> source;
    // The mark of each row, set by the report (ReportRowStyle.h); rows past its end are plain.
    QVector<ReportRowStyle> styles;

    // A copy of a dataset's columns and rows, so the report stays the same however the
    // dataset moves afterwards.
    static ReportTable fromDataset(const Dataset& ds);
    int rowCount() const { return source ? source->rowCount() : int(rows.size()); }
    QVariant cell(int row, int column) const
    {
        return source ? source->cell(row, column) : rows[row].value(column);
    }
    QVector<QVariant> rowValues(int row) const;   // every cell of a row, in column order
    ReportRowStyle style(int row) const { return row < styles.size() ? styles[row] : ReportRowStyle::Plain; }
    int fieldIndex(const QString& field) const;   // letter case ignored; -1 when missing
    QVariant value(int row, const QString& field) const;
};

// A prepared report: a template whose memos are set, with the datasets it reads. It
// paints itself page by page (preview, printer, PDF), and writes the same content as
// HTML, as a workbook with real cell types, or as CSV.
class ReportDocument {
public:
    ReportDocument() = default;
    explicit ReportDocument(ReportTemplate tpl) : tpl_(std::move(tpl)) {}

    ReportTemplate& reportTemplate() { return tpl_; }
    const ReportTemplate& reportTemplate() const { return tpl_; }

    // The datasets the template may read, under their template names ("DevriyeRaporuQF").
    void setTable(const QString& datasetName, ReportTable table);
    const ReportTable* table(const QString& datasetName) const;
    // The table the template's row section is bound to; null when none.
    const ReportTable* boundTable() const;

    // Columns given at run time, for a report whose columns come from the data (one per
    // checkpoint, say): they replace the columns of the template's row section, which still
    // gives the bound dataset, the bands and the page. An empty list gives the template's back.
    void setColumns(QList<ReportColumn> columns) { columns_ = std::move(columns); }
    // The columns the report prints: those given at run time, or the template's.
    const QList<ReportColumn>& columns() const { return columns_.isEmpty() ? tpl_.columns() : columns_; }

    // The point size of the row section (headings and cells; 8.5 unless set): a report with
    // many columns sets a smaller one so its columns fit the page. Bands keep their style.
    void setFontSize(double points) { fontSize_ = points; }
    double fontSize() const { return fontSize_; }

    // A wide grid: the columns' widths are in ems of the row section's font. The font is made
    // as large as lets every column fit the page's width, at most fontSize(); when they do not
    // fit at `smallest` points, the grid is printed at that size in pieces of a page's width,
    // each with the first `repeated` columns again, the pieces of a page's lines one after
    // another. The page numbers count every piece.
    void setWideGrid(double smallest, int repeated)
    {
        smallestFont_ = smallest;
        repeatedColumns_ = repeated;
    }

    // Sets the memos in the given order. Every memo the template has is set; names the
    // template lacks are skipped and returned.
    QStringList setMemos(const QList<QPair<QString, QString>>& memos);

    // The moment printed as "print date"; the current time unless set.
    void setPrintTime(const QDateTime& t) { printTime_ = t; }
    QDateTime printTime() const;

    // Lays the report out for the device and paints every page (preview and printer).
    void print(QPagedPaintDevice* device) const;
    int pageCount(QPagedPaintDevice* device) const;

    // Outputs; each returns false with a readable error text. The PDF is A4 in the
    // template's orientation, written by the report's own PDF writer.
    bool writePdf(const QString& path, QString* error = nullptr) const;
    bool writeXlsx(const QString& path, QString* error = nullptr) const;
    QString toHtml() const;
    // The bound dataset as CSV: one header line with the column names as the dataset
    // spells them, then one line per row in its order. Fields with "," or quotes are quoted.
    // A cell a spreadsheet would run as a formula (starting with "=", "+", "-", "@", a tab or
    // a carriage return, and not a plain number such as -5) is written with a leading "'".
    static QString toCsv(const ReportTable& table);
    static bool writeCsv(const ReportTable& table, const QString& path, QString* error = nullptr);

    // The text a cell of the column shows for a value.
    static QString cellText(const ReportColumn& col, const QVariant& v);

private:
    struct Layout;
    class ShapeCache;
    Layout layout(QPaintDevice* device, const QPageLayout& page) const;
    // Lays out and paints every page on the device; newPage() moves it to the next page.
    void render(QPaintDevice* device, const QPageLayout& page, const std::function<bool()>& newPage) const;
    void paintPage(QPainter& p, QPaintDevice* device, const Layout& l, int page, ShapeCache& shapes,
                   ShapeCache& bold) const;
    QString expand(const QString& band, int page, int pages) const;

    ReportTemplate tpl_;
    QHash<QString, ReportTable> tables_;
    QDateTime printTime_;
    QList<ReportColumn> columns_;   // given at run time; empty: the template's
    double fontSize_ = 8.5;
    double smallestFont_ = 0;   // above 0: a wide grid, widths in ems
    int repeatedColumns_ = 0;
};
