/*
 * Runs a select through Connector/C prepared statements when nativeHandle gives a MySQL handle,
 * and through a forward-only QSqlQuery otherwise; a successful start sets exactly one of native_
 * and portable_, and every accessor checks portable_ first. On the native path, start binds the
 * parameters, executes, then binds one result buffer per column, chosen by kindOf. next fetches
 * each row into those same buffers, so they only ever hold the current row. A StatementFailure
 * from start lets the constructor reconnect and run the statement once more.
 */
#include "store/DirectQuery.h"

#include "store/ConnectionLoss.h"
#include "store/Dataset.h"
#include "store/NativeConnection.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

enum class Kind { Text, Date, Number };

// Types not listed, TIME and BIT among them, fall to Text and are fetched as strings.
Kind kindOf(enum_field_types t)
{
    switch (t) {
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return Kind::Date;
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_YEAR:
        return Kind::Number;
    default:
        return Kind::Text;
    }
}

// Equal texts of a column share one QString. A listing repeats the same names and times
// row after row, so the last text is checked first.
class TextPool {
public:
    // The returned reference is the member last_, so it stays valid only until the next call;
    // callers copy it.
    const QString& get(const char* data, unsigned long size)
    {
        const QByteArray key = QByteArray::fromRawData(data, qsizetype(size));
        // A null last_, as before the first call, never matches, so the hash is always consulted
        // at least once.
        if (qsizetype(size) == lastBytes_.size() && !last_.isNull() && std::memcmp(lastBytes_.constData(), data, size) == 0)
            return last_;
        auto it = pool_.constFind(key);
        if (it == pool_.constEnd()) {
            // Past 200000 distinct texts the whole pool is dropped at once, which bounds memory;
            // later texts start a fresh pool.
            if (pool_.size() > 200000)
                pool_.clear();   // a column of unique texts: no point keeping them
            // The key is a deep copy, because `data` points into a fetch buffer that the next row
            // overwrites.
            it = pool_.insert(QByteArray(data, qsizetype(size)), QString::fromUtf8(data, qsizetype(size)));
        }
        // Implicit sharing makes these copies of the hash entry cheap.
        lastBytes_ = it.key();
        last_ = it.value();
        return last_;
    }

private:
    QHash<QByteArray, QString> pool_;
    QByteArray lastBytes_;
    QString last_;
};

// A statement the server did not run, with the client's error number, so that a connection
// lost before it can be made again and the statement repeated.
class StatementFailure : public DbError {
public:
    // The code is the client error number, or the QSqlError native code read as an integer, which
    // is 0 when that text is not a number.
    StatementFailure(const char* text, int c) : DbError(text), code(c) {}
    int code;
};

} // namespace

// results[c] points into columns[c], so neither vector may be resized once bound, or the pointers
// the client holds would dangle.
struct DirectQuery::Native {
    MYSQL_STMT* stmt = nullptr;
    MYSQL_RES* meta = nullptr;
    struct Column {
        Kind kind = Kind::Text;
        bool withTime = false;   // DATETIME or TIMESTAMP rather than DATE
        std::vector<char> text;
        // The byte length the server reports, which can exceed the buffer when a value was
        // truncated.
        unsigned long length = 0;
        MYSQL_TIME time{};
        double number = 0;
        my_bool isNull = 0;
        // Set by the fetch when this column's text did not fit its buffer.
        my_bool error = 0;
        TextPool pool;
    };
    std::vector<Column> columns;
    std::vector<MYSQL_BIND> results;

    // The metadata result is freed before the statement that produced it is closed.
    ~Native()
    {
        if (meta)
            mysql_free_result(meta);
        if (stmt)
            mysql_stmt_close(stmt);
    }
    [[noreturn]] void fail() const
    {
        // mysql_stmt_init returns null only when it cannot allocate, and then there is no
        // statement to read an error from.
        if (!stmt)
            throw DbError("out of memory");
        throw StatementFailure(mysql_stmt_error(stmt), int(mysql_stmt_errno(stmt)));
    }
};

struct DirectQuery::Portable {
    explicit Portable(QSqlDatabase& db) : q(db) {}
    QSqlQuery q;
};

