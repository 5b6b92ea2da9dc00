// Timings of the reports on a year of movements (about 500,000 GcData rows):
//  - the movement list refresh for a two-day range (it runs on every keystroke; goal < 50 ms),
//    and a keystroke in the reports window's filter with the grouped list ("bench_reports
//    keystroke" runs this alone; goal < 20 ms)
//  - the patrol report for a month of all patrollers including its PDF (goal < 3 s)
//  - the checkpoint, event and impact reports for a month of every checkpoint or patroller,
//    each including its PDF (goal < 1 s each; "bench_reports visits" runs these alone)
//  - the horizontal patrol report for a month of all patrollers including its PDF (goal < 1 s)
// The data go into the database "velmarond_bench" on the server in VELMAROND_TEST_DB
// (host:port, user velmarond); it is kept between runs and filled when it is empty.
#include "store/Schema.h"
#include "base/ProcessTuning.h"
#include "base/AppContext.h"
#include "base/LanguageTable.h"
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
#include "reports/CheckpointReport.h"
#include "reports/EventReport.h"
#include "reports/HorizontalReport.h"
#include "reports/MovementList.h"
#include "reports/PatrolReport.h"
#include "reports/ui/RaporlarFRM.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {
// Answers every question no and cancels every input and file dialog; messages go to stdout, errors
// to stderr, and choice() falls back to message() and the last button.
class QuietUi : public UserInterface {
public:
    void message(const QString& t, const QString&) override { std::printf("message: %s\n", qPrintable(t)); }
    bool question(const QString&, const QString&) override { return false; }
    bool inputText(const QString&, const QString&, QString&, bool) override { return false; }
    QString openFileName(const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    void showError(const QString& t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
    int runModal(QDialog&) override { return 0; }   // the benchmark opens no windows
};

const int kPatrollers = 20;
const int kPoints = 30;

// Fills the patroller table and GcData with a regular pattern; main clears GcData before calling
// this.
void fill(DataModule& dm, const QDate& first, int days)
{
    QSqlQuery q(dm.db());
    q.exec(QStringLiteral("delete from devriye"));
    for (int p = 1; p <= kPatrollers; ++p) {
        // Card numbers are zero-padded to eight digits: patroller 5 gets "AA00000005".
        q.prepare(QStringLiteral("insert into devriye (Kayitno,Kartno,Adi,Soyadi) values (?,?,?,?)"));
        q.addBindValue(p);
        q.addBindValue(QStringLiteral("AA%1").arg(p, 8, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("Devriye%1").arg(p));
        q.addBindValue(QStringLiteral("Soyad%1").arg(p));
        q.exec();
    }
    q.exec(QStringLiteral("insert into terminal (Kayitno,Terminal) values (1,'1')"));
    const QString cols = QStringLiteral("KIMLIK,Adi,Soyadi,AdSoyad,Kartno,Nokta,Tarih,Saat,Kayitno,Terminal,DevriyeTarih,"
                                        "Sure,TarihBasla,SaatBasla,SaatBaslaN,Zaman");
    QVariantList values;
    int pending = 0;
    qint64 kimlik = 0;
    const QDate& epoch = CalendarTime::kZamanEpoch;
    // One group of 16 placeholders per row, one for each column in cols.
    const QString one = QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    auto flush = [&] {
        if (pending == 0)
            return;
        QStringList groups(QList<QString>(pending, one));
        // A batch of 1000 rows is one statement with 16,000 bound values; on failure the error is
        // printed, the batch is dropped and filling goes on.
        q.prepare(QStringLiteral("insert into gcdata (%1) values %2").arg(cols, groups.join(QLatin1Char(','))));
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        values.clear();
        pending = 0;
    };
    // Minutes to text: 605 gives "10:05".
    auto hhmm = [](int m) {
        return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
    };
    // Each patroller walks 7 rounds a day of 9 or 10 checkpoints: about 1,370 readings a day.
    for (int d = 0; d < days; ++d) {
        const QDate day = first.addDays(d);
        for (int p = 1; p <= kPatrollers; ++p)
            for (int r = 0; r < 7; ++r) {
                // Round 6 of patroller 20 starts at 1260 (21:00), its readings every 6 minutes
                // from 5 minutes after.
                const int start = r * 200 + p * 3;   // minutes after midnight
                // For each day and round the 20 patrollers split evenly between 9 and 10 readings:
                // 1,330 a day, 485,450 over 365 days.
                const int visits = 9 + (d + p + r) % 2;
                for (int k = 0; k < visits; ++k) {
                    const int at = start + 5 + k * 6;
                    // The latest reading falls at 1260 + 5 + 9 * 6 = 1319, under 1440, so with
                    // these counts every reading stays on its round's day.
                    const QDate rd = day.addDays(at / 1440);
                    const int m = at % 1440;
                    const QString adi = QStringLiteral("Devriye%1").arg(p), soyadi = QStringLiteral("Soyad%1").arg(p);
                    // Patroller 1's first reading goes to card "00B1007" and "Nokta 8", the same
                    // pair the checkpoint table gets for checkpoint 8 elsewhere in this file;
                    // Zaman is minutes from the epoch, so two days after it at 01:30 gives 2970.
                    values << ++kimlik << adi << soyadi << adi + QLatin1Char(' ') + soyadi
                           << QStringLiteral("00B%1").arg((p * 7 + k) % kPoints + 1000)
                           << QStringLiteral("Nokta %1").arg((p * 7 + k) % kPoints + 1) << QDateTime(rd, QTime(0, 0))
                           << hhmm(m) << p << QStringLiteral("1") << QDateTime(day, QTime(start / 60, start % 60))
                           << hhmm((k + 1) * 6) << QDateTime(day, QTime(0, 0)) << hhmm(start) << start
                           << double(epoch.daysTo(rd) * 1440 + m);
                    // Full batches are sent as they fill; the final flush sends the remainder.
                    if (++pending >= 1000)
                        flush();
                }
            }
    }
    flush();
}

// The year's events and impacts, added once: an event card read after every 25th visit, and
// three impacts a day on every patroller's reader (about 22,000 records).
void addEventsAndImpacts(DataModule& dm, const QString& impactLabel)
{
    QSqlQuery q(dm.db());
    const QString label = Schema::storedImpactLabel(impactLabel);
    // Every count binds the stored impact label as its one parameter.
    auto count = [&](const char* condition) {
        q.prepare(QStringLiteral("select count(*) from gcdata where %1").arg(QLatin1String(condition)));
        q.addBindValue(label);
        q.exec();
        return q.next() ? q.value(0).toLongLong() : 0;
    };
    QElapsedTimer t;
    t.start();
    // When no row holds a value other than the impact label (NULL does not count for <>), every
    // 25th KIMLIK is marked with an event.
    if (count("Olay <> ?") == 0)
        q.exec(QStringLiteral("update gcdata set Olay = 'Kapı Açık' where KIMLIK % 25 = 0"));
    // Impacts already present mean this has run on this database before, so nothing is added
    // twice.
    if (count("Olay = ?") > 0)
        return;
    q.exec(QStringLiteral("select max(KIMLIK) from gcdata"));
    q.next();
    // New rows continue from the highest KIMLIK so they never clash with the movements.
    qint64 kimlik = q.value(0).toLongLong();
    const QString cols = QStringLiteral("KIMLIK,Adi,Soyadi,AdSoyad,Kartno,Nokta,Tarih,Saat,Kayitno,Terminal,TarihBasla,"
                                        "SaatBasla,Olay,Zaman");
    const QString one = QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    q.exec(QStringLiteral("select min(Tarih), max(Tarih) from gcdata"));
    q.next();
    // The impacts cover the days the movements span: 365 days × 20 patrollers × 3 gives 21,900
    // rows.
    const QDate first = q.value(0).toDate(), last = q.value(1).toDate();
    QVariantList values;
    int pending = 0;
    auto flush = [&] {
        if (pending == 0)
            return;
        QStringList groups(QList<QString>(pending, one));
        q.prepare(QStringLiteral("insert into gcdata (%1) values %2").arg(cols, groups.join(QLatin1Char(','))));
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        values.clear();
        pending = 0;
    };
    for (QDate day = first; day <= last; day = day.addDays(1))
        for (int p = 1; p <= kPatrollers; ++p)
            for (int k = 0; k < 3; ++k) {
                // Patroller 1's third impact: 100 + 960 + 1 = 1061, "17:41".
                const int m = 100 + k * 480 + p;
                const QString adi = QStringLiteral("Devriye%1").arg(p), soyadi = QStringLiteral("Soyad%1").arg(p);
                const QString saat = QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
                // Impact rows carry no checkpoint (Nokta is an empty string), and every one uses
                // the same card value.
                values << ++kimlik << adi << soyadi << adi + QLatin1Char(' ') + soyadi << QStringLiteral("FFCCCCAAAA")
                       << QString() << QDateTime(day, QTime(0, 0)) << saat << p << QStringLiteral("1")
                       << QDateTime(day, QTime(0, 0)) << saat << label
                       << double(CalendarTime::kZamanEpoch.daysTo(day) * 1440 + m);
                if (++pending >= 1000)
                    flush();
            }
    flush();
    std::printf("added the year's events and impacts in %.1f s\n", t.elapsed() / 1000.0);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Upper middle for an even count (index 10 of 20); every caller passes at least three values.
    return v[v.size() / 2];
}
}
// The checkpoint, event and impact reports: a month of every checkpoint or patroller, each
// with its PDF; the median of a few runs.
void benchVisitReports(AppContext& ctx, const ReportRange& range)
{
    DataModule& dm = *ctx.data;
    QTemporaryDir dir;
    QString err;
    NameList names;
    // The default selection of patrollers feeds the event and impact reports.
    names.applyDefaultSelection(patrollerNames(dm));
    NullProgress progress;
    struct VisitReport {
        const char* what;
        std::function<int()> run;
        std::function<ReportDocument()> document;
    };
    NameList points;
    points.applyDefaultSelection(checkpointNames(dm));
    // With no checkpoints the 30 that the movements name are inserted and left in the table; the
    // horizontal block in main then finds the table non-empty and neither adds nor removes them.
    if (points.size() == 0) {
        // Checkpoints as the movements name them.
        QSqlQuery n(dm.db());
        for (int k = 1; k <= kPoints; ++k) {
            n.prepare(QStringLiteral("insert into nokta (Kayitno,Kartno,Adi) values (?,?,?)"));
            n.addBindValue(k);
            n.addBindValue(QStringLiteral("00B%1").arg(k - 1 + 1000));
            n.addBindValue(QStringLiteral("Nokta %1").arg(k));
            n.exec();
        }
        points.applyDefaultSelection(checkpointNames(dm));
    }
    // Each report runs its scan first and builds its document after, the order the timing splits
    // below depend on.
    const VisitReport visits[] = {
        {"checkpoint report",
         [&] { return CheckpointReport::run(ctx, range, QStringLiteral("0"), points, progress); },
         [&] { return CheckpointReport::document(ctx, dm, range); }},
        {"event report",
         [&] { return EventReport::run(ctx, EventReport::Kind::Events, range, QStringLiteral("0"), names, progress); },
         [&] { return EventReport::document(ctx, dm, EventReport::Kind::Events, range); }},
        {"impact report",
         [&] { return EventReport::run(ctx, EventReport::Kind::Impacts, range, QStringLiteral("0"), names, progress); },
         [&] { return EventReport::document(ctx, dm, EventReport::Kind::Impacts, range); }},
    };
    for (const VisitReport& v : visits) {
        std::vector<double> scan, listing, pdf, total, cpu;
        int n = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer vt;
            vt.start();
            const std::clock_t c0 = std::clock();
            // The scan's return value is the row count printed below.
            n = v.run();
            const double a = vt.nsecsElapsed() / 1e6;
            const ReportDocument vdoc = v.document();
            const double b = vt.nsecsElapsed() / 1e6;
            // Every run writes the same file, replacing the one before.
            if (!vdoc.writePdf(dir.filePath(QStringLiteral("visit.pdf")), &err))
                std::fprintf(stderr, "%s\n", qPrintable(err));
            const double c = vt.nsecsElapsed() / 1e6;
            scan.push_back(a);
            listing.push_back(b - a);
            pdf.push_back(c - b);
            total.push_back(c);
            // std::clock counts this process's CPU only, so the gap to wall time is the server and
            // other load.
            cpu.push_back(double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC);
        }
        // With a 1 s goal the ratio equals the median in seconds.
        std::printf("%s, one month (%d rows): scan %.0f ms, listing %.0f ms, PDF %.0f ms, total median %.2f s, "
                    "best %.2f s (goal < 1 s, ratio %.2f)\n",
                    v.what, n, median(scan), median(listing), median(pdf), median(total) / 1000.0,
                    *std::min_element(total.begin(), total.end()) / 1000.0, median(total) / 1000.0);
        std::printf("  (of which this process's own CPU time: median %.2f s; the rest is the server and other load)\n",
                    median(cpu) / 1000.0);
    }
}

// The reports window: a keystroke in a filter refreshes the list of two days and rebuilds the
// grouped view (goal < 20 ms).
void benchKeystroke(AppContext& ctx)
{
    RaporlarFRM w(ctx);
    // The end first: the window opens on yesterday and today, and a start put back by half a
    // year first would list half a year before the end follows.
    w.toDate()->setDate(QDate(2026, 6, 11));
    // The dates span 10 and 11 June 2026, inside the filled year.
    w.fromDate()->setDate(QDate(2026, 6, 10));
    std::vector<double> keys;
    // Cycling through four texts, the last empty, means each setText differs from the one before,
    // so every one counts as a change.
    const QString texts[] = {QStringLiteral("D"), QStringLiteral("De"), QStringLiteral("Dev"), QString()};
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        // The time taken is whatever setText makes the window do before returning.
        w.nameFilter()->setText(texts[i % 4]);
        keys.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("reports window, a keystroke in a filter over two days: median %.1f ms (goal < 20 ms, ratio %.2f)\n",
                median(keys), median(keys) / 20.0);
}

int main(int argc, char** argv)
{
    tuneProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString server = qEnvironmentVariable("VELMAROND_TEST_DB", QStringLiteral("127.0.0.1:33061"));
    QuietUi ui;
    AppContext ctx;
    ctx.ui = &ui;
    ctx.connection = ConnectionEntry::parse(QStringLiteral("Bench@%1@velmarond@velmarond").arg(server));
    ctx.databaseName = QStringLiteral("velmarond_bench");
    ctx.folder = ProgramFolder(QStringLiteral(VELMAROND_DATA_DIR));   // the delivered templates
    // The delivered texts, and with them the impact label the impact records carry.
    ctx.language = LanguageTable::load(QStringLiteral(VELMAROND_DATA_DIR "/Language/Vemar.ini"));
    ctx.impactLabel = ctx.language.section(QStringLiteral("AnaMenuFRM")).text(119);
    ctx.data = std::make_unique<DataModule>(ctx);
    // Without a working database there is nothing to time.
    if (!ctx.data->bootstrap().ok)
        return 1;
    DataModule& dm = *ctx.data;
    const QDate first(2025, 12, 1);
    // From 1 December 2025 through 30 November 2026, so the June 2026 ranges below fall inside the
    // data.
    const int days = 365;
    QSqlQuery count(dm.db());
    count.exec(QStringLiteral("select count(*) from gcdata"));
    count.next();
    qint64 rows = count.value(0).toLongLong();
    // A full fill gives 485,450 movements, above this threshold, so a filled database is reused on
    // later runs.
    if (rows < 400000) {
        QElapsedTimer t;
        t.start();
        // Removes events and impacts too; the call after the fill puts them back.
        QSqlQuery(dm.db()).exec(QStringLiteral("delete from gcdata"));
        fill(dm, first, days);
        count.exec(QStringLiteral("select count(*) from gcdata"));
        count.next();
        rows = count.value(0).toLongLong();
        std::printf("filled %lld GcData rows in %.1f s\n", rows, t.elapsed() / 1000.0);
    }
    std::printf("GcData rows: %lld\n", rows);
    // Runs every time, but adds only on a database that lacks them.
    addEventsAndImpacts(dm, ctx.impactLabel);
    // "bench_reports keystroke": the keystroke in the reports window alone.
    if (argc > 1 && QByteArray(argv[1]) == "keystroke") {
        benchKeystroke(ctx);
        return 0;
    }
    // "bench_reports visits": the checkpoint, event and impact reports alone.
    if (argc > 1 && QByteArray(argv[1]) == "visits") {
        benchVisitReports(ctx, ReportRange::convert(QStringLiteral("01.06.2026 00:00"), QStringLiteral("30.06.2026 23:59")));
        return 0;
    }

    // Movement list refresh: two days of round starts, every keystroke.
    MovementFilter f;
    f.from = QDate(2026, 6, 10);
    f.to = QDate(2026, 6, 11);
    std::vector<double> times;
    int listed = 0;
    // 21 runs make the median the 11th sorted time.
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        MovementList::refresh(dm, f);
        times.push_back(t.nsecsElapsed() / 1e6);
        // The row count kept is the last run's.
        listed = dm.AralikQ().recordCount();
    }
    const double refreshMs = median(times);
    std::printf("movement list refresh, two days (%d rows): median %.1f ms (goal < 50 ms, ratio %.2f)\n", listed,
                refreshMs, refreshMs / 50.0);
    {
        // Where the time of a refresh goes: date-time columns become local QDateTime values.
        const char* variants[] = {
            "select * from gcdata where Kartno is not null and TarihBasla >= ? and TarihBasla <= ? order by Kayitno, Zaman",
            "select KIMLIK,Adi,Soyadi,AdSoyad,Kartno,Nokta,Saat,Kayitno,Terminal,Sure,Olay,SaatBasla,Zaman from gcdata where Kartno is not null and TarihBasla >= ? and TarihBasla <= ? order by Kayitno, Zaman"};
        // The second query leaves out the date-time columns, so the gap between the two medians is
        // their conversion cost.
        Dataset& d = dm.add(QStringLiteral("Deneme"));
        for (const char* sql : variants) {
            std::vector<double> v;
            for (int i = 0; i < 11; ++i) {
                QElapsedTimer t;
                t.start();
                d.setSql(QString::fromLatin1(sql), {f.from, f.to});
                d.open();
                v.push_back(t.nsecsElapsed() / 1e6);
            }
            // Prints the first 40 characters of each query.
            std::printf("  variant %.40s...: median %.1f ms\n", sql, median(v));
        }
    }
    // The same two days again, now with a name filter.
    f.name = QStringLiteral("vriye1");
    times.clear();
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        MovementList::refresh(dm, f);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("movement list refresh with a name filter: median %.1f ms\n", median(times));

