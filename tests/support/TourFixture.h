/*
 * TourFixture opens a test database through TestContext, adds one sirket row, and then inserts
 * patrollers, tour definitions and gcdata readings by plain SQL, without going through processing.
 * Round readings are held in pending and written in batched multi-row inserts by flush. run and
 * eventReading call flush first, so queued rows are in the table before matching reads them, and
 * so they are inserted ahead of later rows. run builds a RunRequest, passes it to
 * TourMatching::run and keeps the returned table in lastTable. listing reopens the stored listing,
 * checks it against lastTable and renders it as pipe-joined text, which should therefore be called
 * after run.
 */
#pragma once
// Writing patrollers, tours and rounds straight into the tables, for the tour report tests.
#include "tests/support/TestSupport.h"

#include "base/CalendarTime.h"
#include "reports/TourMatching.h"
#include "store/DataModule.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

struct TourFixture {
    TestContext tc;
    // Next KIMLIK for gcdata, starting at 1; round and eventReading both draw from it, so every
    // reading the fixture inserts gets a distinct, increasing key.
    qint64 nextKimlik = 1;
    // Terminal value written on every gcdata row the fixture inserts.
    QString terminal = QStringLiteral("1234567");
    // Round readings not yet inserted; each entry holds 17 values in the column order of flush's
    // insert statement, so the two must change together.
    QVector<QVariantList> pending;
    ReportTable lastTable;   // the listing of the last run, as the template receives it

    explicit TourFixture(const QString& tag) : tc(tag)
    {
        // The database is opened first; the insert below needs its connection and tables.
        tc.open();
        tc.exec(QStringLiteral("insert into sirket (Kod, SMS, Aciklama) values (?,?,?)"),
                {QStringLiteral("Velmarond Güvenlik"), QStringLiteral("0212 000 00 00"),
                 QStringLiteral("Velmarond Güvenlik Hizmetleri")});
        // The company dataset is opened after the insert, so it holds the row just added.
        tc.ctx.data->SirketQ().open();
    }

