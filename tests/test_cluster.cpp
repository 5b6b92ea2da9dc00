// Node loss on the private three-node Galera cluster the test script starts
// (VELMAROND_TEST_DB_CLUSTER_DIR, nodes in VELMAROND_TEST_DB_NODES). The tests kill nodes, so
// the script runs this program last; without a cluster they are skipped.
#include "processing/ReadingProcessor.h"
#include "store/DataModule.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/types.h>

using namespace Processing;

namespace {

QString clusterDir() { return qEnvironmentVariable("VELMAROND_TEST_DB_CLUSTER_DIR"); }

QStringList clusterNodes()
{
    return qEnvironmentVariable("VELMAROND_TEST_DB_NODES").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Kills node n (1-based) of the cluster at once, as a crash or a power cut would, and removes
// its process-id file (the node's process is gone; nothing may be killed by that number
// later). A node already killed is left alone.
void killNode(int n)
{
    QFile f(QStringLiteral("%1/node%2/mysqld.pid").arg(clusterDir()).arg(n));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const pid_t pid = pid_t(f.readAll().trimmed().toLongLong());
    f.close();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    QDeadlineTimer deadline(10000);
    while (::kill(pid, 0) == 0 && !deadline.hasExpired())
        QThread::msleep(50);
    f.remove();
}

QString L(const QString& card, const QDateTime& when)
{
    return QStringLiteral("T1,") + card + QStringLiteral(",1 ") + when.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

struct ClusterWorkstation {
    TestContext t{QStringLiteral("cluster")};
    explicit ClusterWorkstation(const QString& servers)
    {
        t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
        t.ctx.connection = TestServer::entry(QStringLiteral("velmarond"), servers);
        t.ctx.data = std::make_unique<DataModule>(t.ctx);
        report = t.ctx.data->bootstrap();
        t.ctx.impactLabel = t.ctx.language.section(QStringLiteral("AnaMenuFRM")).text(119);
    }
    BootstrapReport report;
    QByteArray pending() const { return t.folder.readFile(kPendingFile); }
    int count(const char* table) { return t.scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt(); }
};

} // namespace

// On a cluster a row lock holds on its own node only: a run on another node would not wait for
// it. A run claims the processing for the whole cluster first; a run on another node waits for
// the claim and, when it is held longer than the run waits, gives up with the clear message
// (nothing stored, the file kept); once the claim is given back it goes through.
TEST(ClusterClaim, ARunOnOneNodeMakesARunOnAnotherWaitOrGiveUpClearly)
{
    if (clusterDir().isEmpty())
        GTEST_SKIP() << "no private cluster (VELMAROND_TEST_DB_CLUSTER_DIR)";
    const QStringList nodes = clusterNodes();
    ASSERT_EQ(nodes.size(), 3);
    ClusterWorkstation b(nodes[1]);
    ASSERT_TRUE(b.report.ok) << b.report.serverError.toStdString();
    b.t.exec(QStringLiteral("insert into terminal (Kayitno, Terminal, KartAralik, SilmeDurum) values (1, 'T1', 0, 'H')"));
    b.t.exec(QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1, '00000000A1', 'Ali', 'Veli')"));
    const QDateTime at(QDate(2026, 12, 2), QTime(9, 0));
    const QByteArray lineB = L(QStringLiteral("00000000A1"), at).toLatin1() + "\r\n";
    b.t.folder.writeFile(kPendingFile, lineB);

    std::atomic<bool> claimed{false}, release{false};
    std::string errorA;
    std::thread first([&] {
        ClusterWorkstation a(nodes[0]);
        a.t.ctx.databaseName = b.t.ctx.databaseName;
        a.t.ctx.data = std::make_unique<DataModule>(a.t.ctx);
        if (!a.t.ctx.data->bootstrap().ok) {
            errorA = "no connection";
            claimed = true;
            return;
        }
        a.t.folder.writeFile(kPendingFile, L(QStringLiteral("00000000A1"), at.addSecs(60)).toLatin1() + "\r\n");
        ReadingProcessor p(a.t.ctx);
        p.faultHook = [&](const char* stage, int) {
            if (QByteArray(stage) != "locked")
                return;
            claimed = true;
            while (!release)
                QThread::msleep(20);
        };
        NullProgress progress;
        try {
            p.run(progress);
        } catch (const std::exception& e) {
            errorA = e.what();
        }
    });
    while (!claimed)
        QThread::msleep(20);
    ReadingProcessor p(b.t.ctx);
    p.lockWaitSeconds = 1;
    p.maxAttempts = 2;
    NullProgress progress;
    try {
        p.run(progress);
        ADD_FAILURE() << "the run on the other node must give up";
    } catch (const ProcessingBusy& e) {
        EXPECT_EQ(e.where, ProcessingBusy::Where::Database);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("another workstation is processing"))) << e.what();
    }
    EXPECT_EQ(b.pending(), lineB);
    release = true;
    first.join();
    EXPECT_EQ(errorA, "");
    // The claim given back, the run goes through; both readings are stored once.
    const Summary s = p.run(progress);
    EXPECT_EQ(s.patrollerCards, 1);
    EXPECT_EQ(b.count("islenenokumalar"), 2);
    EXPECT_TRUE(b.pending().isEmpty());
}

