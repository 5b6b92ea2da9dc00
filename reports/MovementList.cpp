/*
 * Filters gcdata movement rows into the shared AralikQ dataset and serves that dataset as the
 * print document, the CSV table and the xlsx workbook. It also gates the first-point scan behind
 * an access code and counts the month's impact records. refresh() must open AralikQ before
 * document() or the workbook can see rows, since both read the dataset as last opened; run() calls
 * them in that order.
 */
#include "reports/MovementList.h"

#include "base/AppContext.h"
#include "base/LanguageTable.h"
#include "base/UserInterface.h"
#include "store/Schema.h"
#include "reports/FirstPointScan.h"
#include "reports/ReportDescriptor.h"
#include "reports/ReportParameters.h"
#include "reports/XlsxBook.h"
#include "store/DataModule.h"
#include "store/Dataset.h"


namespace MovementList {

// The typed text as a LIKE pattern that matches it literally anywhere in the column: the
// pattern characters "%" and "_" and the escape character itself are escaped. "!" is the
// escape character because it means the same under every sql_mode (a backslash does not
// with NO_BACKSLASH_ESCAPES).
QString containsPattern(const QString& typed)
{
    // Example: typed 10%_a! becomes %10!%!_a!!%.
    QString p;
    p.reserve(typed.size() + 2);
    p += QLatin1Char('%');
    for (const QChar c : typed) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!'))
            p += QLatin1Char('!');
        p += c;
    }
    p += QLatin1Char('%');
    return p;
}

