// Configuration files without a database: connection lines, the language table, settings.
#include "base/LanguageTable.h"
#include "base/Settings.h"
#include "base/ConnectionList.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

// One row of the table below: the raw line, the four fields parse should give, and a flag for each
// optional field, so a field given as empty (after a trailing '@') can be told from one the line
// never reached.
struct LineCase {
    const char* line;
    const char *name, *server, *user, *password;
    bool hasServer, hasUser, hasPassword;
};

TEST(ConnectionLine, SplitsAtTheFirstThreeAtSigns)
{
    const LineCase cases[] = {
        {"Merkez@10.0.0.5@vemar@gizli", "Merkez", "10.0.0.5", "vemar", "gizli", true, true, true},
        {"Merkez@10.0.0.5@vemar@gizli@fazla@daha", "Merkez", "10.0.0.5", "vemar", "gizli", true, true, true},
        {"Yerel@localhost@root@", "Yerel", "localhost", "root", "", true, true, true},
        {"Yerel@127.0.0.1:33061@root", "Yerel", "127.0.0.1:33061", "root", "", true, true, false},
        {"Yerel@sunucu", "Yerel", "sunucu", "", "", true, false, false},
        {"SadeceAd", "SadeceAd", "", "", "", false, false, false},
        {"", "", "", "", "", false, false, false},
        {"@@@", "", "", "", "", true, true, true},
    };
    for (const LineCase& c : cases) {
        // Labels any failure with the input line, so a failing row among the eight can be told
        // apart.
        SCOPED_TRACE(c.line);
        const ConnectionEntry e = ConnectionEntry::parse(QString::fromUtf8(c.line));
        EXPECT_EQ(e.name, QString::fromUtf8(c.name));
        EXPECT_EQ(e.server, QString::fromUtf8(c.server));
        EXPECT_EQ(e.user, QString::fromUtf8(c.user));
        EXPECT_EQ(e.password, QString::fromUtf8(c.password));
        EXPECT_EQ(e.hasServer, c.hasServer);
        EXPECT_EQ(e.hasUser, c.hasUser);
        EXPECT_EQ(e.hasPassword, c.hasPassword);
    }
}

TEST(ConnectionLine, ServerCarriesAnOptionalPort)
{
    ConnectionEntry e;
    e.server = QStringLiteral("127.0.0.1:33061");
    EXPECT_EQ(e.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(e.port(), 33061);
    e.server = QStringLiteral("db.site.local");
    EXPECT_EQ(e.host(), QStringLiteral("db.site.local"));
    EXPECT_EQ(e.port(), 0);
    e.server = QStringLiteral("host:abc");
    EXPECT_EQ(e.host(), QStringLiteral("host:abc"));
    EXPECT_EQ(e.port(), 0);
}

// The second entry has an empty server ("Boş@@kimse@x"), so write leaves it out. The file holds
// the other two as UTF-8 lines each ending in CR LF, and reading it back yields exactly those two.
TEST(ConnectionList, WritesOwnerOnlyFileSkippingRowsWithoutServerAndReadsItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Connection.txt"));
    QList<ConnectionEntry> entries;
    entries << ConnectionEntry::parse(QStringLiteral("Merkez@10.0.0.5@vemar@gizli"))
            << ConnectionEntry::parse(QStringLiteral("Boş@@kimse@x"))
            << ConnectionEntry::parse(QStringLiteral("Şube@şube.local@operatör@"));
    ConnectionList::write(path, entries);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("Merkez@10.0.0.5@vemar@gizli\r\nŞube@şube.local@operatör@\r\n"));
    // Only the group and other read and write bits are masked out and must all be clear. Owner and
    // execute bits are not checked.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFileDevice::Permissions());

    const QList<ConnectionEntry> back = ConnectionList::read(path);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], entries[0]);
    // Index 1 of the read list matches entries[2] because the skipped row shifts every later entry
    // down by one.
    EXPECT_EQ(back[1], entries[2]);
    // The trailing '@' with nothing after it round-trips: the file keeps "operatör@", and reading
    // gives an empty password.
    EXPECT_TRUE(back[1].password.isEmpty());
}

