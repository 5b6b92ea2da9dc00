#include "reports/HorizontalReport.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "reports/ReportDescriptor.h"
#include "store/DataModule.h"
#include "store/DirectQuery.h"
#include "store/Schema.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QSet>

namespace HorizontalReport {

namespace {
// A date and an "HH:MM" text as one date-time; invalid when either is not one.
QDateTime joined(const QDate& d, QStringView hhmm)
{
    hhmm = hhmm.trimmed();
    if (!d.isValid() || hhmm.size() != 5 || hhmm[2] != QLatin1Char(':'))
        return QDateTime();
    const auto digit = [&](int i) { return hhmm[i].isDigit() ? hhmm[i].digitValue() : -100; };
    const int h = digit(0) * 10 + digit(1), m = digit(3) * 10 + digit(4);
    if (h < 0 || h > 23 || m < 0 || m > 59)
        return QDateTime();
    return QDateTime(d, QTime(h, m));
}

// The columns the report reads, in the order run() takes them.
const char kColumns[] = "ADI, SOYADI, Nokta, Tarih, Saat, Kayitno, TarihBasla, SaatBasla";

// A round: patroller, round start date and start time.
struct RoundKey {
    bool kayitnoNull;
    double kayitno;
    QDateTime tarihBasla;
    QString saatBasla;
    bool operator==(const RoundKey& o) const
    {
        return kayitnoNull == o.kayitnoNull && kayitno == o.kayitno && tarihBasla == o.tarihBasla &&
               saatBasla == o.saatBasla;
    }
};
size_t qHash(const RoundKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.kayitnoNull, k.kayitno, k.tarihBasla.isValid() ? k.tarihBasla.toMSecsSinceEpoch() : -1,
                      k.saatBasla);
}

// Field names of the document's table: unique whatever the headings are (two checkpoints
// may have one name, and every difference column is "Fark").
QString fieldOf(int column) { return QStringLiteral("c%1").arg(column); }
const QString kLineDate = QStringLiteral("LineDate");
// The smallest point size the grid is printed in. A grid too wide for a page at this size
// (some twenty checkpoints on a landscape page) is printed in pieces of a page's width, each
// with "Devriye" and "Tarih" again.
constexpr double kSmallestFont = 7.0;
constexpr int kRepeatedColumns = 2;
}

const ReportDescriptor& descriptor() { return Reports::horizontal(); }

QVector<Column> columns(const QStringList& checkpoints)
{
    QVector<Column> out;
    out.reserve(2 * checkpoints.size() + 2);
    out.push_back({QStringLiteral("Devriye"), 56, false});
    out.push_back({QStringLiteral("Tarih"), 60, false});
    for (int k = 0; k < checkpoints.size(); ++k) {
        if (k > 0)
            out.push_back({QStringLiteral("Fark"), 4 * int(checkpoints[k].size()), true});
        out.push_back({checkpoints[k], 8 * int(checkpoints[k].size()), false});
    }
    return out;
}

QStringList Grid::headings() const
{
    QStringList h;
    for (const Column& c : columns)
        h << c.heading;
    return h;
}

Grid compute(const QStringList& checkpoints, const QVector<Reading>& readings, const QStringList& patrollers)
{
    Grid g;
    g.columns = columns(checkpoints);
    const int n = int(checkpoints.size());
    const int width = int(g.columns.size());
    // The column of a checkpoint's name: the first checkpoint of that name.
    QHash<QString, int> checkpointOf;
    for (int k = n - 1; k >= 0; --k)
        checkpointOf.insert(checkpoints[k], k);
    const auto cellOf = [](int k) { return 2 + 2 * k; };

    // Per line: when each checkpoint was first read (reading order and date-time).
    struct First {
        int order = -1;
        QDateTime at;
    };
    QVector<QVector<First>> firsts;
    QHash<RoundKey, int> lineOf;
    for (int i = 0; i < readings.size(); ++i) {
        const Reading& r = readings[i];
        if (!patrollers.isEmpty() && !patrollers.contains(r.adi + QLatin1Char(' ') + r.soyadi))
            continue;
        const auto k = checkpointOf.constFind(r.nokta);
        if (k == checkpointOf.constEnd()) {
            ++g.leftOut;
            continue;
        }
        const RoundKey key{r.kayitnoNull, r.kayitnoNull ? 0 : r.kayitno, r.tarihBasla, r.saatBasla};
        auto line = lineOf.constFind(key);
        if (line == lineOf.constEnd()) {
            line = lineOf.insert(key, int(g.lines.size()));
            QVector<QString> cells(width);
            cells[0] = r.adi;
            cells[1] = r.tarih.toString(QStringLiteral("dd.MM.yyyy"));
            g.lines.push_back(std::move(cells));
            g.dates.push_back(r.tarih);
            firsts.push_back(QVector<First>(n));
        }
        First& f = firsts[*line][*k];
        if (f.order < 0) {   // a later reading of the checkpoint in the round keeps the first time
            f.order = i;
            f.at = joined(r.tarih, r.saat);
            g.lines[*line][cellOf(*k)] = r.saat.left(5);
        }
        // Every reading of a checkpoint, a later one included, fills the "Fark" to its left
        // once the checkpoint before it has been read in the round: the time between the two
        // first readings (B, A, B fills A-B at the second B, from B's first time).
        if (*k > 0) {
            const First& before = firsts[*line][*k - 1];
            if (before.order >= 0 && before.at.isValid() && f.at.isValid())
                g.lines[*line][cellOf(*k) - 1] = durationText(f.at, before.at);
        }
    }
    return g;
}

