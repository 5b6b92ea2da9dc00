// The data module's bootstrap and datasets against the private MariaDB server.
#include "base/CalendarTime.h"
#include "store/DataModule.h"
#include "store/Schema.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every table the schema defines, in Schema's order; a first bootstrap's tablesCreated must equal
// this list, order included.
static QStringList allTables()
{
    QStringList out;
    for (const TableDef& t : Schema::tables())
        out << t.name;
    return out;
}

// A fresh module over a server without the database must create the database, every schema table
// and gcdata. It must open the terminal and company datasets and show no message.
TEST(Bootstrap, EmptyServerGetsTheDatabaseAndAllEighteenTablesThenNothingMore)
{
    TestContext t(QStringLiteral("boot_empty"));
    // Loaded before the module is built, because the module's messages are drawn from this table,
    // as the wrong-password test checks.
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    t.ctx.connection = TestServer::entry();
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    BootstrapReport r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    EXPECT_TRUE(r.databaseCreated);
    EXPECT_EQ(r.tablesCreated, allTables());
    EXPECT_TRUE(r.gcDataCreated);
    EXPECT_FALSE(r.legacyImportDue);   // no old edition configured
    EXPECT_TRUE(t.ctx.data->TerminalQ().isOpen());
    EXPECT_TRUE(t.ctx.data->SirketQ().isOpen());
    EXPECT_EQ(r.failure, BootstrapReport::Failure::None);
    EXPECT_TRUE(t.ui.messages.isEmpty());

    // The database speaks utf8mb4 with a Turkish collation whatever the server's default.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA "
                                      "WHERE SCHEMA_NAME = ?"), {t.ctx.databaseName}).toString(),
              QStringLiteral("utf8mb4_turkish_ci"));
    // Zaman must be a double column; a single-precision column rounds its values, as
    // SinglePrecisionZamanIsWidenedAndRecomputed shows.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                      "AND TABLE_NAME = 'gcdata' AND COLUMN_NAME = 'Zaman'")).toString(),
              QStringLiteral("double"));

    // A second start over the complete database creates nothing.
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.databaseCreated);
    EXPECT_TRUE(r.tablesCreated.isEmpty());
    EXPECT_FALSE(r.gcDataCreated);
}

TEST(Bootstrap, MissingReportTableIsTheOnlyOneCreated)
{
    TestContext t(QStringLiteral("boot_missing"));
    t.open();
    // This row is checked below, to show the existing tables are left as they were while the
    // missing one is made.
    t.exec(QStringLiteral("INSERT INTO devriye (Kayitno, Adi) VALUES (1, 'Ayşe')"));
    t.exec(QStringLiteral("DROP TABLE turraporu"));
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    const BootstrapReport r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.tablesCreated, QStringList{QStringLiteral("turraporu")});
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT Adi FROM devriye")).toString(), QStringLiteral("Ayşe"));
}

