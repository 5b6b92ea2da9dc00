#include "store/DataModule.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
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
}

DataModule::DataModule(AppContext& ctx, QObject* parent) : QObject(parent), ctx_(ctx)
{
    connectionName_ = QStringLiteral("Data%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName_);
    for (const auto& s : kInitial)
        ds(QString::fromLatin1(s.name)).setSql(QString::fromLatin1(s.sql));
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
    if (it != datasets_.end())
        return **it;
    auto* d = new Dataset(name, &db_);
    datasets_.insert(name, d);
    return *d;
}

void DataModule::connectTo(const ConnectionEntry& e, const QString& database)
{
    db_.close();
    db_.setHostName(e.host());
    db_.setPort(e.port() > 0 ? e.port() : -1);
    db_.setUserName(e.user);
    db_.setPassword(e.password);
    db_.setDatabaseName(database);
    db_.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=600;MYSQL_OPT_WRITE_TIMEOUT=600"));
    if (!db_.open())
        throw DbError(db_.lastError().text().toStdString());
    execDirect(QStringLiteral("SET NAMES utf8mb4 COLLATE utf8mb4_turkish_ci"));
}

void DataModule::execDirect(const QString& sql)
{
    QSqlQuery q(db_);
    if (!q.exec(sql))
        throw DbError(q.lastError().text().toStdString());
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
    ctx_.useSection(QStringLiteral("DataFRM"));
    const int section = ctx_.currentLanguageSection;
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
                throw DbError(q.lastError().text().toStdString());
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

        const QString legacy = ctx_.settings.legacyFolder();
        report.legacyImportDue = report.gcDataCreated && !legacy.isEmpty()
            && QFileInfo::exists(QDir(legacy).filePath(QStringLiteral("Vemar.exe")));
        report.ok = true;
    } catch (const std::exception& e) {
        report.serverError = QString::fromUtf8(e.what());
        ctx_.databaseFailure = true;
        QString msg;
        try {
            msg = ctx_.language.text(section, 1) + QStringLiteral("\r\n") + ctx_.language.text(section, 2);
        } catch (const LanguageError& le) {
            msg = QString::fromUtf8(le.what());
        }
        if (ctx_.ui)
            ctx_.ui->message(msg);
    }

    // Not protected: opening the terminal row after a failed connection fails again, and
    // that error reaches the general error display.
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
