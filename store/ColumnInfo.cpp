/*
 * Reads a column's declared char or varchar length from the table's stored CREATE statement; an
 * unknown table, empty column or no match gives 0.
 */
#include "store/ColumnInfo.h"

#include "store/Schema.h"

#include <QRegularExpression>

int ColumnInfo::textWidth(const QString& table, const QString& column)
{
    const TableDef* def = Schema::find(table);
    if (!def || column.isEmpty())
        return 0;
    // Example: "`Name` varchar(40)" after "(" or "," gives 40; the name is escaped and matched
    // case-insensitively.
    const QRegularExpression re(QStringLiteral("[(,]\\s*`?%1`?\\s+(?:var)?char\\s*\\((\\d+)\\)")
                                    .arg(QRegularExpression::escape(column)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(def->createStatement);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}