// Binds follow the placeholders: the non-empty text filters in the array's order, then the two
// dates. Only the fixed column names enter the SQL text; typed text goes in as bound patterns. An
// empty filter adds no condition, so NULLs in that column are kept too.
bool refresh(DataModule& dm, const MovementFilter& f, QString* error)
{
    QString sql = QStringLiteral("select * from gcdata where Kartno is not null");
    QVariantList binds;
    const QPair<const char*, const QString*> filters[] = {
        {"Adi", &f.name}, {"Soyadi", &f.surname}, {"Kartno", &f.card}, {"Nokta", &f.checkpoint}};
    for (const auto& [column, text] : filters) {
        if (text->isEmpty())
            continue;
        sql += QStringLiteral(" and %1 like ? escape '!'").arg(QLatin1String(column));
        binds << containsPattern(*text);
    }
    sql += QStringLiteral(" and TarihBasla >= ? and TarihBasla <= ? order by Kayitno, Zaman");
    binds << f.from << f.to;
    Dataset& list = dm.AralikQ();
    try {
        list.setSql(sql, binds);
        list.open();
        return true;
    } catch (const DbError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool isFastLayout(const AppContext& ctx)
{
    return ctx.gridModeWord() == QLatin1String("Fast");
}

const ReportDescriptor& descriptor() { return Reports::movements(); }

// An unopened AralikQ gives an empty table, so the print shows no rows instead of reading a closed
// dataset.
ReportDocument document(const AppContext& ctx, DataModule& dm)
{
    Dataset& list = dm.AralikQ();
    return ReportOutput::prepare(ctx, QString::fromLatin1(descriptor().templateBase), {},
                                 QString::fromLatin1(descriptor().templateDataset),
                                 list.isOpen() ? ReportTable::fromDataset(list) : ReportTable());
}

// An option not given reads as an empty text, which refresh() skips; only the dates of the range's
// ends are used.
ReportResult run(AppContext& ctx, const ReportRequest& request, ProgressSink&)
{
    MovementFilter f;
    f.name = request.options.value(QStringLiteral("--adi"));
    f.surname = request.options.value(QStringLiteral("--soyadi"));
    f.card = request.options.value(QStringLiteral("--kartno"));
    f.checkpoint = request.options.value(QStringLiteral("--nokta"));
    f.from = request.range.start.date();
    f.to = request.range.end.date();
    DataModule& dm = *ctx.data;
    QString error;
    if (!refresh(dm, f, &error))
        throw ReportError(QStringLiteral("The movement list could not be read.") +
                          (error.isEmpty() ? QString() : QLatin1Char(' ') + error));
    ReportResult result;
    result.document = document(ctx, dm);
    // The CSV copies the table the document bound when there is one, else it is built from
    // AralikQ.
    if (const ReportTable* t = result.document.boundTable())
        result.csv = *t;
    else
        result.csv = ReportTable::fromDataset(dm.AralikQ());
    result.rows = result.csv.rowCount();
    // The list's own workbook (headings in row 1, the rows from row 3), the one the reports
    // window's Excel button writes.
    result.writeWorkbook = [&ctx, &dm](const QString& path) {
        QStringList headings;
        try {
            headings = workbookHeadings(ctx.language.section(QString::fromLatin1(descriptor().windowName)));
        } catch (const LanguageError& e) {
            throw ReportError(QString::fromUtf8(e.what()));
        }
        writeWorkbook(headings, dm.AralikQ(), path);
    };
    result.summary = QStringLiteral("Movements with round start %1 - %2: %3 rows")
                         .arg(f.from.toString(QStringLiteral("dd.MM.yyyy")), f.to.toString(QStringLiteral("dd.MM.yyyy")))
                         .arg(result.rows);
    return result;
}

// Eight texts, one per column that writeWorkbook fills.
QStringList workbookHeadings(const TextSection& raporlar)
{
    QStringList out;
    for (int i = 0; i < 8; ++i)
        out << raporlar.text(26 + i);
    return out;
}

// Row index 0 holds bold headings, index 1 stays empty, and list row r goes to index r + 2. Column
// 3 (Nokta) is 22 wide, the rest 14. A column missing from the dataset, or a NULL value, leaves
// its cell empty.
void writeWorkbook(const QStringList& headings, const Dataset& list, const QString& path)
{
    XlsxBook book;
    QString error;
    if (!book.open(path, QStringLiteral("Hareketler"), &error))
        throw ReportError(error);
    for (int c = 0; c < headings.size(); ++c) {
        book.text(0, c, headings[c], XlsxBook::Bold);
        book.columnWidth(c, c == 3 ? 22 : 14);
    }
    const int cols[] = {list.fieldIndex(QStringLiteral("Adi")),   list.fieldIndex(QStringLiteral("Soyadi")),
                        list.fieldIndex(QStringLiteral("Kartno")), list.fieldIndex(QStringLiteral("Nokta")),
                        list.fieldIndex(QStringLiteral("Tarih")),  list.fieldIndex(QStringLiteral("Saat")),
                        list.fieldIndex(QStringLiteral("Sure")),   list.fieldIndex(QStringLiteral("Olay"))};
    for (int r = 0; r < list.recordCount(); ++r) {
        const QVector<QVariant>& v = list.rowValues(r);
        const int row = r + 2;
        for (int c = 0; c < 8; ++c) {
            if (cols[c] < 0)
                continue;
            const QVariant& x = v[cols[c]];
            if (x.isNull())
                continue;
            // Tarih becomes a date serial only when the value is a date or date-time; otherwise it
            // is written as text.
            if (c == 4 && (x.typeId() == QMetaType::QDateTime || x.typeId() == QMetaType::QDate)) {
                book.serial(row, c, XlsxBook::serialOf(x.toDateTime()), QStringLiteral("dd.mm.yyyy"));
            } else if (c == 5) {
                // An "HH:mm" text becomes a fraction of a day: 10:30 is 37,800,000 ms / 86,400,000
                // = 0.4375. Any other text stays text.
                const QTime t = QTime::fromString(x.toString(), QStringLiteral("HH:mm"));
                if (t.isValid())
                    book.serial(row, c, t.msecsSinceStartOfDay() / 86400000.0, QStringLiteral("hh:mm"));
                else
                    book.text(row, c, x.toString());
            } else {
                book.text(row, c, x.toString());
            }
        }
    }
    if (!book.close(&error))
        throw ReportError(error);
}

bool firstPointScan(AppContext& ctx, const QDate& from, const QDate& to, const QString& accessCode,
                    ProgressSink& progress, FirstPointScan::Summary* summary)
{
    // A wrong code returns before any database work.
    if (!ctx.settings.checkFirstPointCode(accessCode))
        return false;
    const FirstPointScan::Summary s = FirstPointScan::run(ctx.data->db(), from, to, progress);
    if (summary)
        *summary = s;
    return true;
}

int impactCount(AppContext& ctx, const QDate& today)
{
    // The span is half-open, from the month's first day to the next month's first day. An empty
    // result counts as 0, and UpdateQ is closed afterwards.
    const QDate first(today.year(), today.month(), 1);
    Dataset& q = ctx.data->UpdateQ();
    q.setSql(QStringLiteral("select count(*) as n from gcdata where TarihBasla >= ? and TarihBasla < ? and Olay = ?"),
             {first, first.addMonths(1), Schema::storedImpactLabel(ctx.impactLabel)});
    q.open();
    const int n = q.isEmpty() ? 0 : q.valueAt(0, 0).toInt();
    q.close();
    return n;
}
}
