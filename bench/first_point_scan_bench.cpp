// Timing of the first-point scan (the reports window's "İlk Noktayı Tara", velmarond-cli
// first-point-scan) over one day of a movement table of ROWS rows (default 5,000,000; goal
// < 1 s a day):
//   VELMAROND_TEST_DB=127.0.0.1:PORT first_point_scan_bench [ROWS] [RUNS]
// The movements go into the database "velmarond_bench_fps_<ROWS>" (user velmarond), kept
// between runs and filled when it holds fewer rows: 20 patrollers walking 7 rounds a day of 9
// or 10 of 30 checkpoints (about 1,330 readings a day), the first checkpoint of each
// patroller's rounds a first point. Before each run the day's round starts are put back to
// midnight (not timed), so that every run moves the whole day again.
#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/LanguageTable.h"
#include "base/ProcessTuning.h"
#include "base/UserInterface.h"
#include "reports/FirstPointScan.h"
#include "store/BulkInsert.h"
#include "store/DataModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Runs without a window: messages go to stdout and errors to stderr, questions and text input
// answer no, file dialogs return an empty name, and modal dialogs return 0.
class QuietUi : public UserInterface {
public:
    void message(const QString& t, const QString&) override { std::printf("message: %s\n", qPrintable(t)); }
    bool question(const QString&, const QString&) override { return false; }
    bool inputText(const QString&, const QString&, QString&, bool) override { return false; }
    QString openFileName(const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    void showError(const QString& t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
    int runModal(QDialog&) override { return 0; }
};

const int kPatrollers = 20;
const int kPoints = 30;
const QDate kFirstDay(2016, 1, 1);

// Alternates 9 and 10 by the parity of d+p+r. In a day, a patroller therefore walks 66 or 67
// visits, and the 20 patrollers split evenly, giving exactly 1,330 readings a day.
int visitsOf(int d, int p, int r) { return 9 + (d + p + r) % 2; }
// Round visit k of patroller p starts at point 7p mod 30 + 1 and wraps around. For example, p = 4
// gives 29, 30, 1 for k = 0, 1, 2.
int pointOf(int p, int k) { return (p * 7 + k) % kPoints + 1; }
// Minutes to zero-padded HH:MM, so 1275 gives 21:15.
QString hhmm(int m)
{
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

// On failure it prints the SQL and the error and returns false instead of throwing.
bool exec(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (q.exec())
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// Returns -1 on failure or when there is no row; a NULL value converts to 0.
qint64 scalar(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

// Fills GcData with the days from kFirstDay until it holds at least `rows` rows.
void fill(QSqlDatabase& db, qint64 rows)
{
    // Both tables are emptied first, so a refill starts again at KIMLIK 1 instead of adding to old
    // rows.
    exec(db, QStringLiteral("delete from gcdata"));
    exec(db, QStringLiteral("delete from nokta"));
    // A point is a first point when some patroller's visit 0 lands on it. Because 7 and 30 share
    // no factor, the 20 patrollers start on 20 different points.
    for (int k = 1; k <= kPoints; ++k) {
        bool first = false;
        for (int p = 1; p <= kPatrollers; ++p)
            first = first || pointOf(p, 0) == k;
        exec(db, QStringLiteral("insert into nokta (Kayitno,Kartno,Adi,IlkNokta) values (?,?,?,?)"),
             {k, QStringLiteral("00B%1").arg(k - 1 + 1000), QStringLiteral("Nokta %1").arg(k),
              first ? QStringLiteral("E") : QStringLiteral("H")});
    }
    // The column order must match cases 0–15 of the value callback below.
    const QStringList cols = {"KIMLIK", "Adi", "Soyadi", "AdSoyad", "Kartno", "Nokta", "Tarih", "Saat", "Kayitno",
                              "Terminal", "DevriyeTarih", "Sure", "TarihBasla", "SaatBasla", "SaatBaslaN", "Zaman"};
    QStringList adi, soyadi, adSoyad, kartno, nokta, times;
    // The tables are indexed directly by patroller (1–20) and point (1–30); index 0 is never read,
    // so no offset is needed.
    for (int p = 0; p <= kPatrollers; ++p) {
        adi << QStringLiteral("Devriye%1").arg(p);
        soyadi << QStringLiteral("Soyad%1").arg(p);
        adSoyad << adi.last() + QLatin1Char(' ') + soyadi.last();
    }
    for (int k = 0; k <= kPoints; ++k) {
        kartno << QStringLiteral("00B%1").arg(k - 1 + 1000);
        nokta << QStringLiteral("Nokta %1").arg(k);
    }
    // times[m] is the HH:MM text of minute m, built once for all 1,440 minutes.
    for (int m = 0; m < 1440; ++m)
        times << hhmm(m);
    const QString terminal = QStringLiteral("1");
    struct Reading {
        int p, k, day, at, start;
    };
    qint64 kimlik = 0;
    QElapsedTimer t;
    t.start();
    // Adds whole 30-day batches of 39,900 rows until the count reaches rows. For 5,000,000 rows,
    // 125 batches give 4,987,500, so a 126th batch brings the total to 5,027,400.
    for (int d = 0; kimlik < rows; d += 30) {
        // A month at a time.
        std::vector<Reading> batch;
        for (int dd = d; dd < d + 30; ++dd)
            for (int p = 1; p <= kPatrollers; ++p)
                for (int r = 0; r < 7; ++r) {
                    // Round r of patroller p starts at minute r*200 + 3p. The latest reading is at
                    // 1200 + 60 + 5 + 9*6 = 1319, so rd always falls on the same day.
                    const int start = r * 200 + p * 3;
                    for (int k = 0; k < visitsOf(dd, p, r); ++k)
                        batch.push_back({p, k, dd, start + 5 + k * 6, start});
                }
        // base keeps KIMLIK continuous across batches: row i of a batch gets base + i + 1.
        const qint64 base = kimlik;
        BulkInsert::insert(db, QStringLiteral("gcdata"), cols, int(batch.size()), [&](int row, int c) {
            const Reading& x = batch[size_t(row)];
            const QDate day = kFirstDay.addDays(x.day);
            const QDate rd = day.addDays(x.at / 1440);
            const int m = x.at % 1440;
            switch (c) {
            case 0: return BulkInsert::Value::of(double(base + row + 1));
            case 1: return BulkInsert::Value::of(adi[x.p]);
            case 2: return BulkInsert::Value::of(soyadi[x.p]);
            case 3: return BulkInsert::Value::of(adSoyad[x.p]);
            case 4: return BulkInsert::Value::of(kartno[pointOf(x.p, x.k)]);
            case 5: return BulkInsert::Value::of(nokta[pointOf(x.p, x.k)]);
            case 6: return BulkInsert::Value{BulkInsert::Value::DateTime, nullptr, 0, rd, QTime(0, 0)};
            case 7: return BulkInsert::Value::of(times[m]);
            case 8: return BulkInsert::Value::of(double(x.p));
            case 9: return BulkInsert::Value::of(terminal);
            case 10: return BulkInsert::Value{BulkInsert::Value::DateTime, nullptr, 0, day, QTime(x.start / 60, x.start % 60)};
            case 11: return BulkInsert::Value::of(times[(x.k + 1) * 6]);
            case 12: return BulkInsert::Value{BulkInsert::Value::DateTime, nullptr, 0, day, QTime(0, 0)};
            case 13: return BulkInsert::Value::of(times[x.start]);
            case 14: return BulkInsert::Value::of(double(x.start));
            // Zaman counts minutes since CalendarTime::kZamanEpoch, as days × 1440 plus the minute
            // of the day.
            default: return BulkInsert::Value::of(double(CalendarTime::kZamanEpoch.daysTo(rd) * 1440 + m));
            }
        });
        kimlik += qint64(batch.size());
        // Progress is printed after the first batch and then every 12 batches, which is every 360
        // days.
        if ((d / 30) % 12 == 0)
            std::fprintf(stderr, "  %lld rows, %.0f s\n", kimlik, t.elapsed() / 1000.0);
    }
    std::printf("filled %lld GcData rows in %.1f s\n", kimlik, t.elapsed() / 1000.0);
}

// Puts the day's round starts at midnight with an unknown elapsed time (not timed): every run
// then moves each reading of the day to its first point again.
void resetDay(QSqlDatabase& db, const QDate& day)
{
    // Selects the day's rows by a half-open range, from midnight up to but not including the next
    // midnight.
    exec(db, QStringLiteral("update gcdata set DevriyeTarih = TarihBasla, SaatBasla = '00:00', SaatBaslaN = 0, "
                            "Sure = '99:99' where Tarih >= ? and Tarih < ?"),
         {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))});
}

// Takes v by value, so sorting leaves the caller's order intact. For an even count it picks the
// upper middle, so with 4 runs it returns sorted index 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}

int main(int argc, char** argv)
{
    tuneProcess();
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 5000000;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const QString server = qEnvironmentVariable("VELMAROND_TEST_DB", QStringLiteral("127.0.0.1:33061"));
    QuietUi ui;
    AppContext ctx;
    ctx.ui = &ui;
    ctx.connection = ConnectionEntry::parse(QStringLiteral("Bench@%1@velmarond@velmarond").arg(server));
    // The row count is part of the name, so each size keeps its own database between runs.
    ctx.databaseName = QStringLiteral("velmarond_bench_fps_%1").arg(rows);
    ctx.data = std::make_unique<DataModule>(ctx);
    const BootstrapReport boot = ctx.data->bootstrap();
    if (!boot.ok) {
        std::fprintf(stderr, "bootstrap failed: %s\n", qPrintable(boot.serverError));
        return 1;
    }
    QSqlDatabase& db = ctx.data->db();
    qint64 have = scalar(db, QStringLiteral("select count(*) from gcdata"));
    // The table is filled only when it holds too few rows; a larger table is used as it is.
    if (have < rows) {
        fill(db, rows);
        have = scalar(db, QStringLiteral("select count(*) from gcdata"));
    }
    // The day scanned is halfway through the data's date span, counted from kFirstDay with integer
    // division. For example, a span of 3,779 days gives kFirstDay + 1,889.
    const QDate day = kFirstDay.addDays(scalar(db, QStringLiteral("select datediff(max(Tarih), min(Tarih)) from gcdata")) / 2);
    std::printf("GcData rows: %lld; the day scanned: %s\n", have, qPrintable(day.toString(QStringLiteral("dd.MM.yyyy"))));

    std::vector<double> times;
    FirstPointScan::Summary s;
    NullProgress progress;
    for (int i = 0; i < runs; ++i) {
        // The reset runs before the timer starts, so only the scan is timed.
        resetDay(db, day);
        QElapsedTimer t;
        t.start();
        // s is overwritten on each run, so the printed counts come from the last run.
        s = FirstPointScan::run(db, day, day, progress);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("first-point scan, one day at %lld rows (%d readings, %d moved, %d updated): median %.0f ms, "
                "best %.0f ms of %d runs (goal < 1000 ms, ratio %.2f)\n",
                have, s.scanned, s.moved, s.updated, median(times), *std::min_element(times.begin(), times.end()),
                runs, median(times) / 1000.0);
    return 0;
}