    benchKeystroke(ctx);

    // Patrol report: a month, every patroller, with its PDF.
    QTemporaryDir dir;
    const ReportRange range = ReportRange::convert(QStringLiteral("01.06.2026 00:00"), QStringLiteral("30.06.2026 23:59"));
    {
        QElapsedTimer q;
        q.start();
        // The month's query timed alone, as a base for the scan time of the patrol report.
        const int n = openMovementQuery(dm, range, QStringLiteral("0"), QString::fromLatin1(kVisitsOnly),
                                        {Schema::storedImpactLabel(ctx.impactLabel)},
                                        QStringLiteral("Kayitno, Tarih, Zaman")).recordCount();
        std::printf("  (the month's movement query alone: %d rows in %.0f ms)\n", n, q.nsecsElapsed() / 1e6);
    }
    QElapsedTimer t;
    t.start();
    const std::clock_t cpu0 = std::clock();
    NameList names;
    names.applyDefaultSelection(patrollerNames(dm));
    NullProgress progress;
    const int written = PatrolReport::run(ctx, range, QStringLiteral("0"), names, progress);
    const double runMs = t.nsecsElapsed() / 1e6;
    const ReportDocument doc = PatrolReport::document(ctx, dm, range);
    const double docMs = t.nsecsElapsed() / 1e6;
    // An empty template would leave the PDF timing meaningless, so it is reported.
    if (doc.reportTemplate().isEmpty())
        std::fprintf(stderr, "template missing\n");
    QString err;
    doc.writePdf(dir.filePath(QStringLiteral("Devriye Raporu.pdf")), &err);
    // Total wall time splits into scan, listing (document) and PDF parts.
    const double totalMs = t.nsecsElapsed() / 1e6;
    const double cpuMs = double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
    std::printf("patrol report, one month (%d rows): scan %.0f ms, listing %.0f ms, PDF %.0f ms, total %.2f s "
                "(goal < 3 s, ratio %.2f)\n",
                written, runMs, docMs - runMs, totalMs - docMs, totalMs / 1000.0, totalMs / 3000.0);
    std::printf("  (of which this process's own CPU time: %.2f s; the rest is the server and other load)\n",
                cpuMs / 1000.0);

