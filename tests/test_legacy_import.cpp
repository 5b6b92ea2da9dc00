// The import of the older dBASE edition: its tables (written here with shapelib), its readings
// file and its terminal settings, against the private MariaDB server.
#include "app/ui/StartupWindows.h"
#include "base/PendingReadings.h"
#include "store/DataModule.h"
#include "store/DbfTable.h"
#include "store/LegacyImport.h"
#include "store/ui/UpdateFRM.h"
#include "tests/support/DbfFixture.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QtEndian>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
const std::vector<DbfField> kDevriye = {{"ADI", 'C', 20}, {"SOYADI", 'C', 20}, {"KARTNO", 'C', 10}};
const std::vector<DbfField> kNokta = {{"ILKNOKTA", 'C', 1}, {"ADI", 'C', 20}, {"KARTNO", 'C', 10}};
const std::vector<DbfField> kOlay = {{"ADI", 'C', 20}, {"KARTNO", 'C', 10}};
const std::vector<DbfField> kTurTanim = {{"KAYITNO", 'N', 6},  {"ADI", 'C', 20},      {"BASLATOL", 'N', 6},
                                         {"BITTOL", 'N', 6},   {"NOKTA", 'C', 20},    {"NOKTASAY", 'N', 6},
                                         {"ENAZ", 'C', 5},     {"ENFAZLA", 'C', 5},   {"SIRALI", 'C', 1}};
const std::vector<DbfField> kTurSaat = {{"KOD", 'N', 6}, {"SAAT", 'C', 5}, {"SAATNUM", 'N', 8}};
const std::vector<DbfField> kTurNoktalar = {{"KOD", 'N', 6}, {"SIRANO", 'N', 6}, {"NOKTA", 'C', 20}};
const std::vector<DbfField> kTerminal = {{"TERMINAL", 'C', 20}, {"COMPORT", 'C', 20}, {"KARTALIK", 'N', 6},
                                         {"KARTARALIK", 'N', 6}};

// The old edition as a site left it: Vemar.exe and Data/ with its tables, names in the letter
// cases copies from Windows arrive in. No Olay.DBF and no Vemar.txt.
void writeOldEdition(const QString& root)
{
    QFile exe(QDir(root).filePath(QStringLiteral("VEMAR.EXE")));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    const QString data = QDir(root).filePath(QStringLiteral("DATA"));
    ASSERT_TRUE(writeDbf(data, QStringLiteral("DEVRIYE.DBF"), kDevriye,
                         {{QStringLiteral("Şükrü"), QStringLiteral("Işık"), QStringLiteral("1001")},
                          {QStringLiteral("Ayşe"), QStringLiteral("Çağlar"), QStringLiteral("1002")},
                          {QStringLiteral("Gül"), QStringLiteral("Öztürk"), QStringLiteral("1003")}}));
    ASSERT_TRUE(writeDbf(data, QStringLiteral("nokta.dbf"), kNokta,
                         {{QStringLiteral("E"), QStringLiteral("Giriş Kapısı"), QStringLiteral("2001")},
                          {QStringLiteral("H"), QStringLiteral("Otopark"), QStringLiteral("2002")}},
                         QByteArrayLiteral("LDID/202")));
    ASSERT_TRUE(writeDbf(data, QStringLiteral("TurTanim.Dbf"), kTurTanim,
                         {{QStringLiteral("5"), QStringLiteral("Gece Turu"), QStringLiteral("10"), QStringLiteral("15"),
                           QStringLiteral("Giriş Kapısı"), QStringLiteral("2"), QStringLiteral("00:10"),
                           QStringLiteral("00:50"), QStringLiteral("E")},
                          {QStringLiteral("6"), QStringLiteral("Eski Gündüz"), QStringLiteral("5"), QStringLiteral("5"),
                           QStringLiteral("Otopark"), QStringLiteral("1"), QString(), QString(), QStringLiteral("H")}}));
    ASSERT_TRUE(writeDbf(data, QStringLiteral("TURSAAT.DBF"), kTurSaat,
                         {{QStringLiteral("5"), QStringLiteral("22:00"), QStringLiteral("1320")},
                          {QStringLiteral("5"), QStringLiteral("02:00"), QStringLiteral("120")},
                          {QStringLiteral("5"), QStringLiteral("04:30"), QStringLiteral("270")},
                          {QStringLiteral("6"), QStringLiteral("09:00"), QStringLiteral("540")}}));
    ASSERT_TRUE(writeDbf(data, QStringLiteral("TurNoktalar.DBF"), kTurNoktalar,
                         {{QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("Giriş Kapısı")},
                          {QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("Otopark")},
                          {QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("Otopark")}}));
    ASSERT_TRUE(writeDbf(data, QStringLiteral("Terminal.DBF"), kTerminal,
                         {{QStringLiteral("T-0042"), QStringLiteral("COM1"), QStringLiteral("0"), QStringLiteral("30")},
                          {QStringLiteral("ikinci"), QStringLiteral("COM2"), QStringLiteral("0"), QStringLiteral("60")}}));
}

