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
    bool gcDataCreated = false;
    bool legacyImportDue = false;     // GcData just created and the old edition is present
    QString serverError;              // the server's text when a protected step failed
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

// The data module: the one database connection and every named dataset of the program.
class DataModule : public QObject {
    Q_OBJECT
public:
    explicit DataModule(AppContext& ctx, QObject* parent = nullptr);
    ~DataModule() override;

    // Connect, create the database and every missing table, open TerminalQ and SirketQ.
    // On failure of a protected step: the DataFRM message (offsets 1 and 2) is shown, the
    // database failure flag is set, and the error of opening TerminalQ goes to the general
    // error display.
    BootstrapReport bootstrap();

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

    AppContext& context() { return ctx_; }

private:
    void connectTo(const ConnectionEntry& e, const QString& database);
    void execDirect(const QString& sql);
    void widenZamanColumns(BootstrapReport& report);
    AppContext& ctx_;
    QString connectionName_;
    QSqlDatabase db_;
    QHash<QString, Dataset*> datasets_;
};
