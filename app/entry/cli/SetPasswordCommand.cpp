// velmarond-cli set-password admin|first-point: stores a new administrator password or
// first-point access code in Settings.ini (as a salted hash, the file kept at mode 0600).
// On a terminal the secret is asked twice with the echo off; otherwise one line is read from
// standard input, so that a script can pipe it in. The secret is never printed.
#include "app/entry/cli/CliCommon.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

// One line from standard input without its line break; false at end of input.
static bool readSecretLine(QString& out)
{
    std::string line;
    int ch;
    bool any = false;
    while ((ch = std::fgetc(stdin)) != EOF) {
        any = true;
        if (ch == '\n')
            break;
        line.push_back(char(ch));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    out = QString::fromUtf8(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return any;
}

// Asks on the terminal with the echo switched off (restored however the read ends).
static bool askHidden(const QString& prompt, QString& out)
{
    const QByteArray p = prompt.toUtf8();
    std::fwrite(p.constData(), 1, size_t(p.size()), stderr);
    std::fflush(stderr);
    termios old{};
    const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = readSecretLine(out);
    if (tty)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    return ok;
}

int cmdSetPassword(CliEnv& env)
{
    const QString which = env.args.value(0);
    const bool admin = which == QLatin1String("admin");
    if (env.args.size() != 1 || (!admin && which != QLatin1String("first-point"))) {
        cliError(QStringLiteral("usage: velmarond-cli set-password admin|first-point"));
        return 2;
    }
    const QString what = admin ? QStringLiteral("administrator password") : QStringLiteral("first-point access code");
    QString secret;
    if (::isatty(STDIN_FILENO)) {
        QString again;
        if (!askHidden(QStringLiteral("New %1: ").arg(what), secret) ||
            !askHidden(QStringLiteral("Repeat the %1: ").arg(what), again)) {
            cliError(QStringLiteral("error: nothing was typed; the %1 is unchanged").arg(what));
            return 1;
        }
        if (secret != again) {
            cliError(QStringLiteral("error: the two entries differ; the %1 is unchanged").arg(what));
            return 1;
        }
    } else if (!readSecretLine(secret)) {
        cliError(QStringLiteral("error: no %1 on standard input; it is unchanged").arg(what));
        return 1;
    }
    if (secret.isEmpty()) {
        cliError(QStringLiteral("error: an empty %1 is not accepted; it is unchanged").arg(what));
        return 1;
    }
    const QString ini = env.ctx.path(QStringLiteral("Settings.ini"));
    if (admin)
        env.ctx.settings.setAdminPassword(secret);
    else
        env.ctx.settings.setFirstPointCode(secret);
    const bool stored = admin ? env.ctx.settings.checkAdminPassword(secret) : env.ctx.settings.checkFirstPointCode(secret);
    secret.fill(QLatin1Char('\0'));
    if (!stored) {
        cliError(QStringLiteral("error: the %1 could not be stored in %2 (check its permissions)").arg(what, ini));
        return 1;
    }
    cliPrint(QStringLiteral("The %1 was stored in %2.").arg(what, ini));
    return 0;
}
