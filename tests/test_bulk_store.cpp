// The bulk paths to the server: many rows stored with bound values straight through the
// connection's native handle, and long listings read back the same way. Both must give
// exactly what Qt SQL gives.
#include "store/BulkInsert.h"
#include "store/DataModule.h"
#include "store/DirectQuery.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QStringList kColumns{QStringLiteral("Ad"), QStringLiteral("Gun"), QStringLiteral("Sayi"), QStringLiteral("Not1")};

struct Fx {
    TestContext tc{QStringLiteral("bulk")};
    Fx()
    {
        tc.open();
        for (const char* t : {"bulk_native", "bulk_portable"}) {
            tc.exec(QStringLiteral("drop table if exists %1").arg(QLatin1String(t)));
            tc.exec(QStringLiteral("create table %1 (Ad Varchar(60), Gun DateTime, Sayi Double, Not1 Text)")
                        .arg(QLatin1String(t)));
        }
    }
    QSqlDatabase& db() { return tc.ctx.data->db(); }
    // Every row of a table as text, in storing order.
    QStringList dump(const QString& table)
    {
        QStringList out;
        QSqlQuery q(db());
        EXPECT_TRUE(q.exec(QStringLiteral("select Ad, Gun, Sayi, Not1 from %1").arg(table)));
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << (q.isNull(c) ? QStringLiteral("NULL") : q.value(c).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

// Rows with Turkish texts, empty texts, NULLs of every kind, a text longer than a column
// buffer, dates at midnight and with a time, and numbers with fractions.
QVector<QVector<QVariant>> sampleRows(int n)
{
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < n; ++i) {
        QVector<QVariant> r;
        r << (i % 7 == 3 ? QVariant(QMetaType(QMetaType::QString))
                         : QVariant(QStringLiteral("Şükrü Çağlayan %1 ığüşöç İĞÜŞÖÇ").arg(i)));
        r << (i % 5 == 1 ? QVariant(QMetaType(QMetaType::QDateTime))
                         : QVariant(QDateTime(QDate(2026, 1, 1).addDays(i % 400), QTime(i % 24, i % 60))));
        r << (i % 9 == 4 ? QVariant(QMetaType(QMetaType::Double)) : QVariant(i * 1.25 - 100));
        r << (i == 18 ? QVariant(QString(5000, QLatin1Char('x'))) : QVariant(i % 11 == 0 ? QString(QLatin1String("")) : QStringLiteral("n%1").arg(i)));
        rows << r;
    }
    return rows;
}

TEST(BulkStore, NativeAndPortablePathsStoreTheSameRows)
{
    Fx f;
    // More rows than one statement takes, so full statements and a shorter last one run.
    const auto rows = sampleRows(2345);
    BulkInsert::insert(f.db(), QStringLiteral("bulk_native"), kColumns, rows);
    BulkInsert::insertPortable(f.db(), QStringLiteral("bulk_portable"), kColumns, rows);
    const QStringList native = f.dump(QStringLiteral("bulk_native"));
    ASSERT_EQ(native.size(), 2345);
    EXPECT_EQ(native, f.dump(QStringLiteral("bulk_portable")));
    EXPECT_EQ(f.tc.scalar(QStringLiteral("select count(*) from bulk_native where Ad is null")).toInt(), 335);
    EXPECT_EQ(f.tc.scalar(QStringLiteral("select Ad from bulk_native where Sayi=?"), {2 * 1.25 - 100}).toString(),
              QStringLiteral("Şükrü Çağlayan 2 ığüşöç İĞÜŞÖÇ"));
    EXPECT_EQ(f.tc.scalar(QStringLiteral("select Not1 from bulk_native where Sayi=?"), {88 * 1.25 - 100}).toString(),
              QString()) << "an empty text stays an empty text, not NULL";
    EXPECT_EQ(f.tc.scalar(QStringLiteral("select count(*) from bulk_native where Not1=''")).toInt(), 214);
}

TEST(BulkStore, RefusedRowsRaiseTheServersError)
{
    Fx f;
    try {
        BulkInsert::insert(f.db(), QStringLiteral("bulk_missing"), kColumns, sampleRows(3));
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("bulk_missing"))) << e.what();
    }
}

TEST(BulkRead, ReadsWhatQtSqlReads)
{
    Fx f;
    BulkInsert::insert(f.db(), QStringLiteral("bulk_native"), kColumns, sampleRows(300));
    const QString sql = QStringLiteral("select Ad, Gun, cast(Gun as date), Sayi, Not1 from bulk_native "
                                       "where Sayi>=? and Gun<? order by Sayi");
    const QVariantList binds{-90.0, QDateTime(QDate(2026, 6, 1), QTime(0, 0))};
    QSqlQuery q(f.db());
    ASSERT_TRUE(q.prepare(sql));
    for (const QVariant& b : binds)
        q.addBindValue(b);
    ASSERT_TRUE(q.exec());
    DirectQuery d(f.db(), sql, binds);
    int rows = 0;
    while (q.next()) {
        ASSERT_TRUE(d.next()) << "row " << rows;
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(d.isNull(c), q.isNull(c)) << "row " << rows << " column " << c;
            EXPECT_EQ(d.value(c), q.value(c)) << "row " << rows << " column " << c;
        }
        EXPECT_EQ(d.text(0), q.value(0).toString());
        EXPECT_EQ(d.date(2), q.value(2).toDate());
        EXPECT_EQ(d.number(3), q.value(3).toDouble());
        ++rows;
    }
    EXPECT_FALSE(d.next());
    EXPECT_GT(rows, 100);
    // The long text (row 18) came through whole, and so did the next column.
    DirectQuery longText(f.db(), QStringLiteral("select Not1, Ad from bulk_native where Sayi=?"), {18 * 1.25 - 100});
    ASSERT_TRUE(longText.next());
    EXPECT_EQ(longText.text(0).size(), 5000);
    EXPECT_TRUE(longText.text(1).startsWith(QStringLiteral("Şükrü")));
}

TEST(BulkRead, AStatementTheServerRefusesThrows)
{
    Fx f;
    EXPECT_THROW({ DirectQuery q(f.db(), QStringLiteral("select Nothing from bulk_native")); }, DbError);
}

} // namespace

// A value the bulk store has no column form for is refused, never written as 0; texts,
// numbers, dates and NULLs are taken as Qt SQL would bind them.
TEST(BulkStore, ValuesOfEveryKindOrARefusal)
{
    using V = BulkInsert::Value;
    const QVariant text(QStringLiteral("1234")), nullText{QString()}, number(qlonglong(42)), flag(true),
        day(QDate(2026, 12, 13)), moment(QDateTime(QDate(2026, 12, 13), QTime(8, 30)));
    EXPECT_EQ(V::of(text).kind, V::Text);
    EXPECT_EQ(V::of(nullText).kind, V::Null);
    EXPECT_EQ(V::of(QVariant()).kind, V::Null);
    EXPECT_EQ(V::of(number).kind, V::Number);
    EXPECT_EQ(V::of(number).number, 42);
    EXPECT_EQ(V::of(flag).number, 1);
    EXPECT_EQ(V::of(day).kind, V::DateTime);
    EXPECT_EQ(V::of(moment).time, QTime(8, 30));
    for (const QVariant& v : {QVariant(QByteArray("1234")), QVariant(QTime(8, 30)), QVariant(QStringList{"a"})})
        EXPECT_THROW(V::of(v), std::invalid_argument) << v.typeName();
}
