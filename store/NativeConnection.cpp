#include "store/NativeConnection.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

st_mysql* nativeHandle(QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The driver registers the handle under the structure's own name.
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<st_mysql* const*>(h.constData());
}
