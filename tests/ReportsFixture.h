/*
 * Test helpers that write patrol readings and patrollers straight into the gcdata and devriye
 * tables. Move holds one reading. addMove derives the columns the processing would fill from it:
 * the name joined from first and last name, the round start split into date, time and minutes, and
 * the Zaman value.
 */
#pragma once
// Movement rows for report tests, written straight into GcData as the processing writes them.
#include "tests/support/TestSupport.h"
#include "base/CalendarTime.h"

#include <QDate>
#include <QString>
#include <QVariant>

struct Move {
    QString adi, soyadi, nokta;
    QDate date;            // reading date
    QString saat;          // reading time HH:MM
    qint64 kayitno = 1;    // patroller's record number
    QDate startDate;       // round start (TarihBasla)
    QString startSaat;     // round start (SaatBasla)
    QString terminal = QStringLiteral("1");
    QVariant olay;         // null: a plain checkpoint reading
    QString kartno = QStringLiteral("00A0000001");
    QString sure;
};

inline qint64 zamanOf(const QDate& d, const QString& hhmm)
{
    int h = 0, m = 0;
    CalendarTime::hourAndMinute(hhmm, h, m);
    return CalendarTime::zaman(d, h, m);
}

inline void addMove(TestContext& t, const Move& m)
{
    // The next KIMLIK is max + 1, or 1 on an empty table; rows are added one at a time, so no two
    // calls race.
    const qint64 kimlik = t.scalar(QStringLiteral("select coalesce(max(KIMLIK),0)+1 from gcdata")).toLongLong();
    // A missing round start date falls back to the reading date. An unparsable start time counts
    // as midnight and 0 minutes, while "07:30" gives SaatBaslaN 450.
    const QDate sd = m.startDate.isValid() ? m.startDate : m.date;
    const QTime st = QTime::fromString(m.startSaat, QStringLiteral("HH:mm"));
    t.exec(QStringLiteral("insert into gcdata (KIMLIK,Adi,Soyadi,AdSoyad,Kartno,Nokta,Tarih,Saat,Kayitno,Terminal,"
                          "DevriyeTarih,Sure,Olay,TarihBasla,SaatBasla,SaatBaslaN,Zaman) "
                          "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
           {kimlik, m.adi, m.soyadi, m.adi + QLatin1Char(' ') + m.soyadi, m.kartno, m.nokta, QDateTime(m.date, QTime(0, 0)),
            m.saat, m.kayitno, m.terminal, QDateTime(sd, st.isValid() ? st : QTime(0, 0)), m.sure, m.olay,
            QDateTime(sd, QTime(0, 0)), m.startSaat, st.isValid() ? st.hour() * 60 + st.minute() : 0,
            double(zamanOf(m.date, m.saat))});
}

inline void addPatroller(TestContext& t, qint64 kayitno, const QString& adi, const QString& soyadi)
{
    // The card number is "AA" plus the record number padded to eight digits: 12 gives AA00000012.
    t.exec(QStringLiteral("insert into devriye (Kayitno,Kartno,Adi,Soyadi) values (?,?,?,?)"),
           {kayitno, QStringLiteral("AA%1").arg(kayitno, 8, 10, QLatin1Char('0')), adi, soyadi});
}
