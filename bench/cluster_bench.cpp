// Cluster benchmark: the same work on a single server and on a three-node Galera cluster, side
// by side in one run: processing 7,200 readings (a month of rounds by 4 patrollers over 30
// checkpoints) into an empty database, then the tour report for that month. Prints both
// times, the ratio cluster / single server, and what the cluster replicated during the report
// (its scratch table is a per-connection temporary table, which Galera does not replicate).
//
//   scripts/db-server.sh start /tmp/db-single 33090 1
//   scripts/db-cluster.sh start /tmp/db-cluster
//   VELMAROND_TEST_DB=127.0.0.1:33090 VELMAROND_TEST_DB_NODES=$(scripts/db-cluster.sh servers /tmp/db-cluster) \
//     build/bench/cluster_bench
//   (or: cluster_bench SINGLE_HOST:PORT NODE1:PORT,NODE2:PORT,NODE3:PORT)
// The workstation on the cluster uses the whole list as its server field (the first node
// answers). Each side gets a database of its own (vbench_cluster_<pid>), dropped at the end.
#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/ConsoleUserInterface.h"
#include "base/LanguageTable.h"
#include "base/PendingReadings.h"
#include "processing/ReadingProcessor.h"
#include "reports/TourMatching.h"
#include "store/DataModule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Each round is the patroller's card plus 30 checkpoints, so 31 lines. The 232 full rounds make
// 7,192 lines, and the last 8 lines are round 232's card and its first 7 checkpoints. With 8
// rounds a day, that round falls on day 30 at hour 0, so day 31 gets no readings.
constexpr int kReadings = 7200;
constexpr int kCheckpoints = 30;
constexpr int kPatrollers = 4;

