// The movement list of the reports window: filters, workbook, first-point scan, impact count.
#include "reports/FirstPointScan.h"
#include "reports/MovementList.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "tests/ReportsFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QStringList listed(DataModule& dm, const QString& field = QStringLiteral("Nokta"))
{
    QStringList out;
    Dataset& q = dm.AralikQ();
    for (int r = 0; r < q.recordCount(); ++r)
        out << q.valueAt(r, q.fieldIndex(field)).toString();
    return out;
}

QString unzipped(const QString& path, const QString& member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, member});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

TEST(MovementList, FiltersAndRoundStartRange)
{
    TestContext t(QStringLiteral("mlf"));
    t.open();
    const QDate d9(2026, 12, 9), d10(2026, 12, 10), d11(2026, 12, 11);
    addMove(t, {"Ayşe", "Kaya", "Giriş", d10, "08:10", 1, d10, "08:00"});
    addMove(t, {"Kayahan", "Demir", "Depo", d10, "09:10", 2, d10, "09:00"});
    addMove(t, {"Ece", "O'Neil", "Çatı", d10, "10:10", 3, d10, "10:00"});
    // A round started on the last day of the range, read after midnight: listed.
    addMove(t, {"Ece", "O'Neil", "Gece", d11, "00:20", 3, d10, "23:50"});
    // A reading inside the range whose round started the day before: not listed.
    addMove(t, {"Ece", "O'Neil", "Dün", d10, "00:10", 3, d9, "23:40"});

    DataModule& dm = *t.ctx.data;
    MovementFilter f;
    f.from = d10;
    f.to = d10;
    ASSERT_TRUE(MovementList::refresh(dm, f));
    EXPECT_EQ(listed(dm), (QStringList{"Giriş", "Depo", "Çatı", "Gece"}));

    f.name = QStringLiteral("ay");   // substring, any position, letter case as the collation says
    ASSERT_TRUE(MovementList::refresh(dm, f));
    EXPECT_EQ(listed(dm), (QStringList{"Giriş", "Depo"}));
    f.name.clear();
    f.surname = QStringLiteral("O'N");   // a quote is a character to look for
    ASSERT_TRUE(MovementList::refresh(dm, f));
    EXPECT_EQ(listed(dm), (QStringList{"Çatı", "Gece"}));
    f.surname.clear();
    f.checkpoint = QStringLiteral("ep");
    f.card = QStringLiteral("00A0");
    ASSERT_TRUE(MovementList::refresh(dm, f));
    EXPECT_EQ(listed(dm), QStringList{"Depo"});
    f.checkpoint.clear();
    f.card.clear();
    f.from = d9;
    ASSERT_TRUE(MovementList::refresh(dm, f));
    EXPECT_EQ(listed(dm).size(), 5);

    t.ctx.gridMode = QStringLiteral(" Fast\r\n");
    EXPECT_TRUE(MovementList::isFastLayout(t.ctx));
    t.ctx.gridMode = QStringLiteral("Normal\r\n");
    EXPECT_FALSE(MovementList::isFastLayout(t.ctx));
}

// "%", "_", a backslash and the escape character "!" in the typed text are characters to look for,
// not patterns.
TEST(MovementList, FilterTextIsMatchedAsTyped)
{
    TestContext t(QStringLiteral("mlesc"));
    t.open();
    const QDate d(2026, 12, 10);
    const char* const points[] = {"Kat %50", "Kat 150", "A_B", "AXB", "C:\\Depo", "C:Depo", "Dikkat!", "Dikkat"};
    int n = 0;
    for (const char* p : points)
        addMove(t, {"Ali", "Kaya", p, d, "08:10", ++n, d, "08:00"});
    struct Case {
        const char* typed;
        QStringList listed;
    };
    const Case cases[] = {
        {"%", {"Kat %50"}},
        {"%5", {"Kat %50"}},
        {"_", {"A_B"}},
        {"A_B", {"A_B"}},
        {"\\", {"C:\\Depo"}},
        {":\\D", {"C:\\Depo"}},
        {"!", {"Dikkat!"}},
        {"t!", {"Dikkat!"}},
        {"!%", {}},
        {"Kat ", {"Kat %50", "Kat 150"}},
    };
    DataModule& dm = *t.ctx.data;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MovementFilter f;
        f.from = f.to = d;
        f.checkpoint = QString::fromUtf8(c.typed);
        ASSERT_TRUE(MovementList::refresh(dm, f));
        EXPECT_EQ(listed(dm), c.listed);
    }
}

