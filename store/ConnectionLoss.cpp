#include "store/ConnectionLoss.h"

#include "store/NativeConnection.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <mysql.h>

namespace ConnectionLoss {

namespace {
const QString kName = QStringLiteral("velmarond-reconnect");

Reconnector* reconnectorOf(QSqlDatabase& db)
{
    QSqlDriver* driver = db.driver();
    return driver ? driver->findChild<Reconnector*>(kName, Qt::FindDirectChildrenOnly) : nullptr;
}

// Whether the server said, in its last answer before the loss, that a transaction was open.
// The client keeps that status, so it can be asked after the connection is gone.
bool transactionWasOpen(QSqlDatabase& db)
{
    MYSQL* m = nativeHandle(db);
    if (!m)
        return false;
    unsigned int status = 0;
    if (mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
        return false;
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}
}

bool isLostCode(int code) { return code == 2006 || code == 2013 || code == 2055; }

bool isLost(const QSqlError& error) { return isLostCode(error.nativeErrorCode().toInt()); }

void setReconnect(QSqlDatabase& db, std::function<void()> reconnect)
{
    QSqlDriver* driver = db.driver();
    if (!driver)
        return;
    Reconnector* r = reconnectorOf(db);
    if (!r) {
        r = new Reconnector(driver);
        r->setObjectName(kName);
    }
    r->reconnect = std::move(reconnect);
}

bool reconnectAfter(QSqlDatabase& db, int code)
{
    Reconnector* r = reconnectorOf(db);
    if (!r || !r->reconnect)
        return false;
    // A connection closed by an earlier attempt that found no server is tried again too.
    if (db.isOpen() && (!isLostCode(code) || transactionWasOpen(db)))
        return false;
    r->reconnect();
    return true;
}

void ensureAlive(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!db.isOpen() || !q.exec(QStringLiteral("DO 1")))
        reconnectAfter(db, q.lastError());
}

bool reconnectAfter(QSqlDatabase& db, const QSqlError& error)
{
    return reconnectAfter(db, error.nativeErrorCode().toInt());
}

}
