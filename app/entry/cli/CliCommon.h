#pragma once
#include "base/AppContext.h"
#include "base/ConsoleUserInterface.h"
#include "app/Startup.h"

#include <QStringList>

// The text with every control character written as \xHH (ESC as \x1B): C0 controls but the
// tab and the line end (LF, CR LF; a CR alone is written out), DEL, and the C1 controls
// U+0080..U+009F. Names and lines from the data
// (a connection's name, a rejected reading) reach the terminal only this way, so that none of
// them can move the cursor, recolour or retitle the terminal, or hide text.
QString cliPrintable(const QString& text);

// The console of the tool: messages, questions and errors of the core (which may carry names
// from the data) printable as cliPrintable makes them.
class CliConsole : public ConsoleUserInterface {
public:
    void message(const QString& text, const QString& caption = QString()) override
    {
        ConsoleUserInterface::message(cliPrintable(text), cliPrintable(caption));
    }
    bool question(const QString& text, const QString& caption = QString()) override
    {
        return ConsoleUserInterface::question(cliPrintable(text), cliPrintable(caption));
    }
    void showError(const QString& text) override { ConsoleUserInterface::showError(cliPrintable(text)); }
};

// What every command of velmarond-cli shares: the program folder, the console in place of
// message boxes, and the start-up steps that lead to an open database.
struct CliEnv {
    AppContext ctx;
    CliConsole console;
    QStringList args;          // the command's own arguments, common options removed
    QString connectionName;    // --connection NAME
    // Whether openDatabase runs the import of the older edition when the bootstrap finds it
    // due (GcData just created, the old edition at LegacyFolder): whichever command starts
    // first on a new database, the one chance of the import is not given up.
    bool importWhenDue = true;

    CliEnv() { ctx.ui = &console; }

    // --quiet: print() and the console's messages say nothing, progress bars draw nothing.
    bool quiet() const { return console.quiet; }
    // One line on standard output (nothing when quiet), printable as cliPrintable makes it.
    void print(const QString& line) const;

    // Option value after `name` ("--from X"); removes both from args. Empty when absent.
    QString takeOption(const QString& name);
    QStringList takeOptions(const QString& name);   // every occurrence of a repeated option
    bool takeFlag(const QString& name);

    // Reads Grid.ini, Data.ini, the language file and the connection list, then runs the
    // bootstrap. Prints and returns false on failure.
    bool openDatabase(BootstrapReport* report = nullptr);
};

// One line on standard output, printable as above, whatever --quiet says (the version line).
void cliPrint(const QString& line);
// Runs the import of the older edition's tables in `dataDir`, printing each stage's result.
// True when every stage was done.
bool runLegacyImport(CliEnv& env, const QString& dataDir);
void cliError(const QString& line);
// What a probe without the box found on ports it could not use: "port P is busy (held by
// another program)", "no permission to open port P; add the user to the 'dialout' group ...",
// "port P does not exist ...", "P is not a serial port". Empty when the box was found or every
// port was merely silent.
struct ProbeResult;
QStringList cliPortProblems(const ProbeResult& r);
// Takes every --port PATH of the command's arguments into the context's chosen ports: the
// probe then tries these alone.
void takeChosenPorts(CliEnv& env);

// A secret (password, access code) from standard input. cliReadSecretLine takes one line
// without its line break (false at end of input); cliAskHidden writes the prompt on standard
// error and reads the line with the terminal's echo off (restored however the read ends).
// Neither prints the secret.
bool cliReadSecretLine(QString& out);
bool cliAskHidden(const QString& prompt, QString& out);

// One command of the tool.
struct CliCommand {
    const char* name;
    const char* usage;
    int (*run)(CliEnv& env);
};
