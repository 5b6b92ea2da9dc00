// Table repair: the server's answer per table, the window and the command line, against the
// private MariaDB server.
#include "app/ui/MainWindows.h"
#include "store/DataModule.h"
#include "store/Schema.h"
#include "store/TableRepair.h"
#include "store/ui/DatabaseFRM.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QProgressBar>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using Outcome = TableRepairResult::Outcome;

// How the answer rows of one repair statement are judged.
TEST(TableRepair, JudgesTheServersAnswerRows)
{
    using Rows = QList<QPair<QString, QString>>;
    struct Case {
        const char* name;
        Rows rows;
        Outcome expected;
    };
    const Case cases[] = {
        {"status OK alone", {{"status", "OK"}}, Outcome::Fine},
        {"already up to date", {{"status", "Table is already up to date"}}, Outcome::Fine},
        {"mended, then OK", {{"warning", "Number of rows changed from 3 to 2"}, {"status", "OK"}}, Outcome::Repaired},
        {"InnoDB's note", {{"note", "The storage engine for the table doesn't support repair"}}, Outcome::NotSupported},
        {"error then status", {{"error", "Table 'x' is marked as crashed"}, {"status", "Operation failed"}}, Outcome::Failed},
        {"status not OK", {{"status", "Operation failed"}}, Outcome::Failed},
        {"no answer", {}, Outcome::Failed},
    };
    for (const Case& c : cases) {
        const TableRepairResult r = TableRepair::judge(QStringLiteral("t"), c.rows);
        EXPECT_EQ(int(r.outcome), int(c.expected)) << c.name;
        EXPECT_EQ(r.messages.size(), c.rows.size()) << c.name;
        EXPECT_EQ(r.ok(), c.expected == Outcome::Fine || c.expected == Outcome::Repaired) << c.name;
    }
}