TEST(MovementList, WorkbookHeadingsRowTwoEmptyDataFromRowThree)
{
    TestContext t(QStringLiteral("mlx"));
    t.open();
    const QDate d(2026, 12, 10);
    addMove(t, {"Ali", "Kaya", "Giriş", d, "08:10", 1, d, "08:00", "1", QVariant(), "00A0000001", "00:10"});
    addMove(t, {"Ali", "Kaya", "Depo", d, "08:20", 1, d, "08:00", "1", QStringLiteral("Kapı Açık"), "00A0000002"});
    addMove(t, {"Ece", "Su", "Çatı", d, "09:05", 2, d, "09:00"});
    MovementFilter f;
    f.from = f.to = d;
    ASSERT_TRUE(MovementList::refresh(*t.ctx.data, f));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Hareketler.xlsx"));
    MovementList::writeWorkbook(MovementList::workbookHeadings(t.ctx.language.section(QStringLiteral("RaporlarFRM"))), t.ctx.data->AralikQ(), path);

    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString sst = unzipped(path, QStringLiteral("xl/sharedStrings.xml"));
    QStringList strings;
    static const QRegularExpression si(QStringLiteral("<t[^>]*>([^<]*)</t>"));
    for (auto it = si.globalMatch(sst); it.hasNext();)
        strings << it.next().captured(1);
    // Rows present: 1 (headings), 3, 4, 5; row 2 empty.
    QStringList rows;
    static const QRegularExpression rowRe(QStringLiteral("<row r=\"(\\d+)\""));
    for (auto it = rowRe.globalMatch(sheet); it.hasNext();)
        rows << it.next().captured(1);
    EXPECT_EQ(rows, (QStringList{"1", "3", "4", "5"}));
    auto cell = [&](const QString& ref) {
        const QRegularExpression c(QStringLiteral("<c r=\"%1\"([^>]*)>(?:<v>([^<]*)</v>)?").arg(ref));
        const QRegularExpressionMatch m = c.match(sheet);
        if (!m.hasMatch())
            return QString();
        if (m.captured(1).contains(QLatin1String("t=\"s\"")))
            return strings.value(m.captured(2).toInt());
        return QStringLiteral("#") + m.captured(2);   // a number
    };
    EXPECT_EQ(cell(QStringLiteral("A1")), QStringLiteral("Adı"));
    EXPECT_EQ(cell(QStringLiteral("H1")), QStringLiteral("Olay"));
    EXPECT_EQ(cell(QStringLiteral("A3")), QStringLiteral("Ali"));
    EXPECT_EQ(cell(QStringLiteral("B3")), QStringLiteral("Kaya"));
    EXPECT_EQ(cell(QStringLiteral("C3")), QStringLiteral("00A0000001"));
    EXPECT_EQ(cell(QStringLiteral("D3")), QStringLiteral("Giriş"));
    EXPECT_EQ(cell(QStringLiteral("E3")), QStringLiteral("#46366"));   // a date value
    EXPECT_TRUE(cell(QStringLiteral("F3")).startsWith(QStringLiteral("#0.3402")));   // 08:10 as a time
    EXPECT_EQ(cell(QStringLiteral("G3")), QStringLiteral("00:10"));
    EXPECT_EQ(cell(QStringLiteral("H4")), QStringLiteral("Kapı Açık"));
    EXPECT_EQ(cell(QStringLiteral("D5")), QStringLiteral("Çatı"));
}

