// The report as one HTML page: the bands, the row section with its group bands and row marks.
#include "reports/ReportDocument.h"
#include "reports/ReportDocumentParts.h"

#include <QTextDocument>

using namespace ReportParts;

// The page is built as one string in a fixed order: head (escaped title, the template's style
// sheet, the fixed table and group rules, the row-mark CSS), header band, row table, summary band,
// page footer band. An empty template gives only the head and an empty body.
QString ReportDocument::toHtml() const
{
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>");
    h += tpl_.title().toHtmlEscaped();
    h += QStringLiteral("</title><style>") + tpl_.styleSheet() +
         QStringLiteral("\ntable.rows{border-collapse:collapse;width:100%}"
                        "table.rows th{background:#2f4b6e;color:#fff;text-align:left;padding:3px 5px}"
                        "table.rows td{padding:2px 5px}tr.group0 td{background:#d6e0eb;font-weight:bold}"
                        "tr.group1 td{background:#ecf1f6;font-weight:bold}") +
         ReportRowStyles::css() + QStringLiteral("</style></head><body>\n");
    if (tpl_.isEmpty())
        return h + QStringLiteral("</body></html>\n");
    // A value's braces are character references while the placeholders are expanded (so that
    // none forms one); in the finished page they are plain braces again.
    const auto band = [this](const QString& html) {
        // The HTML output is one page, so placeholders are expanded as page 1 of 1.
        QString s = expand(html, 1, 1);
        s.replace(QLatin1String("&#123;"), QLatin1String("{"));
        return s;
    };
    h += QStringLiteral("<div class=\"report-header\">") + band(tpl_.reportHeader()) + QStringLiteral("</div>\n");
    const ReportTable* t = boundTable();
    const QList<ReportColumn>& cols = columns();
    // With no columns, neither given at run time nor in the template, no table is written at all.
    // With columns but no bound table, the headings are written over an empty body.
    if (!cols.isEmpty()) {
        h += QStringLiteral("<table class=\"rows\"><thead><tr>");
        for (const ReportColumn& c : cols)
            h += QStringLiteral("<th>") + c.caption.toHtmlEscaped() + QStringLiteral("</th>");
        h += QStringLiteral("</tr></thead><tbody>\n");
        if (t) {
            // Maps each printed column to its field's index in the table. A field the table lacks
            // gives -1, and that column's cells are written empty.
            QVector<int> idx;
            for (const ReportColumn& c : cols)
                idx << t->fieldIndex(c.field);
            // A group field the table lacks reads as a null value on every row, so its band shows
            // only at row 0 and when an outer level changes.
            QVector<int> gidx;
            for (const QString& g : tpl_.groupFields())
                gidx << t->fieldIndex(g);
            QVector<QVariant> prev(gidx.size());
            const int rowCount = t->rowCount();
            for (int r = 0; r < rowCount; ++r) {
                bool changed = false;
                for (int g = 0; g < gidx.size(); ++g) {
                    const QVariant v = gidx[g] >= 0 ? t->cell(r, gidx[g]) : QVariant();
                    // Once a level changes, every inner level gets its band again, even with an
                    // equal value. Rows (d1,A),(d2,A) grouped by date then patroller print both
                    // bands at row 0, and again both at row 1.
                    if (r == 0 || changed || v != prev[g]) {
                        changed = true;
                        h += QStringLiteral("<tr class=\"group%1\"><td colspan=\"%2\">%3</td></tr>\n")
                                 .arg(g)
                                 .arg(cols.size())
                                 .arg(groupText(tpl_, g, v).toHtmlEscaped());
                    }
                    // Every level's last value is kept on every row, whether or not its band was
                    // written.
                    prev[g] = v;
                }
                const ReportRowStyle style = t->style(r);
                // Marked rows carry the look's CSS class, whose rules come from
                // ReportRowStyles::css() in the head. Plain rows carry no class.
                h += style == ReportRowStyle::Plain
                         ? QStringLiteral("<tr>")
                         : QStringLiteral("<tr class=\"%1\">").arg(ReportRowStyles::look(style).cssClass);
                for (int c = 0; c < cols.size(); ++c)
                    h += (cols[c].fill.isEmpty() ? QStringLiteral("<td>")
                                                 : QStringLiteral("<td style=\"background:%1\">").arg(cols[c].fill.toHtmlEscaped())) +
                         (idx[c] >= 0 ? cellText(cols[c], t->cell(r, idx[c])).toHtmlEscaped() : QString()) +
                         QStringLiteral("</td>");
                h += QStringLiteral("</tr>\n");
            }
        }
        h += QStringLiteral("</tbody></table>\n");
    }
    h += QStringLiteral("<div class=\"report-summary\">") + band(tpl_.reportSummary()) +
         QStringLiteral("</div>\n<div class=\"page-footer\">") + band(tpl_.pageFooter()) +
         QStringLiteral("</div>\n</body></html>\n");
    return h;
}
