/*
 * Holds the result rows of one SQL statement in memory and writes changes back to one table.
 * open() runs the statement through prepareAndExec, which retries once after ConnectionLoss
 * rebuilds the connection, and copies every row, with current_ and eof_ acting as the cursor.
 * append() or edit() fills buffer_ and switches the state to Insert or Edit; setValue changes the
 * buffer; post() or cancel() returns the dataset to Browse. post() and remove() write to table_,
 * which setSql takes from a plain "select * from X" statement or which setTable sets. The reset,
 * stateChanged and currentChanged signals tell views when rows, state or cursor change.
 */
#include "store/Dataset.h"

#include "store/ConnectionLoss.h"
#include "store/Schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

// Only the connection pointer is stored, so every later query runs on whatever connection it holds
// at that time; name_ prefixes every error text.
Dataset::Dataset(const QString& name, QSqlDatabase* db, QObject* parent)
    : QObject(parent), name_(name), db_(db)
{
}

// Example: "SELECT * FROM `Nokta` where x=1" gives "nokta"; "select a from nokta" gives an empty
// string because it is not select *.
static QString tableOfStatement(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*select\\s*\\*\\s*from\\s+`?(\\w+)`?"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return {};
    // A join or a second table means the rows are not one table's rows.
    static const QRegularExpression join(QStringLiteral("\\bjoin\\b|^\\s*select\\s*\\*\\s*from\\s+\\w+\\s*,"),
                                         QRegularExpression::CaseInsensitiveOption);
    // "select * from a, b" and "select * from a join b" both give an empty string here, so post()
    // cannot write into them by that name.
    if (join.match(sql).hasMatch())
        return {};
    return m.captured(1).toLower();
}

// Closing first drops the old rows. An earlier named binding is cleared, and table_ is only
// replaced when the new statement names exactly one table, so a table given with setTable survives
// a statement such as a join.
void Dataset::setSql(const QString& sql, const QVariantList& binds)
{
    close();
    sql_ = sql;
    binds_ = binds;
    named_.clear();
    const QString t = tableOfStatement(sql);
    if (!t.isEmpty())
        table_ = t;
}

void Dataset::setSqlNamed(const QString& sql, const QVariantMap& named)
{
    // setSql clears named_, so the map has to be assigned after it.
    setSql(sql);
    named_ = named;
}

// Lower-cased, like the names tableOfStatement returns, so Schema::find and tableColumns see one
// spelling.
void Dataset::setTable(const QString& table) { table_ = table.toLower(); }

bool Dataset::runStatement(QSqlQuery& q) const
{
    // Forward-only is enough because open() copies every row at once.
    q.setForwardOnly(true);
    if (binds_.isEmpty() && named_.isEmpty())
        return q.exec(sql_);
    if (!q.prepare(sql_))
        return false;
    for (const QVariant& v : binds_)
        q.addBindValue(v);
    // A key may be given with or without its colon: "id" is bound as ":id".
    for (auto it = named_.cbegin(); it != named_.cend(); ++it)
        q.bindValue(it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key(), it.value());
    return q.exec();
}

void Dataset::prepareAndExec(QSqlQuery& q) const
{
    if (runStatement(q))
        return;
    // The connection went away since the last statement: made again, the statement runs once
    // more. (A select, or a statement the caller built to be repeated.)
    if (ConnectionLoss::reconnectAfter(*db_, q.lastError())) {
        // The old query belongs to the lost connection, so a new one is made on the rebuilt
        // connection before the single retry.
        q = QSqlQuery(*db_);
        if (runStatement(q))
            return;
    }
    throw DbError(QStringLiteral("%1: %2").arg(name_, q.lastError().text()).toStdString());
}

void Dataset::open()
{
    close();
    QSqlQuery q(*db_);
    prepareAndExec(q);
    const QSqlRecord rec = q.record();
    fields_.clear();
    for (int i = 0; i < rec.count(); ++i)
        fields_ << rec.fieldName(i);
    // The column count is fixed from the record, so every row vector has the same size as fields_.
    const int n = int(fields_.size());
    while (q.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q.value(i);
        rows_.push_back(std::move(row));
    }
    state_ = State::Browse;
    // An empty result leaves no current row (-1) and eof_ true; otherwise the cursor starts on row
    // 0.
    current_ = rows_.isEmpty() ? -1 : 0;
    eof_ = rows_.isEmpty();
    emit reset();
    emit stateChanged();
    emit currentChanged(current_);
}