TEST(MovementList, FirstPointScanMovesRoundStarts)
{
    TestContext t(QStringLiteral("mlp"));
    t.open();
    t.exec(QStringLiteral("insert into nokta (Kayitno,Kartno,Adi,IlkNokta) values (1,'K1','P','E'),(2,'K2','A','H'),"
                          "(3,'K3','B','H'),(4,'K4','Q',''),(5,'K5','C','H')"));
    const QDate d(2026, 12, 10);
    // One patroller's readings P, A, B, Q, C, all in a round started by the card at 07:00.
    const char* points[] = {"P", "A", "B", "Q", "C"};
    const char* times[] = {"08:00", "08:10", "08:20", "09:00", "09:15"};
    for (int i = 0; i < 5; ++i)
        addMove(t, {"Ali", "Kaya", points[i], d, times[i], 1, d, "07:00", "1", QVariant(),
                    QStringLiteral("00K%1").arg(i), QStringLiteral("99:99")});

    Dataset& q = t.ctx.data->add(QStringLiteral("Kontrol"));
    auto state = [&]() {
        QStringList out;
        q.setSql(QStringLiteral("select Nokta, SaatBasla, SaatBaslaN, DevriyeTarih, Sure from gcdata order by Zaman"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            out << q.text(QStringLiteral("Nokta")) + QLatin1Char(' ') + q.text(QStringLiteral("SaatBasla")) + QLatin1Char(' ') +
                       q.text(QStringLiteral("SaatBaslaN")) + QLatin1Char(' ') +
                       q.value(QStringLiteral("DevriyeTarih")).toDateTime().toString(QStringLiteral("dd.MM HH:mm")) +
                       QLatin1Char(' ') + q.text(QStringLiteral("Sure"));
        return out;
    };
    const QStringList before = state();
    NullProgress p;
    // A wrong code changes nothing.
    EXPECT_FALSE(MovementList::firstPointScan(t.ctx, d, d, QStringLiteral("nerf"), p));
    EXPECT_EQ(state(), before);

    ASSERT_TRUE(MovementList::firstPointScan(t.ctx, d, d, QStringLiteral("nerfu"), p));
    EXPECT_EQ(state(), (QStringList{
                           "P 08:00 480 10.12 08:00 ",
                           "A 08:00 480 10.12 08:00 ",
                           "B 08:00 480 10.12 08:00 00:20",
                           "Q 09:00 540 10.12 09:00 ",
                           "C 09:00 540 10.12 09:00 00:15",
                       }));
}

// The scan stores all its changes or none: a statement refused half-way (here by a trigger on
// one row, after earlier statements changed others) leaves every row as it was, and the list
// shows the old rows. Also: the reading of the round read before the range (found through its
// round start, which lies in the range) gives up its elapsed time.
TEST(MovementList, FirstPointScanStoresAllOrNothing)
{
    TestContext t(QStringLiteral("mlpa"));
    t.open();
    t.exec(QStringLiteral("insert into nokta (Kayitno,Kartno,Adi,IlkNokta) values (1,'K1','P','E'),(2,'K2','A','H')"));
    const QDate d9(2026, 12, 9), d(2026, 12, 10);
    // Read on the 9th, yet its round started on the 10th at 08:00 (a reader whose clock was
    // set back): outside the range, it holds the elapsed time of the round P starts.
    addMove(t, {"Ali", "Kaya", "A", d9, "23:59", 1, d, "08:00", "1", QVariant(), "00K0", "00:30"});
    const char* times[] = {"08:00", "08:10", "08:20", "08:30", "08:40", "08:50"};
    for (int i = 0; i < 6; ++i)
        addMove(t, {"Ali", "Kaya", i == 0 ? "P" : "A", d, times[i], 1, d, "07:00", "1", QVariant(),
                    QStringLiteral("00K%1").arg(i + 1), QStringLiteral("99:99")});
    addMove(t, {"Can", "Su", "P", d, "09:00", 2, d, "08:55", "1", QVariant(), "00K9", ""});

    auto state = [&t]() {
        QStringList out;
        QSqlQuery q(t.ctx.data->db());
        q.exec(QStringLiteral("select KIMLIK, TarihBasla, SaatBasla, SaatBaslaN, DevriyeTarih, coalesce(Sure, '~') "
                              "from gcdata order by KIMLIK"));
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < 6; ++c)
                cells << q.value(c).toString();
            out << cells.join(QLatin1Char(' '));
        }
        return out;
    };
    const QStringList before = state();
    MovementFilter f;
    f.from = f.to = d;
    auto listedStarts = [&]() {
        EXPECT_TRUE(MovementList::refresh(*t.ctx.data, f));
        return listed(*t.ctx.data, QStringLiteral("SaatBasla"));
    };
    const QStringList listBefore = listedStarts();

    // The sixth row written is refused: five were changed by then, one statement each.
    QSqlQuery ddl(t.ctx.data->db());
    ASSERT_TRUE(ddl.exec(QStringLiteral("create trigger refuse_one before update on gcdata for each row begin "
                                        "if new.KIMLIK = 6 then signal sqlstate '45000' set message_text = 'refused'; "
                                        "end if; end")))
        << ddl.lastError().text().toStdString();
    NullProgress p;
    EXPECT_THROW(FirstPointScan::run(t.ctx.data->db(), d, d, p, 1), DbError);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(listedStarts(), listBefore);

    // Through the window's function the error comes out as it is; still nothing changed.
    EXPECT_THROW(MovementList::firstPointScan(t.ctx, d, d, QStringLiteral("nerfu"), p), DbError);
    EXPECT_EQ(state(), before);

    ASSERT_TRUE(ddl.exec(QStringLiteral("drop trigger refuse_one")));
    FirstPointScan::Summary summary;
    ASSERT_TRUE(MovementList::firstPointScan(t.ctx, d, d, QStringLiteral("nerfu"), p, &summary));
    EXPECT_EQ(summary.scanned, 7);
    EXPECT_EQ(summary.moved, 7);     // Ali's six readings and Can's first point
    EXPECT_EQ(summary.updated, 8);   // and the reading of the 9th that gave up its elapsed time
    const QStringList after = state();
    ASSERT_EQ(after.size(), 8);
    EXPECT_TRUE(after[0].endsWith(QStringLiteral(" ~"))) << after[0].toStdString();
    EXPECT_TRUE(after[0].contains(QStringLiteral("2026-12-10T08:00:00.000"))) << after[0].toStdString();
    for (int i = 1; i < 6; ++i) {
        EXPECT_TRUE(after[i].contains(QStringLiteral(" 08:00 480 2026-12-10T08:00:00.000 ~"))) << after[i].toStdString();
    }
    EXPECT_TRUE(after[6].endsWith(QStringLiteral(" 08:00 480 2026-12-10T08:00:00.000 00:50"))) << after[6].toStdString();
    EXPECT_TRUE(after[7].endsWith(QStringLiteral(" 09:00 540 2026-12-10T09:00:00.000 00:00"))) << after[7].toStdString();
    EXPECT_EQ(listedStarts(), (QStringList{"08:00", "08:00", "08:00", "08:00", "08:00", "08:00", "08:00", "09:00"}));
}

