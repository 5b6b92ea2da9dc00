#include "reports/XlsxBook.h"

#include "base/CalendarTime.h"

#include <QDateTime>
#include <QFileInfo>
#include <xlsxwriter.h>

XlsxBook::~XlsxBook()
{
    if (wb_)
        workbook_close(wb_);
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
    wb_ = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb_) {
        if (error)
            *error = QStringLiteral("Cannot create the workbook %1.").arg(path);
        return false;
    }
    // Sheet names are at most 31 characters and exclude []:*?/\ .
    QString name = sheetName.left(31);
    for (QChar bad : QStringLiteral("[]:*?/\\"))
        name.replace(bad, QLatin1Char(' '));
    ws_ = workbook_add_worksheet(wb_, name.isEmpty() ? nullptr : name.toUtf8().constData());
    return ws_ != nullptr;
}

bool XlsxBook::close(QString* error)
{
    if (!wb_)
        return false;
    const lxw_error e = workbook_close(wb_);
    wb_ = nullptr;
    ws_ = nullptr;
    if (e != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(e));
        return false;
    }
    return true;
}

lxw_format* XlsxBook::style(Style s)
{
    if (s == Plain)
        return nullptr;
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
    auto it = numFormats_.find(fmt);
    if (it != numFormats_.end())
        return *it;
    lxw_format* f = workbook_add_format(wb_);
    format_set_num_format(f, fmt.toUtf8().constData());
    format_set_align(f, LXW_ALIGN_LEFT);
    numFormats_.insert(fmt, f);
    return f;
}

void XlsxBook::text(int row, int col, const QString& s, Style st)
{
    worksheet_write_string(ws_, lxw_row_t(row), lxw_col_t(col), s.toUtf8().constData(), cellFormat(col, st));
}

void XlsxBook::number(int row, int col, double v, Style st)
{
    worksheet_write_number(ws_, lxw_row_t(row), lxw_col_t(col), v, cellFormat(col, st));
}

void XlsxBook::serial(int row, int col, double days, const QString& numFormat)
{
    worksheet_write_number(ws_, lxw_row_t(row), lxw_col_t(col), days, cellFormat(col, Plain, numFormat));
}

void XlsxBook::blank(int row, int col, Style st)
{
    worksheet_write_blank(ws_, lxw_row_t(row), lxw_col_t(col), cellFormat(col, st));
}

void XlsxBook::columnWidth(int col, double width)
{
    worksheet_set_column(ws_, lxw_col_t(col), lxw_col_t(col), width, nullptr);
}

void XlsxBook::columnFill(int col, quint32 rgb)
{
    columnFills_.insert(col, rgb);
}

lxw_format* XlsxBook::cellFormat(int col, Style s, const QString& numFormat)
{
    const auto fill = columnFills_.constFind(col);
    if (fill == columnFills_.constEnd() || s != Plain)
        return numFormat.isEmpty() ? style(s) : numberFormat(numFormat);
    const QString key = numFormat + QLatin1Char('|') + QString::number(*fill);
    auto it = filledFormats_.find(key);
    if (it != filledFormats_.end())
        return *it;
    lxw_format* f = workbook_add_format(wb_);
    if (!numFormat.isEmpty()) {
        format_set_num_format(f, numFormat.toUtf8().constData());
        format_set_align(f, LXW_ALIGN_LEFT);
    }
    format_set_bg_color(f, lxw_color_t(*fill));
    filledFormats_.insert(key, f);
    return f;
}

double XlsxBook::serialOf(const QDateTime& dt)
{
    return double(CalendarTime::kZamanEpoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}