QStringList rows(TestContext& t, const QString& sql)
{
    QStringList out;
    QSqlQuery q(t.ctx.data->db());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Everything the import writes, to compare before and after a run.
QStringList everything(TestContext& t)
{
    QStringList out;
    for (const char* sql : {"SELECT Kayitno, Adi, Soyadi, Kartno FROM devriye ORDER BY Kayitno",
                            "SELECT Kayitno, IlkNokta, Adi, Kartno FROM nokta ORDER BY Kayitno",
                            "SELECT Kayitno, Adi, Kartno FROM olay ORDER BY Kayitno",
                            "SELECT Kayitno, Adi, BaslaTol, BitTol, Nokta, NoktaSay, Enaz, EnFazla, Sirali FROM turtanim "
                            "ORDER BY Kayitno",
                            "SELECT Kod, Saat, SaatNum FROM tursaat ORDER BY Kod, SaatNum",
                            "SELECT Kod, Sirano, Nokta FROM turnoktalar ORDER BY Kod, Sirano",
                            "SELECT Kayitno, Terminal, ComPort, KartAralik FROM terminal ORDER BY Kayitno"})
        out << QString::fromLatin1(sql) << rows(t, QString::fromLatin1(sql));
    return out;
}

QList<ImportStageResult> runImport(TestContext& t, const QString& root)
{
    return LegacyImport::run(t.ctx, LegacyImport::dataFolder(root));
}
}

TEST(LegacyImport, TakesOverTheOldTablesOnceAndKeepsWhatWasThere)
{
    TestContext t(QStringLiteral("legacy_full"));
    t.open();
    QTemporaryDir old;
    writeOldEdition(old.path());
    EXPECT_TRUE(LegacyImport::present(old.path()));   // VEMAR.EXE in capitals

    // The new database already knows one of the three cards, and tour 6 with a start time.
    t.exec(QStringLiteral("INSERT INTO devriye (Kayitno, Adi, Kartno) VALUES (7, 'Mevcut', '1002')"));
    t.exec(QStringLiteral("INSERT INTO turtanim (Kayitno, Adi) VALUES (6, 'Gündüz')"));
    t.exec(QStringLiteral("INSERT INTO tursaat (Kod, Saat, SaatNum) VALUES ('6', '08:00', 480)"));
    // Readings downloaded and not yet processed, the last one without its line break.
    const QByteArray pending = "T-0042 0000001001 12/12/2026 08:00\r\nT-0042 0000002001 12/12/2026 08:05";
    t.folder.writeFile(PendingReadings::kPendingFile, pending);

    const QList<ImportStageResult> first = runImport(t, old.path());
    ASSERT_EQ(first.size(), 8);
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(first[s].stage, s + 1);
        EXPECT_EQ(first[s].title, LegacyImport::stageTitles()[s]);
        // Olay.DBF is missing: stage 3 fails with its reason, and every later stage still runs.
        EXPECT_EQ(first[s].done, s != 2) << s + 1 << ": " << first[s].reason.toStdString();
    }
    EXPECT_TRUE(first[2].reason.contains(QStringLiteral("Olay.DBF"))) << first[2].reason.toStdString();

    // Two new patrollers with the next two numbers, Turkish letters decoded from Windows-1254
    // (a table that names no code page); the known card is skipped.
    EXPECT_EQ(rows(t, QStringLiteral("SELECT Kayitno, Adi, Soyadi, Kartno FROM devriye ORDER BY Kayitno")),
              QStringList({QStringLiteral("7|Mevcut||1002"), QStringLiteral("8|Şükrü|Işık|1001"),
                           QStringLiteral("9|Gül|Öztürk|1003")}));
    EXPECT_EQ(first[0].added, 2);
    EXPECT_EQ(first[0].skipped, 1);
    // A table whose language driver says Windows-1254, found under a lower-case name.
    EXPECT_EQ(rows(t, QStringLiteral("SELECT Kayitno, IlkNokta, Adi, Kartno FROM nokta ORDER BY Kayitno")),
              QStringList({QStringLiteral("1|E|Giriş Kapısı|2001"), QStringLiteral("2|H|Otopark|2002")}));
    // Tour 5 keeps its number with all three start times and both positions; tour 6 was
    // already there and keeps its own start time only.
    EXPECT_EQ(rows(t, QStringLiteral("SELECT Kayitno, Adi, BaslaTol, BitTol, Nokta, NoktaSay, Enaz, EnFazla, Sirali "
                                     "FROM turtanim ORDER BY Kayitno")),
              QStringList({QStringLiteral("5|Gece Turu|10|15|Giriş Kapısı|2|00:10|00:50|E"), QStringLiteral("6|Gündüz|0|0||0|||")}));
    EXPECT_EQ(rows(t, QStringLiteral("SELECT Kod, Saat, SaatNum FROM tursaat ORDER BY Kod, SaatNum")),
              QStringList({QStringLiteral("5|02:00|120"), QStringLiteral("5|04:30|270"), QStringLiteral("5|22:00|1320"),
                           QStringLiteral("6|08:00|480")}));
    EXPECT_EQ(rows(t, QStringLiteral("SELECT Kod, Sirano, Nokta FROM turnoktalar ORDER BY Kod, Sirano")),
              QStringList({QStringLiteral("5|1|Giriş Kapısı"), QStringLiteral("5|2|Otopark"), QStringLiteral("6|1|Otopark")}));
    // No Vemar.txt: the stage is done and the pending readings stay exactly as they were.
    EXPECT_EQ(t.folder.readFile(PendingReadings::kPendingFile), pending);
    // The empty Terminal table gets its first row, number 0, from the old first record.
    EXPECT_EQ(rows(t, QStringLiteral("SELECT Kayitno, Terminal, ComPort, KartAralik FROM terminal")),
              QStringList{QStringLiteral("0|T-0042|COM1|30")});

    // A second run over the same tables adds nothing.
    const QStringList before = everything(t);
    const QList<ImportStageResult> second = runImport(t, old.path());
    for (const ImportStageResult& r : second)
        if (r.stage <= 6)
            EXPECT_EQ(r.added, 0) << r.stage;
    EXPECT_EQ(everything(t), before);
    EXPECT_EQ(t.folder.readFile(PendingReadings::kPendingFile), pending);
}

