#include "store/DataModule.h"

#include "store/ConnectionLoss.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "store/LegacyFolder.h"
#include "store/RecordRules.h"
#include "store/Schema.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QAtomicInt connectionCounter;

// A failed statement or connection with the server's (or client library's) error number.
class ServerError : public DbError {
public:
    ServerError(const QSqlError& e)
        : DbError(e.text().toStdString()), code(e.nativeErrorCode().toInt()) {}
    ServerError(const QString& text, int c) : DbError(text.toStdString()), code(c) {}
    int code;
};

// The error number a Galera node answers with while it does not take part in the cluster's
// primary component (no quorum, still joining): "WSREP has not yet prepared node for
// application use".
constexpr int kNodeNotReady = 1047;

// Failures after which the next server of a list is worth trying: this one cannot be reached,
// went away, or is a cluster node that takes no work now. A refused login or a missing
// database would be the same on every node of a cluster.
bool tryNextServer(int code)
{
    return classifyServerError(code) == BootstrapReport::Failure::Unreachable
        || code == kNodeNotReady || code == 2006 || code == 2013;
}

// A text of the DataFRM section, or the built-in one when the language file has no such line.
QString dataText(const TextSection& texts, int offset, const QString& builtIn)
{
    try {
        return texts.text(offset);
    } catch (const LanguageError&) {
        return builtIn;
    }
}

// What a failed bootstrap says: which server and what went wrong.
QString failureText(const AppContext& ctx, const TextSection& texts, const BootstrapReport& r, const QString& dbName)
{
    QStringList lines;
    lines << texts.text(1);
    const QString server = ctx.connection.server.isEmpty()
        ? dataText(texts, 4, QStringLiteral("bu bilgisayardaki yerel sunucu"))
        : ctx.connection.server;
    lines << dataText(texts, 3, QStringLiteral("Sunucu:")) + QLatin1Char(' ') + server;
    switch (r.failure) {
    case BootstrapReport::Failure::LoginRefused:
        lines << dataText(texts, 5, QStringLiteral("Sunucu girişi reddetti: kullanıcı adı veya şifre hatalı. Kullanıcı:"))
                + QLatin1Char(' ') + ctx.connection.user;
        break;
    case BootstrapReport::Failure::Unreachable:
        lines << dataText(texts, 6, QStringLiteral("Sunucuya ulaşılamadı: sunucu çalışmıyor, adres veya port hatalı ya da ağ bağlantısı yok."));
        break;
    case BootstrapReport::Failure::ClusterNodeNotReady:
        lines << dataText(texts, 10, QStringLiteral("Sunucu bir veritabanı kümesinin parçası ama şu an iş kabul etmiyor "
                                                    "(kümenin çoğunluğuyla bağlantısı yok). Hiçbir şey kaydedilmedi."));
        break;
    case BootstrapReport::Failure::NoDatabase:
        lines << dataText(texts, 7, QStringLiteral("Sunucuda veritabanı yok ve bu kullanıcı onu oluşturamıyor. Veritabanı:"))
                + QLatin1Char(' ') + dbName;
        break;
    default:
        lines << dataText(texts, 8, QStringLiteral("Sunucu bir hata bildirdi:")) + QLatin1Char(' ') + r.serverError;
        break;
    }
    return lines.join(QStringLiteral("\r\n"));
}

struct InitialStatement {
    const char* name;
    const char* sql;
};
// The statements each dataset holds until a user replaces it.
const InitialStatement kInitial[] = {
    {"TerminalQ", "select * from terminal"},
    {"DevriyeQ", "select * from devriye"},
    {"NoktaQ", "select * from nokta"},
    {"OlayQ", "select * from olay"},
    {"TanimsizQ", "select * from tanimsizkartlar"},
    {"AralikQ", "select * from gcdata"},
    {"TurSaatQ", "select * from tursaat"},
    {"TurNoktalarQ", "select * from turnoktalar"},
    {"ZillerQ", "select * from ziller"},
    {"HaritaQ", "select * from harita"},
    {"SirketQ", "select * from sirket"},
    {"DevriyeRaporuQ", "select * from devriyeraporu"},
    {"TurRaporuQ", "select * from turraporu"},
    {"KontrolNoktaRaporuQ", "select * from kontrolnoktaraporu"},
    {"NoktaRaporuQ", "select * from noktaraporu"},
    {"OlayRaporuQ", "select * from olayraporu"},
    {"InfoQ", "select * from info"},
};
// The named datasets whose statement each user sets before use.
const char* const kWorking[] = {"TurTanimQ", "UpdateQ", "MaksQ", "BosQ", "Bos2Q", "TabloQ", "RaporListeQ"};
}

