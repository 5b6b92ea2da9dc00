#pragma once
#include <QDate>
#include <QString>
#include <QTime>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class QSqlDatabase;
struct st_mysql;

// Many rows into one table with bound values, as fast as the server allows.
//
// The rows go as prepared multi-row inserts (up to a thousand rows per statement, every value
// a bound parameter). On a MySQL-protocol connection the values are bound through the
// connection's own Connector/C handle straight from plain buffers; Qt SQL's binding of one
// QVariant at a time would take seconds for a few hundred thousand rows. Any other
// connection goes through QSqlQuery.
//
// The values of a column are texts, date-times or numbers, or NULL; every value of one column
// is of one kind. Throws DbError when the server refuses a statement.
namespace BulkInsert {

// The value of one cell as the inserts take it. A text is pointed to, not copied: the rows
// may be read on a worker thread while the owner reads them too, and copying a QString
// would make both threads write its shared reference count.
struct Value {
    enum Kind { Null, Text, Number, DateTime };
    Kind kind = Null;
    const QString* text = nullptr;   // Text: valid until the insert returns
    double number = 0;               // Number
    QDate date;                      // DateTime
    QTime time;
    static Value null() { return {}; }
    static Value of(const QString& s) { return {Text, &s, 0, {}, {}}; }
    static Value of(double d) { return {Number, nullptr, d, {}, {}}; }
    static Value of(const QDate& d, const QTime& t = QTime(0, 0)) { return {DateTime, nullptr, 0, d, t}; }
    // A value held by a QVariant that outlives the insert (texts point into it). A null
    // variant or a null text is NULL, as Qt SQL binds them. Texts, numbers, dates and
    // date-times only: any other type throws std::invalid_argument.
    static Value of(const QVariant& v);
};

// The value of one cell: row in [0, rowCount), column in [0, columns.size()).
using Cell = std::function<Value(int row, int column)>;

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
