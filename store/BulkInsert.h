#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class QSqlDatabase;
struct st_mysql;

// Many rows into one table with bound values, as fast as the server allows.
//
// The rows go as prepared multi-row inserts (a few thousand rows per statement, every value
// a bound parameter). On a MySQL-protocol connection the values are bound through the
// connection's own Connector/C handle straight from plain buffers; Qt SQL's binding of one
// QVariant at a time would take seconds for a few hundred thousand rows. Any other
// connection goes through QSqlQuery.
//
// The values of a column are texts (QString), dates (QDate, QDateTime) or numbers; a null
// QVariant is stored as NULL. Throws DbError when the server refuses a statement.
namespace BulkInsert {

// The value of one cell: row in [0, rowCount), column in [0, columns.size()).
using Cell = std::function<QVariant(int row, int column)>;

// Inserts rowCount rows into `table`. `table` and `columns` are the program's own names,
// never user input.
void insert(QSqlDatabase& db, const QString& table, const QStringList& columns, int rowCount, const Cell& cell);
void insert(QSqlDatabase& db, const QString& table, const QStringList& columns,
            const QVector<QVector<QVariant>>& rows);

// The native path alone, on a handle from nativeHandle(). It touches nothing of Qt SQL, so
// it may run on a worker thread while the thread that owns the connection leaves it alone.
void insertNative(st_mysql* connection, const QString& table, const QStringList& columns, int rowCount,
                  const Cell& cell);

// The Qt SQL path alone. Public for the tests, which check both paths store the same rows.
void insertPortable(QSqlDatabase& db, const QString& table, const QStringList& columns,
                    const QVector<QVector<QVariant>>& rows);

}