UnknownDataset::UnknownDataset(const QString& name)
    : std::logic_error(QStringLiteral("The data module has no dataset named \"%1\"").arg(name).toStdString())
{
}

DuplicateDataset::DuplicateDataset(const QString& name)
    : std::logic_error(QStringLiteral("The data module already has a dataset named \"%1\"").arg(name).toStdString())
{
}

DataModule::DataModule(AppContext& ctx, QObject* parent) : QObject(parent), ctx_(ctx)
{
    connectionName_ = QStringLiteral("Data%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName_);
    for (const auto& s : kInitial)
        add(QString::fromLatin1(s.name)).setSql(QString::fromLatin1(s.sql));
    for (const char* name : kWorking)
        add(QString::fromLatin1(name));
    RecordRules::install({DevriyeQ(), NoktaQ(), OlayQ(), TerminalQ(), HaritaQ(), AralikQ(), TurTanimQ(),
                     TurSaatQ(), &db_});
}

DataModule::~DataModule()
{
    qDeleteAll(datasets_);
    datasets_.clear();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

Dataset& DataModule::ds(const QString& name)
{
    auto it = datasets_.find(name);
    if (it == datasets_.end())
        throw UnknownDataset(name);
    return **it;
}

Dataset& DataModule::add(const QString& name)
{
    if (datasets_.contains(name))
        throw DuplicateDataset(name);
    auto* d = new Dataset(name, &db_);
    datasets_.insert(name, d);
    return *d;
}

BootstrapReport::Failure classifyServerError(int code)
{
    switch (code) {
    case 0:
        return BootstrapReport::Failure::Other;
    case 1045:
        return BootstrapReport::Failure::LoginRefused;
    case 2002:
    case 2003:
    case 2005:
        return BootstrapReport::Failure::Unreachable;
    case 1044:
    case 1049:
        return BootstrapReport::Failure::NoDatabase;
    case kNodeNotReady:
        return BootstrapReport::Failure::ClusterNodeNotReady;
    default:
        return BootstrapReport::Failure::Other;
    }
}

QString connectionHost(const ConnectionEntry& e)
{
    const QString host = e.host();
    if (e.port() > 0 && (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0))
        return QStringLiteral("127.0.0.1");
    return host;
}

void DataModule::connectTo(const ConnectionEntry& e, const QString& database)
{
    // The servers of the field in order; the first that takes the login and, if it is a node of
    // a cluster, takes work, is used.
    const QStringList servers = e.servers();
    for (int i = 0; i < servers.size(); ++i) {
        ConnectionEntry one = e;
        one.server = servers[i];
        try {
            connectToOne(one, database);
            currentServer_ = servers[i];
            return;
        } catch (const ServerError& err) {
            db_.close();
            currentServer_.clear();
            if (i + 1 == servers.size() || !tryNextServer(err.code))
                throw;
        }
    }
}

void DataModule::connectToOne(const ConnectionEntry& e, const QString& database)
{
    db_.close();
    db_.setHostName(connectionHost(e));
    db_.setPort(e.port() > 0 ? e.port() : -1);
    db_.setUserName(e.user);
    db_.setPassword(e.password);
    db_.setDatabaseName(database);
    db_.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=600;MYSQL_OPT_WRITE_TIMEOUT=600"));
    if (!db_.open())
        throw ServerError(db_.lastError());
    execDirect(QStringLiteral("SET NAMES utf8mb4 COLLATE utf8mb4_turkish_ci"));
    clusterNode_ = false;
    QSqlQuery q(db_);
    // MySQL has no wsrep_on; the statement then fails and the server is no cluster node.
    if (q.exec(QStringLiteral("SHOW VARIABLES LIKE 'wsrep\\_on'")) && q.next()
        && q.value(1).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0) {
        clusterNode_ = true;
        checkNodeReady();
        // Reads wait until this node has applied what other nodes committed before them: a
        // workstation on another node sees what one on this node just stored, as on one server.
        execDirect(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
    }
}

void DataModule::checkNodeReady()
{
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SHOW STATUS LIKE 'wsrep\\_ready'")))
        throw ServerError(q.lastError());
    if (!q.next() || q.value(1).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) != 0)
        throw ServerError(QStringLiteral("the database server is a cluster node that takes no work now "
                                         "(it is not part of the cluster's majority)"),
                          kNodeNotReady);
}

bool DataModule::reconnectIfLost()
{
    if (!databaseConnected_)
        return false;
    if (db_.isOpen()) {
        QSqlQuery q(db_);
        bool alive = q.exec(QStringLiteral("SELECT 1"));
        if (alive && clusterNode_) {
            try {
                checkNodeReady();
            } catch (const ServerError&) {
                alive = false;
            }
        }
        if (alive)
            return false;
    }
    reconnectAfterLoss();
    return true;
}

void DataModule::reconnectAfterLoss()
{
    try {
        connectTo(ctx_.connection, ctx_.databaseName.toLower());
    } catch (const ServerError& e) {
        db_.close();
        throw DbError(QStringLiteral("Veritabanı sunucusuyla bağlantı koptu ve yeniden kurulamadı (sunucu: %1): %2. "
                                     "Sunucu yeniden çalıştığında işlemi tekrarlayın; program açık kalabilir.")
                          .arg(ctx_.connection.server.isEmpty() ? QStringLiteral("bu bilgisayardaki yerel sunucu")
                                                                : ctx_.connection.server,
                               QString::fromUtf8(e.what()))
                          .toStdString());
    }
}

void DataModule::execDirect(const QString& sql)
{
    QSqlQuery q(db_);
    if (!q.exec(sql))
        throw ServerError(q.lastError());
}

Dataset& DataModule::openInitial(const QString& name)
{
    Dataset& d = ds(name);
    for (const auto& s : kInitial)
        if (name == QLatin1String(s.name))
            d.setSql(QString::fromLatin1(s.sql));
    d.open();
    return d;
}

QStringList DataModule::tableNames()
{
    QStringList out;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SHOW TABLES")))
        throw DbError(q.lastError().text().toStdString());
    while (q.next())
        out << q.value(0).toString().toLower();
    return out;
}

void DataModule::widenZamanColumns(BootstrapReport& report)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT LOWER(TABLE_NAME), DATA_TYPE FROM information_schema.COLUMNS "
                             "WHERE TABLE_SCHEMA = DATABASE() AND LOWER(COLUMN_NAME) = 'zaman'"));
    if (!q.exec())
        throw DbError(q.lastError().text().toStdString());
    QStringList narrow;
    while (q.next())
        if (q.value(1).toString().compare(QLatin1String("float"), Qt::CaseInsensitive) == 0)
            narrow << q.value(0).toString();
    for (const QString& t : narrow) {
        if (!Schema::zamanTables().contains(t))
            continue;
        // Find the table's name as the server spells it (case-keeping servers).
        QString actual = t;
        QSqlQuery n(db_);
        n.prepare(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES "
                                 "WHERE TABLE_SCHEMA = DATABASE() AND LOWER(TABLE_NAME) = ?"));
        n.addBindValue(t);
        if (n.exec() && n.next())
            actual = n.value(0).toString();
        execDirect(QStringLiteral("ALTER TABLE `%1` MODIFY Zaman Double").arg(actual));
        if (t == QLatin1String("gcdata")) {
            // The single-precision values were rounded; recompute them from the reading's
            // date and time.
            execDirect(QStringLiteral(
                "UPDATE `%1` SET Zaman = DATEDIFF(Tarih, '1899-12-30') * 1440 "
                "+ CAST(SUBSTRING(Saat, 1, 2) AS UNSIGNED) * 60 + CAST(SUBSTRING(Saat, 4, 2) AS UNSIGNED) "
                "WHERE Tarih IS NOT NULL AND Saat REGEXP '^[0-9][0-9]:[0-9][0-9]'").arg(actual));
        }
        report.zamanColumnsWidened << t;
    }
}