TEST(Bootstrap, LegacyImportIsDueOnlyWhenGcDataWasJustCreatedAndTheOldProgramExists)
{
    TestContext t(QStringLiteral("boot_legacy"));
    QTemporaryDir legacy;
    // An empty file with the old program's name is enough for it to count as present.
    QFile exe(legacy.filePath(QStringLiteral("Vemar.exe")));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    QSettings(t.folder.path(QStringLiteral("Settings.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Legacy/LegacyFolder"), legacy.path());
    // open runs the first bootstrap, which creates gcdata while no import can be due. Dropping the
    // table makes the next start the one that creates it.
    t.open();   // first bootstrap creates GcData
    t.exec(QStringLiteral("DROP TABLE gcdata"));
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    BootstrapReport r = t.ctx.data->bootstrap();
    EXPECT_TRUE(r.gcDataCreated);
    EXPECT_TRUE(r.legacyImportDue);
    // On the third start gcdata already exists, so the import is not due even though the program
    // file is still there.
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    r = t.ctx.data->bootstrap();
    EXPECT_FALSE(r.legacyImportDue);
}

TEST(Bootstrap, WrongPasswordRaisesTheFlagWithTheDataModuleMessage)
{
    TestContext t(QStringLiteral("boot_wrongpw"));
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    // An entry with a wrong password; the message checked below must not show it.
    t.ctx.connection = TestServer::entry(QStringLiteral("yanlış"));
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    const BootstrapReport r = t.ctx.data->bootstrap();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure, BootstrapReport::Failure::None);
    const int section = t.ctx.language.findSection(QStringLiteral("DataFRM"));
    EXPECT_EQ(r.failure, BootstrapReport::Failure::LoginRefused);
    // 1045 is the server's access-denied error number.
    EXPECT_EQ(r.serverErrorCode, 1045);
    // One message: which server, that it refused the login (of which user), what to do.
    ASSERT_EQ(t.ui.messages.size(), 1);
    const auto line = [&](int k) { return t.ctx.language.text(section, k); };
    // The expected message joins, with CRLF, DataFRM text 1, then text 3 with the server, then
    // text 5 with the user, then text 2.
    EXPECT_EQ(t.ui.messages[0], QStringList({line(1), line(3) + QLatin1Char(' ') + t.ctx.connection.server,
                                             line(5) + QLatin1Char(' ') + t.ctx.connection.user, line(2)})
                                    .join(QStringLiteral("\r\n")));
    EXPECT_FALSE(t.ui.messages[0].contains(QStringLiteral("Access denied")));   // the server's text is not shown
    EXPECT_FALSE(t.ui.messages[0].contains(QStringLiteral("yanlış")));          // nor the password
    // The failure is reported once, as this message, and not again as an error.
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();   // no second box
}

// Each server error number maps to one failure kind. 1045 is a refused login, and 2002, 2003 and
// 2005 mean an unreachable server. 1049 and 1044 mean a missing database, and any other number,
// including 0 and 1064, is Other.
TEST(Bootstrap, ServerErrorNumbersSayWhatWentWrong)
{
    using F = BootstrapReport::Failure;
    const struct {
        int code;
        F failure;
    } cases[] = {{1045, F::LoginRefused}, {2002, F::Unreachable}, {2003, F::Unreachable}, {2005, F::Unreachable},
                 {1049, F::NoDatabase},   {1044, F::NoDatabase},  {1064, F::Other},       {0, F::Other}};
    for (const auto& c : cases)
        EXPECT_EQ(classifyServerError(c.code), c.failure) << c.code;
}

TEST(Bootstrap, AServerWithAPortIsReachedOverTcpOnThatPort)
{
    const struct {
        const char* server;
        const char* host;
    } cases[] = {{"localhost:3307", "127.0.0.1"}, {"LOCALHOST:3307", "127.0.0.1"}, {":3307", "127.0.0.1"},
                 {"localhost", "localhost"},       {"", ""},                         {"db.site:3307", "db.site"},
                 {"10.0.0.5:3307", "10.0.0.5"}};
    for (const auto& c : cases) {
        ConnectionEntry e;
        e.server = QString::fromLatin1(c.server);
        EXPECT_EQ(connectionHost(e), QString::fromLatin1(c.host)) << c.server;
    }

    // The test server written as localhost with its port: the bootstrap reaches that server.
    TestContext t(QStringLiteral("boot_localport"));
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    ConnectionEntry test = TestServer::entry();
    const int port = test.port();
    ASSERT_GT(port, 0);
    // The same test server, written as localhost with its port, must still be reached.
    t.ctx.connection = TestServer::entry(QStringLiteral("velmarond"), QStringLiteral("localhost:%1").arg(port));
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    const BootstrapReport r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    // The connected server's port confirms the bootstrap reached the server on that port.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT @@port")).toInt(), port);
}

TEST(Bootstrap, UnreachableServerFailsQuicklyWithTheFlag)
{
    TestContext t(QStringLiteral("boot_unreach"));
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    // The server field points at port 1 on the loopback address, where the test expects the
    // connection to be refused.
    t.ctx.connection = TestServer::entry(QStringLiteral("velmarond"), QStringLiteral("127.0.0.1:1"));
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    const BootstrapReport r = t.ctx.data->bootstrap();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure, BootstrapReport::Failure::None);
    EXPECT_EQ(r.failure, BootstrapReport::Failure::Unreachable);
    const int section = t.ctx.language.findSection(QStringLiteral("DataFRM"));
    ASSERT_EQ(t.ui.messages.size(), 1);
    // The message quotes the server field as typed, together with DataFRM text 6.
    EXPECT_TRUE(t.ui.messages[0].contains(QStringLiteral("127.0.0.1:1")));
    EXPECT_TRUE(t.ui.messages[0].contains(t.ctx.language.text(section, 6)));
    EXPECT_TRUE(t.ui.errors.isEmpty());
}