TEST(MovementList, ImpactCountOfTheMonthByRoundStart)
{
    TestContext t(QStringLiteral("mli"));
    t.open();
    t.ctx.impactLabel = QStringLiteral("Darbe");
    const QDate today(2026, 12, 13);
    for (int i = 0; i < 20; ++i)
        addMove(t, {"Ali", "Kaya", "", today, QStringLiteral("10:%1").arg(i, 2, 10, QLatin1Char('0')), 1, QDate(2026, 12, 1),
                    "08:00", "1", QStringLiteral("Darbe")});
    // Not counted: a round of the previous month, an event, a round of next month.
    addMove(t, {"Ali", "Kaya", "", QDate(2026, 12, 1), "00:30", 1, QDate(2026, 11, 30), "23:00", "1", QStringLiteral("Darbe")});
    addMove(t, {"Ali", "Kaya", "Depo", today, "11:00", 1, today, "08:00", "1", QStringLiteral("Kapı Açık")});
    addMove(t, {"Ali", "Kaya", "", QDate(2027, 1, 1), "00:30", 1, QDate(2027, 1, 1), "00:00", "1", QStringLiteral("Darbe")});
    EXPECT_EQ(MovementList::impactCount(t.ctx, today), 20);
    addMove(t, {"Ali", "Kaya", "", today, "12:00", 1, QDate(2026, 12, 31), "08:00", "1", QStringLiteral("Darbe")});
    EXPECT_EQ(MovementList::impactCount(t.ctx, today), 21);
}
