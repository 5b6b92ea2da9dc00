// A connection lost between two statements (the server restarted, the connection cut) is made
// again once and the statement repeated, on every road to the database; a statement lost inside
// a transaction is reported, never repeated; while the server is away the user is told which
// server, and nothing is shown as an empty result.
#include "processing/ReadingProcessor.h"
#include "reports/PatrolReport.h"
#include "reports/ReportParameters.h"
#include "reports/ui/RaporlarFRM.h"
#include "reports/ui/MovementListModel.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "store/DirectQuery.h"
#include "tests/ReportsFixture.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Ends the workstation's connection from another one, as a restarted server or a cut network
// does: its next statement finds it gone.
void cutConnection(TestContext& t)
{
    const qint64 id = t.scalar(QStringLiteral("select connection_id()")).toLongLong();
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("cutter"));
        const ConnectionEntry e = TestServer::entry();
        other.setHostName(e.host());
        other.setPort(e.port());
        other.setUserName(e.user);
        other.setPassword(e.password);
        ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("KILL CONNECTION %1").arg(id))) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cutter"));
}

// A loopback port nobody listens on now.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// A MariaDB server of the test's own, which it stops and starts under an open window.
class OwnServer {
public:
    OwnServer() : port_(freePort()) { start(); }
    ~OwnServer() { stop(); }
    void start() { EXPECT_EQ(script({QStringLiteral("start"), dir_.path(), QString::number(port_), QStringLiteral("1")}), 0); }
    void stop() { script({QStringLiteral("stop"), dir_.path()}); }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

private:
    static int script(const QStringList& args)
    {
        return QProcess::execute(QStringLiteral("bash"), QStringList{QStringLiteral(VELMAROND_SOURCE_DIR "/scripts/db-server.sh")} + args);
    }
    QTemporaryDir dir_;
    int port_;
};

} // namespace