// A run of the processing is one transaction; on a table that does not take part in
// transactions (MyISAM of an older installation) a failed run would leave half its rows.
void DataModule::convertToInnoDB(BootstrapReport& report)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT LOWER(TABLE_NAME), TABLE_NAME, ENGINE FROM information_schema.TABLES "
                             "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' ORDER BY 1"));
    if (!q.exec())
        throw DbError(q.lastError().text().toStdString());
    QList<QPair<QString, QString>> convert;
    while (q.next()) {
        const QString lower = q.value(0).toString();
        if (!Schema::find(lower))
            continue;
        if (q.value(2).toString().compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) != 0)
            convert.append({lower, q.value(1).toString()});
    }
    for (const auto& [lower, actual] : convert) {
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
        if (!plainName.match(actual).hasMatch())
            continue;
        execDirect(QStringLiteral("ALTER TABLE `%1` ENGINE=InnoDB").arg(actual));
        report.tablesMadeInnoDB << lower;
    }
}

// Every table of the schema without a primary key gets an invisible auto-increment one
// (Schema::kRowKeyColumn): a Galera cluster replicates row changes by primary key, and without
// one its nodes apply a change by searching the whole table. Tables that already have a
// primary key (a key the user added, or this column) are left alone.
void DataModule::addRowKeys(BootstrapReport& report)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT LOWER(t.TABLE_NAME), t.TABLE_NAME FROM information_schema.TABLES t "
                             "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_TYPE = 'BASE TABLE' AND NOT EXISTS "
                             "(SELECT 1 FROM information_schema.TABLE_CONSTRAINTS c WHERE c.TABLE_SCHEMA = t.TABLE_SCHEMA "
                             "AND c.TABLE_NAME = t.TABLE_NAME AND c.CONSTRAINT_TYPE = 'PRIMARY KEY') ORDER BY 1"));
    if (!q.exec())
        throw ServerError(q.lastError());
    const QStringList wanted = Schema::rowKeyTables();
    QList<QPair<QString, QString>> keyless;
    while (q.next())
        if (wanted.contains(q.value(0).toString()))
            keyless.append({q.value(0).toString(), q.value(1).toString()});
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    for (const auto& [lower, actual] : keyless) {
        if (!plainName.match(actual).hasMatch())
            continue;
        execDirect(QStringLiteral("ALTER TABLE `%1` ADD COLUMN `%2` Bigint not null auto_increment INVISIBLE, "
                                  "ADD PRIMARY KEY (`%2`)")
                       .arg(actual, Schema::kRowKeyColumn));
        report.rowKeysAdded << lower;
    }
}

