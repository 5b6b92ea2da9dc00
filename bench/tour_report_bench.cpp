// Tour report benchmark: a year of movements and a tour of 24 start times and 30
// positions; prints the time of the tour report (matching, scratch table, listing) and of
// its PDF for 30, 90 and 365 days, with the time per day to show how it grows.
//
//   tour_report_bench [--db HOST:PORT] [--user U] [--password P] [--keep]
// The database server defaults to $VELMAROND_TEST_DB (the scripts' private server). The
// benchmark writes its own database "vbench_tour" and drops it at the end; with --keep it
// stays and the next run reuses its year of movements.
// BENCH_DAYS=N runs one range only. With BENCH_KEEP=DIR every run leaves its PDF
// (tour-N.pdf) and the scratch table with the memos as text (tour-N.txt) in DIR, to
// compare the output of two builds.
//
// Release build on the shared 2-core machine (13.12.2026; wall seconds, noisy under load):
//   before: 30 days 1.3-1.5, 90 days 2.6-2.9, 365 days 10.9-12.1 (match 4.0-4.4, PDF 6.9-7.7)
//   after:  30 days 1.0-1.4, 90 days 2.6-2.7, 365 days  9.6-10.7 (match 3.6-4.6, PDF 5.8-6.1)
// The year stayed above the 3 s goal: writing the 263k scratch rows through bound multi-row
// inserts (about 2 s, most of it Qt's per-value binding) and the PDF writer's per-glyph
// text output and compression of about 7,700 pages (about 6 s) dominated.
//
// The reports' own PDF writer (PdfDocument) instead of QPdfWriter, seconds of the PDF
// (13.12.2026, same machine and database, both builds run in turn, scratch rows stored
// before the PDF):
//   QPdfWriter:  30 days 0.68-0.86, 90 days 1.46-1.98, 365 days 5.7-7.8 (22 MB)
//   PdfDocument: 30 days 0.07-0.15, 90 days 0.13-0.23, 365 days 0.41-0.90 (8,031 pages,
//                11 MB; 1.24 once while the machine was busy with a build)
// With the scratch rows stored while the PDF is written (the writer's compression thread
// beside them, on two cores): PDF 30 days 0.11-0.13, 90 days 0.16-0.25, 365 days
// 0.46-0.78; the year in total 1.6-2.4 s (run 1.1-1.8 s), no wait for the scratch rows.
//
// Everything together on a quiet machine (13.12.2026, 12:00, release build, totals):
//   30 days 0.24 s (8.1 ms/day), 90 days 0.47 s (5.2 ms/day), 365 days 1.71-2.34 s
//   (4.7-6.4 ms/day): select 0.5, match 0.4, listing 0.4, PDF 0.45 s for the year.
// The reading of the movements (DirectQuery) and the scratch rows (BulkInsert, on a worker
// thread) go through the connection's Connector/C handle; the scratch table, the memos and
// the listing are the same as before all of this, row for row (BENCH_KEEP text compared).
//
// The matching as a pure function (TourMatcher) between one select and one bulk store
// (13.12.2026, 14:40, RelWithDebInfo, the machine heavily loaded by other builds, load
// average 14; both builds run in turn three times; total wall s, program CPU s):
//   before: 30 days 0.91-1.13 (0.27-0.28), 90 days 1.97-2.18 (0.50-0.52),
//           365 days 8.15-10.40 (CPU 2.21-2.44; select 2.1-3.2, match 2.0-2.3, listing 0.7-1.0)
//   after:  30 days 1.09-1.33 (0.28-0.34), 90 days 1.71-2.49 (0.55-0.65),
//           365 days 6.68-8.61 (CPU 2.00-2.10; select 1.8-1.9, match 1.5-1.6, listing 0.5-0.6)
// "select" now includes the statement for the ends of rounds going past the range (before,
// it was counted in "match"). BENCH_KEEP text identical; the PDFs differ only in the
// printing time.
#include "base/AppContext.h"
#include "base/ProcessTuning.h"
#include "base/CalendarTime.h"
#include "base/ConsoleUserInterface.h"
#include "reports/TourMatching.h"
#include "store/DataModule.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlRecord>
#include <QTextStream>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

