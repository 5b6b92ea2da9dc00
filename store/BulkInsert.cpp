/*
 * Inserts many rows into one table through multi-row prepared statements. insert takes the native
 * Connector/C path when nativeHandle yields a handle; otherwise it turns every cell into a
 * QVariant and hands the rows to insertPortable. On the native path each column's kind is fixed
 * once from its first non-null value. The rows then go in chunks: fillColumns copies a chunk into
 * per-column buffers, sharing one UTF-8 cache per column across all chunks, and executeRows binds
 * every value. A full-size statement is prepared once and reused, and only a shorter last chunk
 * gets its own statement.
 */
#include "store/BulkInsert.h"

#include "store/Dataset.h"
#include "store/NativeConnection.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <mysql.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <memory>
#include <vector>

namespace {

// For 3 columns this builds "(?,?,?," and chop drops the final comma, giving "(?,?,?)".
QString placeholders(int columns)
{
    QString one = QStringLiteral("(") + QStringLiteral("?,").repeated(columns);
    one.chop(1);
    return one + QLatin1Char(')');
}

// "insert into T (a,b) values (?,?),(?,?),..." for rowCount rows.
QString insertStatement(const QString& table, const QStringList& columns, int rowCount)
{
    const QString one = placeholders(int(columns.size()));
    QString sql = QStringLiteral("insert into %1 (%2) values ").arg(table, columns.join(QLatin1Char(',')));
    // Reserves room for one placeholder group plus its separating comma per row, so the loop does
    // not reallocate.
    sql.reserve(sql.size() + rowCount * (one.size() + 1));
    for (int i = 0; i < rowCount; ++i) {
        if (i)
            sql += QLatin1Char(',');
        sql += one;
    }
    return sql;
}

enum class ColumnKind { Text, Date, Number };

// A column's kind, from its first value that is not null.
ColumnKind kindOf(int rowCount, int c, const BulkInsert::Cell& cell)
{
    for (int r = 0; r < rowCount; ++r) {
        switch (cell(r, c).kind) {
        case BulkInsert::Value::Text:
            return ColumnKind::Text;
        case BulkInsert::Value::DateTime:
            return ColumnKind::Date;
        case BulkInsert::Value::Number:
            return ColumnKind::Number;
        case BulkInsert::Value::Null:
            break;
        }
    }
    // A column of nulls only: its type does not matter.
    return ColumnKind::Text;
}

// One column's values for one statement, in plain buffers the binding points into.
struct ColumnArray {
    ColumnKind kind = ColumnKind::Text;
    std::vector<char> nulls;   // 1: NULL
    std::vector<double> numbers;
    std::vector<MYSQL_TIME> dates;
    std::vector<char*> texts;
    std::vector<unsigned long> lengths;
    std::vector<char> arena;   // the UTF-8 bytes of every text, one after the other
};

class Statement {
public:
    // mysql_stmt_init may return null; fail reports that as "out of memory". The destructor closes
    // the handle, so a throw from fail still releases it.
    explicit Statement(MYSQL* m) : stmt_(mysql_stmt_init(m)) {}
    ~Statement()
    {
        if (stmt_)
            mysql_stmt_close(stmt_);
    }
    MYSQL_STMT* get() const { return stmt_; }
    [[noreturn]] void fail() const
    {
        throw DbError(stmt_ ? mysql_stmt_error(stmt_) : "out of memory");
    }

private:
    MYSQL_STMT* stmt_;
};

// The UTF-8 bytes of the texts of one column. Texts of a listing repeat a few hundred
// values whose data are shared, so each distinct text is converted once; the rows stay
// alive (and unchanged) for the whole insert, so their addresses are good keys.
class Utf8Cache {
public:
    // The key is the string's data pointer and size, so strings sharing one buffer hit the same
    // entry, while equal texts in separate buffers get separate entries. The returned reference
    // lasts only until a later call clears the cache; fillColumns copies the bytes into its arena
    // at once.
    const QByteArray& get(const QString& s)
    {
        const Key key{s.constData(), s.size()};
        // Consecutive rows often carry the same shared text, so the previous lookup is checked
        // before hashing.
        if (key == lastKey_)
            return *last_;
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            if (cache_.size() > 100000)
                cache_.clear();   // texts that never repeat: keeping them would only cost memory
            it = cache_.emplace(key, s.toUtf8()).first;
        }
        lastKey_ = key;
        last_ = &it->second;
        return it->second;
    }

private:
    struct Key {
        const QChar* data = nullptr;
        qsizetype size = -1;
        bool operator==(const Key& o) const { return data == o.data && size == o.size; }
    };
    struct Hash {
        size_t operator()(const Key& k) const { return std::hash<const void*>()(k.data) ^ size_t(k.size); }
    };
    std::unordered_map<Key, QByteArray, Hash> cache_;
    // The default key has size -1, which no string has, so the first call never takes the fast
    // path.
    Key lastKey_;
    const QByteArray* last_ = nullptr;
};