int Dataset::exec()
{
    close();
    QSqlQuery q(*db_);
    prepareAndExec(q);
    // Any rows held before are dropped by close(); only the affected-row count is returned.
    return q.numRowsAffected();
}

void Dataset::close()
{
    // A dataset that is already closed and empty emits nothing, so repeated close() calls do not
    // reset views.
    const bool wasOpen = state_ != State::Inactive || !rows_.isEmpty();
    rows_.clear();
    buffer_.clear();
    current_ = -1;
    eof_ = true;
    state_ = State::Inactive;
    if (wasOpen) {
        emit reset();
        emit stateChanged();
    }
}

void Dataset::refresh()
{
    const int keep = current_;
    open();
    // The old position is clamped to the new row count: row 7 with 5 rows left becomes row 4.
    if (keep >= 0 && !rows_.isEmpty())
        setRecNo(qMin(keep, recordCount() - 1));
}

void Dataset::setRecNo(int row)
{
    if (rows_.isEmpty()) {
        current_ = -1;
        eof_ = true;
        return;
    }
    // Out-of-range numbers are clamped: -3 becomes 0, and 99 with 10 rows becomes 9.
    current_ = qBound(0, row, recordCount() - 1);
    eof_ = false;
    emit currentChanged(current_);
}

void Dataset::next()
{
    // On the last row the cursor stays put and only eof_ is set.
    if (current_ + 1 >= recordCount()) {
        eof_ = true;
        return;
    }
    ++current_;
    emit currentChanged(current_);
}

void Dataset::prior()
{
    if (current_ > 0) {
        --current_;
        eof_ = false;
        emit currentChanged(current_);
    }
}

bool Dataset::locate(const QString& field, const QVariant& value)
{
    const int c = fieldIndex(field);
    if (c < 0)
        return false;
    for (int r = 0; r < recordCount(); ++r) {
        // The text comparison lets an integer 5 match the string "5"; the first matching row
        // becomes current.
        if (rows_[r][c] == value || rows_[r][c].toString() == value.toString()) {
            setRecNo(r);
            return true;
        }
    }
    return false;
}

int Dataset::fieldIndex(const QString& field) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Dataset::value(const QString& field) const
{
    const int c = fieldIndex(field);
    if (c < 0)
        throw DbError(QStringLiteral("%1: field '%2' not found").arg(name_, field).toStdString());
    if (isEditing())
        return buffer_.value(c);
    if (current_ < 0 || current_ >= recordCount())
        return QVariant();
    return rows_[current_][c];
}

QString Dataset::text(const QString& field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // Whole numbers held as floating point print without decimals: 3.0 gives "3", while 2.5
        // stays "2.5".
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
    }
    return v.toString();
}

QVariant Dataset::valueAt(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= fields_.size())
        return QVariant();
    return rows_[row][column];
}

void Dataset::ensureFieldsForTable()
{
    // Field names come from the table only when the dataset was never opened; after open() they
    // are the statement's columns.
    if (!fields_.isEmpty())
        return;
    if (table_.isEmpty())
        throw DbError(QStringLiteral("%1: no table to write to").arg(name_).toStdString());
    const QSqlRecord rec = db_->record(table_);
    if (rec.isEmpty())
        throw DbError(QStringLiteral("%1: table '%2' not found").arg(name_, table_).toStdString());
    for (int i = 0; i < rec.count(); ++i)
        fields_ << rec.fieldName(i);
}

// Columns of the table, to leave out computed columns of the dataset's statement.
const QStringList& Dataset::tableColumns()
{
    // The column list is cached per table and read again only after table_ changes or while it is
    // still empty.
    if (columnsTable_ != table_ || columns_.isEmpty()) {
        columns_.clear();
        const QSqlRecord rec = db_->record(table_);
        // No columns: the table is gone or the connection failed. Writing with an empty column
        // list would store a row of defaults; it is an error instead.
        if (rec.isEmpty())
            throw DbError(QStringLiteral("%1: the columns of table '%2' could not be read: %3")
                              .arg(name_, table_, db_->lastError().text())
                              .toStdString());
        for (int i = 0; i < rec.count(); ++i)
            columns_ << rec.fieldName(i).toLower();
        columnsTable_ = table_;
    }
    return columns_;
}