TEST(LegacyImport, OldReadingsFollowThePendingOnesOnceAndALargeFileIsStreamed)
{
    TestContext t(QStringLiteral("legacy_readings"));
    t.open();
    QTemporaryDir old;
    const QString data = QDir(old.path()).filePath(QStringLiteral("Data"));
    QDir().mkpath(data);
    const QByteArray pending = "T-1 0000001001 12/12/2026 08:00";   // no final line break
    t.folder.writeFile(PendingReadings::kPendingFile, pending);
    const QByteArray oldLines = "T-0 0000001001 01/02/2019 21:00\r\nT-0 0000002001 01/02/2019 21:07\r\n";
    {
        QFile f(QDir(data).filePath(QStringLiteral("VEMAR.TXT")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(oldLines);
    }
    ImportStageResult r = LegacyImport::runStage(t.ctx, data, 7);
    ASSERT_TRUE(r.done) << r.reason.toStdString();
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(t.folder.readFile(PendingReadings::kPendingFile), pending + "\r\n" + oldLines);
    EXPECT_EQ(PendingReadings::lineCount(PendingReadings::path(t.ctx)), 3);
    // The same old file again: nothing is handed over twice.
    r = LegacyImport::runStage(t.ctx, data, 7);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(t.folder.readFile(PendingReadings::kPendingFile), pending + "\r\n" + oldLines);

    // A 100 MB readings file goes through in blocks, appended after what is pending.
    {
        QFile f(QDir(data).filePath(QStringLiteral("VEMAR.TXT")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray line = "T-0 0000003001 02/02/2019 10:00\r\n";   // 33 bytes
        QByteArray block;
        for (int i = 0; i < 32768; ++i)
            block += line;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(f.write(block), block.size());
    }
    const qint64 pendingBefore = QFileInfo(PendingReadings::path(t.ctx)).size();
    r = LegacyImport::runStage(t.ctx, data, 7);
    ASSERT_TRUE(r.done) << r.reason.toStdString();
    EXPECT_EQ(r.added, 3276800);
    EXPECT_EQ(QFileInfo(PendingReadings::path(t.ctx)).size(), pendingBefore + 3276800LL * 33);
    EXPECT_EQ(PendingReadings::lineCount(PendingReadings::path(t.ctx)), 3 + 3276800);
}

// A damaged or incomplete old table fails its stage with a reason; the rows already stored
// stay, and the other stages run.
TEST(LegacyImport, BadOldTablesFailTheirStageWithAReasonAndLoseNothing)
{
    TestContext t(QStringLiteral("legacy_bad"));
    t.open();
    t.exec(QStringLiteral("INSERT INTO devriye (Kayitno, Adi, Kartno) VALUES (3, 'Mevcut', '9999')"));
    QTemporaryDir old;
    writeOldEdition(old.path());
    const QString data = LegacyImport::dataFolder(old.path());
    const QString devriye = QDir(data).filePath(QStringLiteral("DEVRIYE.DBF"));
    QFile src(devriye);
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray good = src.readAll();
    src.close();

    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* reason;   // a fragment of the stage's reason
    };
    const Case cases[] = {
        {"truncated", [&] { QFile f(devriye); f.open(QIODevice::WriteOnly); f.write(good.left(good.size() - 30)); },
         "eksik veya bozuk"},
        {"not a table", [&] { QFile f(devriye); f.open(QIODevice::WriteOnly); f.write(QByteArray(200, '\x7f')); },
         "DEVRIYE.DBF"},
        {"empty file", [&] { QFile f(devriye); f.open(QIODevice::WriteOnly); }, "DEVRIYE.DBF"},
        {"missing field", [&] {
             ASSERT_TRUE(writeDbf(data, QStringLiteral("DEVRIYE.DBF"), {{"ADI", 'C', 20}, {"KARTNO", 'C', 10}},
                                  {{QStringLiteral("Yeni"), QStringLiteral("1001")}}));
         },
         "Soyadi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        const QStringList before = rows(t, QStringLiteral("SELECT Kayitno, Adi, Kartno FROM devriye ORDER BY Kayitno"));
        const QList<ImportStageResult> results = LegacyImport::run(t.ctx, data);
        EXPECT_FALSE(results[0].done);
        EXPECT_TRUE(results[0].reason.contains(QString::fromUtf8(c.reason))) << results[0].reason.toStdString();
        EXPECT_EQ(rows(t, QStringLiteral("SELECT Kayitno, Adi, Kartno FROM devriye ORDER BY Kayitno")), before);
        EXPECT_TRUE(results[1].done) << results[1].reason.toStdString();
        EXPECT_TRUE(results[7].done) << results[7].reason.toStdString();
    }

    // An old text field wider than the new column is cut to fit, and said so.
    ASSERT_TRUE(writeDbf(data, QStringLiteral("DEVRIYE.DBF"), {{"ADI", 'C', 40}, {"SOYADI", 'C', 20}, {"KARTNO", 'C', 10}},
                         {{QStringLiteral("Abdurrahmangazi Şerefeddinoğlu"), QStringLiteral("Uzun"), QStringLiteral("1004")}}));
    const ImportStageResult cut = LegacyImport::runStage(t.ctx, data, 1);
    ASSERT_TRUE(cut.done) << cut.reason.toStdString();
    EXPECT_FALSE(cut.note.isEmpty());
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT Adi FROM devriye WHERE Kartno = '1004'")).toString(),
              QStringLiteral("Abdurrahmangazi Şere"));

    // A data folder that cannot be read (here: one that is a file): every stage fails with
    // its reason and nothing is written.
    QTemporaryDir broken;
    const QString notAFolder = QDir(broken.path()).filePath(QStringLiteral("Data"));
    {
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList before = everything(t);
    for (const ImportStageResult& r : LegacyImport::run(t.ctx, notAFolder)) {
        EXPECT_FALSE(r.done) << r.stage;
        EXPECT_TRUE(r.reason.contains(QStringLiteral("klasör"))) << r.reason.toStdString();
    }
    EXPECT_EQ(everything(t), before);
}

TEST(LegacyImport, UnreadableFolderFailsEveryStage)
{
    TestContext t(QStringLiteral("legacy_unread"));
    t.open();
    QTemporaryDir old;
    writeOldEdition(old.path());
    const QString data = LegacyImport::dataFolder(old.path());
    QFile::setPermissions(data, QFileDevice::Permissions());
    if (QDir(data).entryList(QDir::Files).size() > 0) {   // the superuser reads it anyway
        QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "running as a user whom file permissions do not stop";
    }
    const QList<ImportStageResult> results = LegacyImport::run(t.ctx, data);
    QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const ImportStageResult& r : results) {
        EXPECT_FALSE(r.done) << r.stage;
        EXPECT_TRUE(r.reason.contains(QStringLiteral("okunamıyor"))) << r.reason.toStdString();
    }
}

namespace {
// The layout a dBASE header gives: where the records begin and how long each is.
struct DbfLayout {
    qint64 headerLength = 0;
    qint64 recordLength = 0;
    qint64 recordAt(int record) const { return headerLength + record * recordLength; }
};

DbfLayout layoutOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray h = f.read(12);
    EXPECT_EQ(h.size(), 12);
    return {qFromLittleEndian<quint16>(h.constData() + 8), qFromLittleEndian<quint16>(h.constData() + 10)};
}

// Overwrites bytes of a file in place, as a damaged copy or a hand-made table has them.
void patch(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void setRecordCount(const QString& path, quint32 count)
{
    QByteArray le(4, '\0');
    qToLittleEndian(count, le.data());
    patch(path, 4, le);
}

class CountingProgress : public ProgressSink {
public:
    int maximum = -1, last = -1, finished = 0;
    QString label;
    void start(int m, const QString& l) override
    {
        maximum = m;
        label = l;
    }
    void step(int p) override { last = p; }
    void finish() override { ++finished; }
};
}

// A stage stores all its rows or none. A TurSaat (TurNoktalar) whose third row is bad stores
// nothing, so the mended table brings all four rows of the tour; and a tour an interrupted
// import left with two of its four rows is completed, without doubling a row.
TEST(LegacyImport, TourRowStagesStoreAllOrNothingAndCompleteAHalfImportedTour)
{
    TestContext t(QStringLiteral("legacy_tour_rows"));
    t.open();
    QTemporaryDir old;
    const QString data = old.path();
    struct Case {
        int stage;
        const char* file;
        const char* table;
        std::vector<DbfField> fields;
        std::vector<DbfField> badFields;   // the number field as text, to hold a word
        std::vector<QStringList> rows;     // the four rows of tour 7
        int badColumn;
        const char* select;                // tour 7's rows in the order of `rows`
        const char* insert;                // a row as the earlier import wrote it
    };
    const Case cases[] = {
        {5, "TurSaat.DBF", "tursaat", kTurSaat, {{"KOD", 'N', 6}, {"SAAT", 'C', 5}, {"SAATNUM", 'C', 8}},
         {{"7", "06:00", "360"}, {"7", "12:00", "720"}, {"7", "18:00", "1080"}, {"7", "23:30", "1410"}}, 2,
         "SELECT Kod, Saat, SaatNum FROM tursaat WHERE Kod = '7' ORDER BY SaatNum",
         "INSERT INTO tursaat (Kod, Saat, SaatNum) VALUES (?, ?, ?)"},
        {6, "TurNoktalar.DBF", "turnoktalar", kTurNoktalar, {{"KOD", 'N', 6}, {"SIRANO", 'C', 6}, {"NOKTA", 'C', 20}},
         {{"7", "1", "Giriş Kapısı"}, {"7", "2", "Otopark"}, {"7", "3", "Depo"}, {"7", "4", "Otopark"}}, 1,
         "SELECT Kod, Sirano, Nokta FROM turnoktalar WHERE Kod = '7' ORDER BY Sirano",
         "INSERT INTO turnoktalar (Kod, Sirano, Nokta) VALUES (?, ?, ?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QStringList expected;
        for (const QStringList& row : c.rows)
            expected << row.join(QLatin1Char('|'));
        const QString select = QString::fromLatin1(c.select);

        std::vector<QStringList> bad = c.rows;
        bad[2][c.badColumn] = QStringLiteral("abc");
        ASSERT_TRUE(writeDbf(data, QString::fromLatin1(c.file), c.badFields, bad));
        ImportStageResult r = LegacyImport::runStage(t.ctx, data, c.stage);
        EXPECT_FALSE(r.done);
        EXPECT_TRUE(r.reason.contains(QStringLiteral("kayıt 3"))) << r.reason.toStdString();
        EXPECT_EQ(r.added, 0);
        EXPECT_TRUE(rows(t, select).isEmpty());

        ASSERT_TRUE(writeDbf(data, QString::fromLatin1(c.file), c.fields, c.rows));
        r = LegacyImport::runStage(t.ctx, data, c.stage);
        ASSERT_TRUE(r.done) << r.reason.toStdString();
        EXPECT_EQ(r.added, 4);
        EXPECT_EQ(r.skipped, 0);
        EXPECT_EQ(rows(t, select), expected);
        r = LegacyImport::runStage(t.ctx, data, c.stage);
        EXPECT_EQ(r.added, 0);
        EXPECT_EQ(r.skipped, 4);
        EXPECT_EQ(rows(t, select), expected);

        // Two of the four rows, as the import that stopped at the third row left the tour.
        t.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(c.table)));
        for (int i = 0; i < 2; ++i)
            t.exec(QString::fromLatin1(c.insert), {c.rows[i][0], c.rows[i][1], c.rows[i][2]});
        r = LegacyImport::runStage(t.ctx, data, c.stage);
        ASSERT_TRUE(r.done) << r.reason.toStdString();
        EXPECT_EQ(r.added, 2);
        EXPECT_EQ(r.skipped, 2);
        EXPECT_EQ(rows(t, select), expected);

        // A tour holding a row the old table lacks was defined anew: it is left as it is.
        t.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(c.table)));
        t.exec(QString::fromLatin1(c.insert), {QStringLiteral("7"), c.rows[0][1], QStringLiteral("99")});
        r = LegacyImport::runStage(t.ctx, data, c.stage);
        ASSERT_TRUE(r.done) << r.reason.toStdString();
        EXPECT_EQ(r.added, 0);
        EXPECT_EQ(r.skipped, 4);
        EXPECT_EQ(r.keptTours, 4);
        EXPECT_TRUE(r.note.contains(QStringLiteral("4 kayıt yeni sistemde farklı tanımlanmış turlara ait"))) << r.note.toStdString();
        EXPECT_EQ(rows(t, select).size(), 1);
        t.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(c.table)));
    }
}

