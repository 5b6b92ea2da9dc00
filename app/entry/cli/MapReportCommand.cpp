// velmarond-cli report map --date dd.mm.yyyy: the map report of HaritaRaporuFRM.
#include "app/entry/cli/ReportCommand.h"

#include "base/LanguageTable.h"
#include "reports/MapReport.h"
#include "reports/ReportDescriptor.h"

#include <cstdio>

// Returns 2 for usage mistakes (no --date, or --xlsx or --csv given), 1 for an unreadable date, a
// map image problem or a failed write, and 0 otherwise.
int runMapReport(CliEnv& env, const ReportCliOptions& o)
{
    const QString dateText = env.takeOption(QStringLiteral("--date"));
    const QString png = env.takeOption(QStringLiteral("--png"));
    if (dateText.isEmpty()) {
        cliError(QStringLiteral("report map needs --date dd.mm.yyyy (the day the rounds started)"));
        return 2;
    }
    // The shared report options carry --xlsx and --csv, but this report has no table output, so
    // they are refused rather than silently ignored.
    if (!o.xlsx.isEmpty() || !o.csv.isEmpty()) {
        cliError(QStringLiteral("report map writes --pdf and --png; it has no workbook or CSV"));
        return 2;
    }
    const QDate day = MapReport::parseDate(dateText);
    if (!day.isValid()) {
        cliError(QStringLiteral("Cannot read the date \"%1\": expected dd.mm.yyyy, e.g. 12.12.2026").arg(dateText));
        return 1;
    }
    // Any image problem ends the command with 1 before the listing is printed or any file is
    // written.
    MapReport::Map map = MapReport::open(env.ctx);
    using P = MapPositions::ImageProblem;
    switch (map.image.problem) {
    case P::None: break;
    case P::NoPath:
        cliError(QStringLiteral("The terminal has no map image; choose one in the checkpoint window's "
                                "\"Harita Üzerindeki Yeri\" first."));
        return 1;
    case P::Missing: cliError(QStringLiteral("The map image does not exist: ") + map.path); return 1;
    case P::NotAPicture: cliError(QStringLiteral("The map image is not a readable picture: ") + map.path); return 1;
    case P::TooLarge:
        // The total limit is shown in whole millions by integer division, so any remainder below a
        // million is dropped from the message.
        cliError(QStringLiteral("The map image is too large (%1 x %2 pixels; at most %3 pixels a side and %4 million in all): %5")
                     .arg(map.image.headerSize.width())
                     .arg(map.image.headerSize.height())
                     .arg(MapPositions::kMaxImageSide)
                     .arg(MapPositions::kMaxImagePixels / 1'000'000)
                     .arg(map.path));
        return 1;
    }
    MapReport::report(env.ctx, map, day);
    // The lists go to standard output; notes go to standard error so the lists stay clean.
    const QByteArray lines = MapReport::listingText(map).toUtf8();
    // The listing is printed even when --pdf or --png is given.
    std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
    std::fflush(stdout);
    // The printed title is the map window's, in the chosen language.
    QString name = QString::fromUtf8(Reports::map().title);
    const TextSection texts = env.ctx.language.section(QStringLiteral("HaritaRaporuFRM"));
    try {
        const QString t = texts.found() ? texts.text(1).trimmed() : QString();
        if (!t.isEmpty())
            name = t;
    } catch (const LanguageError&) {
    }
    // For example, a chosen name with --date 12.12.2026 gives the title "name 12.12.2026".
    const QString title = name + QStringLiteral(" ") + day.toString(QStringLiteral("dd.MM.yyyy"));
    QString error;
    // The PDF is written before the PNG, so a failed PDF returns 1 without attempting the PNG;
    // success notes go to standard error.
    if (!o.pdf.isEmpty()) {
        if (!MapReport::writePdf(map, o.pdf, title, &error)) {
            cliError(error);
            return 1;
        }
        cliError(QStringLiteral("PDF written: ") + o.pdf);
    }
    if (!png.isEmpty()) {
        if (!MapReport::writePng(map, png, &error)) {
            cliError(error);
            return 1;
        }
        cliError(QStringLiteral("PNG written: ") + png);
    }
    return 0;
}
