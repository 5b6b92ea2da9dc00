#pragma once
#include "base/ConnectionList.h"
#include "store/Dataset.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <memory>

struct AppContext;

// What one bootstrap run did.
struct BootstrapReport {
    bool ok = false;
    bool databaseCreated = false;
    QStringList tablesCreated;        // lower-case names, in creation order
    QStringList zamanColumnsWidened;  // tables whose single-precision Zaman became Double
    QStringList supportTablesCreated; // the processing ledger and lock tables just created
    QStringList tablesMadeInnoDB;     // tables of another storage engine (MyISAM, ...) converted
    bool gcDataCreated = false;
    bool legacyImportDue = false;     // GcData just created and the old edition is present
    QString serverError;              // the server's text when a protected step failed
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
    // A dataset by name (TerminalQ, DevriyeQ, AralikQ, UpdateQ, ...). Unknown names create
    // a spare dataset on the connection.
    Dataset& ds(const QString& name);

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
    void convertToInnoDB(BootstrapReport& report);
    AppContext& ctx_;
    QString connectionName_;
    QSqlDatabase db_;
    QHash<QString, Dataset*> datasets_;
};