// Indexes that later versions put in the schema (Schema::laterIndexes) are added to tables
// created before them: unless an index of that name exists or, for a one-column index, an index
// already starts with the column.
void DataModule::addLaterIndexes(BootstrapReport& report)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    for (const Schema::IndexDef& ix : Schema::laterIndexes()) {
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("SELECT t.TABLE_NAME, (SELECT COUNT(*) FROM information_schema.STATISTICS s "
                                 "WHERE s.TABLE_SCHEMA = t.TABLE_SCHEMA AND s.TABLE_NAME = t.TABLE_NAME "
                                 "AND (LOWER(s.INDEX_NAME) = LOWER(?) OR (? AND s.SEQ_IN_INDEX = 1 "
                                 "AND LOWER(s.COLUMN_NAME) = LOWER(?)))) "
                                 "FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = DATABASE() "
                                 "AND LOWER(t.TABLE_NAME) = ?"));
        q.addBindValue(ix.name);
        q.addBindValue(ix.columns.size() == 1);
        q.addBindValue(ix.columns.first());
        q.addBindValue(ix.table);
        if (!q.exec())
            throw ServerError(q.lastError());
        if (!q.next() || q.value(1).toInt() > 0)
            continue;
        const QString actual = q.value(0).toString();
        if (!plainName.match(actual).hasMatch())
            continue;
        execDirect(QStringLiteral("ALTER TABLE `%1` ADD INDEX `%2` (`%3`)")
                       .arg(actual, ix.name, ix.columns.join(QLatin1String("`,`"))));
        report.indexesAdded << ix.table + QLatin1Char('.') + ix.name;
    }
}