// Old tables that lie about themselves are refused with the file and the record named, before
// anything is stored; the normal end of a dBASE file is not a lie.
TEST(LegacyImport, HostileOldTablesAreRefusedAndStoreNothing)
{
    TestContext t(QStringLiteral("legacy_hostile"));
    t.open();
    QTemporaryDir old;
    const QString data = old.path();
    const QString nokta = QDir(data).filePath(QStringLiteral("NOKTA.DBF"));
    const auto writeGood = [&] {
        ASSERT_TRUE(writeDbf(data, QStringLiteral("NOKTA.DBF"), kNokta,
                             {{QStringLiteral("E"), QStringLiteral("Giriş"), QStringLiteral("2001")},
                              {QStringLiteral("H"), QStringLiteral("Otopark"), QStringLiteral("2002")},
                              {QStringLiteral("H"), QStringLiteral("Depo"), QStringLiteral("2003")}}));
    };
    const auto append = [&](const QByteArray& bytes) {
        QFile f(nokta);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        QStringList reason;   // fragments of the reason; empty: the stage is done
    };
    const Case cases[] = {
        {"end-of-file byte and a little slack", [&] { append(QByteArray(5, ' ')); }, {}},
        {"no end-of-file byte", [&] {
             QFile f(nokta);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.resize(f.size() - 1));
         },
         {}},
        {"header promises a record more", [&] { setRecordCount(nokta, 4); },
         {QStringLiteral("NOKTA.DBF"), QStringLiteral("eksik veya bozuk"), QStringLiteral("4 kayıt")}},
        {"header counts a record less than the file holds", [&] { setRecordCount(nokta, 2); },
         {QStringLiteral("NOKTA.DBF"), QStringLiteral("başlık dosya boyuna uymuyor"), QStringLiteral("2 kayıt")}},
        {"whole records after the end-of-file byte", [&] {
             append(QByteArray(2 * layoutOf(nokta).recordLength, ' '));
         },
         {QStringLiteral("NOKTA.DBF"), QStringLiteral("başlık dosya boyuna uymuyor")}},
        {"NUL deletion flag", [&] { patch(nokta, layoutOf(nokta).recordAt(1), QByteArray(1, '\0')); },
         {QStringLiteral("NOKTA.DBF"), QStringLiteral("kayıt 2"), QStringLiteral("silinme işareti geçersiz (0x00")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeGood();
        c.damage();
        const ImportStageResult r = LegacyImport::runStage(t.ctx, data, 2);
        if (c.reason.isEmpty()) {
            ASSERT_TRUE(r.done) << r.reason.toStdString();
            EXPECT_EQ(r.added, 3);
        } else {
            EXPECT_FALSE(r.done);
            for (const QString& fragment : c.reason)
                EXPECT_TRUE(r.reason.contains(fragment)) << r.reason.toStdString();
            EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM nokta")).toInt(), 0);
        }
        t.exec(QStringLiteral("DELETE FROM nokta"));
    }

    // A header of 58 million records over a sparse file of NUL bytes of the size they need:
    // refused at the first record, at once, instead of a checkpoint without card or name
    // and hours of queries.
    writeGood();
    const DbfLayout layout = layoutOf(nokta);
    const quint32 claimed = 58000000;
    setRecordCount(nokta, claimed);
    patch(nokta, layout.headerLength, QByteArray(int(3 * layout.recordLength + 1), '\0'));
    {
        QFile f(nokta);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(layout.recordAt(int(claimed))));   // sparse: no blocks written
    }
    QElapsedTimer clock;
    clock.start();
    const ImportStageResult r = LegacyImport::runStage(t.ctx, data, 2);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.reason.contains(QStringLiteral("NOKTA.DBF: kayıt 1: silinme işareti"))) << r.reason.toStdString();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM nokta")).toInt(), 0);
    QFile::remove(nokta);

    // A bad record after a whole batch was sent: the batch is taken back with the stage.
    std::vector<QStringList> many;
    const int count = LegacyImport::kBatchRows + 500;
    for (int i = 0; i < count; ++i)
        many.push_back({QStringLiteral("H"), QStringLiteral("Nokta %1").arg(i), QString::number(500000 + i)});
    ASSERT_TRUE(writeDbf(data, QStringLiteral("NOKTA.DBF"), kNokta, many));
    const qint64 lateFlag = layoutOf(nokta).recordAt(LegacyImport::kBatchRows + 100);
    patch(nokta, lateFlag, QByteArrayLiteral("\x01"));
    CountingProgress progress;
    ImportStageResult late = LegacyImport::runStage(t.ctx, data, 2, &progress);
    EXPECT_FALSE(late.done);
    EXPECT_TRUE(late.reason.contains(QStringLiteral("kayıt %1").arg(LegacyImport::kBatchRows + 101))) << late.reason.toStdString();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM nokta")).toInt(), 0);
    EXPECT_EQ(progress.finished, 0);

    // Mended, the whole table goes in, with its progress reported over every record.
    patch(nokta, lateFlag, QByteArrayLiteral(" "));
    progress = CountingProgress();
    late = LegacyImport::runStage(t.ctx, data, 2, &progress);
    ASSERT_TRUE(late.done) << late.reason.toStdString();
    EXPECT_EQ(late.added, count);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM nokta")).toInt(), count);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT MAX(Kayitno) FROM nokta")).toInt(), count);
    EXPECT_EQ(progress.label, QStringLiteral("Nokta.DBF"));
    EXPECT_EQ(progress.maximum, count);
    EXPECT_EQ(progress.last, count);
    EXPECT_EQ(progress.finished, 1);
}

