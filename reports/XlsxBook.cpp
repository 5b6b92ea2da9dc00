/*
 * Writes a one-sheet spreadsheet with libxlsxwriter into a hidden part file beside the target. The
 * part file is renamed over the target only when close succeeds, and the destructor deletes a part
 * file that was never closed. Each cell writer gets its format from cellFormat, which lays the
 * current row look (setRowLook) or a column fill over the requested style or number format.
 * Formats are made once per combination and cached in three hashes that the workbook owns. open
 * must succeed before any cell or column call, because those calls write through the worksheet
 * pointer that open sets.
 */
#include "reports/XlsxBook.h"

#include "base/CalendarTime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

XlsxBook::~XlsxBook()
{
    // wb_ is non-null only after a successful open with no close since, because close clears it.
    // Closing here lets the library finish and free the workbook, and the half-finished part file
    // is then deleted.
    if (wb_) {
        workbook_close(wb_);
        QFile::remove(partPath_);   // never completed: the target is left as it was
    }
}

bool XlsxBook::open(const QString& path, const QString& sheetName, QString* error)
{
    const QFileInfo dir(QFileInfo(path).absolutePath());
    if (!dir.isDir()) {
        if (error)
            *error = QStringLiteral("The folder %1 does not exist.").arg(dir.filePath());
        return false;
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    path_ = path;
    // The part name is the target's folder plus a dot, the file name, the process id and ".part".
    // For example, /data/r.xlsx written by process 4123 becomes /data/.r.xlsx.4123.part, so two
    // processes writing the same target never share a part file.
    partPath_ = QFileInfo(path).absolutePath() + QStringLiteral("/.") + QFileInfo(path).fileName() +
                QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    // A null workbook leaves wb_ null, so a later close returns false and the destructor does
    // nothing.
    wb_ = workbook_new_opt(QFile::encodeName(partPath_).constData(), &options);
    if (!wb_) {
        if (error)
            *error = QStringLiteral("Cannot create the workbook %1.").arg(path);
        return false;
    }
    // Sheet names are at most 31 characters and exclude []:*?/\ .
    QString name = sheetName.left(31);
    // Example: "Ay: Ocak/Şubat" becomes "Ay  Ocak Şubat". left(31) counts UTF-16 units.
    for (QChar bad : QStringLiteral("[]:*?/\\"))
        name.replace(bad, QLatin1Char(' '));
    // An empty name passes null, so the library chooses the sheet name. The temporary UTF-8 array
    // lasts until the call returns. If this returns false, wb_ stays set and the destructor
    // removes the part file.
    ws_ = workbook_add_worksheet(wb_, name.isEmpty() ? nullptr : name.toUtf8().constData());
    return ws_ != nullptr;
}

bool XlsxBook::close(QString* error)
{
    if (!wb_)
        return false;
    // workbook_close writes and frees the workbook whether or not it fails, so both pointers are
    // cleared before the result is checked.
    const lxw_error e = workbook_close(wb_);
    wb_ = nullptr;
    ws_ = nullptr;
    if (e != LXW_NO_ERROR) {
        QFile::remove(partPath_);
        if (error)
            *error = QString::fromUtf8(lxw_strerror(e));
        return false;
    }
    // rename() replaces the target in one step.
    if (::rename(QFile::encodeName(partPath_).constData(), QFile::encodeName(path_).constData()) != 0) {
        // errno is saved at once because QFile::remove may change it. On this path the part file
        // is removed and the target keeps its earlier contents.
        const int err = errno;
        QFile::remove(partPath_);
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    return true;
}

void XlsxBook::setRowLook(quint32 fillRgb, bool bold)
{
    // Only the low 24 bits are kept, so any alpha byte is dropped. A result of 0 means no fill.
    rowFill_ = fillRgb & 0xFFFFFF;
    rowBold_ = bold;
}

lxw_format* XlsxBook::style(Style s)
{
    // Plain cells with neither fill nor bold get a null format, which leaves the library's default
    // look.
    if (s == Plain) {
        if (!rowFill_ && !rowBold_)
            return nullptr;
        // Bold goes in bit 32 and the fill in the low 24 bits. For example, bold with fill
        // 0xFFF2CC gives the key 0x100FFF2CC.
        const quint64 key = (quint64(rowBold_) << 32) | rowFill_;
        auto it = rowLooks_.find(key);
        if (it != rowLooks_.end())
            return *it;
        lxw_format* f = workbook_add_format(wb_);
        if (rowFill_)
            format_set_bg_color(f, rowFill_);
        if (rowBold_)
            format_set_bold(f);
        return *rowLooks_.insert(key, f);
    }
    // The other styles are cached by enum value alone; the row look never changes them. Every one
    // of them is bold, and Bold gets nothing else.
    auto it = styles_.find(int(s));
    if (it != styles_.end())
        return *it;
    lxw_format* f = workbook_add_format(wb_);
    format_set_bold(f);
    if (s == Title)
        format_set_font_size(f, 14);
    if (s == Heading) {
        format_set_bg_color(f, 0xD9E1EA);
        format_set_bottom(f, LXW_BORDER_THIN);
    }
    if (s == Group)
        format_set_bg_color(f, 0xEEF2F6);
    styles_.insert(int(s), f);
    return f;
}

lxw_format* XlsxBook::numberFormat(const QString& fmt)
{
    // The key joins the format, the fill in decimal and the weight with the 0x1F separator. For
    // example, "0.00" with fill 0xEEF2F6 and bold gives "0.00", 0x1F, "15659766b".
    const QString key = fmt + QChar(0x1F) + QString::number(rowFill_) + (rowBold_ ? QLatin1Char('b') : QLatin1Char('-'));
    auto it = numFormats_.find(key);
    if (it != numFormats_.end())
        return *it;
    lxw_format* f = workbook_add_format(wb_);
    format_set_num_format(f, fmt.toUtf8().constData());
    // Formatted values such as dates are aligned left, unlike the library's default right
    // alignment for numbers.
    format_set_align(f, LXW_ALIGN_LEFT);
    if (rowFill_)
        format_set_bg_color(f, rowFill_);
    if (rowBold_)
        format_set_bold(f);
    numFormats_.insert(key, f);
    return f;
}

void XlsxBook::text(int row, int col, const QString& s, Style st)
{
    // The temporary UTF-8 array lives until the write returns.
    worksheet_write_string(ws_, lxw_row_t(row), lxw_col_t(col), s.toUtf8().constData(), cellFormat(col, st));
}

void XlsxBook::number(int row, int col, double v, Style st)
{
    worksheet_write_number(ws_, lxw_row_t(row), lxw_col_t(col), v, cellFormat(col, st));
}

void XlsxBook::serial(int row, int col, double days, const QString& numFormat)
{
    // Date cells use the Plain path, so they take the row look or the column fill like plain text.
    worksheet_write_number(ws_, lxw_row_t(row), lxw_col_t(col), days, cellFormat(col, Plain, numFormat));
}

void XlsxBook::blank(int row, int col, Style st)
{
    worksheet_write_blank(ws_, lxw_row_t(row), lxw_col_t(col), cellFormat(col, st));
}

void XlsxBook::columnWidth(int col, double width)
{
    // No format is passed, so a column fill never becomes a whole-column format; it reaches only
    // the cells written through cellFormat.
    worksheet_set_column(ws_, lxw_col_t(col), lxw_col_t(col), width, nullptr);
}

void XlsxBook::columnFill(int col, quint32 rgb)
{
    columnFills_.insert(col, rgb & 0xFFFFFF);
}

lxw_format* XlsxBook::cellFormat(int col, Style s, const QString& numFormat)
{
    // A column's own fill colours its plain cells in rows without a look of their own; the
    // formats are then found or made as for a row look of that fill.
    const auto fill = columnFills_.constFind(col);
    // The column fill is used only when the column has one, the style is Plain and the row has no
    // fill of its own. A bold-only row look still takes the column fill, plus bold.
    if (fill == columnFills_.constEnd() || s != Plain || rowFill_)
        return numFormat.isEmpty() ? style(s) : numberFormat(numFormat);
    // rowFill_ is swapped for the call so that style or numberFormat builds and caches the format
    // under the column's fill. It is then restored for the next cell. Example: column 3 with fill
    // 0xFFF2CC in a (0, true) row shares the format of rows whose look is 0xFFF2CC and bold.
    const quint32 rowFill = rowFill_;
    rowFill_ = *fill;
    lxw_format* f = numFormat.isEmpty() ? style(s) : numberFormat(numFormat);
    rowFill_ = rowFill;
    return f;
}

double XlsxBook::serialOf(const QDateTime& dt)
{
    // Whole days are counted from CalendarTime::kZamanEpoch to the date-time's own date, with no
    // time-zone conversion. The time is added as a fraction of a day; for example, 18:00 adds
    // 64800000 / 86400000 = 0.75.
    return double(CalendarTime::kZamanEpoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}
