#pragma once
#include <QString>

// What the schema says about one column, read from the table's CREATE statement so that it
// does not depend on how the driver reports widths.
namespace ColumnInfo {
// Characters a Varchar(n) or char(n) column holds; 0 for other columns or unknown names.
int textWidth(const QString& table, const QString& column);
}
