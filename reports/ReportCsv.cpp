// The bound rows as CSV, guarded against formulas.
#include "reports/ReportDocument.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

// A spreadsheet runs a cell that starts with "=", "+", "-" or "@" (and, in some, a tab or a
// carriage return) as a formula. Such a text cell gets a leading single quote, which the
// spreadsheet shows as text. A plain number (-5, +2.5) is a number, not a formula, and is
// written as it is, so negative values stay numbers.
static QString csvGuarded(const QString& s)
{
    if (s.isEmpty())
        return s;
    const QChar c = s.front();
    if (c != QLatin1Char('=') && c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char('@') &&
        c != QLatin1Char('\t') && c != QLatin1Char('\r'))
        return s;
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    if (plainNumber.match(s).hasMatch())
        return s;
    return QLatin1Char('\'') + s;
}

QString ReportDocument::toCsv(const ReportTable& table)
{
    auto field = [](QString s) {
        s = csvGuarded(s);
        if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n'))) {
            s.replace(QLatin1String("\""), QLatin1String("\"\""));
            return QLatin1Char('"') + s + QLatin1Char('"');
        }
        return s;
    };
    QString out;
    QStringList head;
    for (const QString& f : table.fields)
        head << field(f);
    out += head.join(QLatin1Char(',')) + QLatin1Char('\n');
    const int rowCount = table.rowCount();
    for (int r = 0; r < rowCount; ++r) {
        QStringList cells;
        const int columnCount = table.source ? int(table.fields.size()) : int(table.rows[r].size());
        for (int c = 0; c < columnCount; ++c) {
            const QVariant v = table.cell(r, c);
            QString s;
            if (v.isNull())
                s.clear();
            else if (v.typeId() == QMetaType::QDateTime)
                s = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else if (v.typeId() == QMetaType::QDate)
                s = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
                s = QLocale::c().toString(v.toDouble(), 'g', 15);
            else
                s = v.toString();
            cells << field(s);
        }
        out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

bool ReportDocument::writeCsv(const ReportTable& table, const QString& path, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(toCsv(table).toUtf8());
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}