// Node n (1-based) cut off from the others (true) or let back in (false), through the
// provider's isolation switch; waits until the node says it takes work (or no longer does).
void isolateNode(int n, bool isolate)
{
    const QString server = clusterNodes().value(n - 1);
    const QString name = QStringLiteral("isolator%1").arg(n);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(server.section(QLatin1Char(':'), 0, 0));
        db.setPort(server.section(QLatin1Char(':'), 1, 1).toInt());
        db.setUserName(QStringLiteral("velmarond"));
        db.setPassword(QStringLiteral("velmarond"));
        ASSERT_TRUE(db.open()) << server.toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=%1'").arg(isolate ? 1 : 0)));
        QDeadlineTimer deadline(60000);
        bool ready = isolate;
        while (ready == isolate && !deadline.hasExpired()) {
            QThread::msleep(200);
            ready = q.exec(QStringLiteral("SHOW STATUS LIKE 'wsrep_ready'")) && q.next()
                && q.value(1).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
        }
        EXPECT_NE(ready, isolate) << "node " << n << (isolate ? " still takes work" : " did not come back");
    }
    QSqlDatabase::removeDatabase(name);
}

// A node that leaves the cluster's majority while a run is under way (its statements then
// fail with "WSREP has not yet prepared node for application use", or a streaming fragment it
// cannot append): the run stored nothing there and is repeated on the next server of the
// connection's list, whole and once.
TEST(ClusterNodeLoss, ARunOnANodeThatLeavesTheMajorityMovesToTheNextNode)
{
    if (clusterDir().isEmpty())
        GTEST_SKIP() << "no private cluster (VELMAROND_TEST_DB_CLUSTER_DIR)";
    const QStringList nodes = clusterNodes();
    ASSERT_EQ(nodes.size(), 3);
    ClusterWorkstation w(nodes[2] + QLatin1Char(',') + nodes[0]);
    ASSERT_TRUE(w.report.ok) << w.report.serverError.toStdString();
    ASSERT_EQ(w.t.ctx.data->currentServer(), nodes[2]);
    TestContext& t = w.t;
    t.exec(QStringLiteral("insert into terminal (Kayitno, Terminal, KartAralik, SilmeDurum) values (1, 'T1', 0, 'H')"));
    t.exec(QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1, '00000000A1', 'Ali', 'Veli')"));
    t.exec(QStringLiteral("insert into nokta (Kayitno, Kartno, Adi, IlkNokta) values (1, '0000000C01', 'Kapı', 'E')"));
    const QDateTime at(QDate(2026, 12, 3), QTime(8, 0));
    t.folder.writeFile(kPendingFile, (L(QStringLiteral("00000000A1"), at) + QStringLiteral("\r\n")
                                      + L(QStringLiteral("0000000C01"), at.addSecs(60)) + QStringLiteral("\r\n"))
                                         .toLatin1());
    ReadingProcessor p(t.ctx);
    p.faultHook = [](const char* stage, int attempt) {
        if (QByteArray(stage) == "locked" && attempt == 1)
            isolateNode(3, true);
    };
    NullProgress progress;
    Summary s;
    try {
        s = p.run(progress);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    isolateNode(3, false);
    EXPECT_EQ(t.ctx.data->currentServer(), nodes[0]);
    EXPECT_GE(s.attempts, 2);
    EXPECT_EQ(s.movements, 1);
    EXPECT_TRUE(w.pending().isEmpty());
    EXPECT_EQ(w.count("islenenokumalar"), 2);
    EXPECT_EQ(w.count("gcdata"), 1);
}

// A node killed while a processing run writes: the run fails cleanly (nothing stored, the
// readings file kept); the next run connects to the next server of the list and stores every
// reading once; a further run of the same file stores nothing again.
TEST(ClusterNodeLoss, ANodeKilledDuringProcessingLosesAndDoublesNothing)
{
    if (clusterDir().isEmpty())
        GTEST_SKIP() << "no private cluster (VELMAROND_TEST_DB_CLUSTER_DIR)";
    const QStringList nodes = clusterNodes();
    ASSERT_EQ(nodes.size(), 3);
    ClusterWorkstation w(nodes[2] + QLatin1Char(',') + nodes[0]);
    ASSERT_TRUE(w.report.ok) << w.report.serverError.toStdString();
    EXPECT_EQ(w.t.ctx.data->currentServer(), nodes[2]);
    TestContext& t = w.t;
    t.exec(QStringLiteral("insert into terminal (Kayitno, Terminal, KartAralik, SilmeDurum) values (1, 'T1', 0, 'H')"));
    t.exec(QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1, '00000000A1', 'Ali', 'Veli')"));
    t.exec(QStringLiteral("insert into nokta (Kayitno, Kartno, Adi, IlkNokta) values (1, '0000000C01', 'Kapı', 'E'), "
                          "(2, '0000000C02', 'Depo', 'H')"));
    // Sixty rounds: the patroller's card, then two checkpoints.
    QByteArray file;
    const QDateTime start(QDate(2026, 12, 1), QTime(8, 0));
    for (int i = 0; i < 60; ++i) {
        const QDateTime at = start.addSecs(i * 1200);
        for (const QString& l : {L(QStringLiteral("00000000A1"), at), L(QStringLiteral("0000000C01"), at.addSecs(60)),
                                 L(QStringLiteral("0000000C02"), at.addSecs(120))})
            file += l.toLatin1() + "\r\n";
    }
    t.folder.writeFile(kPendingFile, file);

    ReadingProcessor p(t.ctx);
    p.faultHook = [](const char* stage, int) {
        if (QByteArray(stage) == "commit")
            killNode(3);
    };
    NullProgress progress;
    EXPECT_THROW(p.run(progress), ProcessingError);
    EXPECT_EQ(w.pending(), file) << "the readings file is kept";

    p.faultHook = nullptr;
    const Summary s = p.run(progress);
    EXPECT_EQ(t.ctx.data->currentServer(), nodes[0]);
    EXPECT_EQ(s.alreadyProcessed, 0) << "the killed run stored nothing";
    EXPECT_TRUE(w.pending().isEmpty());
    EXPECT_EQ(w.count("islenenokumalar"), 180);
    const int stored = w.count("gcdata");
    EXPECT_EQ(stored, s.movements);
    EXPECT_GT(stored, 0);
    EXPECT_EQ(t.scalar(QStringLiteral("select count(distinct KIMLIK) from gcdata")).toInt(), stored);

    // The same file once more: every reading is known, nothing is added.
    t.folder.writeFile(kPendingFile, file);
    const Summary again = p.run(progress);
    EXPECT_EQ(again.alreadyProcessed, 180);
    EXPECT_EQ(w.count("gcdata"), stored);
    EXPECT_EQ(w.count("islenenokumalar"), 180);

    // The other surviving node holds the same rows.
    ClusterWorkstation other(nodes[1]);
    ASSERT_TRUE(other.report.ok) << other.report.serverError.toStdString();
    other.t.ctx.databaseName = t.ctx.databaseName;
    other.t.ctx.data = std::make_unique<DataModule>(other.t.ctx);
    ASSERT_TRUE(other.t.ctx.data->bootstrap().ok);
    EXPECT_EQ(other.count("gcdata"), stored);
    EXPECT_EQ(other.count("islenenokumalar"), 180);
}

// Two nodes of three gone: the last one has no quorum and takes no work. Connecting to it (or
// to a list whose servers are down or without quorum) fails with one clear message.
TEST(ClusterNodeLoss, ANodeWithoutQuorumIsRefusedWithAClearMessage)
{
    if (clusterDir().isEmpty())
        GTEST_SKIP() << "no private cluster (VELMAROND_TEST_DB_CLUSTER_DIR)";
    const QStringList nodes = clusterNodes();
    ASSERT_EQ(nodes.size(), 3);
    killNode(3);   // already gone when the test above ran first
    killNode(2);
    for (const QString& servers : {nodes[0], nodes[1] + QLatin1Char(',') + nodes[0]}) {
        // The node notices the loss after the cluster's suspect time-out; until then its
        // statements wait or fail otherwise.
        ClusterWorkstation* w = nullptr;
        std::unique_ptr<ClusterWorkstation> holder;
        QDeadlineTimer deadline(30000);
        do {
            holder = std::make_unique<ClusterWorkstation>(servers);
            w = holder.get();
            if (w->report.failure == BootstrapReport::Failure::ClusterNodeNotReady)
                break;
            QThread::msleep(500);
        } while (!deadline.hasExpired());
        ASSERT_FALSE(w->report.ok) << servers.toStdString();
        EXPECT_EQ(w->report.failure, BootstrapReport::Failure::ClusterNodeNotReady) << w->report.serverError.toStdString();
        ASSERT_EQ(w->t.ui.messages.size(), 1);
        EXPECT_TRUE(w->t.ui.messages[0].contains(servers));
        EXPECT_TRUE(w->t.ui.messages[0].contains(QStringLiteral("çoğunluğuyla"))) << w->t.ui.messages[0].toStdString();
    }
}
