/*
 * Shared input and output for the command-line commands: printing through an escaping filter,
 * taking options out of args, opening the database, and reading a secret line with the terminal
 * echo off. openDatabase repeats the window start's file steps and picks the connection through a
 * chooser hook bound to connectionName. It then runs the bootstrap and turns each failure kind
 * into one error line. Every take call removes what it used from args.
 */
#include "app/entry/cli/CliCommon.h"

#include "store/DataModule.h"
#include "store/LegacyImport.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

QString cliPrintable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A line end stays one: LF, and CR LF (the language file's texts break lines so).
        const bool lineEnd = u == u'\n' || (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'));
        // Other C0 controls (tab excepted), DEL and C1 controls become \xNN in upper-case hex: ESC
        // gives \x1B and a lone CR gives \x0D.
        if ((u < 0x20 && u != u'\t' && !lineEnd) || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x") + QString::number(int(u), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void CliEnv::print(const QString& line) const
{
    if (!quiet())
        cliPrint(line);
}

void cliPrint(const QString& line)
{
    const QByteArray b = (cliPrintable(line) + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    // The flush makes each line appear before anything written to stderr afterwards.
    std::fflush(stdout);
}

void cliError(const QString& line)
{
    const QByteArray b = (cliPrintable(line) + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fflush(stderr);
}

QString CliEnv::takeOption(const QString& name)
{
    const int i = int(args.indexOf(name));
    // A name in last place, with no value after it, returns empty and stays in args; otherwise the
    // name and its value are both removed.
    if (i < 0 || i + 1 >= args.size())
        return {};
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

QStringList CliEnv::takeOptions(const QString& name)
{
    QStringList out;
    for (;;) {
        const int i = int(args.indexOf(name));
        if (i < 0 || i + 1 >= args.size())
            return out;
        out << args.at(i + 1);
        // Collects every value in argument order: -x a -x b gives a, b.
        args.remove(i, 2);
    }
}

bool CliEnv::takeFlag(const QString& name)
{
    return args.removeAll(name) > 0;
}

bool CliEnv::openDatabase(BootstrapReport* reportOut)
{
    try {
        // Same steps as runStartup, except that Data.ini is not read; each failure is printed and
        // returns false instead of throwing.
        const QStringList missing = StartupSteps::missingDeliveredFiles(ctx);
        if (!missing.isEmpty()) {
            cliError(QStringLiteral("error: the program folder %1 lacks the files delivered with the program: %2")
                         .arg(ctx.folder.root(), missing.join(QStringLiteral(", "))));
            return false;
        }
        StartupSteps::readGridMode(ctx);
        ctx.language = LanguageTable::load(ctx.path(ctx.languageFile));
        StartupHooks hooks;
        const QString wanted = connectionName;
        bool unknown = false;
        // The hook runs only for an empty list or one with two entries or more, so a one-line list
        // is used whatever --connection names.
        hooks.chooseConnection = [&](const QList<ConnectionEntry>& entries) {
            if (!wanted.isEmpty()) {
                for (const ConnectionEntry& e : entries)
                    if (e.name == wanted)
                        return e;
                unknown = true;
                return ConnectionEntry();
            }
            if (!entries.isEmpty())
                print(QStringLiteral("Connection list has %1 entries; using \"%2\" (choose with --connection NAME)")
                             .arg(entries.size()).arg(entries.first().name));
            return entries.isEmpty() ? ConnectionEntry() : entries.first();
        };
        StartupSteps::chooseConnection(ctx, hooks);
        // This warning comes before the unknown-name check, so it also appears when that check
        // fails.
        if (StartupSteps::connectionFileExposed(ctx))
            cliError(StartupSteps::connectionFileWarningEn(ctx));
        if (unknown) {
            cliError(QStringLiteral("error: no entry named \"%1\" in Connection.txt").arg(wanted));
            return false;
        }
    } catch (const std::exception& e) {
        cliError(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        return false;
    }
    ctx.databaseName = ctx.settings.databaseName();
    ctx.data = std::make_unique<DataModule>(ctx);
    const BootstrapReport report = ctx.data->bootstrap();
    // The report is passed out even when it failed; a missing impactLabel text is ignored.
    if (reportOut)
        *reportOut = report;
    try {
        ctx.impactLabel = ctx.language.section(QStringLiteral("AnaMenuFRM")).text(119);
    } catch (const std::exception&) {
    }
    if (!report.ok) {
        const QString server = ctx.connection.server.isEmpty() ? QStringLiteral("the local server")
                                                               : QStringLiteral("the database server ") + ctx.connection.server;
        // Each known failure gets its own sentence; any other kind prints the server's error text.
        switch (report.failure) {
        case BootstrapReport::Failure::LoginRefused:
            cliError(QStringLiteral("error: %1 refused the login of user '%2' (wrong user name or password)")
                         .arg(server, ctx.connection.user));
            break;
        case BootstrapReport::Failure::Unreachable:
            cliError(QStringLiteral("error: %1 could not be reached (not running, wrong address or port, or no network)")
                         .arg(server));
            break;
        case BootstrapReport::Failure::ClusterNodeNotReady:
            cliError(QStringLiteral("error: %1 is a node of a database cluster that takes no work now (it lost the "
                                    "majority of the cluster); nothing was stored")
                         .arg(server));
            break;
        case BootstrapReport::Failure::NoDatabase:
            cliError(QStringLiteral("error: %1 has no database '%2' and user '%3' cannot create it")
                         .arg(server, ctx.databaseName, ctx.connection.user));
            break;
        default:
            cliError(QStringLiteral("error: %1 reported: %2").arg(server, report.serverError));
            break;
        }
        return false;
    }
    if (importWhenDue && report.legacyImportDue) {
        print(QStringLiteral("The older edition was found in %1 and the movement table was just created; "
                                "importing its tables.").arg(ctx.settings.legacyFolder()));
        runLegacyImport(*this, LegacyImport::dataFolder(ctx.settings.legacyFolder()));
    }
    return true;
}

// One line from standard input without its line break; false at end of input.
bool cliReadSecretLine(QString& out)
{
    std::string line;
    int ch;
    bool any = false;
    // any turns true at the first character, a line break included, so an empty line returns true
    // with an empty text.
    while ((ch = std::fgetc(stdin)) != EOF) {
        any = true;
        if (ch == '\n')
            break;
        line.push_back(char(ch));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    out = QString::fromUtf8(line.data(), qsizetype(line.size()));
    // The byte copy of the secret is overwritten with zeros before the string is released.
    std::fill(line.begin(), line.end(), '\0');
    return any;
}

// Asks on the terminal with the echo switched off (restored however the read ends).
bool cliAskHidden(const QString& prompt, QString& out)
{
    const QByteArray p = prompt.toUtf8();
    std::fwrite(p.constData(), 1, size_t(p.size()), stderr);
    std::fflush(stderr);
    termios old{};
    // tcgetattr fails when stdin is not a terminal, and the line is then read without a mode
    // change.
    const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the Enter, so later output starts on a new line; TCSAFLUSH drops
        // input typed before the switch.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = cliReadSecretLine(out);
    if (tty)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    return ok;
}