    void patroller(qint64 no, const QString& adi, const QString& soyadi)
    {
        // The card number comes from the patroller number, zero-padded to at least two digits: no
        // 3 gives AA00000003, no 12 gives AA00000012; Aktif is stored as an empty string.
        tc.exec(QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi, Aktif) values (?,?,?,?,'')"),
                {no, QStringLiteral("AA000000%1").arg(no, 2, 10, QLatin1Char('0')), adi, soyadi});
    }

    // A tour with its start times ("HH:MM") and positions (checkpoint names, "" for empty).
    void tour(qint64 no, const QString& adi, double early, double late, const QString& enFazla,
              const QString& sirali, const QStringList& starts, const QStringList& positions)
    {
        // NoktaSay counts all positions, empty ones included; Enaz is always 00:00, and early and
        // late go to BaslaTol and BitTol.
        tc.exec(QStringLiteral("insert into turtanim (Kayitno, Adi, BaslaTol, BitTol, NoktaSay, Enaz, EnFazla, Sirali) "
                               "values (?,?,?,?,?,?,?,?)"),
                {no, adi, early, late, double(positions.size()), QStringLiteral("00:00"), enFazla, sirali});
        // Each start is stored as text and as minutes of the day, so "08:30" gives SaatNum 510;
        // tursaat and turnoktalar name the tour by its number as text in Kod.
        for (const QString& s : starts)
            tc.exec(QStringLiteral("insert into tursaat (Kod, Saat, SaatNum) values (?,?,?)"),
                    {QString::number(no), s, double(CalendarTime::minutesOfDay(s))});
        // Positions are numbered from 1 in the order given, and an empty name still gets its row.
        for (int i = 0; i < positions.size(); ++i)
            tc.exec(QStringLiteral("insert into turnoktalar (Sirano, Nokta, Kod) values (?,?,?)"),
                    {double(i + 1), positions[i], QString::number(no)});
    }

    // One round as processing would write it: the patroller's card read at `start` on `day`,
    // then each checkpoint at the given "HH:MM" time; a time earlier than the previous one
    // falls on the next day.
    void round(qint64 patrollerNo, const QString& adi, const QString& soyadi, const QDate& day, const QString& start,
               const QList<QPair<QString, QString>>& readings)
    {
        const int s = CalendarTime::minutesOfDay(start);
        QDate d = day;
        int last = s;
        for (const auto& r : readings) {
            const int m = CalendarTime::minutesOfDay(r.second);
            // Comparison is with the previous reading, and for the first reading with the start.
            // Start 23:50 with readings 23:55 and 00:05 puts the second reading on day+1. Each
            // further wrap adds another day.
            if (m < last)
                d = d.addDays(1);
            last = m;
            // Zaman is computed from the reading's own date, which may be past the round's day.
            const double zaman = double(CalendarTime::zaman(d, m / 60, m % 60));
            // GirisNum is null for a reading at exactly 00:00. Otherwise it is the minute of day,
            // plus 1440 when the reading's date is the day after the round's. So 00:05 on the next
            // day gives 1445.
            QVariant giris = m == 0 ? QVariant(QMetaType(QMetaType::Double))
                                    : QVariant(double(m + (day.daysTo(d) == 1 ? 1440 : 0)));
            // Values follow flush's column list. Tarih is the reading's date at midnight and
            // DevriyeTarih is the round's start as a date-time. TarihBasla is the round's day at
            // midnight, SaatBasla and SaatBaslaN give the start as text and as minutes, and Son is
            // "E".
            pending.push_back({nextKimlik++, adi, soyadi, adi + QLatin1Char(' ') + soyadi, QStringLiteral("BB00000000"),
                               r.first, QDateTime(d, QTime(0, 0)), r.second, giris, patrollerNo, terminal,
                               QDateTime(day, QTime(s / 60, s % 60)), QDateTime(day, QTime(0, 0)), start, double(s),
                               zaman, QStringLiteral("E")});
        }
    }

    // An event attached to a reading: such rows never take part in a tour.
    void eventReading(qint64 patrollerNo, const QString& adi, const QString& soyadi, const QDate& day,
                      const QString& start, const QString& nokta, const QString& saat, const QString& olay)
    {
        const int s = CalendarTime::minutesOfDay(start);
        const int m = CalendarTime::minutesOfDay(saat);
        // Queued round readings go in first, so they keep their lower KIMLIK values ahead of this
        // row. This row has no DevriyeTarih or Son, and its GirisNum is the plain minute of day.
        flush();
        tc.exec(QStringLiteral("insert into gcdata (KIMLIK, Adi, Soyadi, AdSoyad, Kartno, Nokta, Tarih, Saat, GirisNum, "
                               "Kayitno, Terminal, TarihBasla, SaatBasla, SaatBaslaN, Zaman, Olay) "
                               "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {nextKimlik++, adi, soyadi, adi + QLatin1Char(' ') + soyadi, QStringLiteral("BB00000000"), nokta,
                 QDateTime(day, QTime(0, 0)), saat, double(m), patrollerNo, terminal, QDateTime(day, QTime(0, 0)),
                 start, double(s), double(CalendarTime::zaman(day, m / 60, m % 60)), olay});
    }

    void flush()
    {
        // Must equal both the number of values in each pending entry and the number of columns
        // named in the statement.
        const int cols = 17;
        while (!pending.isEmpty()) {
            // At most 200 rows per statement: 450 pending rows go in as 200, 200 and 50.
            const int n = std::min<int>(200, int(pending.size()));
            QString sql = QStringLiteral("insert into gcdata (KIMLIK, Adi, Soyadi, AdSoyad, Kartno, Nokta, Tarih, Saat, "
                                         "GirisNum, Kayitno, Terminal, DevriyeTarih, TarihBasla, SaatBasla, SaatBaslaN, "
                                         "Zaman, Son) values ");
            QVariantList binds;
            for (int i = 0; i < n; ++i) {
                // One group of 17 placeholders per row, with a comma before every group after the
                // first.
                sql += (i ? QStringLiteral(",(") : QStringLiteral("(")) + QStringLiteral("?,").repeated(cols - 1) +
                       QStringLiteral("?)");
                binds += pending[i];
            }
            tc.exec(sql, binds);
            // Only the rows just sent are dropped, so the loop ends with the queue empty; with
            // nothing pending, no statement is sent.
            pending.remove(0, n);
        }
    }

    // Fixed label texts given to every run, so tests can expect these exact words in results.
    static TourMatching::TourTexts texts()
    {
        TourMatching::TourTexts t;
        t.notPerformed = QStringLiteral("Tur Yapılmamış");
        t.uncheckedLabel = QStringLiteral("Kontrol Edilmemiş");
        t.noTourMessage = QStringLiteral("Lütfen Bir Tur Seçiniz");
        return t;
    }

    TourMatching::RunResult run(TourMatching::ReportKind kind, const QString& tourName, const QString& from,
                                const QString& to, QVector<TourMatching::NameItem> names = {},
                                TourMatching::Storing storing = TourMatching::Storing::Before)
    {
        // Queued readings must be in gcdata before matching reads it.
        flush();
        TourMatching::RunRequest req;
        req.startText = from;
        req.endText = to;
        req.tourName = tourName;
        // An empty names list means all patrollers, as the data module lists them.
        req.names = names.isEmpty() ? TourMatching::allPatrollers(*tc.ctx.data) : names;
        NullProgress progress;
        TourMatching::RunResult r = TourMatching::run(tc.ctx, kind, req, texts(), progress, storing);
        // Kept so that listing can compare the stored listing with what this run returned.
        lastTable = r.table;
        return r;
    }

    TourMatching::RunResult tourReport(const QString& tourName, const QString& from, const QString& to,
                                       QVector<TourMatching::NameItem> names = {})
    {
        return run(TourMatching::ReportKind::Tour, tourName, from, to, names);
    }

    // The listing as the template reads it, one text per row:
    // "Devriye|Nokta|dd.MM|Saat|SaatBasla|Sure|Sira|Aciklama" (tour report) or
    // "Devriye|Nokta|dd.MM|Saat|SaatBasla" (unchecked report).
    QStringList listing(TourMatching::ReportKind kind)
    {
        // Compared against lastTable below, so this assumes run was called before listing.
        Dataset& ds = TourMatching::openListing(*tc.ctx.data, kind);
        // The listing handed to the template is the one the scratch table gives.
        const ReportTable stored = ReportTable::fromDataset(ds);
        EXPECT_EQ(stored.fields, lastTable.fields);
        EXPECT_EQ(stored.rowCount(), lastTable.rowCount());
        // Only rows present in both are compared; a count mismatch is already reported above.
        for (int i = 0; i < std::min(stored.rowCount(), lastTable.rowCount()); ++i)
            EXPECT_EQ(stored.rowValues(i), lastTable.rowValues(i)) << "listing row " << i;
        QStringList out;
        for (int i = 0; i < ds.recordCount(); ++i) {
            // Each record is selected by number before its fields are read.
            ds.setRecNo(i);
            QString line = ds.text(QStringLiteral("Devriye")) + QLatin1Char('|') + ds.text(QStringLiteral("Nokta")) +
                           QLatin1Char('|') + ds.value(QStringLiteral("Tarih")).toDateTime().toString(QStringLiteral("dd.MM")) +
                           QLatin1Char('|') + ds.text(QStringLiteral("Saat")) + QLatin1Char('|') +
                           ds.text(QStringLiteral("SaatBasla"));
            if (kind == TourMatching::ReportKind::Tour)
                line += QLatin1Char('|') + ds.text(QStringLiteral("Sure")) + QLatin1Char('|') +
                        ds.text(QStringLiteral("Sira")) + QLatin1Char('|') + ds.text(QStringLiteral("Aciklama"));
            out << line;
        }
        return out;
    }

    // The memos as "name=value".
    static QStringList memos(const TourMatching::RunResult& r)
    {
        QStringList out;
        // Each memo pair becomes "first=second", keeping the order of r.memos.
        for (const auto& m : r.memos)
            out << m.first + QLatin1Char('=') + m.second;
        return out;
    }
};

using Reads = QList<QPair<QString, QString>>;
// Builds one (checkpoint, "HH:MM") reading for round, reading the literals as UTF-8 so Turkish
// names stay intact.
inline QPair<QString, QString> rd(const char* nokta, const char* saat)
{
    return qMakePair(QString::fromUtf8(nokta), QString::fromUtf8(saat));
}
