#include "app/entry/cli/ReportCommand.h"

#include "base/CalendarTime.h"
#include "base/RelativeTime.h"
#include "app/ReportMail.h"
#include "reports/MovementList.h"
#include "reports/PatrolReport.h"
#include "reports/ReportDescriptor.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

#include <QFile>
#include <cstdio>
#include <vector>

namespace {
const std::vector<ReportSubcommand>& subcommands();

void reportUsage()
{
    cliError(QStringLiteral("usage: velmarond-cli report SUBCOMMAND [--from \"dd.mm.yyyy hh:mm\"] [--to ...] [--pen N] "
                            "[--name \"ADI SOYADI\"]... [--pdf FILE] [--xlsx FILE] [--csv FILE]\nsubcommands:"));
    for (const ReportSubcommand& s : subcommands())
        cliError(QStringLiteral("  ") + QString::fromUtf8(s.usage));
}

// velmarond-cli report patrol: the patrol report of its window.
int runPatrol(CliEnv& env, const ReportCliOptions& o)
{
    DataModule& dm = *env.ctx.data;
    const ReportRange range = ReportRange::convert(o.fromText, o.toText);
    const QString pen = o.penGiven ? o.penText : defaultPenText(dm);
    const NameList names = cliNameList(patrollerNames(dm), o.names);
    ConsoleProgress progress;
    const int rows = PatrolReport::run(env.ctx, range, pen, names, progress);
    cliPrint(QStringLiteral("Patrol report %1 - %2, pen %3: %4 rows").arg(range.startText, range.endText, pen).arg(rows));
    const ReportDocument doc = PatrolReport::document(env.ctx, dm, range);
    return writeReportOutputs(
        o, doc, ReportTable::fromDataset(dm.ds(QString::fromLatin1(PatrolReport::descriptor().listingDataset))));
}

// velmarond-cli report movements: the movement list of the reports window, by round start
// date (--from/--to: their dates), with the window's text filters.
int runMovements(CliEnv& env, const ReportCliOptions& o)
{
    if (o.penGiven || !o.names.isEmpty()) {
        cliError(QStringLiteral("report movements filters by --adi, --soyadi, --kartno and --nokta; --pen and --name "
                                "belong to the report windows"));
        return 2;
    }
    MovementFilter f;
    f.name = env.takeOption(QStringLiteral("--adi"));
    f.surname = env.takeOption(QStringLiteral("--soyadi"));
    f.card = env.takeOption(QStringLiteral("--kartno"));
    f.checkpoint = env.takeOption(QStringLiteral("--nokta"));
    f.from = parseRangeText(o.fromText).date();
    f.to = parseRangeText(o.toText).date();
    DataModule& dm = *env.ctx.data;
    if (!MovementList::refresh(dm, f)) {
        cliError(QStringLiteral("The movement list could not be read."));
        return 1;
    }
    cliPrint(QStringLiteral("Movements with round start %1 - %2: %3 rows")
                 .arg(f.from.toString(QStringLiteral("dd.MM.yyyy")), f.to.toString(QStringLiteral("dd.MM.yyyy")))
                 .arg(dm.AralikQ().recordCount()));
    const ReportDocument doc = MovementList::document(env.ctx, dm);
    return writeReportOutputs(o, doc, ReportTable::fromDataset(dm.AralikQ()));
}

// The subcommands, in the order the usage lists them.
const std::vector<ReportSubcommand>& subcommands()
{
    static const std::vector<ReportSubcommand> all{
        {Reports::movements().id, Reports::movements().cliUsage, runMovements},
        {Reports::patrol().id, Reports::patrol().cliUsage, runPatrol},
        {Reports::tour().id, Reports::tour().cliUsage, runTourReport},
        {Reports::unchecked().id, Reports::unchecked().cliUsage, runUncheckedReport},
        {Reports::checkpoint().id, Reports::checkpoint().cliUsage, runCheckpointReport},
        {Reports::events().id, Reports::events().cliUsage, runEventReport},
        {Reports::impacts().id, Reports::impacts().cliUsage, runImpactReport},
        {Reports::map().id, Reports::map().cliUsage, runMapReport},
        {Reports::horizontal().id, Reports::horizontal().cliUsage, runHorizontalReport},
    };
    return all;
}
}