DirectQuery::DirectQuery(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    try {
        start(db, sql, binds);
    } catch (const StatementFailure& e) {
        // A select is safe to repeat: after a connection lost since the last statement it
        // runs once more on the connection made again.
        native_.reset();
        // Both paths are dropped so that the retry starts from nothing; a second failure, or a
        // code reconnectAfter declines, reaches the caller.
        portable_.reset();
        if (!ConnectionLoss::reconnectAfter(db, e.code))
            throw;
        start(db, sql, binds);
    }
}

void DirectQuery::start(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    MYSQL* m = nativeHandle(db);
    // Without a MySQL handle, Qt prepares the statement, binds the values positionally in order,
    // and executes it.
    if (!m) {
        portable_ = std::make_unique<Portable>(db);
        QSqlQuery& q = portable_->q;
        q.setForwardOnly(true);
        bool ok = q.prepare(sql);
        if (ok) {
            for (const QVariant& b : binds)
                q.addBindValue(b);
            ok = q.exec();
        }
        if (!ok)
            throw StatementFailure(q.lastError().text().toUtf8().constData(), q.lastError().nativeErrorCode().toInt());
        return;
    }

    native_ = std::make_unique<Native>();
    Native& n = *native_;
    n.stmt = mysql_stmt_init(m);
    if (!n.stmt)
        n.fail();
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(n.stmt, text.constData(), text.size()))
        n.fail();

    // The bound values, kept alive until the statement has run.
    std::vector<MYSQL_BIND> params(binds.size());
    // One slot per bind index, all sized before the loop, so the elements MYSQL_BIND points at
    // never move until execution.
    std::vector<QByteArray> texts(binds.size());
    std::vector<double> numbers(binds.size());
    std::vector<MYSQL_TIME> times(binds.size());
    std::vector<unsigned long> lengths(binds.size());
    // One flag set to 1, shared by every NULL parameter.
    static my_bool isNull = 1;
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds[i];
        MYSQL_BIND& b = params[i];
        std::memset(&b, 0, sizeof b);
        if (v.isNull()) {
            b.buffer_type = MYSQL_TYPE_NULL;
            b.is_null = &isNull;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Every numeric variant type is sent as a DOUBLE parameter.
            numbers[i] = v.toDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &numbers[i];
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            // A QDate becomes a datetime at midnight; seconds are the finest unit sent, since the
            // vector value-initialises second_part to 0.
            const QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
            MYSQL_TIME& t = times[i];
            t.year = unsigned(dt.date().year());
            t.month = unsigned(dt.date().month());
            t.day = unsigned(dt.date().day());
            t.hour = unsigned(dt.time().hour());
            t.minute = unsigned(dt.time().minute());
            t.second = unsigned(dt.time().second());
            t.time_type = MYSQL_TIMESTAMP_DATETIME;
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &t;
            break;
        }
        default:
            // Anything else, strings and booleans included, goes as its QVariant text in UTF-8.
            texts[i] = v.toString().toUtf8();
            lengths[i] = static_cast<unsigned long>(texts[i].size());
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = texts[i].data();
            b.buffer_length = lengths[i];
            b.length = &lengths[i];
            break;
        }
    }
    // A statement without placeholders skips binding.
    if (!params.empty() && mysql_stmt_bind_param(n.stmt, params.data()))
        n.fail();
    if (mysql_stmt_execute(n.stmt))
        n.fail();

    // A statement that yields no result set has no metadata, and start treats that as a failure.
    n.meta = mysql_stmt_result_metadata(n.stmt);
    if (!n.meta)
        n.fail();
    const unsigned count = mysql_num_fields(n.meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(n.meta);
    n.columns.resize(count);
    n.results.resize(count);
    for (unsigned c = 0; c < count; ++c) {
        Native::Column& col = n.columns[c];
        MYSQL_BIND& b = n.results[c];
        std::memset(&b, 0, sizeof b);
        col.kind = kindOf(fields[c].type);
        // This decides whether value() returns a QDateTime or a QDate.
        col.withTime = fields[c].type == MYSQL_TYPE_DATETIME || fields[c].type == MYSQL_TYPE_TIMESTAMP;
        b.is_null = &col.isNull;
        b.error = &col.error;
        switch (col.kind) {
        case Kind::Number:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &col.number;
            break;
        case Kind::Date:
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &col.time;
            break;
        case Kind::Text:
            // Room for the column's declared width; longer values are fetched on their own.
            col.text.resize(std::clamp<unsigned long>(fields[c].length, 64, 4096) + 1);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = col.text.data();
            b.buffer_length = static_cast<unsigned long>(col.text.size());
            b.length = &col.length;
            break;
        }
    }
    if (mysql_stmt_bind_result(n.stmt, n.results.data()))
        n.fail();
}