Grid run(const AppContext& ctx, const ReportRange& range, const QString& penText, const QStringList& checkpoints,
         const QStringList& patrollers)
{
    DataModule& dm = *ctx.data;
    const MovementQuery m =
        movementQuery(range, penText, QString::fromLatin1(kVisitsOnly), {Schema::storedImpactLabel(ctx.impactLabel)},
                      QStringLiteral("TarihBasla, SaatBasla, Kayitno, Zaman"), QString::fromLatin1(kColumns),
                      readsByZamanIndex(dm, range.startMin, range.endMin));
    DirectQuery q(dm.db(), m.sql, m.binds);
    QVector<Reading> readings;
    while (q.next()) {
        Reading r;
        r.adi = q.text(0);
        r.soyadi = q.text(1);
        r.nokta = q.text(2);
        r.tarih = q.date(3);
        r.saat = q.text(4);
        r.kayitnoNull = q.isNull(5);
        r.kayitno = q.number(5);
        r.tarihBasla = q.value(6).toDateTime();
        r.saatBasla = q.text(7);
        readings.push_back(std::move(r));
    }
    return compute(checkpoints, readings, patrollers);
}

ReportTable csvTable(const Grid& grid)
{
    ReportTable t;
    t.fields = grid.headings();
    t.rows.reserve(grid.lines.size());
    for (const QVector<QString>& line : grid.lines) {
        QVector<QVariant> row;
        row.reserve(line.size());
        for (const QString& s : line)
            row << (s.isNull() ? QVariant() : QVariant(s));
        t.rows << row;
    }
    return t;
}

ReportDocument document(const AppContext& ctx, DataModule& dm, const Grid& grid, const ReportRange& range)
{
    const ReportDescriptor& d = descriptor();
    ReportTable t = csvTable(grid);
    for (int c = 0; c < t.fields.size(); ++c)
        t.fields[c] = fieldOf(c);
    // The line's date as a date value, for the workbook.
    t.fields << kLineDate;
    for (int l = 0; l < t.rows.size(); ++l)
        t.rows[l] << (grid.dates[l].isValid() ? QVariant(grid.dates[l]) : QVariant());

    // Widths in ems of the row section's font: each column as wide as its heading and its
    // widest text (a time, a date, the longest name) with the cells' margins. The report
    // engine makes the font as large as lets them all fit the page's width (at most the usual
    // 8.5 points), or splits the grid into pieces at the smallest size.
    QFont regular(QStringLiteral("DejaVu Sans")), bold(regular);
    regular.setPixelSize(100);
    bold.setPixelSize(100);
    bold.setBold(true);
    const QFontMetricsF fm(regular), fmBold(bold);
    const auto ems = [](double px) { return px / 100.0; };
    const double margins = 0.8;   // 2 x 1.2 mm at 8.5 points
    double longestName = 0;
    QSet<QString> names;
    for (const QVector<QString>& line : grid.lines)
        if (!names.contains(line[0])) {
            names.insert(line[0]);
            longestName = qMax(longestName, fm.horizontalAdvance(line[0]));
        }
    const double timeWidth = fm.horizontalAdvance(QStringLiteral("00:00"));
    const double dateWidth = fm.horizontalAdvance(QStringLiteral("00.00.0000"));

    QList<ReportColumn> cols;
    for (int c = 0; c < grid.columns.size(); ++c) {
        const Column& g = grid.columns[c];
        ReportColumn col;
        col.field = fieldOf(c);
        col.caption = g.heading;
        const double content = c == 0 ? longestName : c == 1 ? dateWidth : timeWidth;
        col.width = ems(qMax(content, fmBold.horizontalAdvance(g.heading))) + margins;
        if (c == 1) {
            col.type = QStringLiteral("date");
            col.xlsxField = kLineDate;
        } else if (c >= 2) {
            col.type = g.difference ? QStringLiteral("duration") : QStringLiteral("time");
            col.align = Qt::AlignHCenter;
        }
        if (g.difference)
            col.fill = QString::fromLatin1(kDifferenceFill);
        cols << col;
    }
    ReportDocument doc = ReportOutput::prepare(ctx, QString::fromLatin1(d.templateBase),
                                               {{QStringLiteral("Memo17"), range.startText},
                                                {QStringLiteral("Memo18"), range.endText},
                                                {QStringLiteral("Sirket"), companyText(dm)},
                                                {QStringLiteral("Kayit"), QString::number(grid.lines.size())},
                                                {QStringLiteral("Sutunsuz"), QString::number(grid.leftOut)}},
                                               QString::fromLatin1(d.templateDataset), std::move(t));
    doc.setColumns(cols);
    doc.setFontSize(8.5);
    doc.setWideGrid(kSmallestFont, kRepeatedColumns);
    return doc;
}

ReportResult run(AppContext& ctx, const ReportRequest& request, ProgressSink&)
{
    DataModule& dm = *ctx.data;
    // Every patroller is reported unless names are given: then only those.
    const Grid grid = run(ctx, request.range, request.penText, checkpointNames(dm), request.nameTexts);
    ReportResult result;
    result.rows = int(grid.lines.size());
    result.csv = csvTable(grid);
    result.document = document(ctx, dm, grid, request.range);
    result.summary = QStringLiteral("Horizontal patrol report %1 - %2, pen %3: %4 rounds, %5 columns")
                         .arg(request.range.startText, request.range.endText, request.penText)
                         .arg(grid.lines.size())
                         .arg(grid.columns.size());
    result.counters = {{QStringLiteral("Kayit"), QString::number(grid.lines.size())},
                       {QStringLiteral("Sutunsuz"), QString::number(grid.leftOut)}};
    return result;
}
}
