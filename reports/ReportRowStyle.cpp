/*
 * Maps each row style to its fill, boldness and CSS class, and builds the style sheet rules from
 * that same mapping, so the HTML output and the band rules cannot drift apart from what the
 * printer and workbook use.
 */
#include "reports/ReportRowStyle.h"

// Grey values (0.299 R + 0.587 G + 0.114 B): Alert 0.65, Warning 0.76, Notice 0.85,
// Caution 0.93; the striping of plain rows is 0.96 and white.
ReportRowLook ReportRowStyles::look(ReportRowStyle style)
{
    switch (style) {
    case ReportRowStyle::Alert:
        return {QColor(0xE3, 0x8D, 0x87), true, QStringLiteral("row-alert")};
    case ReportRowStyle::Warning:
        return {QColor(0xF2, 0xB7, 0x74), true, QStringLiteral("row-warning")};
    case ReportRowStyle::Notice:
        return {QColor(0xC6, 0xDC, 0xF2), false, QStringLiteral("row-notice")};
    case ReportRowStyle::Caution:
        return {QColor(0xFF, 0xF3, 0xA3), false, QStringLiteral("row-caution")};
    case ReportRowStyle::Plain:
        // Plain falls through to the default look below: an invalid colour, not bold and no class,
        // which callers read as an unmarked row.
        break;
    }
    return {};
}

QString ReportRowStyles::css()
{
    QString out;
    // Plain is left out because it has neither class nor fill, so it needs no rule.
    for (ReportRowStyle s : {ReportRowStyle::Alert, ReportRowStyle::Warning, ReportRowStyle::Notice, ReportRowStyle::Caution}) {
        const ReportRowLook l = look(s);
        // Each style adds one line such as "\n.row-alert { background-color: #rrggbb; font-weight:
        // bold; }", with the colour as QColor::name writes it.
        out += QStringLiteral("\n.%1 { background-color: %2;%3 }")
                   .arg(l.cssClass, l.fill.name(), l.bold ? QStringLiteral(" font-weight: bold;") : QString());
    }
    return out;
}