// Each road, with the connection cut just before it: the statement runs on a new connection.
TEST(Reconnect, EveryRoadRunsAgainAfterTheConnectionWasCut)
{
    TestContext t(QStringLiteral("recon"));
    t.open();
    t.exec(QStringLiteral("insert into terminal (Kayitno, Terminal, KartAralik, SilmeDurum) values (1, 'T1', 0, 'H')"));
    t.exec(QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1, '00000000A1', 'Ali', 'Veli')"));
    DataModule& data = *t.ctx.data;
    struct Road {
        const char* what;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"a dataset opened again",
         [&] {
             Dataset& d = data.TerminalQ();
             d.setSql(QStringLiteral("select * from terminal"));
             d.open();
             EXPECT_EQ(d.recordCount(), 1);
         }},
        {"a statement with bound values",
         [&] {
             Dataset& d = data.BosQ();
             d.setSql(QStringLiteral("select Adi from devriye where Kartno = ?"), {QStringLiteral("00000000A1")});
             d.open();
             EXPECT_EQ(d.text(QStringLiteral("Adi")), QStringLiteral("Ali"));
         }},
        {"the forward-only reader",
         [&] {
             DirectQuery q(data.db(), QStringLiteral("select Soyadi from devriye where Kayitno = ?"), {1});
             ASSERT_TRUE(q.next());
             EXPECT_EQ(q.text(0), QStringLiteral("Veli"));
         }},
        {"an editor's change stored",
         [&] {
             Dataset& d = data.DevriyeQ();
             d.setSql(QStringLiteral("select * from devriye"));
             d.open();
             cutConnection(t);
             d.edit();
             d.setValue(QStringLiteral("Soyadi"), QStringLiteral("Yeni"));
             EXPECT_TRUE(d.post());
             EXPECT_EQ(t.scalar(QStringLiteral("select Soyadi from devriye where Kayitno = 1")).toString(), "Yeni");
         }},
        {"a new record stored once",
         [&] {
             Dataset& d = data.BosQ();
             d.setSql(QStringLiteral("select * from terminal"));
             d.open();
             d.append();
             d.setValue(QStringLiteral("Kayitno"), 2);
             d.setValue(QStringLiteral("Terminal"), QStringLiteral("T2"));
             cutConnection(t);
             EXPECT_TRUE(d.post());
             EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from terminal where Terminal = 'T2'")).toInt(), 1);
         }},
        {"a row removed",
         [&] {
             Dataset& d = data.BosQ();
             d.setSql(QStringLiteral("select * from terminal where Kayitno = 2"));
             d.open();
             ASSERT_EQ(d.recordCount(), 1);
             cutConnection(t);
             d.remove();
             EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from terminal")).toInt(), 1);
         }},
        {"a report and its scratch table",
         [&] {
             NameList names;
             names.fill({QStringLiteral("Ali Veli")});
             names.checkAll();
             NullProgress progress;
             EXPECT_EQ(PatrolReport::run(t.ctx, ReportRange::convert(QStringLiteral("01.02.2009 00:00"),
                                                                      QStringLiteral("28.02.2009 23:59")),
                                         QStringLiteral("0"), names, progress),
                       0);
         }},
        {"a processing run",
         [&] {
             t.folder.writeFile(Processing::kPendingFile, "T1,00000000A1,1 2009/02/03 08:00:00\r\n");
             NullProgress progress;
             EXPECT_EQ(Processing::ReadingProcessor(t.ctx).run(progress).patrollerCards, 1);
         }},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.what);
        cutConnection(t);
        try {
            r.run();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// A statement lost inside an open transaction is not repeated on the new connection: the
// transaction's earlier work is gone with the old one, so the failure is reported.
TEST(Reconnect, StatementLostInsideATransactionIsReported)
{
    TestContext t(QStringLiteral("recontx"));
    t.open();
    DataModule& data = *t.ctx.data;
    ASSERT_TRUE(data.db().transaction());
    t.exec(QStringLiteral("insert into terminal (Kayitno, Terminal) values (1, 'T1')"));
    cutConnection(t);
    Dataset& d = data.TerminalQ();
    d.setSql(QStringLiteral("select * from terminal"));
    EXPECT_THROW(d.open(), DbError);
    // The next statement, outside the lost transaction, finds its way again; nothing was stored.
    data.db().rollback();
    d.open();
    EXPECT_EQ(d.recordCount(), 0);
}

// The server stops and starts again while the reports window stays open: while it is away, a
// refresh says so in Turkish naming the server and leaves the list as it was; once it is back,
// the same window lists again, and an editor stores, without restarting the program.
TEST(Reconnect, ServerRestartedUnderAnOpenWindow)
{
    OwnServer server;
    TestProgramFolder folder(QStringLiteral("restart"));
    ScriptedUi ui;
    AppContext ctx;
    ctx.ui = &ui;
    ctx.folder = ProgramFolder(folder.root());
    ctx.settings = Settings(folder.path(QStringLiteral("Settings.ini")));
    ctx.databaseName = folder.databaseName();
    ctx.language = LanguageTable::load(folder.path(QStringLiteral("Language/Vemar.ini")));
    ctx.connection = TestServer::entry(QStringLiteral("velmarond"), server.server());
    ctx.data = std::make_unique<DataModule>(ctx);
    ASSERT_TRUE(ctx.data->bootstrap().ok);
    auto exec = [&](const QString& sql) {
        QSqlQuery q(ctx.data->db());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    };
    const QDate today = QDate::currentDate();
    const QString d = today.toString(QStringLiteral("yyyy-MM-dd"));
    exec(QStringLiteral("insert into terminal (Kayitno, Terminal) values (1, '7')"));
    exec(QStringLiteral("insert into devriye (Kayitno, Adi, Soyadi) values (1, 'Ali', 'Kaya')"));
    exec(QStringLiteral("insert into gcdata (KIMLIK, Kartno, Adi, Soyadi, AdSoyad, Nokta, Tarih, Saat, Kayitno, Terminal, "
                        "DevriyeTarih, TarihBasla, SaatBasla, Zaman) values (1, '0000000C01', 'Ali', 'Kaya', 'Ali Kaya', 'Giriş', '%1', "
                        "'08:10', 1, '7', '%1 08:00', '%1', '08:00', 0)")
             .arg(d));

    RaporlarFRM w(ctx);
    ASSERT_EQ(w.listModel()->rowCount(), 1);
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join(QLatin1Char('\n')).toStdString();

    server.stop();
    w.refresh();
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].contains(server.server())) << ui.errors[0].toStdString();
    EXPECT_TRUE(ui.errors[0].contains(QStringLiteral("bağlantı koptu"))) << ui.errors[0].toStdString();
    EXPECT_EQ(w.listModel()->rowCount(), 1) << "the list is kept, not emptied";

    server.start();
    w.refresh();   // the connection is made again
    EXPECT_EQ(ui.errors.size(), 1) << ui.errors.join(QLatin1Char('\n')).toStdString();
    exec(QStringLiteral("insert into devriye (Kayitno, Adi, Soyadi) values (2, 'Ece', 'Su')"));
    exec(QStringLiteral("update gcdata set Adi = 'Ece', Soyadi = 'Su', AdSoyad = 'Ece Su', Kayitno = 2"));
    w.refresh();
    EXPECT_EQ(ui.errors.size(), 1) << ui.errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(w.listModel()->rowCount(), 1);
    EXPECT_TRUE(w.listModel()->data(w.listModel()->index(0, 0)).toString().contains(QStringLiteral("Ece Su")));
    TestServer::dropDatabase(folder.databaseName(), server.server());
}