TEST(Bootstrap, WorksOnAServerThatKeepsTheLetterCaseOfTableNames)
{
    const QString server = TestServer::caseKeepingServer();
    // Skipped unless a separate case-keeping server is configured.
    if (server.isEmpty())
        GTEST_SKIP() << "no case-keeping server (VELMAROND_TEST_DB_CASE_KEEPING)";
    TestContext t(QStringLiteral("boot_case"));
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    t.ctx.connection = TestServer::entry(QStringLiteral("velmarond"), server);
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    BootstrapReport r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    EXPECT_EQ(r.tablesCreated.size(), 18);
    // A value of 0 means the server keeps table names as written and compares them by case, so the
    // bootstrap's lookups must use the schema's exact names.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT @@lower_case_table_names")).toInt(), 0);
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    r = t.ctx.data->bootstrap();
    // The second start must find all eighteen tables despite the case rules, and create none.
    EXPECT_TRUE(r.tablesCreated.isEmpty());
    Dataset& d = t.ctx.data->DevriyeQ();
    d.open();
    d.append();
    d.setValue(QStringLiteral("Kayitno"), 1);
    d.setValue(QStringLiteral("Adi"), QStringLiteral("Işık"));
    d.setValue(QStringLiteral("Kartno"), QStringLiteral("0A1B2C3D4E"));
    EXPECT_TRUE(d.post());
    // The module goes before the database is dropped, so its connection is closed first.
    t.ctx.data.reset();
    TestServer::dropDatabase(t.ctx.databaseName, server);
}

TEST(Bootstrap, SinglePrecisionZamanIsWidenedAndRecomputed)
{
    TestContext t(QStringLiteral("boot_zaman"));
    t.open();
    // Narrowed to single precision, as in an older database.
    t.exec(QStringLiteral("ALTER TABLE gcdata MODIFY Zaman Float"));
    const qint64 exact = CalendarTime::zaman(QDate(2026, 12, 13), 14, 7);
    // The exact Zaman for 13 December 2026 at 14:07 is inserted with its Tarih and Saat.
    t.exec(QStringLiteral("INSERT INTO gcdata (KIMLIK, Tarih, Saat, Zaman) VALUES (1, '2026-12-13', '14:07', ?)"), {double(exact)});
    // Proves the Float column rounded the value, so the check after the bootstrap means something.
    EXPECT_NE(t.scalar(QStringLiteral("SELECT Zaman FROM gcdata")).toLongLong(), exact);   // rounded by Float
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    const BootstrapReport r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.zamanColumnsWidened, QStringList{QStringLiteral("gcdata")});
    // Exact again: this only holds if the bootstrap recomputes Zaman from the row, since widening
    // alone would keep the rounded number.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT Zaman FROM gcdata")).toLongLong(), exact);
}

// Tables an older installation created as MyISAM are converted to InnoDB, so that a
// processing run is atomic; their rows stay. The processing ledger and lock tables are created
// beside the eighteen.
TEST(Bootstrap, MyIsamTablesAreConvertedToInnoDB)
{
    TestContext t(QStringLiteral("boot_myisam"));
    t.open();
    // The ledger and lock tables are InnoDB from their creation.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                      "AND TABLE_NAME IN ('islenenokumalar', 'islemkilidi') AND ENGINE = 'InnoDB'")).toInt(),
              2);
    t.exec(QStringLiteral("INSERT INTO gcdata (KIMLIK, Kartno) VALUES (1, '0000000C01')"));
    // Two schema tables and one support table are turned back into MyISAM.
    for (const char* table : {"gcdata", "devriye", "islenenokumalar"})
        t.exec(QStringLiteral("ALTER TABLE %1 ENGINE=MyISAM").arg(QLatin1String(table)));
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    BootstrapReport r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    // The list is expected sorted by name, not in the order the tables were altered.
    EXPECT_EQ(r.tablesMadeInnoDB, (QStringList{QStringLiteral("devriye"), QStringLiteral("gcdata"), QStringLiteral("islenenokumalar")}));
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                      "AND ENGINE <> 'InnoDB'")).toInt(),
              0);
    // The row put in before the conversion survives it.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT Kartno FROM gcdata")).toString(), QStringLiteral("0000000C01"));
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    r = t.ctx.data->bootstrap();
    // A later start finds nothing to convert and no support table missing.
    EXPECT_TRUE(r.tablesMadeInnoDB.isEmpty());
    EXPECT_TRUE(r.supportTablesCreated.isEmpty());
}