NameList cliNameList(const QStringList& all, const QStringList& names)
{
    NameList list;
    if (names.isEmpty()) {
        list.applyDefaultSelection(all);
        return list;
    }
    list.fill(all);
    for (const QString& n : names) {
        bool found = false;
        for (int i = 0; i < list.size(); ++i)
            if (list.items()[i].text == n) {
                list.setChecked(i, true);
                found = true;
            }
        if (!found)
            cliError(QStringLiteral("No such name in the list: \"%1\"").arg(n));
    }
    list.setCurrent(0);   // the user chose: no default selection
    return list;
}

int writeReportOutputs(const ReportCliOptions& o, const ReportDocument& doc, const ReportTable& table)
{
    QString error;
    if (doc.reportTemplate().isEmpty() && (!o.pdf.isEmpty() || !o.xlsx.isEmpty()))
        cliError(QStringLiteral("Note: the template is missing; the report is empty."));
    if (!o.pdf.isEmpty()) {
        if (!doc.writePdf(o.pdf, &error)) {
            cliError(error);
            return 1;
        }
        cliPrint(QStringLiteral("PDF written: ") + o.pdf);
    }
    if (!o.xlsx.isEmpty()) {
        if (!doc.writeXlsx(o.xlsx, &error)) {
            cliError(error);
            return 1;
        }
        cliPrint(QStringLiteral("Workbook written: ") + o.xlsx);
    }
    if (!o.csv.isEmpty()) {
        if (!ReportDocument::writeCsv(table, o.csv, &error)) {
            cliError(error);
            return 1;
        }
        cliPrint(QStringLiteral("CSV written: ") + o.csv);
    }
    if (o.pdf.isEmpty() && o.xlsx.isEmpty() && o.csv.isEmpty()) {
        const QByteArray csv = ReportDocument::toCsv(table).toUtf8();
        std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout);
    }
    return 0;
}

