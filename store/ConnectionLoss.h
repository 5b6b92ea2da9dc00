#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QSqlDatabase;
class QSqlError;

// A connection lost between two statements (the server restarted, a network cut, an idle
// connection dropped) is made again once, and the statement repeated, by every road to the
// database: datasets, their stores, the forward-only reader. A statement lost inside an open
// transaction is not repeated: the server rolled the transaction back, and its earlier
// statements are gone with it, so the caller's error stands and is reported.
namespace ConnectionLoss {

// The errors of a connection that went away: 2006 "server has gone away", 2013 "lost
// connection during query", 2055 "lost connection ... system error".
bool isLostCode(int code);
bool isLost(const QSqlError& error);

// How the connection `db` is made again: its owner (the data module) registers it once the
// connection is up. The function throws DbError, with a message for the user that names the
// server, when no server answers.
void setReconnect(QSqlDatabase& db, std::function<void()> reconnect);

// After a statement on `db` failed with the client error `code`: when the connection was
// lost outside a transaction and can be made again, makes it again and returns true, and the
// caller repeats the statement once. False when the error is no lost connection, when a
// transaction was open, or when nobody registered how to reconnect. Throws DbError (naming
// the server) when the server cannot be reached again.
bool reconnectAfter(QSqlDatabase& db, int code);
bool reconnectAfter(QSqlDatabase& db, const QSqlError& error);

// Before a statement that must not be repeated blindly (an insert): a connection lost since
// the last statement is made again first, so that a loss seen by the statement itself really
// happened while it ran. Throws DbError (naming the server) when it cannot be made again.
void ensureAlive(QSqlDatabase& db);

// Holds the reconnect function on the connection's driver, so that it lives and dies with the
// connection and needs no process-wide table.
class Reconnector : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::function<void()> reconnect;
};

}