// Reading a legacy Windows-1254 file and writing it back changes only the encoding. The fields
// decode to the same Turkish letters, and the rewritten bytes equal the UTF-8 form of the same
// text, CR LF included.
TEST(ConnectionList, OlderInstallationsWindows1254FileIsReadAndWrittenBackAsUtf8WithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Connection.txt"));
    // What an older installation left: the Turkish Windows code page, CR LF line ends.
    const QString text = QStringLiteral("Şube@şube.local@operatör@gizliŞ\r\nMerkez@10.0.0.5@vemar@ğüİı\r\n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Qt's Windows-1254 codec turns letters such as Ş and ğ into single bytes that are not valid
    // UTF-8, so the expected fields below come out only if read decodes the file with that code
    // page.
    f.write(QTextCodec::codecForName("Windows-1254")->fromUnicode(text));
    f.close();

    const QList<ConnectionEntry> read = ConnectionList::read(path);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].name, QStringLiteral("Şube"));
    EXPECT_EQ(read[0].server, QStringLiteral("şube.local"));
    EXPECT_EQ(read[0].user, QStringLiteral("operatör"));
    EXPECT_EQ(read[0].password, QStringLiteral("gizliŞ"));
    EXPECT_EQ(read[1].password, QStringLiteral("ğüİı"));

    // Written back it reads the same, now as UTF-8, still with CR LF.
    ConnectionList::write(path, read);
    // The same QFile, closed after the first write, is reopened to see what ConnectionList::write
    // produced. Comparing raw bytes checks the encoding and the CR LF ends in one step.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text.toUtf8());
    f.close();
    // Relies on ConnectionEntry's equality: the rewritten file must parse into entries equal to
    // those just written.
    EXPECT_EQ(ConnectionList::read(path), read);
}

// A list saved by a Windows editor as "Unicode" (UTF-16 with its byte-order mark, either
// byte order) or as UTF-8 with a mark reads as the same entries as plain UTF-8.
TEST(ConnectionList, ReadsUtf16AndMarkedUtf8)
{
    const QString text = QStringLiteral("Şube@şube.local:3307@operatör@gizliŞ\r\nMerkez@db1,db2@vemar@ğüİı\r\n");
    // Builds UTF-16 by hand: the byte-order mark, then each QChar's 16-bit unit as two bytes, low
    // byte first for little-endian. For example 'Ş' (U+015E) becomes 5E 01 little-endian and 01 5E
    // big-endian. The text has no surrogate pairs, so one QChar is one unit.
    const auto utf16 = [&](QSysInfo::Endian order) {
        QByteArray b = order == QSysInfo::LittleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            b.append(order == QSysInfo::LittleEndian ? lo : hi).append(order == QSysInfo::LittleEndian ? hi : lo);
        }
        return b;
    };
    const struct {
        const char* encoding;
        QByteArray bytes;
    } files[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16LE with its mark", utf16(QSysInfo::LittleEndian)},
        {"UTF-16BE with its mark", utf16(QSysInfo::BigEndian)},
        {"UTF-16LE, LF line ends", utf16(QSysInfo::LittleEndian).replace(QByteArray("\r\0", 2), QByteArray())},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Connection.txt"));
    // One path is truncated and rewritten for each variant, so each read sees only that variant's
    // bytes.
    for (const auto& f : files) {
        SCOPED_TRACE(f.encoding);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(f.bytes);
        out.close();
        const QList<ConnectionEntry> read = ConnectionList::read(path);
        ASSERT_EQ(read.size(), 2);
        EXPECT_EQ(read[0].name, QStringLiteral("Şube"));
        // The port suffix stays inside the server field; splitting it off is left to host() and
        // port().
        EXPECT_EQ(read[0].server, QStringLiteral("şube.local:3307"));
        EXPECT_EQ(read[0].user, QStringLiteral("operatör"));
        EXPECT_EQ(read[0].password, QStringLiteral("gizliŞ"));
        EXPECT_EQ(read[1].name, QStringLiteral("Merkez"));
        // servers() splits a comma-separated server field, here "db1,db2", into its two names.
        EXPECT_EQ(read[1].servers(), (QStringList{QStringLiteral("db1"), QStringLiteral("db2")}));
        EXPECT_EQ(read[1].password, QStringLiteral("ğüİı"));
    }

    // A UTF-16 mark on a file cut in the middle of a character: a clear error, not garbage.
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // chopped(1) drops the last byte, leaving an odd byte count, so the final 16-bit unit is
    // incomplete.
    out.write(utf16(QSysInfo::LittleEndian).chopped(1));
    out.close();
    // read must throw a runtime_error naming both the file and the encoding. Reaching FAIL() means
    // no exception was raised.
    try {
        ConnectionList::read(path);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Connection.txt"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("UTF-16"), std::string::npos) << e.what();
    }
}

