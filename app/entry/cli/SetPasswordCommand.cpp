// velmarond-cli set-password admin|first-point: stores a new administrator password or
// first-point access code in Settings.ini (as a salted hash, the file kept at mode 0600).
// On a terminal the secret is asked twice with the echo off; otherwise one line is read from
// standard input, so that a script can pipe it in. The secret is never printed.
#include "app/entry/cli/CliCommon.h"

#include <unistd.h>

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
        if (!cliAskHidden(QStringLiteral("New %1: ").arg(what), secret) ||
            !cliAskHidden(QStringLiteral("Repeat the %1: ").arg(what), again)) {
            cliError(QStringLiteral("error: nothing was typed; the %1 is unchanged").arg(what));
            return 1;
        }
        if (secret != again) {
            cliError(QStringLiteral("error: the two entries differ; the %1 is unchanged").arg(what));
            return 1;
        }
    } else if (!cliReadSecretLine(secret)) {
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
    env.print(QStringLiteral("The %1 was stored in %2.").arg(what, ini));
    return 0;
}
