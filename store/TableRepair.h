#pragma once
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

class QSqlDatabase;

// What the server answered to the repair of one table.
struct TableRepairResult {
    enum class Outcome {
        Fine,          // status OK and nothing else: there was nothing to repair
        Repaired,      // status OK after warnings or notes of what was mended
        NotSupported,  // the table's engine can neither repair nor check tables
        Checked,       // the engine cannot repair (InnoDB), and the table check answered OK
        Corrupt,       // the engine cannot repair, and the table check found the table damaged
        Failed,        // an error row, or the statement itself failed
    };
    QString table;
    Outcome outcome = Outcome::Failed;
    QStringList messages;   // the answer rows, "type: text", in the server's order (repair, then check)
    bool ok() const
    {
        return outcome == Outcome::Fine || outcome == Outcome::Repaired || outcome == Outcome::Checked;
    }
};

// The server's repair statement on every table of a database, one after the other, with the
// answer rows read and judged per table.
namespace TableRepair {
// Judges the answer rows of one repair statement: pairs of message type ("status", "note",
// "warning", "error", "info") and text.
TableRepairResult judge(const QString& table, const QList<QPair<QString, QString>>& rows);

// Judges the answer rows of the table check that follows a repair the engine could not do
// (`repair` is that repair's result, judged NotSupported). A final status "OK" (or "Table is
// already up to date") with no error row is Checked; an engine that cannot check either stays
// NotSupported; any error row or another status is Corrupt. The check's rows are added to
// the repair's messages, prefixed "check ".
TableRepairResult judgeCheck(const TableRepairResult& repair, const QList<QPair<QString, QString>>& checkRows);

// Repairs every table of the database `source` is connected to, in the server's order of
// names. A table whose engine cannot repair (every InnoDB table) is checked instead with the
// server's table check, and that answer is judged. Runs on a connection of its own (a copy of `source`'s settings), so it may run on any
// thread while `source` stays in use. onTable is called before each statement (index, count,
// table name) and onResult after it. A failing statement is recorded as Failed and the next
// table is repaired. `stop` (when given) ends the run between two tables.
// Throws DbError when the connection cannot be made or the table list cannot be read.
QList<TableRepairResult> run(const QString& sourceConnectionName,
                             const std::function<void(int index, int count, const QString& table)>& onTable = {},
                             const std::function<void(const TableRepairResult&)>& onResult = {},
                             const std::atomic<bool>* stop = nullptr);
}