void Dataset::append()
{
    if (isEditing())
        cancel();
    ensureFieldsForTable();
    if (state_ == State::Inactive)
        state_ = State::Browse;
    // The buffer starts with one null per field; the afterInsert hook can then fill defaults.
    buffer_ = QVector<QVariant>(fields_.size());
    state_ = State::Insert;
    emit stateChanged();
    if (afterInsert)
        afterInsert(*this);
}

void Dataset::edit()
{
    if (isEditing())
        return;
    // Editing a dataset without a current row turns into an insert.
    if (rows_.isEmpty() || current_ < 0) {
        append();
        return;
    }
    buffer_ = rows_[current_];
    state_ = State::Edit;
    emit stateChanged();
}

void Dataset::setValue(const QString& field, const QVariant& value)
{
    if (!isEditing())
        throw DbError(QStringLiteral("%1: not in edit or insert mode").arg(name_).toStdString());
    const int c = fieldIndex(field);
    if (c < 0)
        throw DbError(QStringLiteral("%1: field '%2' not found").arg(name_, field).toStdString());
    buffer_[c] = value;
    emit fieldChanged(fields_[c]);
}

namespace {
// Storing a new row failed because its key was taken meanwhile: a duplicate key (1062) on one
// server; on a cluster, a deadlock (1213) from the certification conflict with the node that
// stored it first, or a lock-wait time-out (1205).
bool isKeyCollision(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("1062") || code == QLatin1String("1213") || code == QLatin1String("1205");
}

QString quoted(const QString& id) { return QLatin1Char('`') + id + QLatin1Char('`'); }

// An update or a delete of one row found by its key or its whole former content: running it
// twice changes nothing more, so after a lost connection it is run again on the new one.
// Prepares `sql` on `q`, binds `values` and runs it; false on any error (in q.lastError()).
bool runBound(QSqlQuery& q, const QString& sql, const QVariantList& values)
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

void execBound(QSqlDatabase& db, const QString& name, const QString& sql, const QVariantList& values)
{
    // The loop runs at most twice: the second pass happens only when ConnectionLoss rebuilt the
    // connection after the first failure.
    for (bool again = false;; again = true) {
        QSqlQuery q(db);
        if (runBound(q, sql, values))
            return;
        if (again || !ConnectionLoss::reconnectAfter(db, q.lastError()))
            throw DbError(QStringLiteral("%1: %2").arg(name, q.lastError().text()).toStdString());
    }
}
}

// The condition that finds a stored row again: its primary key where the table has one and
// the dataset holds it, otherwise every original column value (NULL-safe) and LIMIT 1.
QString Dataset::rowCondition(const QVector<QVariant>& original, QVariantList& values)
{
    // Example: with key columns [id] and id among the fields, this gives "`id`<=>?" with the
    // original id; without a usable key, "`a`<=>? AND `b`<=>? LIMIT 1" with every original value.
    // The values are appended after any the caller already holds, so the SET values come first.
    const QStringList& columns = tableColumns();
    const TableDef* def = Schema::find(table_);
    const QStringList keys = def ? def->keyColumns : QStringList();
    bool byKey = !keys.isEmpty();
    // The key is used only if every key column is among the dataset's fields.
    for (const QString& k : keys)
        byKey = byKey && fieldIndex(k) >= 0;
    QStringList where;
    for (int i = 0; i < fields_.size(); ++i) {
        // Fields of the statement that are not columns of the table are never part of the
        // condition.
        if (!columns.contains(fields_[i].toLower()))
            continue;
        if (byKey && !keys.contains(fields_[i], Qt::CaseInsensitive))
            continue;
        where << quoted(fields_[i]) + QStringLiteral("<=>?");
        values << original[i];
    }
    return where.join(QStringLiteral(" AND ")) + (byKey ? QString() : QStringLiteral(" LIMIT 1"));
}