TEST(Dataset, TurkishTextIsStoredAndComparedAsTyped)
{
    TestContext t(QStringLiteral("ds_turkish"));
    t.open();
    Dataset& d = t.ctx.data->DevriyeQ();
    d.open();
    d.append();
    d.setValue(QStringLiteral("Kayitno"), 1);
    d.setValue(QStringLiteral("Adi"), QStringLiteral("Şükrü"));
    d.setValue(QStringLiteral("Soyadi"), QStringLiteral("Işık"));
    d.setValue(QStringLiteral("Kartno"), QStringLiteral("0A1B2C3D4E"));
    ASSERT_TRUE(d.post());
    Dataset& q = t.ctx.data->ds(QStringLiteral("BosQ"));
    // The bound value has a dotless capital I, and the query finds the stored row under the
    // Turkish collation.
    q.setSql(QStringLiteral("select * from devriye where Soyadi = ?"), {QStringLiteral("Işık")});
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    // Field lookup by name ignores letter case: "adi" reads Adi.
    EXPECT_EQ(q.text(QStringLiteral("adi")), QStringLiteral("Şükrü"));
    // A quote is a character to look for, never part of the statement.
    q.setSql(QStringLiteral("select * from devriye where Adi = ?"), {QStringLiteral("x' or '1'='1")});
    q.open();
    EXPECT_EQ(q.recordCount(), 0);
}

TEST(Dataset, StoresByKeyOrByOriginalValuesAndRunsTheEvents)
{
    TestContext t(QStringLiteral("ds_write"));
    t.open();
    Dataset& s = t.ctx.data->SirketQ();   // no primary key: written by its original values
    s.open();
    s.edit();                             // an empty dataset begins a new row
    EXPECT_EQ(s.state(), Dataset::State::Insert);
    s.setValue(QStringLiteral("Kod"), QStringLiteral("Güven A.Ş."));
    ASSERT_TRUE(s.post());
    // A second row added behind the dataset's back, so an update by original values must touch
    // only the first row.
    t.exec(QStringLiteral("INSERT INTO sirket (Kod) VALUES ('İkinci')"));
    s.first();
    s.edit();
    s.setValue(QStringLiteral("SMS"), QStringLiteral("(212)555-0101"));
    ASSERT_TRUE(s.post());
    // Only one row has SMS set, so the update matched the edited row by its old values and not
    // every row.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM sirket WHERE SMS IS NOT NULL")).toInt(), 1);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT SMS FROM sirket WHERE Kod = 'Güven A.Ş.'")).toString(),
              QStringLiteral("(212)555-0101"));

    Dataset& d = t.ctx.data->DevriyeQ();
    int inserted = 0;
    // Runs on each append and fills the key, so the posted row lands under Kayitno 42.
    d.afterInsert = [&](Dataset& ds) { ++inserted; ds.setValue(QStringLiteral("Kayitno"), 42); };
    // Returning false refuses the post; here that happens while Kartno is empty.
    d.beforePost = [](Dataset& ds) { return !ds.text(QStringLiteral("Kartno")).isEmpty(); };
    d.open();
    d.append();
    EXPECT_EQ(inserted, 1);
    EXPECT_FALSE(d.post());                               // refused: row stays in editing
    EXPECT_EQ(d.state(), Dataset::State::Insert);
    d.setValue(QStringLiteral("Kartno"), QStringLiteral("0A1B2C3D4E"));
    ASSERT_TRUE(d.post());
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT Kartno FROM devriye WHERE Kayitno = 42")).toString(),
              QStringLiteral("0A1B2C3D4E"));
    // remove deletes the current row from the table itself.
    d.remove();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM devriye")).toInt(), 0);
    // Cleared before the test ends, because afterInsert refers to the local counter.
    d.afterInsert = nullptr;
    d.beforePost = nullptr;
}