DirectQuery::~DirectQuery() = default;

bool DirectQuery::next()
{
    if (portable_)
        return portable_->q.next();
    Native& n = *native_;
    // 0 is a row, MYSQL_NO_DATA is the end, 1 is an error, and MYSQL_DATA_TRUNCATED means at least
    // one column did not fit.
    const int rc = mysql_stmt_fetch(n.stmt);
    if (rc == MYSQL_NO_DATA)
        return false;
    if (rc == 1)
        n.fail();
    if (rc == MYSQL_DATA_TRUNCATED) {
        // A text longer than its buffer: the buffer grows and the column is read again.
        for (unsigned c = 0; c < n.columns.size(); ++c) {
            Native::Column& col = n.columns[c];
            // Only text columns are read again; col.length already holds the full length of the
            // value.
            if (col.kind != Kind::Text || !col.error)
                continue;
            // A 5000-byte text in a 4097-byte buffer gets 5001 bytes and is read again from offset
            // 0.
            col.text.resize(col.length + 1);
            MYSQL_BIND& b = n.results[c];
            b.buffer = col.text.data();
            b.buffer_length = static_cast<unsigned long>(col.text.size());
            if (mysql_stmt_fetch_column(n.stmt, &b, c, 0))
                n.fail();
            // Cleared so that the flag reflects only a later truncation.
            col.error = 0;
        }
        // The result binding takes the larger buffers for the following rows.
        if (mysql_stmt_bind_result(n.stmt, n.results.data()))
            n.fail();
    }
    return true;
}

bool DirectQuery::isNull(int column) const
{
    if (portable_)
        return portable_->q.isNull(column);
    return native_->columns[column].isNull;
}

// Text columns are decoded from UTF-8 through the column's pool.
QString DirectQuery::text(int column)
{
    if (portable_)
        return portable_->q.value(column).toString();
    Native::Column& col = native_->columns[column];
    if (col.isNull)
        return QString();
    switch (col.kind) {
    case Kind::Text:
        return col.pool.get(col.text.data(), col.length);
    case Kind::Number:
        // Fifteen significant digits: 3.0 gives "3", 0.1 gives "0.1", and 12345678901234567 gives
        // "1.23456789012346e+16".
        return QString::number(col.number, 'g', 15);
    case Kind::Date:
        break;
    }
    // A DATETIME yields only its date part, as yyyy-MM-dd.
    return date(column).toString(Qt::ISODate);
}

QDate DirectQuery::date(int column) const
{
    if (portable_)
        return portable_->q.value(column).toDate();
    const Native::Column& col = native_->columns[column];
    // On the native path, text and number columns give an invalid date rather than being
    // converted.
    if (col.isNull || col.kind != Kind::Date)
        return QDate();
    // A zero date (0000-00-00) gives an invalid QDate.
    return QDate(int(col.time.year), int(col.time.month), int(col.time.day));
}

double DirectQuery::number(int column) const
{
    if (portable_)
        return portable_->q.value(column).toDouble();
    const Native::Column& col = native_->columns[column];
    if (col.isNull)
        return 0;
    if (col.kind == Kind::Number)
        return col.number;
    if (col.kind == Kind::Text)
        return QByteArray::fromRawData(col.text.data(), qsizetype(col.length)).toDouble();
    return 0;
}

QVariant DirectQuery::value(int column)
{
    if (portable_)
        return portable_->q.value(column);
    const Native::Column& col = native_->columns[column];
    switch (col.kind) {
    case Kind::Number:
        // A QVariant built from a QMetaType alone is null but carries the column's type.
        return col.isNull ? QVariant(QMetaType(QMetaType::Double)) : QVariant(col.number);
    case Kind::Date:
        if (col.withTime)
            return col.isNull ? QVariant(QMetaType(QMetaType::QDateTime))
                              : QVariant(QDateTime(date(column), QTime(int(col.time.hour), int(col.time.minute),
                                                                       int(col.time.second))));
        return col.isNull ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(date(column));
    case Kind::Text:
        break;
    }
    return col.isNull ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text(column));
}
