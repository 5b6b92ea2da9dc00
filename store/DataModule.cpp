#include "store/DataModule.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "store/LegacyImport.h"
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
    int code;
};

// A text of the DataFRM section, or the built-in one when the language file has no such line.
QString dataText(const TextSection& texts, int offset, const QString& builtIn)
{
    try {
        return texts.text(offset);
    } catch (const LanguageError&) {
        return builtIn;
    }
}

// The one message of a failed bootstrap: which server, what went wrong, what to do.
QString failureMessage(const AppContext& ctx, const TextSection& texts, const BootstrapReport& r, const QString& dbName)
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
    case BootstrapReport::Failure::NoDatabase:
        lines << dataText(texts, 7, QStringLiteral("Sunucuda veritabanı yok ve bu kullanıcı onu oluşturamıyor. Veritabanı:"))
                + QLatin1Char(' ') + dbName;
        break;
    default:
        lines << dataText(texts, 8, QStringLiteral("Sunucu bir hata bildirdi:")) + QLatin1Char(' ') + r.serverError;
        break;
    }
    lines << texts.text(2);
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
    RecordRules::install(ctx_, *this);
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

BootstrapReport DataModule::bootstrap()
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

        // The old executable's name is matched in any letter case (copies from Windows).
        report.legacyImportDue = report.gcDataCreated && LegacyImport::present(ctx_.settings.legacyFolder());
        report.ok = true;
    } catch (const std::exception& e) {
        report.serverError = QString::fromUtf8(e.what());
        if (const auto* se = dynamic_cast<const ServerError*>(&e))
            report.serverErrorCode = se->code;
        report.failure = classifyServerError(report.serverErrorCode);
        ctx_.databaseFailure = true;
        QString msg;
        try {
            msg = failureMessage(ctx_, texts, report, dbName);
        } catch (const LanguageError& le) {
            msg = QString::fromUtf8(le.what());
        }
        if (ctx_.ui)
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
