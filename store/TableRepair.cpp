/*
 * Runs the server's REPAIR TABLE on each table of a database over a private copy of a named
 * connection, and turns the answer rows into one TableRepairResult per table. run() lists the
 * tables, repairs them in turn and passes each answer to judge(). When judge() finds the engine
 * cannot repair, run() issues CHECK TABLE and passes its rows to judgeCheck(), which builds on the
 * repair result. Callbacks report each table before and after, and an atomic flag read between
 * tables ends the run early. The private connection is removed by a guard object however run()
 * ends, including by a throw.
 */
#include "store/TableRepair.h"

#include "store/Dataset.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {
// Shared by every run in the process; each run takes the next number, so two runs at once get
// distinct connection names such as "Repair0" and "Repair1".
QAtomicInt repairConnections;

// Removes a connection made for one run when the run ends, however it ends.
struct OwnConnection {
    QString name;
    // The handle lives in an inner scope so that it is destroyed before removeDatabase. Qt warns
    // that the connection is still in use if a handle to it outlives the removal.
    ~OwnConnection()
    {
        {
            // false: fetch the handle without opening a closed connection.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};
}

// Every row goes into messages, whatever its type. Flags then decide the outcome. For example,
// note "..." followed by status "OK" gives Repaired, while status "OK" alone gives Fine. A note
// saying the engine doesn't support repair, with no status row, gives NotSupported, and no rows at
// all give Failed.
TableRepairResult TableRepair::judge(const QString& table, const QList<QPair<QString, QString>>& rows)
{
    TableRepairResult r;
    r.table = table;
    bool error = false, notSupported = false, statusOk = false, remarks = false;
    for (const auto& [type, text] : rows) {
        r.messages << type + QStringLiteral(": ") + text;
        // Trimmed and lower-cased, so "Error" or " status " still match.
        const QString t = type.trimmed().toLower();
        if (t == QLatin1String("error")) {
            error = true;
        } else if (t == QLatin1String("status")) {
            // Any status text other than "OK" or one containing "up to date" counts as an error.
            if (text.trimmed().compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0
                || text.contains(QLatin1String("up to date"), Qt::CaseInsensitive))
                statusOk = true;
            else
                error = true;
        } else if (text.contains(QLatin1String("doesn't support repair"), Qt::CaseInsensitive)
                   || text.contains(QLatin1String("does not support repair"), Qt::CaseInsensitive)) {
            notSupported = true;
        } else {
            // Any other note, warning or info row; beside a status OK it turns Fine into Repaired.
            remarks = true;
        }
    }
    // An error row outweighs everything, even a status OK. NotSupported applies only when no
    // status OK came.
    if (error)
        r.outcome = TableRepairResult::Outcome::Failed;
    else if (notSupported && !statusOk)
        r.outcome = TableRepairResult::Outcome::NotSupported;
    else if (statusOk)
        r.outcome = remarks ? TableRepairResult::Outcome::Repaired : TableRepairResult::Outcome::Fine;
    else
        r.outcome = TableRepairResult::Outcome::Failed;   // no answer at all
    return r;
}

// Keeps the repair's table name and messages and replaces only the outcome. statusOk is
// overwritten by each status row, but error, once set, stays set. For example, status "Corrupt"
// followed by status "OK" still ends Corrupt.
TableRepairResult TableRepair::judgeCheck(const TableRepairResult& repair,
                                          const QList<QPair<QString, QString>>& checkRows)
{
    TableRepairResult r = repair;
    bool error = false, notSupported = false, statusOk = false;
    for (const auto& [type, text] : checkRows) {
        // The "check " prefix tells these rows apart from the repair's rows, which come earlier in
        // the same list.
        r.messages << QStringLiteral("check ") + type + QStringLiteral(": ") + text;
        const QString t = type.trimmed().toLower();
        if (t == QLatin1String("error")) {
            error = true;
        } else if (t == QLatin1String("status")) {
            // The last status row is the verdict; a damaged table ends with "Corrupt" or
            // "Operation failed".
            statusOk = text.trimmed().compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0
                       || text.contains(QLatin1String("up to date"), Qt::CaseInsensitive);
            if (!statusOk)
                error = true;
        } else if (text.contains(QLatin1String("doesn't support check"), Qt::CaseInsensitive)
                   || text.contains(QLatin1String("does not support check"), Qt::CaseInsensitive)) {
            notSupported = true;
        }
        // Notes and warnings beside a status OK (e.g. about an old row format) leave the
        // table usable; they are kept in the messages.
    }
    // Error first, then a status OK; NotSupported only when no status row came at all.
    if (error)
        r.outcome = TableRepairResult::Outcome::Corrupt;
    else if (statusOk)
        r.outcome = TableRepairResult::Outcome::Checked;
    else if (notSupported)
        r.outcome = TableRepairResult::Outcome::NotSupported;
    else
        r.outcome = TableRepairResult::Outcome::Failed;   // no verdict at all
    return r;
}

QList<TableRepairResult> TableRepair::run(const QString& sourceConnectionName,
                                          const std::function<void(int, int, const QString&)>& onTable,
                                          const std::function<void(const TableRepairResult&)>& onResult,
                                          const std::atomic<bool>* stop)
{
    // Declared before the database handle and the queries, so its destructor runs after theirs and
    // the connection is removed only once nothing uses it.
    OwnConnection own{QStringLiteral("Repair%1").arg(repairConnections.fetchAndAddRelaxed(1))};
    // A Qt connection may be used only on the thread that made it. Cloning gives this thread its
    // own connection with the source's settings.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(sourceConnectionName, own.name);
    if (!db.open())
        throw DbError(db.lastError().text().toStdString());
    QStringList tables;
    {
        QSqlQuery q(db);
        // The character set is set before listing, so the names read back are the ones later
        // quoted into the repair statements on this same connection.
        if (!q.exec(QStringLiteral("SET NAMES utf8mb4")) || !q.exec(QStringLiteral("SHOW TABLES")))
            throw DbError(q.lastError().text().toStdString());
        // All names are read before any repair starts, so the listing's result set is finished
        // when the first repair runs.
        while (q.next())
            tables << q.value(0).toString();
    }
    QList<TableRepairResult> out;
    for (int i = 0; i < tables.size(); ++i) {
        // The flag is read only here. A statement already running is not cut short, and the
        // results so far are returned.
        if (stop && stop->load())
            break;
        const QString& table = tables[i];
        // The index is zero-based, and count is the total number of listed tables.
        if (onTable)
            onTable(i, int(tables.size()), table);
        // A table name cannot be bound; it is the server's own, quoted as an identifier.
        QString quoted = table;
        // Doubling each backtick keeps a name containing one inside the quoted identifier.
        quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
        QSqlQuery q(db);
        TableRepairResult r;
        // A statement that fails is recorded with the driver's error text, and the loop goes on
        // with the next table.
        if (!q.exec(QStringLiteral("REPAIR TABLE `%1`").arg(quoted))) {
            r.table = table;
            r.outcome = TableRepairResult::Outcome::Failed;
            r.messages << QStringLiteral("error: ") + q.lastError().text();
        } else {
            // Columns: Table, Op, Msg_type, Msg_text.
            QList<QPair<QString, QString>> rows;
            // Columns 2 and 3 are the message type and text, the pair judge() expects.
            while (q.next())
                rows.append({q.value(2).toString(), q.value(3).toString()});
            r = judge(table, rows);
            // Only a NotSupported repair leads to a check; Failed, Fine and Repaired are final.
            if (r.outcome == TableRepairResult::Outcome::NotSupported) {
                // InnoDB cannot repair (it mends itself on start-up); its table check says
                // whether the table is sound.
                QSqlQuery check(db);
                if (!check.exec(QStringLiteral("CHECK TABLE `%1`").arg(quoted))) {
                    r.outcome = TableRepairResult::Outcome::Failed;
                    r.messages << QStringLiteral("check error: ") + check.lastError().text();
                } else {
                    QList<QPair<QString, QString>> checkRows;
                    while (check.next())
                        checkRows.append({check.value(2).toString(), check.value(3).toString()});
                    r = judgeCheck(r, checkRows);
                }
            }
        }
        // The same result is stored and then reported, so the callback sees exactly what the
        // returned list holds.
        out << r;
        if (onResult)
            onResult(r);
    }
    return out;
}
