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
#include <QLabel>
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