// velmarond-cli report SUBCOMMAND ...
int cmdReport(CliEnv& env)
{
    if (env.args.isEmpty()) {
        reportUsage();
        return 2;
    }
    const QString sub = env.args.takeFirst();
    const ReportSubcommand* chosen = nullptr;
    for (const ReportSubcommand& s : subcommands())
        if (sub == QLatin1String(s.name))
            chosen = &s;
    if (!chosen) {
        reportUsage();
        return 2;
    }
    // A timer's tour step whose tour was left unset (--tour "" with --skip-without-tour): the
    // report is skipped, and that is no failure.
    if (env.takeFlag(QStringLiteral("--skip-without-tour"))) {
        if (sub != QLatin1String("tour") && sub != QLatin1String("unchecked")) {
            cliError(QStringLiteral("--skip-without-tour belongs to the tour and unchecked reports"));
            return 2;
        }
        const qsizetype t = env.args.indexOf(QStringLiteral("--tour"));
        if (t < 0 || t + 1 >= env.args.size() || env.args.at(t + 1).trimmed().isEmpty()) {
            cliPrint(QStringLiteral("No tour given (--tour): the %1 report is skipped.").arg(sub));
            return 0;
        }
    }
    ReportCliOptions o;
    // A range option that is given must hold a time: an empty one (an unset variable of a
    // script, say) is a mistake, not a wish for the default.
    for (const QString& option : {QStringLiteral("--from"), QStringLiteral("--to")}) {
        const int at = int(env.args.indexOf(option));
        if (at >= 0 && (at + 1 >= env.args.size() || env.args.at(at + 1).trimmed().isEmpty())) {
            cliError(QStringLiteral("error: %1 is given without a time (give \"dd.mm.yyyy hh:mm\" or one of now, today, "
                                    "yesterday, -Nd, -Nh, this-week, last-week, this-month, last-month; leave %1 out "
                                    "for the default)")
                         .arg(option));
            return 2;
        }
    }
    // "yesterday", "-7d", "last-month" ... are read against the clock once, here.
    const QDateTime now = CalendarTime::localNow();
    o.fromText = resolveRelativeTimeText(env.takeOption(QStringLiteral("--from")), now);
    o.toText = resolveRelativeTimeText(env.takeOption(QStringLiteral("--to")), now, RangeEnd::End);
    const auto defaults = ReportRange::defaultTexts(now);
    if (o.fromText.isEmpty())
        o.fromText = defaults.first;
    if (o.toText.isEmpty())
        o.toText = defaults.second;
    o.penGiven = env.args.contains(QStringLiteral("--pen"));
    o.penText = env.takeOption(QStringLiteral("--pen"));
    o.names = env.takeOptions(QStringLiteral("--name"));
    o.pdf = env.takeOption(QStringLiteral("--pdf"));
    o.xlsx = env.takeOption(QStringLiteral("--xlsx"));
    o.csv = env.takeOption(QStringLiteral("--csv"));
    const bool mail = env.takeFlag(QStringLiteral("--mail"));
    try {
        // Range texts are checked before anything is written.
        const QDateTime from = parseRangeText(o.fromText);
        const QDateTime to = parseRangeText(o.toText);
        if (from > to) {
            cliError(QStringLiteral("error: --from %1 is later than --to %2; the range would be empty")
                         .arg(from.toString(QStringLiteral("dd.MM.yyyy HH:mm")), to.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
            return 2;
        }
        // "{from}" in a file name: the day the range starts (one file per day from a timer).
        const QString day = from.date().toString(QStringLiteral("yyyy-MM-dd"));
        for (QString* out : {&o.pdf, &o.xlsx, &o.csv})
            out->replace(QStringLiteral("{from}"), day);
    } catch (const ReportError& e) {
        cliError(e.text() + QStringLiteral(" (give \"dd.mm.yyyy hh:mm\" or one of now, today, yesterday, -Nd, -Nh, "
                                           "this-week, last-week, this-month, last-month)"));
        return 1;
    }
    MailSettings mailSettings;
    if (mail) {
        if (o.pdf.isEmpty() && o.xlsx.isEmpty() && o.csv.isEmpty()) {
            cliError(QStringLiteral("--mail sends the files written: give --pdf, --xlsx or --csv"));
            return 2;
        }
        mailSettings = MailSettings::read(env.ctx.settings);
        const QString problem = mailSettings.problem();
        if (!problem.isEmpty()) {
            cliError(QStringLiteral("error: ") + problem);
            return 1;
        }
    }
    try {
        if (!env.openDatabase())
            return 1;
        const int rc = chosen->run(env, o);
        if (rc != 0 || !mail)
            return rc;
        QStringList files;
        for (const QString& f : {o.pdf, o.xlsx, o.csv})
            if (!f.isEmpty())
                files << f;
        const QString subject = QStringLiteral("Velmarond: %1 %2 - %3").arg(sub, o.fromText, o.toText);
        const QString error = sendReportMail(mailSettings, subject,
                                             QStringLiteral("The report files are attached.\n"), files);
        if (!error.isEmpty()) {
            cliError(QStringLiteral("error: the report was written but not sent: ") + error);
            return 8;
        }
        cliPrint(QStringLiteral("Sent to ") + mailSettings.recipients.join(QStringLiteral(", ")));
        return 0;
    } catch (const ReportError& e) {
        cliError(e.text());
        return 1;
    } catch (const DbError& e) {
        cliError(QString::fromStdString(e.what()));
        return 1;
    }
}