// Every dataset the program asks for by name exists from the data module's creation; any
// other name is a mistake and says so, and a caller's own query is registered explicitly.
TEST(DataModule, UnknownDatasetNamesAreErrorsAndOwnDatasetsAreRegistered)
{
    // A bare context with no connection: building the module and looking up its datasets needs no
    // server.
    AppContext ctx;
    DataModule dm(ctx);
    for (const char* name : {"TerminalQ", "DevriyeQ", "NoktaQ", "OlayQ", "TanimsizQ", "AralikQ", "TurTanimQ",
                             "TurSaatQ", "TurNoktalarQ", "ZillerQ", "HaritaQ", "SirketQ", "UpdateQ", "MaksQ",
                             "BosQ", "Bos2Q", "TabloQ", "RaporListeQ", "DevriyeRaporuQ", "TurRaporuQ",
                             "KontrolNoktaRaporuQ", "NoktaRaporuQ", "OlayRaporuQ", "InfoQ"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(dm.hasDataset(QString::fromLatin1(name)));
        EXPECT_NO_THROW(dm.ds(QString::fromLatin1(name)));
    }
    // Lookup by name and the named accessor give the same dataset object.
    EXPECT_EQ(&dm.ds(QStringLiteral("TerminalQ")), &dm.TerminalQ());

    try {
        dm.ds(QStringLiteral("NoSuchQ"));
        ADD_FAILURE() << "an unknown dataset name was accepted";
    } catch (const UnknownDataset& e) {
        // The exception text quotes the unknown name.
        EXPECT_NE(std::string(e.what()).find("\"NoSuchQ\""), std::string::npos) << e.what();
    }
    EXPECT_FALSE(dm.hasDataset(QStringLiteral("NoSuchQ")));   // asking created nothing
    EXPECT_THROW(dm.ds(QStringLiteral("terminalq")), UnknownDataset);   // names are exact

    Dataset& mine = dm.add(QStringLiteral("Kontrol"));
    EXPECT_EQ(&dm.ds(QStringLiteral("Kontrol")), &mine);
    // A name can be added once, and never as one of the built-in names.
    EXPECT_THROW(dm.add(QStringLiteral("Kontrol")), DuplicateDataset);
    EXPECT_THROW(dm.add(QStringLiteral("TerminalQ")), DuplicateDataset);
}

// A replicated cluster needs a primary key on every table: the tables of the schema without one
// get an invisible auto-increment key, at creation and as an upgrade of an existing database.
// "select *" and inserts without a column list see the tables as before.
TEST(Bootstrap, TablesWithoutAPrimaryKeyGetAnInvisibleOne)
{
    TestContext t(QStringLiteral("boot_rowkey"));
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    t.ctx.connection = TestServer::entry();
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    BootstrapReport r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    // The ten keyless tables in Schema's order. rowKeysAdded is compared after sorting, because
    // its order is not fixed here.
    const QStringList keyless = {"ziller", "kontrolnoktaraporu", "noktaraporu", "devriyeraporu", "olayraporu",
                                 "sirket", "info", "turraporu", "tursaat", "turnoktalar"};
    EXPECT_EQ(Schema::rowKeyTables(), keyless);
    QStringList added = r.rowKeysAdded;
    added.sort();
    QStringList expected = keyless;
    expected.sort();
    EXPECT_EQ(added, expected);
    // Counts tables in this database that have no primary key constraint.
    const QString withoutKey = QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = DATABASE() AND NOT EXISTS "
        "(SELECT 1 FROM information_schema.TABLE_CONSTRAINTS c WHERE c.TABLE_SCHEMA = t.TABLE_SCHEMA "
        "AND c.TABLE_NAME = t.TABLE_NAME AND c.CONSTRAINT_TYPE = 'PRIMARY KEY')");
    EXPECT_EQ(t.scalar(withoutKey).toInt(), 0);

    // The statements see the columns of the schema only.
    t.exec(QStringLiteral("INSERT INTO sirket VALUES (?, ?, ?)"), {QStringLiteral("K"), QStringLiteral("S"), QStringLiteral("Açıklama")});
    QSqlQuery q(t.ctx.data->db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM sirket")));
    EXPECT_EQ(q.record().count(), 3);
    Dataset& s = t.ctx.data->SirketQ();
    s.open();
    EXPECT_EQ(s.fieldNames(), (QStringList{"Kod", "SMS", "Aciklama"}));
    s.edit();
    s.setValue(QStringLiteral("SMS"), QStringLiteral("T"));
    ASSERT_TRUE(s.post());
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT SMS FROM sirket")).toString(), QStringLiteral("T"));

    // An existing database of an older installation: its keyless tables get the key, rows kept.
    t.exec(QStringLiteral("ALTER TABLE sirket DROP COLUMN %1").arg(Schema::kRowKeyColumn));
    t.exec(QStringLiteral("ALTER TABLE tursaat DROP COLUMN %1").arg(Schema::kRowKeyColumn));
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    // Only those two get the key again, reported in this order.
    EXPECT_EQ(r.rowKeysAdded, (QStringList{"sirket", "tursaat"}));
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT Aciklama FROM sirket")).toString(), QStringLiteral("Açıklama"));
    EXPECT_EQ(t.scalar(withoutKey).toInt(), 0);
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    r = t.ctx.data->bootstrap();
    EXPECT_TRUE(r.rowKeysAdded.isEmpty());
}

// The index on the reading date of GcData is in the schema of a new database and is added to
// the movement table of an older installation, rows kept; once there, it is left alone.
TEST(Bootstrap, TheReadingDateIndexIsAddedToAnOlderMovementTable)
{
    TestContext t(QStringLiteral("boot_index"));
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    t.ctx.connection = TestServer::entry();
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    BootstrapReport r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    // A new database already has the index from the schema, so nothing is reported as added.
    EXPECT_TRUE(r.indexesAdded.isEmpty());
    // Counts indexes on gcdata whose first column is Tarih.
    const QString firstColumnIndexes = QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
        "AND LOWER(TABLE_NAME) = 'gcdata' AND COLUMN_NAME = 'Tarih' AND SEQ_IN_INDEX = 1");
    EXPECT_EQ(t.scalar(firstColumnIndexes).toInt(), 1);

    t.exec(QStringLiteral("ALTER TABLE gcdata DROP INDEX Tarih"));
    t.exec(QStringLiteral("INSERT INTO gcdata (KIMLIK, Nokta, Tarih) VALUES (1, 'Depo', '2026-12-10')"));
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    // Reported as table.index.
    EXPECT_EQ(r.indexesAdded, QStringList{QStringLiteral("gcdata.Tarih")});
    EXPECT_EQ(t.scalar(firstColumnIndexes).toInt(), 1);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT Nokta FROM gcdata WHERE KIMLIK = 1")).toString(), QStringLiteral("Depo"));

    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    r = t.ctx.data->bootstrap();
    EXPECT_TRUE(r.indexesAdded.isEmpty());
    EXPECT_EQ(t.scalar(firstColumnIndexes).toInt(), 1);
}

