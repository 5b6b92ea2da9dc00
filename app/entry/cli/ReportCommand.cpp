#include "app/entry/cli/ReportCommand.h"

#include "base/CalendarTime.h"
#include "base/RelativeTime.h"
#include "app/ReportMail.h"
#include "reports/ReportDescriptor.h"
#include "reports/ReportRun.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

#include <QFile>
#include <cstdio>
#include <vector>

namespace {

// The subcommands, in the order the usage lists them: the registry's reports, then the map.
QList<const ReportDescriptor*> subcommands()
{
    QList<const ReportDescriptor*> out;
    for (const ReportDescriptor* d : Reports::all())
        out << d;
    out << &Reports::map();
    return out;
}

void reportUsage()
{
    cliError(QStringLiteral("usage: velmarond-cli report SUBCOMMAND [--from \"dd.mm.yyyy hh:mm\"] [--to ...] [--pen N] "
                            "[--name \"ADI SOYADI\"]... [--pdf FILE] [--xlsx FILE] [--csv FILE]\nsubcommands:"));
    for (const ReportDescriptor* d : subcommands())
        cliError(QStringLiteral("  ") + QString::fromUtf8(d->cliUsage));
}

// "--a, --b and --c".
QString spokenList(const QStringList& items)
{
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

// One report of the registry: the request from the options, the run, then the outputs.
// The summary line and the counters ("name: value") go to standard output, or to standard
// error when the CSV itself goes to standard output, so that it stays clean.
int runReport(CliEnv& env, const ReportDescriptor& d, const ReportCliOptions& o, const ReportRange& range)
{
    DataModule& dm = *env.ctx.data;
    ReportRequest q;
    q.range = range;
    if (d.names == ReportNames::None) {
        if (o.penGiven || !o.names.isEmpty()) {
            QStringList own;
            for (const char* option : d.cliOptions)
                own << QString::fromLatin1(option);
            cliError(QStringLiteral("report %1 filters by %2; --pen and --name belong to the report windows")
                         .arg(QString::fromLatin1(d.id), spokenList(own)));
            return 2;
        }
    } else {
        // Every --name must be an item of the list: an unknown one (a typo in a scheduled job)
        // ends the command before anything is selected or written.
        const bool checkpoints = d.names == ReportNames::Checkpoints;
        const QStringList known = checkpoints ? checkpointNames(dm) : patrollerNames(dm);
        bool allKnown = true;
        for (const QString& n : o.names)
            if (!known.contains(n)) {
                cliError(QStringLiteral("No %1 is named \"%2\"")
                             .arg(checkpoints ? QStringLiteral("checkpoint") : QStringLiteral("patroller"), n));
                allKnown = false;
            }
        if (!allKnown)
            return 1;
        q.nameTexts = o.names;
        if (d.names != ReportNames::PatrollerFilter)
            q.names = cliNameList(known, o.names);
        q.penGiven = o.penGiven;
        q.penText = o.penGiven ? o.penText : d.penAll ? QStringLiteral("0") : defaultPenText(dm);
    }
    for (const char* option : d.cliOptions)
        q.options.insert(QString::fromLatin1(option), env.takeOption(QString::fromLatin1(option)));
    if (d.takesTour) {
        q.tourName = env.takeOption(QStringLiteral("--tour"));
        // Only this tour's rounds (off: every round of the range is listed).
        q.onlyThisTour = env.takeFlag(QStringLiteral("--only-this-tour"));
    }
    // The clock of the run (the tour report leaves out occurrences still to come); --now (not
    // in the usage) sets it for tests.
    const QString nowText = env.takeOption(QStringLiteral("--now"));
    q.now = nowText.isEmpty() ? CalendarTime::localNow() : parseRangeText(nowText);

    const bool csvOnStdout = o.pdf.isEmpty() && o.xlsx.isEmpty() && o.csv.isEmpty();
    // --quiet says nothing but errors: the summary and counters are not errors.
    auto say = [&env, csvOnStdout](const QString& line) {
        if (!env.quiet())
            (csvOnStdout ? cliError : cliPrint)(line);
    };
    ConsoleProgress progress(env.quiet());
    ReportResult r;
    try {
        r = d.run(env.ctx, q, progress);
    } catch (const ReportUsageError& e) {
        cliError(e.text());
        return 2;
    }
    say(r.summary);
    const int rc = writeReportOutputs(env, o, r.document, r.csv, r.writeWorkbook);
    // Rows still going to the scratch table: a failed store fails the command.
    if (r.finishStore)
        r.finishStore();
    for (const auto& c : r.counters)
        say(c.first + QStringLiteral(": ") + c.second);
    return rc;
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
    for (const QString& n : names)
        for (int i = 0; i < list.size(); ++i)
            if (list.items()[i].text == n)
                list.setChecked(i, true);
    list.setCurrent(0);   // the user chose: no default selection
    return list;
}

int writeReportOutputs(const CliEnv& env, const ReportCliOptions& o, const ReportDocument& doc, const ReportTable& table,
                       const std::function<void(const QString&)>& writeWorkbook)
{
    QString error;
    if (doc.reportTemplate().isEmpty() && (!o.pdf.isEmpty() || !o.xlsx.isEmpty()))
        cliError(QStringLiteral("Note: the template is missing; the report is empty."));
    if (!o.pdf.isEmpty()) {
        if (!doc.writePdf(o.pdf, &error)) {
            cliError(error);
            return 1;
        }
        env.print(QStringLiteral("PDF written: ") + o.pdf);
    }
    if (!o.xlsx.isEmpty()) {
        if (writeWorkbook) {
            try {
                writeWorkbook(o.xlsx);
            } catch (const ReportError& e) {
                cliError(e.text());
                return 1;
            }
        } else if (!doc.writeXlsx(o.xlsx, &error)) {
            cliError(error);
            return 1;
        }
        env.print(QStringLiteral("Workbook written: ") + o.xlsx);
    }
    if (!o.csv.isEmpty()) {
        if (!ReportDocument::writeCsv(table, o.csv, &error)) {
            cliError(error);
            return 1;
        }
        env.print(QStringLiteral("CSV written: ") + o.csv);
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
    const ReportDescriptor* chosen = nullptr;
    for (const ReportDescriptor* d : subcommands())
        if (sub == QLatin1String(d->id))
            chosen = d;
    if (!chosen) {
        reportUsage();
        return 2;
    }
    // A timer's tour step whose tour was left unset (--tour "" with --skip-without-tour): the
    // report is skipped, and that is no failure.
    if (env.takeFlag(QStringLiteral("--skip-without-tour"))) {
        if (!chosen->takesTour) {
            QStringList tours;
            for (const ReportDescriptor* d : Reports::all())
                if (d->takesTour)
                    tours << QString::fromLatin1(d->id);
            cliError(QStringLiteral("--skip-without-tour belongs to the %1 reports").arg(spokenList(tours)));
            return 2;
        }
        const qsizetype t = env.args.indexOf(QStringLiteral("--tour"));
        if (t < 0 || t + 1 >= env.args.size() || env.args.at(t + 1).trimmed().isEmpty()) {
            env.print(QStringLiteral("No tour given (--tour): the %1 report is skipped.").arg(sub));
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
    // The range is converted here, once: the run takes it as times.
    ReportRange range;
    try {
        // Range texts are checked before anything is written.
        range = ReportRange::convert(o.fromText, o.toText);
        const QDateTime from = range.start;
        const QDateTime to = range.end;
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
        const int rc = chosen->run ? runReport(env, *chosen, o, range) : runMapReport(env, o);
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
        env.print(QStringLiteral("Sent to ") + mailSettings.recipients.join(QStringLiteral(", ")));
        return 0;
    } catch (const ReportError& e) {
        cliError(e.text());
        return 1;
    } catch (const DbError& e) {
        cliError(QString::fromStdString(e.what()));
        return 1;
    }
}