QString option(QStringList& args, const QString& name, const QString& fallback)
{
    const int i = int(args.indexOf(name));
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

void exec(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        qFatal("%s", qPrintable(q.lastError().text()));
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Deterministic pseudo-random numbers (the same year on every run).
quint32 rnd(quint32& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

void fill(QSqlDatabase& db)
{
    QSqlQuery count(db);
    count.exec(QStringLiteral("select count(*) from gcdata"));
    if (count.next() && count.value(0).toLongLong() > 200000) {
        std::printf("Using the year of movements already in the database (%lld rows).\n", count.value(0).toLongLong());
        return;
    }
    exec(db, QStringLiteral("delete from gcdata"));
    exec(db, QStringLiteral("delete from turtanim"));
    exec(db, QStringLiteral("delete from tursaat"));
    exec(db, QStringLiteral("delete from turnoktalar"));
    exec(db, QStringLiteral("delete from devriye"));
    const char* first[] = {"Ahmet", "Mehmet", "Ayşe", "Fatma"};
    const char* last[] = {"Kaya", "Demir", "Şahin", "Çelik"};
    for (int p = 0; p < 4; ++p)
        exec(db, QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (?,?,?,?)"),
             {p + 1, QStringLiteral("AA0000000%1").arg(p), QString::fromUtf8(first[p]), QString::fromUtf8(last[p])});
    exec(db, QStringLiteral("insert into turtanim (Kayitno, Adi, BaslaTol, BitTol, NoktaSay, EnFazla, Sirali) "
                            "values (1, 'Saatlik', 10, 15, 30, '00:45', 'E')"));
    for (int h = 0; h < 24; ++h)
        exec(db, QStringLiteral("insert into tursaat (Kod, Saat, SaatNum) values ('1', ?, ?)"),
             {CalendarTime::hhmm(h * 60 + 15), double(h * 60 + 15)});
    for (int i = 1; i <= 30; ++i)
        exec(db, QStringLiteral("insert into turnoktalar (Sirano, Nokta, Kod) values (?, ?, '1')"),
             {double(i), QStringLiteral("Nokta %1").arg(i, 2, 10, QLatin1Char('0'))});

    std::printf("Writing a year of movements (24 rounds of 30 readings a day)...\n");
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    quint32 seed = 2026;
    qint64 kimlik = 1;
    QVariantList pending;
    int pendingRows = 0;
    const int cols = 15;
    auto flush = [&] {
        if (!pendingRows)
            return;
        QString sql = QStringLiteral("insert into gcdata (KIMLIK, Adi, Soyadi, AdSoyad, Kartno, Nokta, Tarih, Saat, "
                                     "GirisNum, Kayitno, Terminal, TarihBasla, SaatBasla, SaatBaslaN, Zaman) values ");
        const QString one = QStringLiteral("(") + QStringLiteral("?,").repeated(cols - 1) + QStringLiteral("?)");
        for (int i = 0; i < pendingRows; ++i)
            sql += (i ? QStringLiteral(",") : QString()) + one;
        exec(db, sql, pending);
        pending.clear();
        pendingRows = 0;
    };
    exec(db, QStringLiteral("start transaction"));
    for (QDate d(2026, 1, 1); d <= QDate(2026, 12, 31); d = d.addDays(1)) {
        for (int h = 0; h < 24; ++h) {
            const quint32 r = rnd(seed) % 100;
            if (r < 4)
                continue;                                     // 4 %: missed
            const int p = int((h / 8 + d.dayOfYear()) % 4);   // three shifts, rotating
            const int start = h * 60 + 15 + int(rnd(seed) % 21) - 8;   // -8 .. +12 minutes
            QDate sd = d;
            int s = start;
            if (s < 0) {
                s += 1440;
                sd = d.addDays(-1);
            }
            for (int i = 1; i <= 30; ++i) {
                if (r >= 96 && i % 7 == 0)
                    continue;                                  // some skip a few checkpoints
                int at = s + i;
                QDate rd = sd;
                if (at >= 1440) {
                    at -= 1440;
                    rd = sd.addDays(1);
                }
                const QString name = QString::fromUtf8(first[p]) + QLatin1Char(' ') + QString::fromUtf8(last[p]);
                pending << kimlik++ << QString::fromUtf8(first[p]) << QString::fromUtf8(last[p]) << name
                        << QStringLiteral("CC%1").arg(i, 8, 10, QLatin1Char('0'))
                        << QStringLiteral("Nokta %1").arg(i, 2, 10, QLatin1Char('0')) << QDateTime(rd, QTime(0, 0))
                        << CalendarTime::hhmm(at) << double(at + (rd != sd ? 1440 : 0)) << p + 1
                        << QStringLiteral("1234567") << QDateTime(sd, QTime(0, 0)) << CalendarTime::hhmm(s) << double(s)
                        << double(CalendarTime::zaman(rd, at / 60, at % 60));
                if (++pendingRows == 400)
                    flush();
            }
        }
    }
    flush();
    exec(db, QStringLiteral("commit"));
    std::printf("  %lld movement rows in %.1f s\n", kimlik - 1, t.elapsed() / 1000.0);
}

} // namespace

int main(int argc, char** argv)
{
    tuneProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool keep = args.removeAll(QStringLiteral("--keep")) > 0;
    AppContext ctx;
    ConsoleUserInterface console;
    ctx.ui = &console;
    QTemporaryDir folder;
    ctx.folder = ProgramFolder(folder.path());
    ctx.connection.name = QStringLiteral("Bench");
    ctx.connection.server = option(args, QStringLiteral("--db"), qEnvironmentVariable("VELMAROND_TEST_DB", QStringLiteral("127.0.0.1:33061")));
    ctx.connection.user = option(args, QStringLiteral("--user"), QStringLiteral("velmarond"));
    ctx.connection.password = option(args, QStringLiteral("--password"), QStringLiteral("velmarond"));
    ctx.connection.hasServer = ctx.connection.hasUser = ctx.connection.hasPassword = true;
    ctx.databaseName = QStringLiteral("vbench_tour");
    ctx.data = std::make_unique<DataModule>(ctx);
    const BootstrapReport boot = ctx.data->bootstrap();
    if (!boot.ok) {
        std::fprintf(stderr, "No database: %s\n", qPrintable(boot.serverError));
        return 1;
    }
    // The delivered template, so the PDF is the real one.
    ctx.folder = ProgramFolder(QStringLiteral(VELMAROND_SOURCE_DIR "/data"));
    fill(ctx.data->db());

    using namespace TourMatching;
    const TourTexts texts = textsFor(ctx, ReportKind::Tour);
    std::printf("\nWall-clock seconds (the database server's work included) and the program's own CPU seconds.\n");
    std::printf("%6s %9s %9s %9s %9s %10s %9s %9s\n", "days", "readings", "listed", "run s", "rest s", "total s",
                "ms/day", "cpu s");
    double perDay30 = 0;
    for (int days : qEnvironmentVariableIsSet("BENCH_DAYS") ? QList<int>{qEnvironmentVariableIntValue("BENCH_DAYS")} : QList<int>{30, 90, 365}) {
        RunRequest req;
        const QDate last(2026, 12, 31);
        req.startText = last.addDays(1 - days).toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 00:00");
        req.endText = last.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 23:59");
        req.tourName = QStringLiteral("Saatlik");
        req.penText = QStringLiteral("0");
        req.names = allPatrollers(*ctx.data);
        NullProgress progress;
        QElapsedTimer t;
        t.start();
        const std::clock_t cpu0 = std::clock();
        // As the command-line tool does it: the scratch rows go to the server while the PDF
        // is written.
        RunResult r = run(ctx, ReportKind::Tour, req, texts, progress, Storing::Alongside);
        const double match = t.nsecsElapsed() / 1e9;
        const ReportDocument doc = document(ctx, ReportKind::Tour, r);
        const QString pdf = folder.path() + QStringLiteral("/tour.pdf");
        QString error;
        if (!doc.writePdf(pdf, &error)) {
            std::fprintf(stderr, "PDF: %s\n", qPrintable(error));
            return 1;
        }
        const double pdfDone = t.nsecsElapsed() / 1e9;
        finishStore(r);
        const double total = t.nsecsElapsed() / 1e9;
        const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
        if (qEnvironmentVariableIsSet("BENCH_KEEP")) {
            const QString base = qEnvironmentVariable("BENCH_KEEP") + QStringLiteral("/tour-%1").arg(days);
            QFile::remove(base + QStringLiteral(".pdf"));
            QFile::copy(pdf, base + QStringLiteral(".pdf"));
            QFile out(base + QStringLiteral(".txt"));
            if (out.open(QIODevice::WriteOnly)) {
                QTextStream s(&out);
                for (const auto& m : r.memos)
                    s << m.first << '=' << m.second << '\n';
                QSqlQuery q(ctx.data->db());
                q.exec(QStringLiteral("select * from turraporu order by Kayitno"));
                while (q.next()) {
                    for (int c = 0; c < q.record().count(); ++c)
                        s << (q.value(c).isNull() ? QStringLiteral("NULL") : q.value(c).toString()) << '|';
                    s << '\n';
                }
            }
        }
        const double perDay = total * 1000.0 / days;
        if (days == 30)
            perDay30 = perDay;
        std::printf("%6d %9d %9d %9.2f %9.2f %10.2f %9.1f %9.2f\n", days, r.counters.readings, int(r.listing.size()),
                    match, total - match, total, perDay, cpu);
        std::printf("        select %.2f s, match in memory %.2f s, listing %.2f s, PDF %.2f s, "
                    "then waiting for the scratch rows %.2f s\n",
                    r.msSelect / 1e3, r.msMatch / 1e3, r.msListing / 1e3, pdfDone - match, total - pdfDone);
        std::printf("        Memo28 %d  Memo29 %d  Memo30 %d  Memo32 %d  Memo37 %d\n", r.counters.notPerformed,
                    r.counters.unchecked, r.counters.readings, r.counters.orderErrors, r.counters.overLimit);
        std::fflush(stdout);
    }
    if (perDay30 > 0)
        std::printf("\nGrowth: %.1f ms per day at 30 days; linear growth keeps the ms/day column flat.\n", perDay30);
    if (!keep) {
        QSqlQuery q(ctx.data->db());
        q.exec(QStringLiteral("drop database vbench_tour"));
    }
    return 0;
}