// The values of rows [from, from + count) column by column, in the forms Connector/C binds.
// A value of another kind than its column's is converted as the server would.
void fillColumns(std::vector<ColumnArray>& cols, std::vector<Utf8Cache>& utf8, const BulkInsert::Cell& cell,
                 int from, int count)
{
    using BulkInsert::Value;
    for (size_t c = 0; c < cols.size(); ++c) {
        ColumnArray& a = cols[c];
        a.nulls.assign(count, 0);
        switch (a.kind) {
        case ColumnKind::Number:
            a.numbers.assign(count, 0.0);
            for (int i = 0; i < count; ++i) {
                const Value v = cell(from + i, int(c));
                if (v.kind == Value::Null)
                    a.nulls[i] = 1;
                else if (v.kind == Value::Text)
                    a.numbers[i] = v.text->toDouble();
                else
                    a.numbers[i] = v.number;
            }
            break;
        case ColumnKind::Date:
            a.dates.assign(count, MYSQL_TIME{});
            for (int i = 0; i < count; ++i) {
                const Value v = cell(from + i, int(c));
                QDate d = v.date;
                QTime t = v.time;
                if (v.kind == Value::Text) {
                    const QDateTime dt = QDateTime::fromString(*v.text, Qt::ISODate);
                    d = dt.date();
                    t = dt.time();
                }
                if (v.kind == Value::Null || !d.isValid()) {
                    a.nulls[i] = 1;
                    continue;
                }
                MYSQL_TIME& m = a.dates[i];
                m.year = unsigned(d.year());
                m.month = unsigned(d.month());
                m.day = unsigned(d.day());
                // An invalid time, for example from a date-only ISO text, is written as midnight.
                m.hour = unsigned(t.isValid() ? t.hour() : 0);
                m.minute = unsigned(t.isValid() ? t.minute() : 0);
                m.second = unsigned(t.isValid() ? t.second() : 0);
                m.time_type = MYSQL_TIMESTAMP_DATETIME;
            }
            break;
        case ColumnKind::Text: {
            a.lengths.assign(count, 0);
            a.texts.assign(count, nullptr);
            a.arena.clear();
            std::vector<size_t> offsets(count, 0);
            for (int i = 0; i < count; ++i) {
                const Value v = cell(from + i, int(c));
                if (v.kind == Value::Null) {
                    a.nulls[i] = 1;
                    continue;
                }
                // own holds bytes made here from a number or date-time; a text instead points at
                // the cached bytes with no copy.
                QByteArray own;
                const QByteArray* bytes = &own;
                if (v.kind == Value::Text)
                    bytes = &utf8[c].get(*v.text);
                else if (v.kind == Value::Number)
                    own = QByteArray::number(v.number, 'g', 15);
                else
                    own = QDateTime(v.date, v.time).toString(Qt::ISODate).toUtf8();
                offsets[i] = a.arena.size();
                a.lengths[i] = static_cast<unsigned long>(bytes->size());
                a.arena.insert(a.arena.end(), bytes->constData(), bytes->constData() + bytes->size());
            }
            a.arena.push_back('\0');   // a valid address even when every text is empty
            // The pointers are computed only now because every insert into arena may move its
            // data.
            for (int i = 0; i < count; ++i)
                a.texts[i] = a.arena.data() + offsets[i];
            break;
        }
        }
    }
}