// The reports' index on GcData (TarihBasla, Zaman): made with a new database, added to an
// existing one that lacks it (rows kept, every row indexed), and left alone once there.
TEST(Bootstrap, ReportIndexesAreAddedToNewAndExistingDatabases)
{
    TestContext t(QStringLiteral("boot_index"));
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    t.ctx.connection = TestServer::entry();
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    BootstrapReport r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    const QString columns = QStringLiteral(
        "SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM information_schema.STATISTICS "
        "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'gcdata' AND INDEX_NAME = 'TarihBaslaZaman'");
    EXPECT_EQ(t.scalar(columns).toString(), QStringLiteral("TarihBasla,Zaman"));

    // An older installation's database: GcData with rows and without the index.
    t.exec(QStringLiteral("ALTER TABLE gcdata DROP INDEX TarihBaslaZaman"));
    // Three rows on 1, 2 and 3 June 2026, inserted while the index is missing.
    for (int i = 1; i <= 3; ++i)
        t.exec(QStringLiteral("INSERT INTO gcdata (KIMLIK, Kayitno, TarihBasla, SaatBasla, Zaman) VALUES (?, 1, ?, '10:00', ?)"),
               {i, QDateTime(QDate(2026, 6, i), QTime(0, 0)), 66000000.0 + i});
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    EXPECT_EQ(t.scalar(columns).toString(), QStringLiteral("TarihBasla,Zaman"));
    // FORCE INDEX makes the count go through the new index, so 3 shows the existing rows were
    // indexed.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM gcdata FORCE INDEX (TarihBaslaZaman) "
                                      "WHERE TarihBasla >= '2026-06-01'")).toInt(), 3);
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    r = t.ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    // STATISTICS has one row per indexed column, so 2 means a single index over both columns, not
    // a duplicate.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                                      "DATABASE() AND INDEX_NAME = 'TarihBaslaZaman'")).toInt(), 2)
        << "once, over its two columns";
}

