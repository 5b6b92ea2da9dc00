#pragma once
#include <QColor>
#include <QString>

// A mark a report gives a row of its listing, so a reader finds the rows that need a look
// (a missed round, an unchecked checkpoint, ...). The report decides each row's style; how a
// style looks is decided here alone, for the preview, the printer, the PDF, the HTML and the
// workbook alike. The fills are light and of clearly different grey values, the two
// strongest also bold, so the marks still tell apart on a black-and-white print.
enum class ReportRowStyle : quint8 {
    Plain,     // as every row (striped)
    Alert,     // the strongest: red, darkest grey, bold
    Warning,   // orange, dark grey, bold
    Notice,    // blue, mid grey
    Caution,   // yellow, light grey
};

struct ReportRowLook {
    QColor fill;           // invalid for Plain
    bool bold = false;
    QString cssClass;      // "row-alert", ...; band HTML (a legend) may use it on a span
};

namespace ReportRowStyles {
ReportRowLook look(ReportRowStyle style);
// The style sheet rules of every style's class, for bands and the HTML output.
QString css();
}