// Binds the values in list order as positional parameters. A failed prepare or exec throws
// std::runtime_error, which main catches and turns into exit code 1. Only the exec message carries
// the SQL text.
void exec(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// Reads one global status counter by name. Returns -1 when the query fails or the server reports
// no such variable, and runOn uses that to tell whether replication figures exist.
qint64 status(QSqlDatabase& db, const char* name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = ?"));
    q.addBindValue(QString::fromLatin1(name));
    return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

// Patroller indexes 0–3 give cards AA00000000 to AA00000003. Checkpoint numbers are zero-padded to
// eight digits, so 7 gives CC00000007.
QString patrollerCard(int p) { return QStringLiteral("AA0000000%1").arg(p); }
QString checkpointCard(int i) { return QStringLiteral("CC%1").arg(i, 8, 10, QLatin1Char('0')); }

// The readings of December 2026: every three hours a round (the patroller's card, then the 30
// checkpoints a minute apart, a few minutes late now and then), until 7,200 lines.
QByteArray monthOfReadings()
{
    QByteArray out;
    int written = 0, round = 0;
    for (int day = 1; day <= 31 && written < kReadings; ++day)
        for (int h = 0; h < 24 && written < kReadings; h += 3, ++round) {
            // The minute shifts by round % 7, between 0 and 6 minutes. For example, round 9 is the
            // second round of 2 December and starts at 03:17.
            const QDateTime start(QDate(2026, 12, day), QTime(h, 15 + round % 7));
            // Both loops test written, so generation stops in the middle of a round exactly at
            // kReadings lines.
            auto line = [&](const QString& card, const QDateTime& at) {
                out += "T1," + card.toLatin1() + ",1 " + at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")).toLatin1() + "\r\n";
                ++written;
            };
            line(patrollerCard(round % kPatrollers), start);
            for (int c = 1; c <= kCheckpoints && written < kReadings; ++c)
                line(checkpointCard(c), start.addSecs(60 * c + 7));
        }
    return out;
}

// Times are wall seconds. The two replication fields stay -1 unless the server reported the
// counters before the report, and main prints replication only when they are set.
struct Figures {
    double processing = 0, report = 0;
    int movements = 0, listed = 0;
    qint64 replicatedBytes = -1, replicatedWritesets = -1;
    QString server;
};

// Processing runs before the report, because the report reads the movements that processing
// writes. The database is dropped at the end, so the second call can reuse the same name.
Figures runOn(const QString& server, const QString& database)
{
    Figures f;
    AppContext ctx;
    ConsoleUserInterface console;
    ctx.ui = &console;
    // The program folder is a temporary directory that is removed when runOn returns, and the
    // Backups subfolder is created in it up front.
    QTemporaryDir folder;
    ctx.folder = ProgramFolder(folder.path());
    QDir().mkpath(folder.path() + QStringLiteral("/Backups"));
    ctx.language = LanguageTable::load(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Language/Vemar.ini"));
    ctx.impactLabel = ctx.language.section(QStringLiteral("AnaMenuFRM")).text(119);
    ctx.connection.name = QStringLiteral("Bench");
    ctx.connection.server = server;
    ctx.connection.user = QStringLiteral("velmarond");
    ctx.connection.password = QStringLiteral("velmarond");
    ctx.connection.hasServer = ctx.connection.hasUser = ctx.connection.hasPassword = true;
    ctx.databaseName = database;
    ctx.data = std::make_unique<DataModule>(ctx);
    // A failed bootstrap throws with the server's message. Since the single server runs first, its
    // failure means the cluster side never runs.
    const BootstrapReport boot = ctx.data->bootstrap();
    if (!boot.ok)
        throw std::runtime_error("no database on " + server.toStdString() + ": " + boot.serverError.toStdString());
    // The server is kept for the printed row label; with a node list, it shows the node that
    // answered.
    f.server = ctx.data->currentServer();
    QSqlDatabase& db = ctx.data->db();
    // The terminal code T1 is the same code that starts every generated reading line.
    exec(db, QStringLiteral("insert into terminal (Kayitno, Terminal, KartAralik, SilmeDurum) values (1, 'T1', 0, 'H')"));
    // Patroller Kayitno 1–4 pair with cards patrollerCard(0..3), the cards the generator assigns
    // by round % kPatrollers.
    for (int p = 0; p < kPatrollers; ++p)
        exec(db, QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (?, ?, ?, 'Kaya')"),
             {p + 1, patrollerCard(p), QStringLiteral("Devriye%1").arg(p + 1)});
    for (int i = 1; i <= kCheckpoints; ++i)
        exec(db, QStringLiteral("insert into nokta (Kayitno, Kartno, Adi, IlkNokta) values (?, ?, ?, ?)"),
             {i, checkpointCard(i), QStringLiteral("Nokta %1").arg(i, 2, 10, QLatin1Char('0')),
              i == 1 ? QStringLiteral("E") : QStringLiteral("H")});
    // The tour's name must equal req.tourName below, and its 30 equals kCheckpoints.
    exec(db, QStringLiteral("insert into turtanim (Kayitno, Adi, BaslaTol, BitTol, NoktaSay, EnFazla, Sirali) "
                            "values (1, 'Uc Saatlik', 10, 15, 30, '00:45', 'E')"));
    // Eight start times, 00:15 through 21:15, on the hours the generator starts its rounds.
    // SaatNum holds the same time in minutes, so h = 21 gives 1275.
    for (int h = 0; h < 24; h += 3)
        exec(db, QStringLiteral("insert into tursaat (Kod, Saat, SaatNum) values ('1', ?, ?)"),
             {CalendarTime::hhmm(h * 60 + 15), double(h * 60 + 15)});
    // Tour steps refer to checkpoints by the same "Nokta NN" names inserted into nokta above.
    for (int i = 1; i <= kCheckpoints; ++i)
        exec(db, QStringLiteral("insert into turnoktalar (Sirano, Nokta, Kod) values (?, ?, '1')"),
             {double(i), QStringLiteral("Nokta %1").arg(i, 2, 10, QLatin1Char('0'))});

    // The whole month is written before the timer starts, so writing the file is not counted in
    // the processing time.
    QFile pending(ctx.path(PendingReadings::kPendingFile));
    if (!pending.open(QIODevice::WriteOnly) || pending.write(monthOfReadings()) < 0)
        throw std::runtime_error("cannot write the readings file");
    pending.close();

    NullProgress progress;
    QElapsedTimer t;
    t.start();
    Processing::ReadingProcessor p(ctx);
    const Processing::Summary s = p.run(progress);
    f.processing = t.nsecsElapsed() / 1e9;
    f.movements = s.movements;

    using namespace TourMatching;
    RunRequest req;
    req.startText = QStringLiteral("01.12.2026 00:00");
    req.endText = QStringLiteral("31.12.2026 23:59");
    req.tourName = QStringLiteral("Uc Saatlik");
    req.penText = QStringLiteral("0");
    req.names = allPatrollers(*ctx.data);
    const TourTexts texts = textsFor(ctx, ReportKind::Tour);
    // Both counters are read right before the report and again right after it. The differences
    // therefore cover the report plus anything else that node did meanwhile.
    const qint64 bytes0 = status(db, "WSREP_REPLICATED_BYTES"), sets0 = status(db, "WSREP_REPLICATED");
    t.restart();
    RunResult r = run(ctx, ReportKind::Tour, req, texts, progress, Storing::Before);
    f.report = t.nsecsElapsed() / 1e9;
    f.listed = int(r.listing.size());
    if (bytes0 >= 0) {
        f.replicatedBytes = status(db, "WSREP_REPLICATED_BYTES") - bytes0;
        f.replicatedWritesets = status(db, "WSREP_REPLICATED") - sets0;
    }
    exec(db, QStringLiteral("drop database ") + database);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    // Falls back to offscreen so QGuiApplication starts without a display; a platform that is
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Command-line arguments win over the environment: the first is the single server and the
    // second is the node list.
    const QString single = args.value(0, qEnvironmentVariable("VELMAROND_TEST_DB"));
    const QString cluster = args.value(1, qEnvironmentVariable("VELMAROND_TEST_DB_NODES"));
    if (single.isEmpty() || cluster.isEmpty()) {
        std::fprintf(stderr, "usage: cluster_bench SINGLE_HOST:PORT NODE1:PORT,NODE2:PORT,...\n"
                             "       (or set VELMAROND_TEST_DB and VELMAROND_TEST_DB_NODES)\n");
        // Exit code 2 means usage, and 1 means a failed run.
        return 2;
    }
    // One name serves both sides, made unique per process by the pid; each side drops it before
    // the next side starts.
    const QString database = QStringLiteral("vbench_cluster_%1").arg(QCoreApplication::applicationPid());
    try {
        // The two sides run one after the other, never at the same time.
        const Figures a = runOn(single, database);
        const Figures b = runOn(cluster, database);
        // The headline counts come from the single server; a difference on the cluster is reported
        // below.
        std::printf("%d readings processed, tour report for December 2026 (%d movements, %d rows listed)\n", kReadings,
                    a.movements, a.listed);
        std::printf("%-28s %12s %12s\n", "wall seconds", "processing", "tour report");
        std::printf("%-28s %12.2f %12.2f\n", qPrintable(QStringLiteral("single server ") + a.server), a.processing, a.report);
        std::printf("%-28s %12.2f %12.2f\n", qPrintable(QStringLiteral("cluster node ") + b.server), b.processing, b.report);
        // A value above 1 means the cluster was slower; for example, 12 s against 8 s gives 1.50.
        std::printf("%-28s %12.2f %12.2f\n", "ratio cluster / single", b.processing / a.processing, b.report / a.report);
        if (b.movements != a.movements || b.listed != a.listed)
            std::printf("DIFFERENT RESULTS on the cluster: %d movements, %d rows listed\n", b.movements, b.listed);
        if (b.replicatedBytes >= 0)
            std::printf("replicated by the cluster during the tour report: %lld bytes in %lld write sets "
                        "(the scratch table is a temporary table of the connection)\n",
                        b.replicatedBytes, b.replicatedWritesets);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cluster_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