// The server field may name several servers (the nodes of a cluster): they are tried in order
// at connect; when none answers, the one message names the field and says it was unreachable.
TEST(Bootstrap, AServerListIsTriedInOrder)
{
    const QString up = TestServer::server();
    const struct {
        QString field;
        bool ok;
    } cases[] = {{QStringLiteral("127.0.0.1:1,") + up, true},
                 {up + QStringLiteral(",127.0.0.1:1"), true},
                 {QStringLiteral(" 127.0.0.1:1 , ") + up + QStringLiteral(" "), true},
                 {QStringLiteral("127.0.0.1:1,127.0.0.1:2"), false}};
    for (const auto& c : cases) {
        TestContext t(QStringLiteral("boot_list"));
        t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
        t.ctx.connection = TestServer::entry(QStringLiteral("velmarond"), c.field);
        t.ctx.data = std::make_unique<DataModule>(t.ctx);
        const BootstrapReport r = t.ctx.data->bootstrap();
        EXPECT_EQ(r.ok, c.ok) << c.field.toStdString() << ": " << r.serverError.toStdString();
        if (c.ok) {
            // The server in use is the live entry, trimmed of spaces.
            EXPECT_EQ(t.ctx.data->currentServer(), up) << c.field.toStdString();
            EXPECT_TRUE(t.ui.messages.isEmpty());
            continue;
        }
        EXPECT_EQ(r.failure, BootstrapReport::Failure::Unreachable);
        ASSERT_EQ(t.ui.messages.size(), 1);
        // The message quotes the whole field, not just one entry.
        EXPECT_TRUE(t.ui.messages[0].contains(c.field));
        EXPECT_TRUE(t.ui.messages[0].contains(t.ctx.language.text(t.ctx.language.findSection(QStringLiteral("DataFRM")), 6)));
    }
}

// A connection lost between two runs is made again before the next one, to the first server
// of the list that answers; a live connection is kept.
TEST(Bootstrap, ALostConnectionIsMadeAgainBeforeTheNextRun)
{
    TestContext t(QStringLiteral("boot_lost"));
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    // The list starts with an address that does not answer, so each connect must go past it.
    t.ctx.connection = TestServer::entry(QStringLiteral("velmarond"), QStringLiteral("127.0.0.1:1,") + TestServer::server());
    t.ctx.data = std::make_unique<DataModule>(t.ctx);
    ASSERT_TRUE(t.ctx.data->bootstrap().ok);
    // While the connection is alive, nothing is redone and the call returns false.
    EXPECT_FALSE(t.ctx.data->reconnectIfLost());
    const qint64 before = t.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
    {
        QSqlQuery q(t.ctx.data->db());
        // The session kills its own connection on the server.
        q.exec(QStringLiteral("KILL CONNECTION CONNECTION_ID()"));
    }
    // True means the connection was made again.
    EXPECT_TRUE(t.ctx.data->reconnectIfLost());
    EXPECT_NE(t.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong(), before);
    // The new connection uses the same database, and its tables can be read.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT DATABASE()")).toString(), t.ctx.databaseName);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM devriye")).toInt(), 0);
}