bool Dataset::post()
{
    // Cleared on every call so that a refusal left from an earlier post is not reported again.
    refusal = RecordRefusal();
    if (!isEditing())
        return true;
    if (beforePost && !beforePost(*this))
        return false;
    if (!isEditing())   // a rule may have cancelled the pending change itself
        return false;
    if (table_.isEmpty())
        throw DbError(QStringLiteral("%1: no table to write to").arg(name_).toStdString());

    // A connection lost since the last statement is made again before anything is written.
    ConnectionLoss::ensureAlive(*db_);
    // Only fields that are real table columns are written, so computed columns of the statement
    // are skipped.
    const QStringList columns = tableColumns();

    if (state_ == State::Insert) {
        QStringList cols, marks;
        QVariantList values;
        for (int i = 0; i < fields_.size(); ++i) {
            if (!columns.contains(fields_[i].toLower()))
                continue;
            cols << quoted(fields_[i]);
            marks << QStringLiteral("?");
            values << buffer_[i];
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table_, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        bool reconnected = false;
        // A reconnect does not count as an attempt (--attempt); only key collisions use up the
        // kKeyAttempts tries.
        for (int attempt = 1;; ++attempt) {
            QSqlQuery q(*db_);
            if (runBound(q, sql, values))
                break;
            const QSqlError e = q.lastError();
            if (!reconnected && ConnectionLoss::reconnectAfter(*db_, e)) {
                // The connection went away. A connection found gone before the row was sent
                // stored nothing: the row is sent again. One lost while the server answered may
                // have stored it: that is said, not guessed at by storing it a second time.
                if (ConnectionLoss::isLostCode(e.nativeErrorCode().toInt()) && e.nativeErrorCode() != QLatin1String("2006"))
                    throw DbError(QStringLiteral("%1: the connection to the database server was lost while the record "
                                                 "was stored; it has been made again: look whether the record is "
                                                 "there before saving it again")
                                      .arg(name_)
                                      .toStdString());
                reconnected = true;
                --attempt;
                continue;
            }
            if (!renewKey || !isKeyCollision(e))
                throw DbError(QStringLiteral("%1: %2").arg(name_, e.text()).toStdString());
            if (attempt >= kKeyAttempts)
                throw DbError(QStringLiteral("%1: the new record could not be given a record number of its own: "
                                             "other workstations kept adding records at the same moment (%2 tries); "
                                             "nothing was stored, please save again")
                                  .arg(name_)
                                  .arg(attempt)
                                  .toStdString());
            // renewKey is expected to put a new key into the buffer, so the bound values are
            // rebuilt from it before the next try.
            renewKey(*this);
            values.clear();
            for (int i = 0; i < fields_.size(); ++i)
                if (columns.contains(fields_[i].toLower()))
                    values << buffer_[i];
        }
        // The new row is placed at the end, or at 0 when there was no current row, and becomes
        // current.
        const int at = current_ < 0 ? 0 : recordCount();
        rows_.insert(at, buffer_);
        current_ = at;
    } else {
        const QVector<QVariant>& original = rows_[current_];
        QStringList sets;
        QVariantList values;
        for (int i = 0; i < fields_.size(); ++i) {
            if (!columns.contains(fields_[i].toLower()))
                continue;
            // A change between null and a value counts even when the two variants compare equal.
            const bool changed = original[i].isNull() != buffer_[i].isNull() || original[i] != buffer_[i];
            if (changed) {
                sets << quoted(fields_[i]) + QStringLiteral("=?");
                values << buffer_[i];
            }
        }
        // With no changed column nothing is sent to the server, yet the buffer is still copied
        // into the held row.
        if (!sets.isEmpty()) {
            const QString where = rowCondition(original, values);
            execBound(*db_, name_, QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table_, sets.join(QLatin1Char(',')), where),
                      values);
        }
        rows_[current_] = buffer_;
    }
    buffer_.clear();
    state_ = State::Browse;
    eof_ = false;
    emit rowChanged(current_);
    emit stateChanged();
    emit currentChanged(current_);
    return true;
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    buffer_.clear();
    state_ = State::Browse;
    emit stateChanged();
    emit currentChanged(current_);
}

void Dataset::remove()
{
    if (isEditing())
        cancel();
    if (current_ < 0 || current_ >= recordCount())
        return;
    if (table_.isEmpty())
        throw DbError(QStringLiteral("%1: no table to write to").arg(name_).toStdString());
    ConnectionLoss::ensureAlive(*db_);
    QVariantList values;
    const QString where = rowCondition(rows_[current_], values);
    execBound(*db_, name_, QStringLiteral("DELETE FROM %1 WHERE %2").arg(table_, where), values);
    // After the delete the cursor stays at the same index, which now holds the next row, or moves
    // to the last row when the deleted row was at the end.
    rows_.removeAt(current_);
    if (current_ >= recordCount())
        current_ = recordCount() - 1;
    eof_ = rows_.isEmpty();
    emit reset();
    emit currentChanged(current_);
}
