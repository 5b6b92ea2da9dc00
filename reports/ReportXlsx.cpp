// The report as a workbook with real cell types: the header bands as text, the columns'
// headings, the rows with their group bands, marks and fills, the summary.
#include "reports/ReportDocument.h"
#include "reports/ReportDocumentParts.h"
#include "reports/XlsxBook.h"

#include <QTextDocument>

using namespace ReportParts;

// Fills the workbook top to bottom with a running row counter: header band lines, one heading row,
// each table row with group bands before it where a group value changes, then the summary after a
// blank row. Returns false with error when the book cannot be opened or closed.
bool ReportDocument::writeXlsx(const QString& path, QString* error) const
{
    XlsxBook book;
    if (!book.open(path, tpl_.title().isEmpty() ? QStringLiteral("Rapor") : tpl_.title(), error))
        return false;
    // An empty template still gives a valid, empty workbook.
    if (tpl_.isEmpty())
        return book.close(error);

    int row = 0;
    // Lays a band out as a text document and keeps each non-blank line with its whitespace
    // collapsed, one cell per line.
    auto bandLines = [&](const QString& html) {
        if (html.trimmed().isEmpty())
            return QStringList();
        auto doc = bandDocument(tpl_.styleSheet(), expand(html, 1, 1), nullptr, 600);
        QStringList out;
        for (const QString& line : doc->toPlainText().split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                out << line.simplified();
        return out;
    };
    const QStringList header = bandLines(tpl_.reportHeader());
    for (int i = 0; i < header.size(); ++i)
        book.text(row++, 0, header[i], i == 0 ? XlsxBook::Title : XlsxBook::Plain);
    if (!header.isEmpty())
        ++row;

    const QList<ReportColumn>& cols = columns();
    const ReportTable* t = boundTable();
    double total = 0;
    for (const ReportColumn& c : cols)
        total += c.width;
    for (int c = 0; c < cols.size(); ++c) {
        book.text(row, c, cols[c].caption, XlsxBook::Heading);
        // At least as wide as a date (or a date and time) so the spreadsheet shows it, not "###".
        const double least = cols[c].type == QLatin1String("date")       ? 11.5
                              : cols[c].type == QLatin1String("datetime") ? 17.0
                                                                          : 8.0;
        // Widths share 110 units in proportion to the columns' relative widths, with a floor by
        // type: widths 1 and 3 give 27.5 and 82.5. Parsing keeps every width positive, so total is
        // above zero whenever there are columns.
        book.columnWidth(c, qMax(least, 110.0 * cols[c].width / total));
        if (!cols[c].fill.isEmpty())
            book.columnFill(c, QColor(cols[c].fill).rgb() & 0xFFFFFF);
    }
    if (!cols.isEmpty())
        ++row;
    if (t) {
        QVector<int> idx, xidx;
        for (const ReportColumn& c : cols) {
            // Indexes are looked up once; a negative one means the field is missing, and its cells
            // are empty.
            idx << t->fieldIndex(c.field);
            // When xlsxField is set, its value replaces the displayed field's value in the
            // workbook.
            xidx << (c.xlsxField.isEmpty() ? -1 : t->fieldIndex(c.xlsxField));
        }
        QVector<int> gidx;
        for (const QString& g : tpl_.groupFields())
            gidx << t->fieldIndex(g);
        QVector<QVariant> prev(gidx.size());
        const int rowCount = t->rowCount();
        for (int r = 0; r < rowCount; ++r) {
            bool changed = false;
            for (int g = 0; g < gidx.size(); ++g) {
                const QVariant v = gidx[g] >= 0 ? t->cell(r, gidx[g]) : QVariant();
                // Once a level changes, every deeper level prints its band too, even with an
                // unchanged value; groups A,B over rows (x,1), (x,2), (y,2) print the bands x,1,
                // then 2, then y,2.
                if (r == 0 || changed || v != prev[g]) {
                    changed = true;
                    book.text(row, 0, groupText(tpl_, g, v), XlsxBook::Group);
                    for (int c = 1; c < cols.size(); ++c)
                        book.blank(row, c, XlsxBook::Group);
                    ++row;
                }
                prev[g] = v;
            }
            // A marked row's cells, empty ones too, carry its style's fill and weight.
            const ReportRowLook look = ReportRowStyles::look(t->style(r));
            // The look is set before the row's cells and reset after them, so it covers exactly
            // this row; 0 stands for no fill.
            book.setRowLook(look.fill.isValid() ? quint32(look.fill.rgb() & 0xFFFFFF) : 0, look.bold);
            for (int c = 0; c < cols.size(); ++c) {
                const ReportColumn& col = cols[c];
                const QVariant v = xidx[c] >= 0 ? t->cell(r, xidx[c]) : (idx[c] >= 0 ? t->cell(r, idx[c]) : QVariant());
                if (v.isNull()) {
                    if (look.fill.isValid() || !col.fill.isEmpty())
                        book.blank(row, c, XlsxBook::Plain);   // a marked row or a coloured column is coloured even when empty
                    continue;
                }
                const QString fmt = col.xlsxFormat;
                if (col.type == QLatin1String("number")) {
                    bool ok = false;
                    // A number column whose value does not convert is written as text rather than
                    // dropped.
                    const double d = v.toDouble(&ok);
                    if (ok)
                        book.number(row, c, d);
                    else
                        book.text(row, c, v.toString());
                } else if (col.type == QLatin1String("date") || col.type == QLatin1String("datetime")) {
                    const QString f = !fmt.isEmpty() ? fmt
                                      : col.type == QLatin1String("date") ? QStringLiteral("dd.mm.yyyy")
                                                                          : QStringLiteral("dd.mm.yyyy hh:mm");
                    // Dates and date-times become serial numbers and doubles are taken as serials
                    // already; anything else, such as a day.month text without an xlsxField, stays
                    // text as cellText gives it.
                    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
                        book.serial(row, c, XlsxBook::serialOf(v.toDateTime()), f);
                    else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
                        book.serial(row, c, v.toDouble(), f);
                    else
                        book.text(row, c, cellText(col, v));
                } else if (col.type == QLatin1String("time") || col.type == QLatin1String("duration")) {
                    const QString s = v.toString();
                    // "H:MM" is stored as a fraction of a day: "7:30" gives 450 / 1440 = 0.3125. A
                    // value with no leading hours or extra parts, such as "12:05:30", stays text.
                    // Durations use [hh]:mm so that totals over 24 hours show in whole hours.
                    const int colon = int(s.indexOf(QLatin1Char(':')));
                    bool okH = false, okM = false;
                    const int hh = colon > 0 ? s.left(colon).toInt(&okH) : 0;
                    const int mi = colon > 0 ? s.mid(colon + 1).toInt(&okM) : 0;
                    if (okH && okM)
                        book.serial(row, c, (hh * 60 + mi) / 1440.0,
                                    !fmt.isEmpty() ? fmt
                                    : col.type == QLatin1String("time") ? QStringLiteral("hh:mm")
                                                                        : QStringLiteral("[hh]:mm"));
                    else
                        book.text(row, c, s);
                } else {
                    book.text(row, c, cellText(col, v));
                }
            }
            book.setRowLook(0, false);
            ++row;
        }
    }
    // The summary follows one blank row, each of its lines in bold.
    const QStringList summary = bandLines(tpl_.reportSummary());
    if (!summary.isEmpty())
        ++row;
    for (const QString& s : summary)
        book.text(row++, 0, s, XlsxBook::Bold);
    return book.close(error);
}