enum_field_types fieldType(ColumnKind k)
{
    switch (k) {
    case ColumnKind::Number:
        return MYSQL_TYPE_DOUBLE;
    case ColumnKind::Date:
        return MYSQL_TYPE_DATETIME;
    case ColumnKind::Text:
        break;
    }
    // Text columns, including all-null ones, bind as MYSQL_TYPE_STRING.
    return MYSQL_TYPE_STRING;
}

// One execution of a multi-row statement for `count` rows, every value bound on its own.
void executeRows(Statement& stmt, std::vector<ColumnArray>& cols, int count)
{
    const size_t n = cols.size();
    std::vector<MYSQL_BIND> binds(n * size_t(count));
    // Static, so the pointer stays valid through execute; one flag serves every null value.
    static my_bool isNull = 1;
    for (int i = 0; i < count; ++i)
        for (size_t c = 0; c < n; ++c) {
            ColumnArray& a = cols[c];
            MYSQL_BIND& b = binds[size_t(i) * n + c];
            std::memset(&b, 0, sizeof b);
            b.buffer_type = fieldType(a.kind);
            if (a.nulls[i]) {
                b.is_null = &isNull;
                continue;
            }
            switch (a.kind) {
            case ColumnKind::Number:
                b.buffer = &a.numbers[i];
                break;
            case ColumnKind::Date:
                b.buffer = &a.dates[i];
                break;
            case ColumnKind::Text:
                b.buffer = a.texts[i];
                b.buffer_length = a.lengths[i];
                b.length = &a.lengths[i];
                break;
            }
        }
    if (mysql_stmt_bind_param(stmt.get(), binds.data()))
        stmt.fail();
    if (mysql_stmt_execute(stmt.get()))
        stmt.fail();
}

void prepare(Statement& stmt, const QString& table, const QStringList& columns, int rowCount)
{
    // A handle that mysql_stmt_init could not create fails here with "out of memory".
    if (!stmt.get())
        stmt.fail();
    // The statement has columns.size() * rowCount placeholders.
    const QByteArray bytes = insertStatement(table, columns, rowCount).toUtf8();
    if (mysql_stmt_prepare(stmt.get(), bytes.constData(), bytes.size()))
        stmt.fail();
}

} // namespace

