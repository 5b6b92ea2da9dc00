// Renders every report template of a program folder with realistic sample rows, so the
// layouts can be looked at: PDF, HTML and .xlsx of each into the output folder.
#include "reports/ReportDocument.h"
#include "reports/ReportParameters.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <cstdio>

namespace {
// The order of kPoints is the order of each round: tableFor relies on its first entry to restart
// the sequence count and on its last entry for one note.
const QStringList kPatrollers = {QStringLiteral("Ahmet Yılmaz"), QStringLiteral("Şükrü Işık"),
                                 QStringLiteral("Zeynep Çelik"), QStringLiteral("Mehmet Öztürk")};
const QStringList kPoints = {QStringLiteral("Ana Giriş"),     QStringLiteral("Otopark B2"),
                             QStringLiteral("Kazan Dairesi"), QStringLiteral("Depo 3"),
                             QStringLiteral("Yemekhane"),     QStringLiteral("Çatı Kapısı"),
                             QStringLiteral("Jeneratör"),     QStringLiteral("Arka Bahçe")};

// Rows of readings: rounds of each patroller every three hours over two days.
struct Reading {
    QString who, point, card;
    QDateTime at, roundStart;
    // Text that durationText makes from the gap to the previous point of the same round, or to the
    // round start for the first point; olay stays empty when the reading has no event.
    QString sure;
    QString olay;
};

QList<Reading> readings()
{
    QList<Reading> out;
    // A fixed seed makes every run produce the same rows, so the sample outputs can be compared
    // between runs.
    QRandomGenerator rnd(7);
    const QDateTime base(QDate(2026, 12, 11), QTime(20, 0));
    for (int p = 0; p < kPatrollers.size(); ++p)
        for (int round = 0; round < 6; ++round) {
            // Rounds start 180 minutes apart and patrollers are staggered by 25 minutes; for
            // example, patroller 2 in round 1 starts (180 + 50) minutes after 20:00, at 23:50.
            const QDateTime start = base.addSecs((round * 180 + p * 25) * 60);
            QDateTime t = start;
            for (int k = 0; k < kPoints.size(); ++k) {
                // Each point follows the previous one by 4 to 12 minutes, since bounded(9) yields
                // 0 to 8.
                t = t.addSecs((4 + rnd.bounded(9)) * 60);
                Reading r{kPatrollers[p], kPoints[k], QStringLiteral("00A3%1").arg(1000 + k * 37, 6, 10, QLatin1Char('0')),
                          t, start, durationText(t, k == 0 ? start : out.last().at), QString()};
                if (rnd.bounded(17) == 0)
                    r.olay = rnd.bounded(2) ? QStringLiteral("Kapı Açık") : QStringLiteral("Darbe");
                out << r;
            }
        }
    // Sorting puts all rows in time order; std::sort is not stable, so readings with equal times
    // may come out in any order.
    std::sort(out.begin(), out.end(), [](const Reading& a, const Reading& b) { return a.at < b.at; });
    return out;
}

// Matches the dataset name without regard to case; an unknown name returns a table with no fields
// and no rows.
ReportTable tableFor(const QString& dataset)
{
    ReportTable t;
    const QList<Reading> rs = readings();
    const QString ds = dataset.toLower();
    if (ds == QLatin1String("devriyeraporuqf")) {
        t.fields = {"Devriye", "Nokta", "Tarih", "Saat", "Sure", "Aciklama", "SaatBasla", "TarihBasla", "Zaman"};
        for (const Reading& r : rs)
            t.rows.append({r.who, r.point, r.at.toString("dd.MM"), r.at.toString("HH:mm"), r.sure, "*OK*",
                           r.roundStart.toString("HH:mm"), r.roundStart.toString("dd.MM"), zamanDays(r.at)});
    } else if (ds == QLatin1String("aralikq")) {
        QList<Reading> sorted = rs;
        // A stable sort groups rows by patroller and round while keeping the time order inside
        // each group.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Reading& a, const Reading& b) {
            return a.who != b.who ? a.who < b.who : a.roundStart < b.roundStart;
        });
        t.fields = {"AdSoyad", "Terminal", "Kartno", "Nokta", "Tarih", "Saat", "Sure", "Olay", "DevriyeTarih"};
        for (const Reading& r : sorted)
            t.rows.append({r.who, "1", r.card, r.point, QDateTime(r.at.date(), QTime(0, 0)), r.at.toString("HH:mm"),
                           r.sure, r.olay.isEmpty() ? QVariant() : QVariant(r.olay), r.roundStart});
    } else if (ds == QLatin1String("noktaraporuqf")) {
        QList<Reading> sorted = rs;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Reading& a, const Reading& b) { return a.point < b.point; });
        t.fields = {"Nokta", "Devriye", "Tarih", "Saat", "Aciklama"};
        for (const Reading& r : sorted)
            t.rows.append({r.point, r.who, r.at.toString("dd.MM"), r.at.toString("HH:mm"), "*OK*"});
    } else if (ds == QLatin1String("olayraporuqf")) {
        t.fields = {"Devriye", "Nokta", "Tarih", "Saat", "TarihBasla", "SaatBasla", "Aciklama"};
        for (const Reading& r : rs)
            if (!r.olay.isEmpty())
                t.rows.append({r.who, r.olay == QLatin1String("Darbe") ? QString() : r.point, r.at.toString("dd.MM"),
                               r.at.toString("HH:mm"), QVariant(), QVariant(), r.olay});
    } else if (ds == QLatin1String("turraporuqf")) {
        t.fields = {"Devriye", "Nokta", "Tarih", "Saat", "SaatBasla", "Sure", "Sira", "Aciklama"};
        int sira = 0;
        QString prevWho;
        for (const Reading& r : rs) {
            if (r.who != QStringLiteral("Ahmet Yılmaz"))
                continue;
            // Restarts at 1 on the first point and counts up otherwise; one patroller's rounds
            // never overlap (at most 8 × 12 = 96 minutes against 180), so each round counts 1 to
            // 8.
            sira = r.point == kPoints.first() ? 1 : sira + 1;
            QString note;
            // Patroller 0's rounds start at 20:00, 23:00, 02:00 and so on, so this note lands on
            // the fourth point of the 23:00 round and the next one on the last point of the 02:00
            // round.
            if (sira == 4 && r.roundStart.time().hour() == 23)
                note = QStringLiteral("Sıra Hata");
            if (r.point == kPoints.last() && r.roundStart.time().hour() == 2)
                note = QStringLiteral("Fazla 01:40");
            t.rows.append({r.who, r.point, QDateTime(r.at.date(), QTime(0, 0)), r.at.toString("HH:mm"),
                           r.roundStart.toString("HH:mm"), r.sure, double(sira), note});
        }
        // After this patroller's readings, one unvisited row is added for each of the eight
        // points.
        for (const QString& p : kPoints)
            t.rows.append({QStringLiteral("Tur Yapılmadı"), p, QDateTime(QDate(2026, 12, 12), QTime(0, 0)), "14:00",
                           "14:00", QVariant(), QVariant(), QStringLiteral("Kontrol Edilmemiş")});
    } else if (ds == QLatin1String("kontrolnoktaraporuqf")) {
        t.fields = {"Devriye", "Nokta", "Tarih", "Saat", "SaatBasla"};
        for (const QString& p : kPoints)
            t.rows.append({QStringLiteral("Tur Yapılmadı"), p, QDateTime(QDate(2026, 12, 12), QTime(0, 0)), "14:00", "14:00"});
        t.rows.append({"Zeynep Çelik", "Depo 3", QDateTime(QDate(2026, 12, 12), QTime(0, 0)), "17:00", "17:05"});
        t.rows.append({"Zeynep Çelik", "Jeneratör", QDateTime(QDate(2026, 12, 12), QTime(0, 0)), "17:00", "17:05"});
    }
    return t;
}
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: report-samples PROGRAM_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir rapor(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Rapor"));
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // Templates are processed in name order; chopped(5) removes the ".html" suffix to give the
    // base name shared by the three outputs.
    for (const QString& file : rapor.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        const QString base = file.chopped(5);
        ReportDocument doc(ReportTemplate::load(rapor.filePath(file)));
        // A fixed print time and fixed memo values keep the output files the same from one run to
        // the next.
        doc.setPrintTime(QDateTime(QDate(2026, 12, 13), QTime(9, 15)));
        doc.setMemos({{"Memo17", "11.12.2026 20:00"}, {"Memo18", "13.12.2026 08:00"},
                      {"Memo4", "11.12.2026 20:00"}, {"Memo5", "13.12.2026 08:00"},
                      {"Sirket", "Marmara Lojistik A.Ş. · Gebze Depo"}, {"Memo28", "1"}, {"Memo29", "8"},
                      {"Memo30", "48"}, {"Memo32", "1"}, {"Memo35", "0"}, {"Memo37", "1"}, {"Memo39", "Gece Turu"}});
        doc.setTable(doc.reportTemplate().datasetName(), tableFor(doc.reportTemplate().datasetName()));
        QString err;
        // Because of short-circuiting, a PDF failure skips the .xlsx file; either failure ends the
        // whole run, while a failure to write the HTML is ignored.
        if (!doc.writePdf(out + QLatin1Char('/') + base + QStringLiteral(".pdf"), &err) ||
            !doc.writeXlsx(out + QLatin1Char('/') + base + QStringLiteral(".xlsx"), &err)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(base), qPrintable(err));
            return 1;
        }
        QFile h(out + QLatin1Char('/') + base + QStringLiteral(".html"));
        if (h.open(QIODevice::WriteOnly))
            h.write(doc.toHtml().toUtf8());
        // Prints 0 rows when the document has no bound table.
        std::printf("%s: %d rows\n", qPrintable(base), int(doc.boundTable() ? doc.boundTable()->rowCount() : 0));
    }
    return 0;
}