// What an old table held that was not taken over as it stood is counted and said: records
// without card, cards repeated, NUL bytes, and bytes 0x80-0x9F where the code page makes
// them control characters (in a DOS code page they are letters and say nothing).
TEST(LegacyImport, SkippedRecordsAndOddBytesAreCountedInTheResult)
{
    TestContext t(QStringLiteral("legacy_counted"));
    t.open();
    QTemporaryDir old;
    const QString data = old.path();
    const QString devriye = QDir(data).filePath(QStringLiteral("DEVRIYE.DBF"));
    struct Case {
        const char* name;
        QByteArray codePage;   // "": none, read as Windows-1254
        int controlTexts;
    };
    const Case cases[] = {
        {"no code page named", QByteArray(), 1},
        {"Turkish DOS code page", "LDID/107", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.exec(QStringLiteral("DELETE FROM devriye"));
        t.exec(QStringLiteral("INSERT INTO devriye (Kayitno, Adi, Kartno) VALUES (4, 'Mevcut', '1007')"));
        // Texts written in the Turkish DOS code page: Ş is 0x9E, ü is 0x81.
        ASSERT_TRUE(writeDbf(data, QStringLiteral("DEVRIYE.DBF"), kDevriye,
                             {{QStringLiteral("Ali"), QStringLiteral("Kaya"), QStringLiteral("1001")},
                              {QStringLiteral("Veli"), QStringLiteral("Can"), QStringLiteral("1001")},
                              {QStringLiteral("Bos"), QStringLiteral("Kart"), QString()},
                              {QStringLiteral("Şükrü"), QStringLiteral("Işık"), QStringLiteral("1003")},
                              {QStringLiteral("AyXse"), QStringLiteral("Kurt"), QStringLiteral("1004")},
                              {QStringLiteral("Bora"), QStringLiteral("Ak"), QStringLiteral("1007")},
                              {QStringLiteral("Cem"), QStringLiteral("Er"), QStringLiteral("1001")}},
                             c.codePage, "IBM857"));
        // A NUL in the middle of a name and an all-NUL card, as bytes the writer would not put.
        const DbfLayout layout = layoutOf(devriye);
        patch(devriye, layout.recordAt(4) + 1 + 2, QByteArray(1, '\0'));
        patch(devriye, layout.recordAt(2) + 1 + 40, QByteArray(10, '\0'));
        const ImportStageResult r = LegacyImport::runStage(t.ctx, data, 1);
        ASSERT_TRUE(r.done) << r.reason.toStdString();
        EXPECT_EQ(r.added, 3);
        EXPECT_EQ(r.skipped, 1);
        EXPECT_EQ(r.duplicates, 2);
        EXPECT_EQ(r.emptyKeys, 1);
        EXPECT_EQ(r.nulTexts, 2);
        EXPECT_EQ(r.controlTexts, c.controlTexts);
        EXPECT_TRUE(r.note.contains(QStringLiteral("1 kayıt kart numarası boş olduğu için atlandı"))) << r.note.toStdString();
        EXPECT_TRUE(r.note.contains(QStringLiteral("2 kayıt kart numarası tabloda daha önce geçtiği için atlandı")))
            << r.note.toStdString();
        EXPECT_TRUE(r.note.contains(QStringLiteral("2 kayıtta metin alanında NUL baytı vardı (metin orada kesildi)")))
            << r.note.toStdString();
        EXPECT_EQ(r.note.contains(QStringLiteral(
                      "1 kayıtta metin alanında 0x80-0x9F baytları vardı (tablonun kod sayfası yanlış olabilir)")),
                  c.controlTexts == 1)
            << r.note.toStdString();
        EXPECT_EQ(rows(t, QStringLiteral("SELECT Kayitno, Kartno FROM devriye ORDER BY Kayitno")),
                  QStringList({QStringLiteral("4|1007"), QStringLiteral("5|1001"), QStringLiteral("6|1003"),
                               QStringLiteral("7|1004")}));
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT Adi FROM devriye WHERE Kartno = '1004'")).toString(), QStringLiteral("Ay"));
        if (c.controlTexts == 0)
            EXPECT_EQ(t.scalar(QStringLiteral("SELECT Adi FROM devriye WHERE Kartno = '1003'")).toString(),
                      QStringLiteral("Şükrü"));
    }
}

// Texts are decoded by what the table says of its code page, Windows-1254 when it says
// nothing; numbers come as their display text.
TEST(DbfTable, DecodesTextsByTheTablesCodePage)
{
    struct Case {
        const char* name;
        QByteArray codePage;
        const char* written;   // codec the fixture writes the text in
        const char* decoded;   // codec the reader must name
    };
    const Case cases[] = {
        {"says nothing", QByteArray(), "windows-1254", "windows-1254"},
        {"language driver Turkish Windows", "LDID/202", "windows-1254", "windows-1254"},
        {"language driver ANSI", "LDID/87", "windows-1254", "windows-1254"},
        {"language driver Turkish DOS", "LDID/107", "IBM857", "IBM857"},
        {"cpg 1254", "1254", "windows-1254", "windows-1254"},
        {"cpg UTF-8", "UTF-8", "UTF-8", "UTF-8"},
    };
    const QString name = QStringLiteral("Şükrü Işık Ğ ç ö");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(writeDbf(dir.path(), QStringLiteral("DEVRIYE.DBF"), {{"ADI", 'C', 30}, {"SAY", 'N', 10, 2}},
                             {{name, QStringLiteral("5")}, {QStringLiteral("x"), QStringLiteral("2.5")}}, c.codePage,
                             c.written));
        DbfTable table(dir.path(), QStringLiteral("devriye.dbf"));
        ASSERT_TRUE(QTextCodec::codecForName(c.decoded));
        EXPECT_EQ(table.codePage(), QString::fromLatin1(QTextCodec::codecForName(c.decoded)->name()));
        EXPECT_EQ(table.text(0, QStringLiteral("Adi")), name);
        EXPECT_EQ(table.text(0, QStringLiteral("say")), QStringLiteral("5"));
        EXPECT_EQ(table.text(1, QStringLiteral("SAY")), QStringLiteral("2.5"));
    }
}

