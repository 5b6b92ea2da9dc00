// velmarond-cli: the core of Velmarond without windows.
#include "base/ProcessTuning.h"
#include "app/entry/cli/CliCommon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>

int cmdBootstrap(CliEnv& env);
int cmdPoll(CliEnv& env);
int cmdDownload(CliEnv& env);
int cmdProcess(CliEnv& env);
int cmdFetch(CliEnv& env);
int cmdReport(CliEnv& env);
int cmdRepair(CliEnv& env);
int cmdImport(CliEnv& env);

static const CliCommand kCommands[] = {
    {"bootstrap", "bootstrap [--connection NAME]   create the database and every missing table", cmdBootstrap},
    {"poll", "poll [--port PATH]...   find the box, read and set the reader", cmdPoll},
    {"download", "download [--port PATH]... [--yes|--no]   poll, download into the backup files, clear the reader",
     cmdDownload},
    {"process", "process [--file PATH]            process the pending readings file into movements", cmdProcess},
    {"fetch", "fetch [--port PATH]... [--yes|--no]   poll, download, clear the reader by the terminal's policy, process\n"
              "                                  (exit status: 0 done, 3 no box, 4 no reader, 5 broken download, 1 failure)",
     cmdFetch},
    {"report", "report SUBCOMMAND [options]      reports to PDF, .xlsx or CSV (velmarond-cli report for the list)", cmdReport},
    {"repair", "repair                            repair every table; per table: repaired, fine, engine cannot repair\n"
               "                                  (exit status: 0 no table failed, 1 a table or the run failed)",
     cmdRepair},
    {"import", "import --from DIR                 import the older edition's tables from DIR (or DIR/Data); safe to\n"
               "                                  run again (exit status: 0 every stage done, 1 a stage failed)",
     cmdImport},
};

static void usage()
{
    cliError(QStringLiteral("usage: velmarond-cli [--program-folder DIR] COMMAND [options]\ncommands:"));
    for (const CliCommand& c : kCommands)
        cliError(QStringLiteral("  ") + QString::fromUtf8(c.usage));
}

int main(int argc, char** argv)
{
    tuneProcess();
    // Reports lay out text and write PDF, which needs the GUI side of Qt (fonts); without a
    // display it runs on the offscreen platform.
    bool needsGui = false;
    for (int i = 1; i < argc; ++i)
        needsGui = needsGui || std::strcmp(argv[i], "report") == 0;
    if (needsGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application =
        needsGui ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    QStringList args = app.arguments().mid(1);
    CliEnv env;
    QString folder;
    const int f = int(args.indexOf(QStringLiteral("--program-folder")));
    if (f >= 0 && f + 1 < args.size()) {
        folder = args.at(f + 1);
        args.remove(f, 2);
    }
    env.ctx.folder = ProgramFolder::resolve(folder);
    env.ctx.settings = Settings(env.ctx.path(QStringLiteral("Settings.ini")));
    const int c = int(args.indexOf(QStringLiteral("--connection")));
    if (c >= 0 && c + 1 < args.size()) {
        env.connectionName = args.at(c + 1);
        args.remove(c, 2);
    }
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString name = args.takeFirst();
    env.args = args;
    for (const CliCommand& cmd : kCommands)
        if (name == QLatin1String(cmd.name))
            return cmd.run(env);
    usage();
    return 2;
}
