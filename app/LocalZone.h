#pragma once
#include <QByteArray>
#include <QtGlobal>

// Without TZ in the environment the C library looks at /etc/localtime again for every
// local time it works out, which makes each date-time value read from the database cost
// tens of microseconds (a month of movements has over 100,000 of them). Naming the zone
// file once keeps the same zone and reads it once. Call before any date-time work.
inline void pinLocalZone()
{
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
}