// The import window ticks the stages it completed; a failed stage stays unticked with its
// reason beside it, and the window stays open for it to be read. A full import closes itself.
TEST(UpdateWindow, TicksDoneStagesAndShowsTheReasonOfAFailedOne)
{
    TestContext t(QStringLiteral("legacy_window"));
    t.open();
    QTemporaryDir old;
    writeOldEdition(old.path());
    const QString data = LegacyImport::dataFolder(old.path());
    {
        UpdateFRM w(t.ctx, data);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Update Velmarond"));
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 20000);
        for (int s = 1; s <= 8; ++s) {
            ASSERT_TRUE(w.stageBox(s));
            EXPECT_EQ(w.stageBox(s)->text(), LegacyImport::stageTitles()[s - 1]);
            EXPECT_EQ(w.stageBox(s)->isChecked(), s != 3) << s;
        }
        EXPECT_TRUE(w.stageLabel(3)->text().contains(QStringLiteral("Olay.DBF"))) << w.stageLabel(3)->text().toStdString();
        QTest::qWait(300);
        EXPECT_TRUE(w.isVisible());
    }
    ASSERT_TRUE(writeDbf(data, QStringLiteral("olay.DBF"), kOlay, {{QStringLiteral("Yangın"), QStringLiteral("3001")}}));
    UpdateFRM w(t.ctx, data);
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 20000);
    for (int s = 1; s <= 8; ++s)
        EXPECT_TRUE(w.stageBox(s)->isChecked()) << s;
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 2000);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT Adi FROM olay WHERE Kartno = '3001'")).toString(), QStringLiteral("Yangın"));
}

