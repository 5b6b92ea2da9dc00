// velmarond-cli first-point-scan --from dd.mm.yyyy --to dd.mm.yyyy: the reports window's
// first-point scan ("İlk Noktayı Tara") over the readings of the two dates and the days between.
// The access code is asked without echo on a terminal, or read as one line from standard
// input; a wrong code changes nothing. The scan stores all its changes or none.
#include "app/entry/cli/CliCommon.h"

#include "reports/FirstPointScan.h"
#include "reports/MovementList.h"
#include "store/DataModule.h"

#include <tuple>
#include <unistd.h>

namespace {
const char* const kUsage = "usage: velmarond-cli first-point-scan --from dd.mm.yyyy --to dd.mm.yyyy";

QDate dayOf(const QString& text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
}
}

int cmdFirstPointScan(CliEnv& env)
{
    const QString fromText = env.takeOption(QStringLiteral("--from"));
    const QString toText = env.takeOption(QStringLiteral("--to"));
    if (fromText.isEmpty() || toText.isEmpty() || !env.args.isEmpty()) {
        cliError(QString::fromLatin1(kUsage));
        return 2;
    }
    const QDate from = dayOf(fromText), to = dayOf(toText);
    for (const auto& [option, text, day] : {std::tuple{"--from", fromText, from}, std::tuple{"--to", toText, to}})
        if (!day.isValid()) {
            cliError(QStringLiteral("error: %1 %2 is no date (give dd.mm.yyyy)").arg(QLatin1String(option), text));
            return 2;
        }
    if (from > to) {
        cliError(QStringLiteral("error: --from %1 is later than --to %2; the range would be empty").arg(fromText, toText));
        return 2;
    }

    QString code;
    const bool given = ::isatty(STDIN_FILENO) ? cliAskHidden(QStringLiteral("First-point access code: "), code)
                                              : cliReadSecretLine(code);
    if (!given) {
        cliError(QStringLiteral("error: no access code on standard input; nothing was changed"));
        return 1;
    }
    // Checked before the database is opened: a wrong code reaches no table.
    if (!env.ctx.settings.checkFirstPointCode(code)) {
        code.fill(QLatin1Char('\0'));
        cliError(QStringLiteral("error: wrong access code; nothing was changed"));
        return 1;
    }
    if (!env.openDatabase()) {
        code.fill(QLatin1Char('\0'));
        return 1;
    }
    NullProgress progress;
    FirstPointScan::Summary summary;
    try {
        const bool ran = MovementList::firstPointScan(env.ctx, from, to, code, progress, &summary);
        code.fill(QLatin1Char('\0'));
        if (!ran) {
            cliError(QStringLiteral("error: wrong access code; nothing was changed"));
            return 1;
        }
    } catch (const std::exception& e) {
        code.fill(QLatin1Char('\0'));
        cliError(QStringLiteral("error: the first-point scan failed; nothing was changed: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    env.print(QStringLiteral("%1 row(s) moved to the round of a first point (%2 reading(s) from %3 to %4 scanned, "
                            "%5 row(s) updated).")
                 .arg(summary.moved)
                 .arg(summary.scanned)
                 .arg(from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy")))
                 .arg(summary.updated));
    return 0;
}
