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
    // The look of the row being written: while set, every Plain cell and every date or time
    // cell takes the fill (0xRRGGBB; 0: none) and the bold weight. Reset with (0, false).
    void setRowLook(quint32 fillRgb, bool bold);
    // A background colour (0xRRGGBB) for the plain cells written after this in the column
    // (its data cells; headings, titles and group bands keep their style).
    void columnFill(int col, quint32 rgb);

    // Days since 1899-12-30 of a date-time, the time as the fraction.
    static double serialOf(const QDateTime& dt);

private:
    lxw_format* style(Style s);
    lxw_format* numberFormat(const QString& f);
    // The workbook is written under a temporary name beside the target and renamed over it
    // once complete, so a failed write leaves no half workbook (and keeps an older one).
    QString path_, partPath_;
    lxw_workbook* wb_ = nullptr;
    lxw_worksheet* ws_ = nullptr;
    QHash<int, lxw_format*> styles_;
    QHash<QString, lxw_format*> numFormats_;   // by format, fill and weight
    QHash<quint64, lxw_format*> rowLooks_;     // Plain cells of a marked row, by fill and weight
    quint32 rowFill_ = 0;
    bool rowBold_ = false;
    // A column's fill colours its plain cells in rows without a look of their own.
    QHash<int, quint32> columnFills_;
    // The format of a cell: the style, or the number format, with the row's or the column's fill.
    lxw_format* cellFormat(int col, Style s, const QString& numFormat = QString());
};
