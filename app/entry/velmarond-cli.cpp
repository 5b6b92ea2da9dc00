// velmarond-cli: the core of Velmarond without windows.
#include "base/ProcessTuning.h"
#include "app/entry/cli/CliCommon.h"
#include "base/Version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <exception>
#include <memory>

// Each command reads its own options from env.args and returns the process exit status; main
// dispatches to these through the table below.
int cmdBootstrap(CliEnv& env);
int cmdPoll(CliEnv& env);
int cmdDownload(CliEnv& env);
int cmdProcess(CliEnv& env);
int cmdFetch(CliEnv& env);
int cmdReport(CliEnv& env);
int cmdRepair(CliEnv& env);
int cmdImport(CliEnv& env);
int cmdSetPassword(CliEnv& env);
int cmdFirstPointScan(CliEnv& env);

// main picks the first row whose name matches the command word exactly, and usage() prints every
// row's usage text in this order. The continuation lines inside a usage string are indented to
// line up under the description column. A new command needs a declaration above and a row here.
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
    {"first-point-scan", "first-point-scan --from dd.mm.yyyy --to dd.mm.yyyy   move the round starts of the readings of\n"
                         "                                  those days to the first points; the access code is asked\n"
                         "                                  without echo, or one line from standard input; prints the\n"
                         "                                  rows moved (exit status: 0 done, 1 wrong code or failure:\n"
                         "                                  nothing changed)",
     cmdFirstPointScan},
    {"set-password", "set-password admin|first-point   set the administrator password or the first-point access code\n"
                     "                                  (asked twice without echo, or one line from standard input)",
     cmdSetPassword},
};

// Writes through cliError, so the help goes to the same stream as errors. Every caller then
// returns exit status 2.
static void usage()
{
    cliError(QStringLiteral("usage: velmarond-cli [--program-folder DIR] [--language NAME] [--quiet] COMMAND [options]\n"
                            "       velmarond-cli --version\ncommands:"));
    for (const CliCommand& c : kCommands)
        cliError(QStringLiteral("  ") + QString::fromUtf8(c.usage));
}

int main(int argc, char** argv)
{
    tuneProcess();
    // Reports lay out text and write PDF, which needs the GUI side of Qt (fonts); without a
    // display it runs on the offscreen platform.
    bool needsGui = false;
    bool quiet = false;
    // The raw argv is scanned before any Qt application exists, because the choice between
    // QGuiApplication and QCoreApplication is fixed at construction. Any argument spelled exactly
    // "report" turns on the GUI side, wherever it stands.
    for (int i = 1; i < argc; ++i) {
        needsGui = needsGui || std::strcmp(argv[i], "report") == 0;
        quiet = quiet || std::strcmp(argv[i], "--quiet") == 0;
    }
    // Quiet: Qt's own notes (a missing XDG_RUNTIME_DIR under cron, say) are not errors either.
    if (quiet)
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                cliError(text);
        });
    // A platform the user has already set in QT_QPA_PLATFORM is kept; only an unset or empty one
    // becomes offscreen.
    if (needsGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application =
        needsGui ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    QStringList args = app.arguments().mid(1);
    // --version wins wherever it stands and is answered before the program folder is prepared, so
    // it works even when no usable folder exists.
    if (args.contains(QStringLiteral("--version"))) {
        cliPrint(QStringLiteral("velmarond-cli ") + velmarondVersion());
        return 0;
    }
    CliEnv env;
    // Removes the first occurrence of the option together with its value and returns the value.
    // For example, ["--program-folder", "/x", "poll"] gives "/x" and leaves ["poll"]. An option
    // that is the last argument has no value, so the result is empty and the option stays in args.
    auto takeGlobal = [&args](const QString& name) {
        const int i = int(args.indexOf(name));
        if (i < 0 || i + 1 >= args.size())
            return QString();
        const QString v = args.at(i + 1);
        args.remove(i, 2);
        return v;
    };
    const QString folder = takeGlobal(QStringLiteral("--program-folder"));
    const QString language = takeGlobal(QStringLiteral("--language"));
    // removeAll strips every repeated --quiet. The flag is true if at least one was given.
    env.console.quiet = args.removeAll(QStringLiteral("--quiet")) > 0;
    // Exits before the folder is touched when nothing is left, or only a --connection pair is
    // left. For example, `velmarond-cli --connection main` leaves two arguments and gets the usage
    // text with status 2.
    if (args.isEmpty() || (args.size() == 2 && args.first() == QLatin1String("--connection"))) {
        usage();
        return 2;
    }
    // resolve receives an empty string when --program-folder was not given. A non-empty result
    // from prepare() is the reason the folder cannot be used.
    env.ctx.folder = ProgramFolder::resolve(folder);
    const QString problem = env.ctx.folder.prepare();
    if (!problem.isEmpty()) {
        cliError(QStringLiteral("error: ") + problem);
        return 1;
    }
    env.ctx.settings = Settings(env.ctx.path(QStringLiteral("Settings.ini")));
    env.ctx.chooseLanguage(language);
    // --connection is taken only after the settings are loaded. indexOf searches the whole list,
    // so the pair may follow the command word: ["poll", "--connection", "x"] becomes ["poll"] with
    // connectionName "x".
    const int c = int(args.indexOf(QStringLiteral("--connection")));
    if (c >= 0 && c + 1 < args.size()) {
        env.connectionName = args.at(c + 1);
        args.remove(c, 2);
    }
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    // The first remaining argument is the command word; everything after it is handed to the
    // command as env.args.
    const QString name = args.takeFirst();
    env.args = args;
    // A name that matches no row falls through to the usage text and status 2.
    for (const CliCommand& cmd : kCommands)
        if (name == QLatin1String(cmd.name)) {
            // What a command does not catch itself (a value of Settings.ini it cannot take, say)
            // ends it with its text, not with an abort.
            try {
                // The command's own return value becomes the process exit status.
                return cmd.run(env);
            } catch (const std::exception& e) {
                cliError(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
                return 1;
            }
        }
    usage();
    return 2;
}