TEST(ConnectionList, MissingFileIsAClearError)
{
    QTemporaryDir dir;
    try {
        // A file that does not exist must raise a runtime_error whose text names the file, not
        // return an empty list.
        ConnectionList::read(dir.filePath(QStringLiteral("Connection.txt")));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Connection.txt"), std::string::npos);
    }
}

// Builds a LanguageTable from UTF-8 literals held in memory, so findSection and text can be
// checked against exact lines without touching a file.
static LanguageTable table(std::initializer_list<const char*> lines)
{
    QStringList l;
    for (const char* s : lines)
        l << QString::fromUtf8(s);
    return LanguageTable(l);
}

TEST(LanguageTable, FindsSectionsByExactTrimmedMarker)
{
    const LanguageTable t = table({"ilk", "***AnaMenuFRM***   ", "Darbe Durumu", "***anamenufrm***",
                                   "\t***DataFRM***\r", "Bağlanılamadı"});
    EXPECT_EQ(t.findSection(QStringLiteral("AnaMenuFRM")), 1);   // trailing blanks
    EXPECT_EQ(t.findSection(QStringLiteral("DataFRM")), 4);      // tab and carriage return
    EXPECT_EQ(t.findSection(QStringLiteral("ZillerFRM")), 0);    // missing: start of file
    EXPECT_EQ(t.findSection(QStringLiteral("anaMenuFRM")), 0);   // other letter case is another marker
    EXPECT_EQ(t.text(1, 1), QStringLiteral("Darbe Durumu"));
    EXPECT_EQ(t.text(4, 1), QStringLiteral("Bağlanılamadı"));
}

TEST(LanguageTable, OffsetPastTheEndIsAClearError)
{
    const LanguageTable t = table({"***DataFRM***", "a"});
    EXPECT_THROW(t.text(0, 2), LanguageError);
    try {
        // Offset 5 goes further past the end; the message must say "past the end".
        t.text(0, 5);
    } catch (const LanguageError& e) {
        EXPECT_NE(std::string(e.what()).find("past the end"), std::string::npos);
    }
}

