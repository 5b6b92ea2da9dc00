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
        // The InnoDB tables answer with a note; the MyISAM one is checked and found fine.
        EXPECT_EQ(int(r.outcome), int(r.table == QLatin1String("info") ? Outcome::Fine : Outcome::NotSupported))
            << r.table.toStdString() << ": " << r.messages.join(QLatin1Char(';')).toStdString();
        EXPECT_FALSE(r.messages.isEmpty());
    }
    // The shared connection stays usable meanwhile and after.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM devriye")).toInt(), 0);
}

// The window lists every table with its outcome and stays open when any table did not answer
// OK; a database whose tables all answer OK (here: none at all) closes it by itself.
TEST(TableRepairWindow, StaysOpenWithTheListUnlessEveryTableAnsweredOk)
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
                      w.outcomeText(table == QLatin1String("info") ? Outcome::Fine : Outcome::NotSupported))
                << table.toStdString();
        }
        QTest::qWait(300);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(t.ui.errors.isEmpty());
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
    EXPECT_TRUE(out.contains(QStringLiteral("devriye: engine cannot repair (note: "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("20 table(s), 0 answered OK."))) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("[1/20] repairing "))) << err.toStdString();
}