BootstrapReport DataModule::bootstrap(FailureNotice notice)
{
    BootstrapReport report;
    const TextSection texts = ctx_.language.section(QStringLiteral("DataFRM"));
    const QString dbName = ctx_.databaseName.toLower();

    try {
        static const QRegularExpression validName(QStringLiteral("^[a-z0-9_]{1,64}$"));
        if (!validName.match(dbName).hasMatch())
            throw DbError(QStringLiteral("invalid database name '%1'").arg(dbName).toStdString());

        connectTo(ctx_.connection, QString());
        bool found = false;
        {
            QSqlQuery q(db_);
            if (!q.exec(QStringLiteral("SHOW DATABASES")))
                throw ServerError(q.lastError());
            while (q.next())
                if (q.value(0).toString() == dbName)
                    found = true;
        }
        if (!found) {
            execDirect(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_turkish_ci")
                           .arg(dbName));
            report.databaseCreated = true;
        }
        connectTo(ctx_.connection, dbName);
        databaseConnected_ = true;
        ConnectionLoss::setReconnect(db_, [this] { reconnectAfterLoss(); });

        const QStringList existing = tableNames();
        for (const TableDef& t : Schema::tables()) {
            if (existing.contains(t.name))
                continue;
            execDirect(t.createStatement);
            report.tablesCreated << t.name;
            if (t.name == QLatin1String("gcdata"))
                report.gcDataCreated = true;
        }
        for (const TableDef& t : Schema::supportTables()) {
            if (existing.contains(t.name))
                continue;
            execDirect(t.createStatement);
            report.supportTablesCreated << t.name;
        }
        widenZamanColumns(report);
        convertToInnoDB(report);
        addRowKeys(report);
        addLaterIndexes(report);

        // The old executable's name is matched in any letter case (copies from Windows).
        report.legacyImportDue = report.gcDataCreated && LegacyImport::present(ctx_.settings.legacyFolder());
        report.ok = true;
    } catch (const std::exception& e) {
        report.serverError = QString::fromUtf8(e.what());
        if (const auto* se = dynamic_cast<const ServerError*>(&e))
            report.serverErrorCode = se->code;
        // A cluster node that lost the majority while the bootstrap ran fails its statements
        // with lock-wait or other errors: say what it is.
        if (clusterNode_ && report.serverErrorCode != kNodeNotReady && db_.isOpen()) {
            try {
                checkNodeReady();
            } catch (const ServerError& se) {
                report.serverError = QString::fromUtf8(se.what());
                report.serverErrorCode = se.code;
            }
        }
        report.failure = classifyServerError(report.serverErrorCode);
        // The one message: which server, what went wrong, what to do.
        QString msg;
        try {
            report.failureText = failureText(ctx_, texts, report, dbName);
            msg = report.failureText + QStringLiteral("\r\n") + texts.text(2);
        } catch (const LanguageError& le) {
            msg = QString::fromUtf8(le.what());
            if (report.failureText.isEmpty())
                report.failureText = msg;
        }
        if (ctx_.ui && notice == FailureNotice::Show)
            ctx_.ui->message(msg);
        // Nothing more is tried on a connection that failed: the message above says it all.
        return report;
    }

    try {
        TerminalQ().setSql(QStringLiteral("select * from terminal"));
        TerminalQ().open();
        SirketQ().setSql(QStringLiteral("select * from sirket"));
        SirketQ().open();
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    return report;
}
