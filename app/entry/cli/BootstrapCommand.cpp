/*
 * Opens the database through CliEnv::openDatabase, which prints its own errors, so the command
 * only returns 1. Otherwise it prints one line for each kind of change in the bootstrap report and
 * skips the kinds that are empty.
 */
#include "app/entry/cli/CliCommon.h"

#include "store/DataModule.h"

// velmarond-cli bootstrap: choose the connection, create the database and every missing
// table, and say what was created.
int cmdBootstrap(CliEnv& env)
{
    BootstrapReport report;
    if (!env.openDatabase(&report))
        return 1;
    const ConnectionEntry& c = env.ctx.connection;
    // An empty server, including one written as localhost in Connection.txt, is printed as the
    // local server.
    env.print(QStringLiteral("Connected to %1 as %2 (entry \"%3\"), database %4")
                 .arg(c.server.isEmpty() ? QStringLiteral("the local server") : c.server, c.user, c.name,
                      env.ctx.databaseName));
    env.print(report.databaseCreated ? QStringLiteral("Database created.") : QStringLiteral("Database present."));
    if (report.tablesCreated.isEmpty())
        env.print(QStringLiteral("All tables present; nothing created."));
    else
        env.print(QStringLiteral("Tables created: ") + report.tablesCreated.join(QStringLiteral(", ")));
    if (!report.zamanColumnsWidened.isEmpty())
        env.print(QStringLiteral("Zaman widened to double precision in: ") + report.zamanColumnsWidened.join(QStringLiteral(", ")));
    if (!report.supportTablesCreated.isEmpty())
        env.print(QStringLiteral("Processing ledger and lock tables created: ") + report.supportTablesCreated.join(QStringLiteral(", ")));
    if (!report.tablesMadeInnoDB.isEmpty())
        env.print(QStringLiteral("Converted to InnoDB (so that a processing run is atomic): ")
                 + report.tablesMadeInnoDB.join(QStringLiteral(", ")));
    if (!report.rowKeysAdded.isEmpty())
        env.print(QStringLiteral("Invisible row keys added (a replicated cluster needs a primary key on every table): ")
                 + report.rowKeysAdded.join(QStringLiteral(", ")));
    if (!report.indexesAdded.isEmpty())
        env.print(QStringLiteral("Indexes added: ") + report.indexesAdded.join(QStringLiteral(", ")));
    // The import and its stage lines happen inside openDatabase when importWhenDue is set; this
    // line only ends the report.
    if (report.legacyImportDue)
        env.print(QStringLiteral("The older edition's tables in %1 were imported (stages above).")
                     .arg(env.ctx.settings.legacyFolder()));
    // Exit code 0 means the bootstrap succeeded, whatever it had to create.
    return 0;
}