namespace {
struct CliRun {
    int exitCode;
    QString out, err;
};

CliRun runCli(const TestProgramFolder& folder, const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"));
    p.setArguments(QStringList{QStringLiteral("--program-folder"), folder.root()} + args);
    p.start();
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
}

// The command-line bootstrap imports when it has just created GcData and finds the old
// edition; "import --from" runs the same import on demand and adds nothing the second time.
TEST(CliImport, BootstrapImportsOnceAndImportOnDemandAddsNothingTwice)
{
    TestProgramFolder folder(QStringLiteral("legacy_cli"));
    QTemporaryDir old;
    writeOldEdition(old.path());
    QSettings(folder.path(QStringLiteral("Settings.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Legacy/LegacyFolder"), old.path());
    CliRun r = runCli(folder, {QStringLiteral("bootstrap")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1. Devriye.DBF: done, 3 added, 0 already present"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("3. Olay.DBF: FAILED: "))) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("8. Terminal.DBF: done"))) << r.out.toStdString();

    // GcData exists now: a second bootstrap does not import again.
    r = runCli(folder, {QStringLiteral("bootstrap")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("Devriye.DBF")));

    // On demand, from the old folder itself: nothing new; a failed stage sets the exit status.
    r = runCli(folder, {QStringLiteral("import"), QStringLiteral("--from"), old.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("1. Devriye.DBF: done, 0 added, 3 already present"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("5. TurSaat.DBF: done, 0 added, 4 already present"))) << r.out.toStdString();
    ASSERT_TRUE(writeDbf(LegacyImport::dataFolder(old.path()), QStringLiteral("OLAY.DBF"), kOlay,
                         {{QStringLiteral("Yangın"), QStringLiteral("3001")}}));
    r = runCli(folder, {QStringLiteral("import"), QStringLiteral("--from"), LegacyImport::dataFolder(old.path())});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3. Olay.DBF: done, 1 added, 0 already present"))) << r.out.toStdString();
    EXPECT_EQ(runCli(folder, {QStringLiteral("import")}).exitCode, 2);
}

// The window program's bootstrap: GcData just created and the old edition found, the import
// window opens and runs; with every stage done it closes by itself.
TEST(UpdateWindow, OpensFromTheBootstrapWhenTheImportIsDue)
{
    TestContext t(QStringLiteral("legacy_boot"));
    QTemporaryDir old;
    writeOldEdition(old.path());
    ASSERT_TRUE(writeDbf(LegacyImport::dataFolder(old.path()), QStringLiteral("Olay.dbf"), kOlay,
                         {{QStringLiteral("Yangın"), QStringLiteral("3001")}}));
    QSettings(t.folder.path(QStringLiteral("Settings.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Legacy/LegacyFolder"), old.path());
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    t.ctx.connection = TestServer::entry();
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    const BootstrapReport r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    ASSERT_TRUE(r.legacyImportDue);
    QString opened;
    bool allTicked = false;
    onNextModal([&](QWidget* w) {
        opened = QString::fromLatin1(w->metaObject()->className());
        auto* update = qobject_cast<UpdateFRM*>(w);
        QTRY_VERIFY_WITH_TIMEOUT(update && update->finished(), 20000);
        allTicked = true;
        for (int s = 1; s <= 8; ++s)
            allTicked = allTicked && update->stageBox(s)->isChecked();
    });
    windowStartupHooks(t.ctx, nullptr).afterBootstrap(r);   // returns when the window has closed itself
    EXPECT_EQ(opened, QStringLiteral("UpdateFRM"));
    EXPECT_TRUE(allTicked);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM devriye")).toInt(), 3);
    EXPECT_TRUE(t.ui.messages.isEmpty());
}