// The same three lines are stored as Windows-1254, as UTF-8, and as UTF-8 with a byte-order mark.
// load must yield identical lines from each: the mark must not stick to the marker, no CR may stay
// at line ends, and the final CR LF must not add a fourth, empty line.
TEST(LanguageTable, ReadsWindows1254AndUtf8WithOrWithoutBom)
{
    const QString turkish = QStringLiteral("***SirketFRM***\r\nŞirket Tanımlama\r\nFirma İsmi ğüşöç\r\n");
    QTextCodec* cp1254 = QTextCodec::codecForName("Windows-1254");
    ASSERT_NE(cp1254, nullptr);
    const QByteArray variants[] = {cp1254->fromUnicode(turkish), turkish.toUtf8(),
                                   QByteArray("\xEF\xBB\xBF") + turkish.toUtf8()};
    QTemporaryDir dir;
    for (const QByteArray& bytes : variants) {
        QFile f(dir.filePath(QStringLiteral("Vemar.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const LanguageTable t = LanguageTable::load(f.fileName());
        ASSERT_EQ(t.size(), 3);
        EXPECT_EQ(t.findSection(QStringLiteral("SirketFRM")), 0);
        EXPECT_EQ(t.text(0, 1), QStringLiteral("Şirket Tanımlama"));
        EXPECT_EQ(t.text(0, 2), QStringLiteral("Firma İsmi ğüşöç"));
    }
}

TEST(LanguageTable, DeliveredFileHasTheMainAndDataSections)
{
    // The VELMAROND_SOURCE_DIR macro points the test at the language file in the source tree
    // instead of a temporary copy.
    const LanguageTable t = LanguageTable::load(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Language/Vemar.ini"));
    const int main = t.findSection(QStringLiteral("AnaMenuFRM"));
    // Offset 0 is the marker line itself, trimmed here because file lines may carry blanks.
    // Offsets 102 and 119 must exist in the main section, or text would throw.
    EXPECT_EQ(t.text(main, 0).trimmed(), QStringLiteral("***AnaMenuFRM***"));
    EXPECT_EQ(t.text(main, 102), QStringLiteral("Bilgileri Çek"));
    EXPECT_FALSE(t.text(main, 119).isEmpty());
    const int data = t.findSection(QStringLiteral("DataFRM"));
    // Since a missing section also gives 0, an index above 0 is what shows DataFRM was found.
    EXPECT_GT(data, 0);
    EXPECT_FALSE(t.text(data, 1).isEmpty());
    EXPECT_FALSE(t.text(data, 2).isEmpty());
}

// With no ini file yet, the built-in defaults apply. The password check is case-sensitive and
// refuses an empty string. After setAdminPassword only the new password passes.
TEST(Settings, SecretsKeepTheirDefaultsAndAreStoredOnlyAsSaltedHashes)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Settings.ini"));
    Settings s(ini);
    EXPECT_TRUE(s.checkAdminPassword(QStringLiteral("kpzw")));
    EXPECT_FALSE(s.checkAdminPassword(QStringLiteral("KPZW")));
    EXPECT_FALSE(s.checkAdminPassword(QString()));
    EXPECT_TRUE(s.checkFirstPointCode(QStringLiteral("nerfu")));
    EXPECT_EQ(s.oneLineConnectionPassword(), QStringLiteral("zqv"));
    EXPECT_EQ(s.databaseName(), QStringLiteral("vemar"));

    s.setAdminPassword(QStringLiteral("Yeni-Şifre"));
    EXPECT_TRUE(s.checkAdminPassword(QStringLiteral("Yeni-Şifre")));
    EXPECT_FALSE(s.checkAdminPassword(QStringLiteral("kpzw")));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    // What is checked on disk: the ini holds an AdminPasswordHash key, and the new password's text
    // does not appear anywhere in the file's bytes.
    EXPECT_FALSE(content.contains("Yeni"));
    EXPECT_TRUE(content.contains("AdminPasswordHash"));
}

// Settings.ini is the owner's only as soon as it holds a password or a password's hash,
// whichever write puts it there or finds it there.
TEST(Settings, OwnerOnlyWhenItHoldsAPassword)
{
    // before is written by hand when it is not null; change is the one Settings call made;
    // ownerOnly gives the expected mode, 0600 or 0644.
    struct Case {
        const char* what;
        QByteArray before;                     // written by hand first (mode 0644); null: no file
        std::function<void(Settings&)> change;
        bool ownerOnly;
    };
    const Case cases[] = {
        {"ports only", {}, [](Settings& s) { s.setExtraPorts({QStringLiteral("/tmp/p")}); }, false},
        {"database name only", "[Device]\nExtraPorts=/tmp/p\n", [](Settings& s) { s.setDatabaseName(QStringLiteral("v2")); }, false},
        {"administrator password", {}, [](Settings& s) { s.setAdminPassword(QStringLiteral("gizli")); }, true},
        {"first-point code", "[Device]\nExtraPorts=/tmp/p\n", [](Settings& s) { s.setFirstPointCode(QStringLiteral("kod")); }, true},
        {"one-line password put in by hand", "[Database]\nOneLinePassword=abc\n",
         [](Settings& s) { s.setExtraPorts({QStringLiteral("/tmp/p")}); }, true},
    };
    // A 022 mask makes files created here 0644 whatever mask the runner had, so a 0644 expectation
    // measures Settings only. The old mask is restored after the loop.
    const mode_t oldMask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Settings.ini"));
        // isNull rather than isEmpty: the cases that give {} leave before null and mean no file at
        // all.
        if (!c.before.isNull()) {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
            f.close();
            // Forcing 0644 here means only Settings itself could have narrowed the file to 0600.
            ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        Settings s(ini);
        c.change(s);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
        // The 0777 mask compares permission bits only. In the last case the file already holds
        // OneLinePassword, so it must become 0600 even though the change writes only ports.
        EXPECT_EQ(st.st_mode & 0777, c.ownerOnly ? 0600u : 0644u);
    }
    ::umask(oldMask);
}

TEST(Settings, ExtraPortsKeepTheirOrder)
{
    QTemporaryDir dir;
    Settings s(dir.filePath(QStringLiteral("Settings.ini")));
    // Unset ports read as an empty list, and setExtraPorts keeps the given order, so "/tmp/pty-b"
    // stays before "/tmp/pty-a".
    EXPECT_TRUE(s.extraPorts().isEmpty());
    s.setExtraPorts({QStringLiteral("/tmp/pty-b"), QStringLiteral("/tmp/pty-a")});
    EXPECT_EQ(s.extraPorts(), (QStringList{QStringLiteral("/tmp/pty-b"), QStringLiteral("/tmp/pty-a")}));
}

namespace {
// Writes the case's bytes over any earlier file. The QFile closes when it goes out of scope,
// before Settings opens the path.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}
}

// Lists as an installer writes them by hand: every form is read whole (Qt's own INI reader
// takes the first unquoted ';' for a comment and keeps the first entry only); a list that
// cannot be read, or an entry that is not what the key holds, is an error naming the key.
TEST(Settings, ListsAreReadWholeInEveryFormOrRefusedNamingTheKey)
{
    // Expected results shared by rows that write the same list in different syntax.
    const QStringList two{QStringLiteral("mudur@site.example"), QStringLiteral("vardiya@site.example")};
    const QStringList ports{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/serial/by-id/usb-FTDI_Kutu-if00")};
    struct Case {
        const char* what;
        QByteArray file;
        const char* key;
        QStringList expected;   // when error is null
        const char* error;      // a part of the error besides the key
    };
    // Accepted forms: ';' or ',' separators, the whole value or each entry quoted, blanks trimmed,
    // a trailing ';' ignored. Refused rows each expect an error text: an address with a blank,
    // with no '@', or with a display name; an unclosed quote; a port name given without its
    // folder.
    const Case cases[] = {
        {"separated by ;", "[Mail]\nRecipients=mudur@site.example;vardiya@site.example\n", "Mail/Recipients", two, nullptr},
        {"quoted", "[Mail]\nRecipients=\"mudur@site.example;vardiya@site.example\"\n", "Mail/Recipients", two, nullptr},
        {"separated by ,", "[Mail]\nRecipients=mudur@site.example,vardiya@site.example\n", "Mail/Recipients", two, nullptr},
        {"stray blanks and a last ;", "[Mail]\nRecipients = mudur@site.example ;  vardiya@site.example; \n", "Mail/Recipients",
         two, nullptr},
        {"each quoted, , and a blank", "[Mail]\nRecipients=\"mudur@site.example\", \"vardiya@site.example\"\n",
         "Mail/Recipients", two, nullptr},
        {"one address", "[Mail]\nRecipients=mudur@site.example\n", "Mail/Recipients", {two[0]}, nullptr},
        {"CRLF lines, other sections around", "[Other]\r\nRecipients=x@y.example\r\n[Mail]\r\nServer=smtp.site.example\r\n"
         "Recipients=mudur@site.example;vardiya@site.example\r\n[Device]\r\nQuietTimeMs=3000\r\n", "Mail/Recipients", two, nullptr},
        {"not set", "[Mail]\nServer=smtp.site.example\n", "Mail/Recipients", {}, nullptr},
        {"blank between two addresses", "[Mail]\nRecipients=mudur@site.example vardiya@site.example\n", "Mail/Recipients", {},
         "\"mudur@site.example vardiya@site.example\" is not an e-mail address"},
        {"an entry without @", "[Mail]\nRecipients=mudur@site.example;vardiya\n", "Mail/Recipients", {},
         "\"vardiya\" is not an e-mail address"},
        {"display name", "[Mail]\nRecipients=Müdür <mudur@site.example>\n", "Mail/Recipients", {}, "is not an e-mail address"},
        {"quote left open", "[Mail]\nRecipients=\"mudur@site.example;vardiya@site.example\n", "Mail/Recipients", {},
         "is not closed"},
        {"ports separated by ;", "[Device]\nExtraPorts=/dev/ttyUSB0;/dev/serial/by-id/usb-FTDI_Kutu-if00\n", "Device/ExtraPorts",
         ports, nullptr},
        {"ports quoted", "[Device]\nExtraPorts=\"/dev/ttyUSB0;/dev/serial/by-id/usb-FTDI_Kutu-if00\"\n", "Device/ExtraPorts",
         ports, nullptr},
        {"ports separated by , with a blank", "[Device]\nExtraPorts=/dev/ttyUSB0, /dev/serial/by-id/usb-FTDI_Kutu-if00\n",
         "Device/ExtraPorts", ports, nullptr},
        {"a port without its folder", "[Device]\nExtraPorts=/dev/ttyUSB0;ttyACM0\n", "Device/ExtraPorts", {},
         "\"ttyACM0\" is not a device path"},
    };
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Settings.ini"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(ini, c.file);
        const Settings s(ini);
        const QString key = QString::fromLatin1(c.key);
        // A null error means the row must be read. Joining with '|' puts the whole list in a
        // failure message, and entry joins with ';', so the "not set" row expects an empty text.
        if (!c.error) {
            const std::string expected = c.expected.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(s.list(key).join(QLatin1Char('|')).toStdString(), expected);
            // Whoever reads the entry as text gets every entry, separated by ';'.
            EXPECT_EQ(s.entry(key).toStdString(), c.expected.join(QLatin1Char(';')).toStdString());
            if (key == QLatin1String("Device/ExtraPorts"))
                EXPECT_EQ(s.extraPorts().join(QLatin1Char('|')).toStdString(), expected);
            continue;
        }
        // A refused row must throw SettingsError whose text holds the key, the ini path and the
        // row's own part.
        try {
            s.list(key);
            ADD_FAILURE() << "no error";
        } catch (const SettingsError& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(key)) << e.what();
            EXPECT_TRUE(text.contains(ini)) << e.what();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.error))) << e.what();
        }
        if (key == QLatin1String("Device/ExtraPorts"))
            EXPECT_THROW(s.extraPorts(), SettingsError);
    }
}

