#include "reports/PatrolReport.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

namespace PatrolReport {

namespace {
// Minutes after midnight of an "HH:MM" text; -1 when it is not one. (A month holds tens of
// thousands of readings; this is much cheaper than a format-driven parse.)
int hhmmMinutes(QStringView s)
{
    s = s.trimmed();
    if (s.size() != 5 || s[2] != QLatin1Char(':'))
        return -1;
    const auto digit = [&](int i) { return s[i].isDigit() ? s[i].digitValue() : -100; };
    const int h = digit(0) * 10 + digit(1), m = digit(3) * 10 + digit(4);
    return h < 0 || h > 23 || m < 0 || m > 59 ? -1 : h * 60 + m;
}

// A date value and an HH:MM text as one date-time; invalid when either is missing.
QDateTime joined(const QVariant& date, const QString& hhmm)
{
    const QDate d = date.toDate();
    const int m = hhmmMinutes(hhmm);
    if (!d.isValid() || m < 0)
        return QDateTime();
    return QDateTime(d, QTime(m / 60, m % 60));
}

// "dd.MM" of a date.
QString dayMonth(const QDate& d)
{
    if (!d.isValid())
        return QString();
    const QChar out[5] = {QChar(u'0' + d.day() / 10), QChar(u'0' + d.day() % 10), QLatin1Char('.'),
                          QChar(u'0' + d.month() / 10), QChar(u'0' + d.month() % 10)};
    return QString(out, 5);
}
}

int run(DataModule& dm, const ReportRange& range, const QString& penText, const NameList& names,
        ProgressSink& progress)
{
    prepareScratchTable(dm, QStringLiteral("devriyeraporu"), {QStringLiteral("Sure Varchar(12)")});
    // The columns the report reads; a month has tens of thousands of rows.
    Dataset& rows = openMovementQuery(dm, range, penText, QStringLiteral("and Olay is null"), {},
                                      QStringLiteral("Kayitno, Tarih, Zaman"),
                                      QStringLiteral("ADI, SOYADI, Nokta, Tarih, Saat, Olay, Kayitno, TarihBasla, SaatBasla"));

    const int cAdi = rows.fieldIndex(QStringLiteral("ADI")), cSoyadi = rows.fieldIndex(QStringLiteral("SOYADI")),
              cNokta = rows.fieldIndex(QStringLiteral("Nokta")), cTarih = rows.fieldIndex(QStringLiteral("Tarih")),
              cSaat = rows.fieldIndex(QStringLiteral("Saat")), cOlay = rows.fieldIndex(QStringLiteral("Olay")),
              cKayit = rows.fieldIndex(QStringLiteral("Kayitno")),
              cTB = rows.fieldIndex(QStringLiteral("TarihBasla")), cSB = rows.fieldIndex(QStringLiteral("SaatBasla"));

    progress.start(rows.recordCount());
    BatchInserter out(dm, QStringLiteral("devriyeraporu"),
                      {QStringLiteral("Devriye"), QStringLiteral("Nokta"), QStringLiteral("Tarih"),
                       QStringLiteral("Saat"), QStringLiteral("Sure"), QStringLiteral("Aciklama"),
                       QStringLiteral("SaatBasla"), QStringLiteral("TarihBasla"), QStringLiteral("Zaman")});

    // The round of the previous movement row and its reading.
    QVariant prevKayit, prevStartDate;
    QString prevStartTime;
    QDateTime prevReading;
    bool havePrev = false;

    for (int i = 0; i < rows.recordCount(); ++i) {
        progress.step(i + 1);
        const QVector<QVariant>& r = rows.rowValues(i);
        const QString saat = r[cSaat].toString();
        const QString saatBasla = r[cSB].toString();
        const QDateTime reading = joined(r[cTarih], saat);
        const bool sameRound = havePrev && r[cKayit] == prevKayit && r[cTB] == prevStartDate &&
                               saatBasla == prevStartTime;
        const QDateTime reference = sameRound ? prevReading : joined(r[cTB], saatBasla);

        const QString who = r[cAdi].toString() + QLatin1Char(' ') + r[cSoyadi].toString();
        const int copies = names.matches(who);
        if (copies > 0) {
            if (!reading.isValid())
                throw ReportError(QStringLiteral("'%1 %2' is not a valid date and time")
                                      .arg(r[cTarih].toDate().toString(QStringLiteral("dd.MM.yyyy")), saat));
            if (!reference.isValid())
                throw ReportError(QStringLiteral("' ' is not a valid date and time (reading of %1 at %2 %3 has no round start)")
                                      .arg(who, reading.toString(QStringLiteral("dd.MM.yyyy")), saat));
            const QString olay = r[cOlay].toString();
            const QVariantList values{
                who.left(40),
                r[cNokta].toString(),
                dayMonth(reading.date()),
                saat.left(5),
                durationText(reading, reference),
                r[cOlay].isNull() ? QStringLiteral("*OK*") : olay.left(20),
                saatBasla.left(5),
                dayMonth(r[cTB].toDate()),
                zamanDays(reading),
            };
            for (int k = 0; k < copies; ++k)
                out.add(values);
        }
        prevKayit = r[cKayit];
        prevStartDate = r[cTB];
        prevStartTime = saatBasla;
        prevReading = reading;
        havePrev = true;
    }
    out.flush();
    rows.close();
    progress.finish();

    Dataset& listing = dm.ds(QStringLiteral("DevriyeRaporuQ"));
    listing.setSql(QStringLiteral("select * from devriyeraporu order by Zaman"));
    listing.open();
    return out.written();
}

ReportDocument document(const AppContext& ctx, DataModule& dm, const ReportRange& range)
{
    Dataset& listing = dm.ds(QStringLiteral("DevriyeRaporuQ"));
    if (!listing.isOpen()) {
        listing.setSql(QStringLiteral("select * from devriyeraporu order by Zaman"));
        listing.open();
    }
    return ReportOutput::prepare(ctx, QString::fromLatin1(kTemplate),
                                 {{QStringLiteral("Memo17"), range.startText},
                                  {QStringLiteral("Memo18"), range.endText},
                                  {QStringLiteral("Sirket"), companyText(dm)}},
                                 QString::fromLatin1(kDataset), ReportTable::fromDataset(listing));
}
}