    benchVisitReports(ctx, range);
    // Horizontal patrol report: the same month, every patroller, a column per checkpoint
    // (the movements' 30 checkpoints are put in the checkpoint table for it and taken out
    // after, so the other figures stay comparable), with its PDF and workbook. Keeps them in
    // KEEP_FOLDER when given as the first argument.
    {
        QSqlQuery q(dm.db());
        // The checkpoints are added only when the count succeeded and found the table empty.
        const bool added = q.exec(QStringLiteral("select count(*) from nokta")) && q.next() && q.value(0).toInt() == 0;
        if (added)
            for (int k = 1; k <= kPoints; ++k) {
                q.prepare(QStringLiteral("insert into nokta (Kayitno,Kartno,Adi) values (?,?,?)"));
                q.addBindValue(k);
                q.addBindValue(QStringLiteral("00B%1").arg(k - 1 + 1000));
                q.addBindValue(QStringLiteral("Nokta %1").arg(k));
                q.exec();
            }
        // The first argument is taken as a folder here; the "keystroke" and "visits" modes have
        // already returned.
        const QString keep = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.path();
        std::vector<double> totals;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer h;
            h.start();
            // Reading the checkpoint names is inside each run, so it counts toward the scan time.
            const QStringList checkpoints = checkpointNames(dm);
            const HorizontalReport::Grid grid = HorizontalReport::run(ctx, range, QStringLiteral("0"), checkpoints);
            const double scanMs = h.nsecsElapsed() / 1e6;
            const ReportDocument hdoc = HorizontalReport::document(ctx, dm, grid, range);
            if (!hdoc.writePdf(keep + QStringLiteral("/Saga Yatik Devriye Raporu.pdf"), &err))
                std::fprintf(stderr, "%s\n", qPrintable(err));
            const double pdfMs = h.nsecsElapsed() / 1e6;
            if (!hdoc.writeXlsx(keep + QStringLiteral("/Saga Yatik Devriye Raporu.xlsx"), &err))
                std::fprintf(stderr, "%s\n", qPrintable(err));
            const double xlsxMs = h.nsecsElapsed() / 1e6;
            // The figure kept covers scan, document and PDF, not the workbook.
            totals.push_back(pdfMs);
            std::printf("horizontal patrol report, one month (%lld lines, %lld columns, %d left out): scan %.0f ms, "
                        "PDF %.0f ms, total with PDF %.2f s (goal < 1 s, ratio %.2f); workbook %.0f ms more\n",
                        qint64(grid.lines.size()), qint64(grid.columns.size()), grid.leftOut, scanMs, pdfMs - scanMs,
                        pdfMs / 1000.0, pdfMs / 1000.0, xlsxMs - pdfMs);
        }
        std::printf("  horizontal patrol report with PDF: median %.2f s of %zu runs\n", median(totals) / 1000.0,
                    totals.size());
        // Only checkpoints this block inserted are taken out again.
        if (added)
            q.exec(QStringLiteral("delete from nokta"));
    }
    return 0;
}