// Lists written by hand stay whole when the program writes the file (Qt writes back every value
// as its reader took it); lists the program writes read back whole, by older versions as well.
TEST(Settings, ListsStayWholeThroughWritesAndReadBack)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Settings.ini"));
    writeFile(ini, "[Device]\nExtraPorts=/dev/ttyUSB0;/dev/ttyUSB1\n[Mail]\nRecipients=mudur@site.example; vardiya@site.example\n");
    // Two writes that touch other keys rewrite the file; both hand-written lists must still read
    // whole afterwards.
    Settings s(ini);
    s.setDatabaseName(QStringLiteral("v2"));
    s.setAdminPassword(QStringLiteral("gizli"));
    EXPECT_EQ(s.extraPorts(), (QStringList{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")}));
    EXPECT_EQ(s.list(QStringLiteral("Mail/Recipients")),
              (QStringList{QStringLiteral("mudur@site.example"), QStringLiteral("vardiya@site.example")}));
    EXPECT_EQ(s.databaseName(), QStringLiteral("v2"));

    // Blanks around an entry are trimmed while inner ones stay, so " /tmp/pty a " reads back as
    // "/tmp/pty a".
    const QStringList ports{QStringLiteral("/tmp/pty-b"), QStringLiteral(" /tmp/pty a "), QStringLiteral("/dev/ttyS0")};
    s.setExtraPorts(ports);
    EXPECT_EQ(s.extraPorts(), (QStringList{QStringLiteral("/tmp/pty-b"), QStringLiteral("/tmp/pty a"), QStringLiteral("/dev/ttyS0")}));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The list is written as one quoted value joined by ';', so Qt's reader sees one string
    // instead of stopping at the first ';'.
    EXPECT_TRUE(f.readAll().contains("ExtraPorts=\"/tmp/pty-b;/tmp/pty a;/dev/ttyS0\"\n"));
    // Older versions read the value through Qt and split it at ';'.
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("Device/ExtraPorts")).toString(),
              QStringLiteral("/tmp/pty-b;/tmp/pty a;/dev/ttyS0"));
    // An entry that would read back as two is refused, and the list is left as it was.
    EXPECT_THROW(s.setExtraPorts({QStringLiteral("/dev/a;/dev/b")}), SettingsError);
    // The list still holds the three ports written before the refused call.
    EXPECT_EQ(s.extraPorts().size(), 3);
}
