/*
 * Turns the values a run stores in its scratch columns into the QVariants the listing reads, and
 * lists those columns' names in order.
 */
#include "reports/ReportRun.h"

#include "reports/ReportDescriptor.h"

namespace ReportRows {

QVariant listed(const BulkInsert::Value& v, int nullType)
{
    using V = BulkInsert::Value;
    switch (v.kind) {
    case V::Null: return QVariant(QMetaType(nullType));
    case V::Text: return QVariant(*v.text);
    case V::Number: return QVariant(v.number);
    case V::DateTime: break;
    }
    // A date with an invalid time is listed at midnight; an invalid date becomes a null of the
    // column's type, just as a Null value does.
    return v.date.isValid() ? QVariant(QDateTime(v.date, v.time.isValid() ? v.time : QTime(0, 0))) : QVariant(QMetaType(nullType));
}

QStringList fieldNames(std::span<const ScratchColumn> columns)
{
    QStringList names;
    for (const ScratchColumn& c : columns)
        names << QLatin1String(c.name);
    return names;
}
}