// What follows a repair the engine could not do (every InnoDB table): the table check's
// answer decides. A real InnoDB table that is damaged answers with warnings naming the
// damage and the status "Corrupt" (or an error row).
TEST(TableRepair, JudgesTheTableCheckWhenTheEngineCannotRepair)
{
    using Rows = QList<QPair<QString, QString>>;
    const TableRepairResult innodb = TableRepair::judge(
        QStringLiteral("devriye"), {{QStringLiteral("note"),
                                     QStringLiteral("The storage engine for the table doesn't support repair")}});
    ASSERT_EQ(int(innodb.outcome), int(Outcome::NotSupported));
    struct Case {
        const char* name;
        Rows rows;
        Outcome expected;
    };
    const Case cases[] = {
        {"status OK", {{"status", "OK"}}, Outcome::Checked},
        {"status OK in other case", {{"Status", "ok"}}, Outcome::Checked},
        {"a note, then OK", {{"note", "Row format is old"}, {"status", "OK"}}, Outcome::Checked},
        {"damaged index",
         {{"Warning", "InnoDB: Index 'Nokta' contains 4 entries, should be 5."}, {"error", "Corrupt"}},
         Outcome::Corrupt},
        {"status Corrupt", {{"warning", "InnoDB: The B-tree of index PRIMARY is corrupted."}, {"status", "Corrupt"}},
         Outcome::Corrupt},
        {"error before a status OK", {{"error", "Table is marked as crashed"}, {"status", "OK"}}, Outcome::Corrupt},
        {"engine cannot check either", {{"note", "The storage engine for the table doesn't support check"}},
         Outcome::NotSupported},
        {"no answer", {}, Outcome::Failed},
    };
    for (const Case& c : cases) {
        const TableRepairResult r = TableRepair::judgeCheck(innodb, c.rows);
        EXPECT_EQ(int(r.outcome), int(c.expected)) << c.name;
        EXPECT_EQ(r.ok(), c.expected == Outcome::Checked) << c.name;
        EXPECT_EQ(r.table, QStringLiteral("devriye")) << c.name;
        // The server's own words stay: the repair's note, then the check's rows.
        ASSERT_EQ(r.messages.size(), 1 + c.rows.size()) << c.name;
        EXPECT_EQ(r.messages.first(), innodb.messages.first()) << c.name;
        for (int i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(r.messages[1 + i], QStringLiteral("check ") + c.rows[i].first + QStringLiteral(": ") + c.rows[i].second)
                << c.name;
    }
}

namespace {
// A database holding exactly the eighteen tables; one of them of an engine that can repair.
void eighteenTables(TestContext& t)
{
    t.open();
    for (const TableDef& s : Schema::supportTables())
        t.exec(QStringLiteral("DROP TABLE %1").arg(s.name));
    t.exec(QStringLiteral("ALTER TABLE info ENGINE=MyISAM"));
}

QStringList serverOrder(TestContext& t)
{
    QStringList out;
    QSqlQuery q(t.ctx.data->db());
    EXPECT_TRUE(q.exec(QStringLiteral("SHOW TABLES")));
    while (q.next())
        out << q.value(0).toString();
    return out;
}
}

TEST(TableRepair, EighteenTablesAnswerEachInTheServersOrder)
{
    TestContext t(QStringLiteral("repair_18"));
    eighteenTables(t);
    const QStringList order = serverOrder(t);
    ASSERT_EQ(order.size(), 18);
    QStringList started;
    const QList<TableRepairResult> results = TableRepair::run(
        t.ctx.data->db().connectionName(), [&](int i, int n, const QString& table) {
            EXPECT_EQ(i, started.size());
            EXPECT_EQ(n, 18);
            started << table;
        });
    EXPECT_EQ(started, order);
    ASSERT_EQ(results.size(), 18);
    for (const TableRepairResult& r : results) {
        // The MyISAM table is repaired and found fine; the InnoDB ones cannot be repaired and
        // are checked instead, and a healthy table's check answers OK.
        EXPECT_EQ(int(r.outcome), int(r.table == QLatin1String("info") ? Outcome::Fine : Outcome::Checked))
            << r.table.toStdString() << ": " << r.messages.join(QLatin1Char(';')).toStdString();
        EXPECT_TRUE(r.ok()) << r.table.toStdString();
        if (r.table != QLatin1String("info"))
            EXPECT_TRUE(r.messages.contains(QStringLiteral("check status: OK"))) << r.messages.join(QLatin1Char(';')).toStdString();
    }
    // The shared connection stays usable meanwhile and after.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM devriye")).toInt(), 0);
}

// The window lists every table with its outcome; a healthy database (InnoDB tables that can
// only be checked, one MyISAM table that is repaired) answers OK everywhere and the window
// closes by itself, as does a database without tables.
TEST(TableRepairWindow, AHealthyDatabaseClosesTheWindowByItself)
{
    TestContext t(QStringLiteral("repair_win"));
    eighteenTables(t);
    {
        DatabaseFRM w(t.ctx);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("MYSQL"));
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(!w.running() && w.results().size() == 18, 60000);
        EXPECT_TRUE(w.failure().isEmpty());
        EXPECT_EQ(w.list()->rowCount(), 18);
        EXPECT_EQ(w.progress()->maximum(), 17);
        EXPECT_EQ(w.progress()->value(), 17);
        for (int row = 0; row < 18; ++row) {
            const QString table = w.list()->item(row, 0)->text();
            EXPECT_EQ(w.list()->item(row, 1)->text(),
                      w.outcomeText(table == QLatin1String("info") ? Outcome::Fine : Outcome::Checked))
                << table.toStdString();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
        EXPECT_EQ(w.result(), int(QDialog::Accepted));
        EXPECT_TRUE(t.ui.errors.isEmpty());
        EXPECT_TRUE(t.ui.messages.isEmpty());
    }

    // No table at all: no statement, and the window closes by itself.
    for (const QString& table : serverOrder(t))
        t.exec(QStringLiteral("DROP TABLE `%1`").arg(table));
    DatabaseFRM w(t.ctx);
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_TRUE(w.results().isEmpty());
    EXPECT_TRUE(t.ui.errors.isEmpty());
}

// The main window's double-click opens this window (through the table of main windows).
TEST(TableRepairWindow, IsOneOfTheMainWindowsWindows)
{
    TestContext t(QStringLiteral("repair_open"));
    t.open();
    EXPECT_TRUE(MainWindows::available(MainWindows::Window::DatabaseFRM));
    QString opened;
    onNextModal([&](QWidget* w) {
        opened = QString::fromLatin1(w->metaObject()->className());
        auto* repair = qobject_cast<DatabaseFRM*>(w);
        QTRY_VERIFY_WITH_TIMEOUT(repair && !repair->running() && repair->results().size() == 20, 60000);
        repair->reject();
    });
    MainWindows::open(MainWindows::Window::DatabaseFRM, t.ctx, nullptr);
    EXPECT_EQ(opened, QStringLiteral("DatabaseFRM"));
}

TEST(CliRepair, PrintsEachTablesOutcome)
{
    TestProgramFolder folder(QStringLiteral("repair_cli"));
    QProcess p;
    p.setProgram(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"));
    p.setArguments({QStringLiteral("--program-folder"), folder.root(), QStringLiteral("repair")});
    p.start();
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    // Every table of a fresh database is InnoDB: checked instead of repaired, and sound.
    EXPECT_TRUE(out.contains(QStringLiteral("devriye: fine (engine cannot repair; checked OK) (note: "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("; check status: OK)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("20 table(s), 20 answered OK."))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Every table is sound."))) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("[1/20] repairing "))) << err.toStdString();
}