namespace BulkInsert {

void insertNative(MYSQL* m, const QString& table, const QStringList& columns, int rowCount, const Cell& cell)
{
    // Each column has one Utf8Cache for the whole insert, so a text repeated across chunks is
    // converted to UTF-8 once.
    const int n = int(columns.size());
    std::vector<ColumnArray> cols(n);
    for (int c = 0; c < n; ++c)
        cols[c].kind = kindOf(rowCount, c, cell);
    std::vector<Utf8Cache> utf8(n);
    // A statement takes at most 65,535 values; up to a thousand rows per statement keep each
    // packet small and the server's parsing and planning per row negligible.
    const int chunk = std::max(1, std::min(1000, 60000 / std::max(1, n)));
    Statement full(m);
    bool fullPrepared = false;
    // With 2,500 rows and chunk 1000 this runs 1000, 1000 and 500: the first prepares full, the
    // second reuses it, and the 500-row tail gets a statement closed at the end of its iteration.
    for (int from = 0; from < rowCount; from += chunk) {
        const int count = std::min(chunk, rowCount - from);
        fillColumns(cols, utf8, cell, from, count);
        if (count == chunk) {
            if (!fullPrepared)
                prepare(full, table, columns, count);
            fullPrepared = true;
            executeRows(full, cols, count);
        } else {
            Statement last(m);
            prepare(last, table, columns, count);
            executeRows(last, cols, count);
        }
    }
}

void insertPortable(QSqlDatabase& db, const QString& table, const QStringList& columns,
                    const QVector<QVector<QVariant>>& rows)
{
    // Fixed batches of 1000 rows whatever the column count; each row must hold exactly
    // columns.size() values or the positional binding no longer matches the placeholders.
    const int batch = 1000;
    auto statement = [&](int count) { return insertStatement(table, columns, count); };
    QSqlQuery full(db);
    bool fullPrepared = false;
    for (int from = 0; from < rows.size(); from += batch) {
        const int count = std::min(batch, int(rows.size()) - from);
        QSqlQuery part(db);
        QSqlQuery* q = &part;
        // Only a full batch reuses full; the shorter last batch is prepared on part, which is
        // created each iteration but used only then.
        if (count == batch) {
            if (!fullPrepared) {
                if (!full.prepare(statement(count)))
                    throw DbError(full.lastError().text().toStdString());
                fullPrepared = true;
            }
            q = &full;
        } else if (!part.prepare(statement(count))) {
            throw DbError(part.lastError().text().toStdString());
        }
        int pos = 0;
        // Positions run on across rows: with 2 columns, row 1 column 0 binds at position 2.
        for (int i = 0; i < count; ++i)
            for (const QVariant& v : rows[from + i])
                q->bindValue(pos++, v);
        if (!q->exec())
            throw DbError(q->lastError().text().toStdString());
    }
}

void insert(QSqlDatabase& db, const QString& table, const QStringList& columns, int rowCount, const Cell& cell)
{
    // Zero or negative row counts send no statement at all.
    if (rowCount <= 0)
        return;
    if (MYSQL* m = nativeHandle(db)) {
        insertNative(m, table, columns, rowCount, cell);
        return;
    }
    // The portable path needs every cell in memory as a QVariant; texts are put into QVariants
    // here.
    QVector<QVector<QVariant>> rows(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        rows[r].reserve(columns.size());
        for (int c = 0; c < columns.size(); ++c) {
            const Value v = cell(r, c);
            switch (v.kind) {
            case Value::Null:
                rows[r] << QVariant();
                break;
            case Value::Text:
                rows[r] << QVariant(*v.text);
                break;
            case Value::Number:
                rows[r] << QVariant(v.number);
                break;
            case Value::DateTime:
                rows[r] << QVariant(QDateTime(v.date, v.time));
                break;
            }
        }
    }
    insertPortable(db, table, columns, rows);
}

void insert(QSqlDatabase& db, const QString& table, const QStringList& columns, const QVector<QVector<QVariant>>& rows)
{
    // Texts point into rows, which outlive this call, as Value::of requires.
    insert(db, table, columns, int(rows.size()), [&](int r, int c) { return Value::of(rows[r].at(c)); });
}

Value Value::of(const QVariant& v)
{
    // A null variant, and below a null QString, both become NULL, matching how Qt SQL binds them.
    if (v.isNull())
        return null();
    switch (v.typeId()) {
    case QMetaType::QString: {
        // A null text is NULL, as Qt SQL binds it.
        const QString& text = *static_cast<const QString*>(v.constData());
        return text.isNull() ? null() : of(text);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return of(dt.date(), dt.time());
    }
    // A date alone gets Value::of's default time, midnight.
    case QMetaType::QDate:
        return of(v.toDate());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    // Every integer type and bool are stored as numbers: true becomes 1.0.
    case QMetaType::Bool:
        return of(v.toDouble());
    default:
        // Anything else (bytes, a time alone, ...) has no column form here; storing it as a
        // number would write 0 without a word.
        throw std::invalid_argument(std::string("bulk store: a value of type ") + v.typeName()
                                    + " cannot be stored; pass it as text, number or date");
    }
}

}
