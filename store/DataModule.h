#pragma once
#include "base/ConnectionList.h"
#include "store/Dataset.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <memory>
#include <stdexcept>

struct AppContext;

// What one bootstrap run did.
struct BootstrapReport {
    bool ok = false;
    bool databaseCreated = false;
    QStringList tablesCreated;        // lower-case names, in creation order
    QStringList zamanColumnsWidened;  // tables whose single-precision Zaman became Double
    QStringList supportTablesCreated; // the processing ledger and lock tables just created
    QStringList tablesMadeInnoDB;     // tables of another storage engine (MyISAM, ...) converted
    QStringList rowKeysAdded;         // tables without a primary key that got the invisible one
    QStringList indexesAdded;         // "table.index" of later indexes added to older tables
    bool gcDataCreated = false;
    bool legacyImportDue = false;     // GcData just created and the old edition is present
    QString serverError;              // the server's text when a protected step failed
    // What a failed bootstrap tells the user: what failed, the server and why (DataFRM offset 1,
    // the server's line and the reason), without the closing advice of offset 2.
    QString failureText;
    // What kind of failure it was, from the server's error number.
    enum class Failure { None, LoginRefused, Unreachable, NoDatabase, ClusterNodeNotReady, Other };
    Failure failure = Failure::None;
    int serverErrorCode = 0;          // the client library's or server's error number, 0 if none
};

// Asking the data module for a dataset it does not have (a misspelt or unregistered name).
class UnknownDataset : public std::logic_error {
public:
    explicit UnknownDataset(const QString& name);
};
// Registering a dataset under a name the data module already has.
class DuplicateDataset : public std::logic_error {
public:
    explicit DuplicateDataset(const QString& name);
};
// The failure kind of a MariaDB/MySQL error number: 1045 the login was refused; 2002, 2003
// and 2005 the server could not be reached; 1049 and 1044 the database is missing (or this
// user may neither see nor create it); 1047 a cluster node without quorum; anything else Other.
BootstrapReport::Failure classifyServerError(int code);

// The host and port the client library is given for a connection entry. A server written
// with a port is reached over TCP on that port: "localhost" (or no host) with a port becomes
// 127.0.0.1, because the client library would otherwise take its local socket and ignore it.
QString connectionHost(const ConnectionEntry& e);

// The data module: the one database connection and every named dataset of the program.
class DataModule : public QObject {
    Q_OBJECT
public:
    explicit DataModule(AppContext& ctx, QObject* parent = nullptr);
    ~DataModule() override;

    // Who tells the user that the bootstrap failed: the data module, with its one message, or
    // the caller, which shows the report's failureText with choices of its own (the window's
    // start-up offers to edit the connection list and to try again).
    enum class FailureNotice { Show, LeaveToCaller };

    // Connect, create the database and every missing table, open TerminalQ and SirketQ.
    // On failure: one message is shown (DataFRM offsets 1 and 2 around the server's name and
    // what went wrong, never the password) unless the caller shows it, the database failure
    // flag is set, and nothing more is tried on the connection. A data module whose bootstrap
    // failed may bootstrap again (with another connection entry, say).
    BootstrapReport bootstrap(FailureNotice notice = FailureNotice::Show);

    QSqlDatabase& db() { return db_; }
    // A dataset by name (TerminalQ, DevriyeQ, AralikQ, UpdateQ, ...): one of the program's
    // named datasets, which exist from the data module's creation, or one registered with
    // add(). Asking for any other name throws UnknownDataset.
    Dataset& ds(const QString& name);
    bool hasDataset(const QString& name) const { return datasets_.contains(name); }
    // Registers a new dataset on the connection under a name of the caller's (a tool's or a
    // test's own query) and returns it. A name already registered throws DuplicateDataset.
    Dataset& add(const QString& name);

    Dataset& TerminalQ() { return ds(QStringLiteral("TerminalQ")); }
    Dataset& DevriyeQ() { return ds(QStringLiteral("DevriyeQ")); }
    Dataset& NoktaQ() { return ds(QStringLiteral("NoktaQ")); }
    Dataset& OlayQ() { return ds(QStringLiteral("OlayQ")); }
    Dataset& TanimsizQ() { return ds(QStringLiteral("TanimsizQ")); }
    Dataset& AralikQ() { return ds(QStringLiteral("AralikQ")); }
    Dataset& TurTanimQ() { return ds(QStringLiteral("TurTanimQ")); }
    Dataset& TurSaatQ() { return ds(QStringLiteral("TurSaatQ")); }
    Dataset& TurNoktalarQ() { return ds(QStringLiteral("TurNoktalarQ")); }
    Dataset& ZillerQ() { return ds(QStringLiteral("ZillerQ")); }
    Dataset& HaritaQ() { return ds(QStringLiteral("HaritaQ")); }
    Dataset& SirketQ() { return ds(QStringLiteral("SirketQ")); }
    Dataset& UpdateQ() { return ds(QStringLiteral("UpdateQ")); }
    Dataset& MaksQ() { return ds(QStringLiteral("MaksQ")); }
    Dataset& BosQ() { return ds(QStringLiteral("BosQ")); }
    Dataset& Bos2Q() { return ds(QStringLiteral("Bos2Q")); }
    Dataset& TabloQ() { return ds(QStringLiteral("TabloQ")); }

    // Gives a dataset back the statement it had when the data module was created (for
    // TanimsizQ "select * from tanimsizkartlar", ZillerQ "select * from ziller", ...) and opens it.
    Dataset& openInitial(const QString& name);

    // The lower-case table names of the database (the list Bos).
    QStringList tableNames();
    bool isConnected() const { return db_.isOpen(); }
    // The server of the connection's list the data module is connected to ("" before).
    const QString& currentServer() const { return currentServer_; }
    bool onClusterNode() const { return clusterNode_; }

    // Between two runs (processing, a report): when the connection was lost or its cluster
    // node no longer takes work, connects again, trying the servers of the connection's list in
    // order, and returns true. Throws DbError with a clear text when none answers. Does nothing
    // before the bootstrap connected.
    bool reconnectIfLost();

    AppContext& context() { return ctx_; }

private:
    // Connects again after the connection was lost between statements (see ConnectionLoss);
    // throws DbError naming the server, in Turkish for the user, when none answers.
    void reconnectAfterLoss();
    void connectTo(const ConnectionEntry& e, const QString& database);
    void connectToOne(const ConnectionEntry& e, const QString& database);
    void checkNodeReady();
    void execDirect(const QString& sql);
    void widenZamanColumns(BootstrapReport& report);
    void convertToInnoDB(BootstrapReport& report);
    void addRowKeys(BootstrapReport& report);
    void addLaterIndexes(BootstrapReport& report);
    AppContext& ctx_;
    QString connectionName_;
    QSqlDatabase db_;
    QHash<QString, Dataset*> datasets_;
    QString currentServer_;
    bool clusterNode_ = false;
    bool databaseConnected_ = false;
};
