#pragma once
#include <QHash>
#include <QString>
#include <QVariant>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// A workbook with one sheet, written with libxlsxwriter. Cells carry real types: texts,
// numbers, and dates and times as spreadsheet date values with a number format.
class XlsxBook {
public:
    XlsxBook() = default;
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    bool open(const QString& path, const QString& sheetName, QString* error);
    // Closes and writes the file; false with the library's error text.
    bool close(QString* error);

    enum Style { Plain, Bold, Title, Heading, Group };
    void text(int row, int col, const QString& s, Style style = Plain);
    void number(int row, int col, double v, Style style = Plain);
    // A date value (days since 1899-12-30, the day fraction the time) shown with numFormat.
    void serial(int row, int col, double days, const QString& numFormat);
    void blank(int row, int col, Style style);
    void columnWidth(int col, double width);
    // A background colour (0xRRGGBB) for the plain cells written after this in the column
    // (its data cells; headings, titles and group bands keep their style).
    void columnFill(int col, quint32 rgb);

    // Days since 1899-12-30 of a date-time, the time as the fraction.
    static double serialOf(const QDateTime& dt);

private:
    lxw_format* style(Style s);
    lxw_format* numberFormat(const QString& f);
    // The format of a cell: the style, or the number format, with the column's fill.
    lxw_format* cellFormat(int col, Style s, const QString& numFormat = QString());
    lxw_workbook* wb_ = nullptr;
    lxw_worksheet* ws_ = nullptr;
    QHash<int, lxw_format*> styles_;
    QHash<QString, lxw_format*> numFormats_;
    QHash<int, quint32> columnFills_;
    QHash<QString, lxw_format*> filledFormats_;   // by number format and colour
};
