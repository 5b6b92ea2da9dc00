// The start-up sequence and the windows it can show: connection chooser, connection editor,
// company details, and the main window closing itself after a database failure.
#include "app/Startup.h"
#include "app/ui/AnaMenuFRM.h"
#include "app/ui/SingleInstance.h"
#include "base/InstanceLock.h"
#include "definitions/ui/SirketFRM.h"
#include "store/DataModule.h"
#include "store/ui/ConnectionFRM.h"
#include "store/ui/EkleConnectionFRM.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <gtest/gtest.h>

// The test deletes Grid.ini so the start must write it. The two hooks count how often the company
// question and the sequence poll run, which tells a fresh database apart from one with a company
// row.
TEST(Startup, PreparesFoldersAndGridModeThenConnectsAndAsksForTheCompany)
{
    TestContext t(QStringLiteral("start_first"));
    QFile::remove(t.folder.path(QStringLiteral("Grid.ini")));
    int companyAsked = 0, polled = 0;
    StartupHooks hooks;
    hooks.askCompany = [&] { ++companyAsked; };
    hooks.pollSequence = [&] { ++polled; };
    EXPECT_EQ(runStartup(t.ctx, hooks), StartupOutcome::Completed);
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();

    const QDate today = QDate::currentDate();
    // The backup folder is named by year and zero-padded month, so March gives Backups/<year>/03;
    // the arg(month, 2, 10, '0') call builds the same name.
    EXPECT_TRUE(QDir(t.folder.path(QStringLiteral("Backups/%1/%2").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0')))).exists());
    EXPECT_EQ(t.folder.readFile(QStringLiteral("Grid.ini")).trimmed(), QByteArray("Standart"));
    EXPECT_EQ(t.ctx.gridModeWord(), QStringLiteral("Standart"));
    // impactLabel must equal text 119 of the AnaMenuFRM language section, so a change to that
    // table entry shows up here.
    EXPECT_EQ(t.ctx.impactLabel, t.ctx.language.section(QStringLiteral("AnaMenuFRM")).text(119));
    EXPECT_EQ(companyAsked, 1);   // no company name stored yet
    EXPECT_EQ(polled, 1);

    // With a company name stored the next start does not ask.
    t.exec(QStringLiteral("INSERT INTO sirket (Kod) VALUES ('Güven')"));
    // Resetting data makes the second runStartup open a fresh data module, which then reads the
    // sirket row just inserted instead of reusing state from the first start.
    t.ctx.data.reset();
    EXPECT_EQ(runStartup(t.ctx, hooks), StartupOutcome::Completed);
    // companyAsked stays at 1 because a stored Kod row is enough to skip the question. polled
    // reaches 2 because each completed start polls once.
    EXPECT_EQ(companyAsked, 1);
    EXPECT_EQ(polled, 2);
}

TEST(Startup, ConnectionListRules)
{
    // Each case gives the raw Connection.txt text and says whether the chooser hook must be
    // called. It also gives the server, user and password expected in ctx.connection afterwards.
    struct Case {
        const char* file;        // nullptr: no Connection.txt
        bool chooserShown;
        const char *server, *user, *password;
    };
    // Traced: "Yerel@localhost" has only a name and a server, so user and password come from the
    // defaults and "localhost" becomes an empty server. "Localhost" with a capital letter is kept
    // as written.
    const Case cases[] = {
        {"Yerel@localhost", false, "", "root", "zqv"},                    // defaults fill what the line lacks
        {"Yerel@localhost@op@", false, "", "op", ""},                      // supplied empty password stays empty
        {"Uzak@Localhost@op@p", false, "Localhost", "op", "p"},            // only exactly "localhost" becomes empty
        {"A@h1@u1@p1\nB@h2@u2@p2\n", true, "h2", "u2", "p2"},               // two lines: the chooser decides
        {"", true, "", "", ""},                                             // empty list: the chooser too
        {nullptr, false, "", "", ""},                                       // no list: four empty values
    };
    // Each case gets its own folder and context, so one case's Connection.txt cannot leak into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(missing)");
        TestProgramFolder folder(QStringLiteral("conn"));
        AppContext ctx;
        ScriptedUi ui;
        ctx.ui = &ui;
        ctx.folder = ProgramFolder(folder.root());
        ctx.settings = Settings(folder.path(QStringLiteral("Settings.ini")));
        if (c.file)
            folder.writeFile(QStringLiteral("Connection.txt"), QByteArray(c.file));
        else
            QFile::remove(folder.path(QStringLiteral("Connection.txt")));
        bool shown = false;
        StartupHooks hooks;
        // The hook stands in for the chooser window. Returning the last entry makes the two-line
        // case end on the second host, and the default entry covers the empty list.
        hooks.chooseConnection = [&](const QList<ConnectionEntry>& entries) {
            shown = true;
            return entries.isEmpty() ? ConnectionEntry() : entries.last();
        };
        // chooseConnection is called on its own, without runStartup, so no connection is tried and
        // only the list rules are checked.
        StartupSteps::chooseConnection(ctx, hooks);
        EXPECT_EQ(shown, c.chooserShown);
        EXPECT_EQ(ctx.connection.server, QString::fromUtf8(c.server));
        EXPECT_EQ(ctx.connection.user, QString::fromUtf8(c.user));
        EXPECT_EQ(ctx.connection.password, QString::fromUtf8(c.password));
    }
}

// A connection list with a password that others may read is warned about at every start;
// the start goes on.
TEST(Startup, WarnsWhenTheConnectionListIsReadableByOthers)
{
    // mode is the permission set on the list. withPassword keeps the default list, which has a
    // password, or replaces it with one whose password field is empty. warned is the expected
    // answer of connectionFileExposed.
    struct Case {
        const char* what;
        QFile::Permissions mode;
        bool withPassword;
        bool warned;
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // Group or other read access only counts when a password is present. The last case is readable
    // by everyone but is not warned about, because its password field is empty.
    const Case cases[] = {
        {"owner only", owner, true, false},
        {"group may read", owner | QFile::ReadGroup, true, true},
        {"everyone may read", owner | QFile::ReadGroup | QFile::ReadOther, true, true},
        {"everyone may read, no password in it", owner | QFile::ReadOther, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // TestContext supplies a Connection.txt with a password, and only the no-password case
        // overwrites it.
        TestContext t(QStringLiteral("start_perm"));
        if (!c.withPassword)
            t.folder.writeFile(QStringLiteral("Connection.txt"), "Yerel@localhost@op@\n");
        ASSERT_TRUE(QFile::setPermissions(t.folder.path(QStringLiteral("Connection.txt")), c.mode));
        EXPECT_EQ(StartupSteps::connectionFileExposed(t.ctx), c.warned);
        // The no-password case stops after the exposure check, so no full start runs for it.
        if (!c.withPassword)
            continue;
        StartupHooks hooks;
        hooks.askCompany = [] {};
        // askCompany is an empty lambda so the start does not wait on the company window. The
        // warning must not keep the start from completing.
        EXPECT_EQ(runStartup(t.ctx, hooks), StartupOutcome::Completed);
        // The warning comes as a plain message, not a choice or an error, and appears once per
        // start when the file is exposed.
        EXPECT_EQ(t.ui.messages, c.warned ? QStringList{StartupSteps::connectionFileWarningTr(t.ctx)} : QStringList());
        if (c.warned) {
            EXPECT_TRUE(t.ui.messages[0].contains(QStringLiteral("Connection.txt")));
            // The warning names the file but must not repeat the password that the file holds.
            EXPECT_FALSE(t.ui.messages[0].contains(TestServer::entry().password));
        }
    }
    // With no list at all there is nothing to warn about.
    TestContext t(QStringLiteral("start_perm"));
    QFile::remove(t.folder.path(QStringLiteral("Connection.txt")));
    EXPECT_FALSE(StartupSteps::connectionFileExposed(t.ctx));
}

TEST(Startup, MissingConfigurationFileStopsWithAClearError)
{
    // Both files are needed before any connection, and removing either one must stop the start
    // with StoppedOnFile.
    for (const char* missing : {"Data.ini", "Language/Vemar.ini"}) {
        SCOPED_TRACE(missing);
        TestContext t(QStringLiteral("start_missing"));
        QFile::remove(t.folder.path(QString::fromLatin1(missing)));
        bool polled = false;
        StartupHooks hooks;
        hooks.pollSequence = [&] { polled = true; };
        EXPECT_EQ(runStartup(t.ctx, hooks), StartupOutcome::StoppedOnFile);
        ASSERT_EQ(t.ui.errors.size(), 1);
        // section('/', -1) takes the last path component, so "Language/Vemar.ini" is looked for as
        // "Vemar.ini" in the error text.
        EXPECT_TRUE(t.ui.errors[0].contains(QString::fromLatin1(missing).section(QLatin1Char('/'), -1)));
        EXPECT_FALSE(polled);
        // ctx.data stays empty, so no data module is created when a delivered file is missing, and
        // the sequence poll never runs.
        EXPECT_FALSE(t.ctx.data);
    }
}

TEST(Startup, ProgramFolderWithoutTheDeliveredFilesSaysSoAndNamesThem)
{
    // An empty folder (a wrong --program-folder, say): not a bare "Grid.ini: No such file".
    QTemporaryDir empty;
    // A bare AppContext on an empty temporary folder, so none of the delivered files exist.
    AppContext ctx;
    ScriptedUi ui;
    ctx.ui = &ui;
    ctx.folder = ProgramFolder(empty.path());
    ctx.settings = Settings(empty.filePath(QStringLiteral("Settings.ini")));
    EXPECT_EQ(runStartup(ctx, StartupHooks()), StartupOutcome::StoppedOnFile);
    ASSERT_EQ(ui.errors.size(), 1);
    const QString& e = ui.errors[0];
    // The single error names the missing delivered files and the folder path together, instead of
    // the system's raw file error.
    for (const char* part : {"programla birlikte gelen", "Data.ini", "Language/Vemar.ini"})
        EXPECT_TRUE(e.contains(QString::fromUtf8(part))) << part << ": " << e.toStdString();
    EXPECT_TRUE(e.contains(empty.path()));
    EXPECT_FALSE(e.contains(QStringLiteral("No such file")));
    // Grid.ini is not named, which matches the first test, where the start creates that file
    // itself when it is missing.
    EXPECT_FALSE(e.contains(QStringLiteral("Grid.ini")));
}

TEST(Startup, DatabaseFailureClosesTheMainWindowOnceShownEvenWithoutActivation)
{
    // No window manager (kiosk, remote or virtual display): the window is never activated.
    struct NoActivation : QObject {
        // The filter swallows every WindowActivate event, so the main window behaves as if shown
        // where nothing ever activates it.
        bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::WindowActivate; }
    } noActivation;
    TestContext t(QStringLiteral("start_dbfail_noact"));
    // This entry makes the connection fail, and the assertion below depends on the resulting
    // DatabaseFailed outcome.
    t.folder.writeFile(QStringLiteral("Connection.txt"), (TestServer::entry(QStringLiteral("yanlış")).toLine() + QLatin1Char('\n')).toUtf8());
    AnaMenuFRM main(t.ctx);
    // The start runs inside the AnaMenuFRM constructor, so the outcome is known before the window
    // is shown.
    ASSERT_EQ(main.startupOutcome(), StartupOutcome::DatabaseFailed);
    main.installEventFilter(&noActivation);
    main.show();
    QElapsedTimer clock;
    clock.start();
    // The window must hide itself within three seconds even with activation blocked, so the
    // self-close cannot depend on the activate event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }, 3000));
    // At least 80 ms must pass before it hides, so the close is deferred rather than done inside
    // show().
    EXPECT_GE(clock.elapsed(), 80);
}

TEST(Startup, DatabaseFailureSkipsCompanyAndDeviceAndTheMainWindowClosesItself)
{
    TestContext t(QStringLiteral("start_dbfail"));
    t.folder.writeFile(QStringLiteral("Connection.txt"), (TestServer::entry(QStringLiteral("yanlış")).toLine() + QLatin1Char('\n')).toUtf8());
    AnaMenuFRM main(t.ctx);
    EXPECT_EQ(main.startupOutcome(), StartupOutcome::DatabaseFailed);
    // unavailableReason is filled on failure; the repair test below shows it empty after a
    // completed start.
    EXPECT_FALSE(main.unavailableReason().isEmpty());
    EXPECT_TRUE(t.ui.messages.isEmpty());   // no company window; the failure is one choice,
    EXPECT_EQ(t.ui.choices.size(), 1);      // closed without an answer: the program closes
    main.show();
    // Unlike the previous test, the window is activated here, so both paths to the self-close are
    // covered.
    QApplication::setActiveWindow(&main);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }, 3000));
    EXPECT_GE(clock.elapsed(), 80);
}

// A new installation whose server cannot be reached (a closed loopback port): the message names
// the connection list's file and offers its editor; the entry fixed there, the start goes on to
// the end and the window stays open.
TEST(Startup, UnreachableServerOffersTheConnectionEditorAndStartsAgain)
{
    TestContext t(QStringLiteral("start_repair"));
    // A loopback port that refuses connections makes the first connect fail, so the failure choice
    // appears.
    t.folder.writeFile(QStringLiteral("Connection.txt"), "Yerel@127.0.0.1:1@velmarond@gizli1\n");
    t.ui.choiceAnswers = {0};   // Bağlantı Ayarları
    // real is the entry that reaches the test server, and the editor below replaces the broken
    // line with it.
    const ConnectionEntry real = TestServer::entry();
    QStringList opened;
    // onNextModal handles the next modal window. Any window that is not the editor is just closed,
    // so an unexpected window cannot stall the test.
    onNextModal([&](QWidget* w) {
        opened << w->objectName();
        auto* editor = qobject_cast<EkleConnectionFRM*>(w);
        if (!editor) {
            w->close();
            return;
        }
        // Row 0 holds the broken entry, which is not the local one and so may be removed. The file
        // written on close then holds only the new "Merkez" line.
        editor->AdvStringGrid1->setCurrentCell(0, 0);
        editor->KaldirClick();
        editor->cxTextEdit1->setText(QStringLiteral("Merkez"));
        editor->cxTextEdit2->setText(real.server);
        editor->cxTextEdit3->setText(real.user);
        editor->cxTextEdit4->setText(real.password);
        editor->EkleClick();
        // This handler is registered before KapatClick, because closing the editor lets the start
        // connect again and open the company window straight away.
        onNextModal([&](QWidget* next) { opened << next->objectName(); next->close(); });   // the company window
        editor->KapatClick();
    });
    // Constructing the window runs the start, and the whole repair loop finishes inside this call.
    AnaMenuFRM main(t.ctx);
    EXPECT_EQ(main.startupOutcome(), StartupOutcome::Completed);
    EXPECT_TRUE(main.unavailableReason().isEmpty());
    // The order shows the editor opened first and the company window only after the successful
    // reconnect.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("EkleConnectionFRM"), QStringLiteral("SirketFRM")}));
    EXPECT_EQ(t.ctx.connection.server, real.server);
    EXPECT_TRUE(t.ui.messages.isEmpty()) << t.ui.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('|')).toStdString();

    // One message: the server, the full path of the list, the three ways on; no password, and
    // not the closing advice of the command-line tool.
    ASSERT_EQ(t.ui.choices.size(), 1);
    // choices[0] is the text of the only failure choice shown before the repair.
    const QString& said = t.ui.choices[0];
    EXPECT_TRUE(said.contains(QStringLiteral("127.0.0.1:1"))) << said.toStdString();
    EXPECT_TRUE(said.contains(t.folder.path(QStringLiteral("Connection.txt")))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("gizli1")));
    // "kapatılacak" appears in the command-line variant of the message (see the next test), so its
    // absence shows that the window variant was used.
    EXPECT_FALSE(said.contains(QStringLiteral("kapatılacak")));
    const TextSection data = t.ctx.language.section(QStringLiteral("DataFRM"));
    // The buttons are texts 14 to 16 of the DataFRM section, in the order the answers index: 0
    // opens the editor, 1 retries, 2 closes.
    EXPECT_EQ(t.ui.choiceButtons[0], (QStringList{data.text(14), data.text(15), data.text(16)}));
    EXPECT_EQ(t.ui.choiceButtons[0], (QStringList{QStringLiteral("Bağlantı Ayarları"), QStringLiteral("Tekrar Dene"),
                                                  QStringLiteral("Programı Kapat")}));

    main.show();
    // 300 ms is well past the 80 ms self-close seen in the failure tests, so a window still
    // visible here means no close was scheduled.
    QTest::qWait(300);
    EXPECT_TRUE(main.isVisible());
    ConnectionEntry written = real;
    written.name = QStringLiteral("Merkez");
    // The editor writes the file with CRLF line ends, so the expected text is the new entry's
    // toLine() plus "\r\n".
    EXPECT_EQ(QString::fromUtf8(t.folder.readFile(QStringLiteral("Connection.txt"))), written.toLine() + QStringLiteral("\r\n"));
}

// Another try, and an editor closed without a change, ask again; closing ends the start with
// the database failure (the window then closes itself).
TEST(Startup, UnreachableServerRetriesAndClosesOnRequest)
{
    // answers are the scripted button indices for successive failure choices, using the same 0, 1,
    // 2 order checked above.
    const struct {
        const char* what;
        std::deque<int> answers;
        int choices;    // how often the failure was shown
        int editors;    // how often the editor opened
    } cases[] = {
        {"try again, then close", {1, 2}, 2, 0},
        {"editor closed without a change, then close", {0, 2}, 2, 1},
        {"close at once", {2}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestContext t(QStringLiteral("start_retry"));
        t.folder.writeFile(QStringLiteral("Connection.txt"), "Yerel@127.0.0.1:1@velmarond@x\n");
        t.ui.choiceAnswers = c.answers;
        int editors = 0;
        StartupHooks hooks;
        // The hook returns false to report that the editor closed without a change, which leads
        // back to the failure choice instead of a new connect.
        hooks.editConnections = [&] { ++editors; return false; };
        bool polled = false;
        hooks.pollSequence = [&] { polled = true; };
        // All three cases end in DatabaseFailed, since each retry to the closed port fails again
        // and shows the choice once more.
        EXPECT_EQ(runStartup(t.ctx, hooks), StartupOutcome::DatabaseFailed);
        EXPECT_EQ(t.ui.choices.size(), c.choices);
        EXPECT_EQ(editors, c.editors);
        EXPECT_FALSE(polled);
        EXPECT_TRUE(t.ui.messages.isEmpty());
    }
    // A missing list is named as missing; without the editor (the command-line tool) the data
    // module's own message is shown and nothing is asked.
    TestContext t(QStringLiteral("start_retry"));
    QFile::remove(t.folder.path(QStringLiteral("Connection.txt")));
    // The language table is loaded by hand because connectionFailureText is called here without a
    // start that would load it.
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    // Only failureText is set on the report; the message must begin with it and then name the
    // list's full path.
    BootstrapReport r;
    r.failureText = QStringLiteral("Veritabanı sunucusuna bağlanılamadı");
    const QString said = StartupSteps::connectionFailureText(t.ctx, r);
    EXPECT_TRUE(said.startsWith(r.failureText));
    // A missing list is named by its full path followed by a marker saying that the file does not
    // exist yet.
    EXPECT_TRUE(said.contains(t.folder.path(QStringLiteral("Connection.txt")) + QStringLiteral(" (dosya henüz yok)")))
        << said.toStdString();
    t.folder.writeFile(QStringLiteral("Connection.txt"), "Yerel@127.0.0.1:1@velmarond@x\n");
    // Default StartupHooks carry no editor hook. In that case no choice is offered and the data
    // module's message is shown once as a plain message.
    EXPECT_EQ(runStartup(t.ctx, StartupHooks()), StartupOutcome::DatabaseFailed);
    EXPECT_TRUE(t.ui.choices.isEmpty());
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_TRUE(t.ui.messages[0].contains(QStringLiteral("kapatılacak")));
}

TEST(Startup, StatusBarShowsPortReaderClockAndServer)
{
    TestContext t(QStringLiteral("start_status"));
    // The database is opened and a company row stored first, so the start completes without asking
    // for the company.
    t.open();
    t.exec(QStringLiteral("INSERT INTO sirket (Kod) VALUES ('Güven')"));
    t.ctx.data.reset();
    AnaMenuFRM main(t.ctx);
    ReaderStatus reader;
    reader.comPortText = QStringLiteral("/dev/ttyUSB0");
    reader.readerIdText = QStringLiteral("1234");
    reader.clockText = QStringLiteral("13.12.2026 08:30:00");
    // The panels are checked after AcClick, with the reader status already set on the window.
    main.setReaderStatus(reader);
    main.AcClick();
    const int s = t.ctx.language.findSection(QStringLiteral("AnaMenuFRM"));
    // Each panel is a language text, a colon and a value. Texts 92, 93 and 94 label port, reader
    // id and clock, and text 120 labels the server.
    EXPECT_EQ(main.statusPanel(0)->text(), t.ctx.language.text(s, 92) + QStringLiteral(":/dev/ttyUSB0"));
    EXPECT_EQ(main.statusPanel(1)->text(), t.ctx.language.text(s, 93) + QStringLiteral(":1234"));
    EXPECT_EQ(main.statusPanel(2)->text(), t.ctx.language.text(s, 94) + QStringLiteral(":13.12.2026 08:30:00"));
    EXPECT_EQ(main.statusPanel(3)->text(), t.ctx.language.text(s, 120) + QLatin1Char(':') + TestServer::server());
}

// Tables of an older installation converted to InnoDB by the bootstrap are named in a message
// of the data module's section when the main window starts.
TEST(Startup, MainWindowSaysWhichTablesWereConvertedToInnoDB)
{
    TestContext t(QStringLiteral("start_innodb"));
    t.open();
    t.exec(QStringLiteral("INSERT INTO sirket (Kod) VALUES ('Güven')"));
    // Switching gcdata to MyISAM before the reset gives the next start's bootstrap a table to
    // convert.
    t.exec(QStringLiteral("ALTER TABLE gcdata ENGINE=MyISAM"));
    t.ctx.data.reset();
    // Messages from the setup are cleared, so only the conversion message is compared.
    t.ui.messages.clear();
    AnaMenuFRM main(t.ctx);
    EXPECT_EQ(t.ui.messages,
              QStringList{t.ctx.language.section(QStringLiteral("DataFRM")).text(9) + QStringLiteral(" gcdata")});
}

TEST(Startup, TwoLineListShowsTheChooserBeforeConnecting)
{
    TestContext t(QStringLiteral("start_chooser"));
    // The first line is not the test server, so the server check below only passes if the
    // chooser's pick is used.
    t.folder.writeFile(QStringLiteral("Connection.txt"),
                       ("Başka@10.255.255.1@x@y\n" + TestServer::entry().toLine() + "\n").toUtf8());
    // The chooser is a modal window: pick the second row and close it.
    QStringList opened;
    onNextModal([&](QWidget* w) {
        opened << w->objectName();
        if (auto* chooser = qobject_cast<ConnectionFRM*>(w))
            chooser->AdvStringGrid1()->setCurrentCell(1, 0);
        // This handler is registered before the chooser closes, because the connection and the
        // company window follow straight after.
        onNextModal([&](QWidget* next) { opened << next->objectName(); next->close(); });   // the company window
        w->close();
    });
    AnaMenuFRM main(t.ctx);
    EXPECT_EQ(main.startupOutcome(), StartupOutcome::Completed);
    EXPECT_EQ(t.ctx.connection.server, TestServer::server());
    EXPECT_EQ(opened, (QStringList{QStringLiteral("ConnectionFRM"), QStringLiteral("SirketFRM")}));
}

TEST(ConnectionWindows, ChooserClosesOnlyOnARowWithAUserAndMasksPasswords)
{
    AppContext ctx;
    // The second entry has an empty user and password, so the test can check that such a row
    // cannot be chosen.
    QList<ConnectionEntry> entries{ConnectionEntry::parse(QStringLiteral("Merkez@10.0.0.5@vemar@gizli")),
                                   ConnectionEntry::parse(QStringLiteral("Eksik@10.0.0.6@@"))};
    ConnectionFRM chooser(ctx, entries);
    chooser.show();
    QTableWidget* grid = chooser.AdvStringGrid1();
    // Two entries give three rows because the grid keeps one empty row after the last entry.
    ASSERT_EQ(grid->rowCount(), 3);   // one empty row after the last entry
    // Column 3 shows the password masked, so its plain text never appears.
    EXPECT_FALSE(grid->item(0, 3)->text().contains(QStringLiteral("gizli")));
    EXPECT_EQ(chooser.chosen().server, QStringLiteral("10.0.0.5"));   // first row selected at open

    // A double-click on a row without a user is ignored; only a row with a user closes the chooser
    // and sets chosen().
    emit grid->cellDoubleClicked(1, 0);   // no user: stays open
    EXPECT_TRUE(chooser.isVisible());
    emit grid->cellDoubleClicked(0, 0);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(chooser.chosen(), entries[0]);
}

TEST(ConnectionWindows, EditorAddsRemovesProtectsLocalhostAndWritesOnClose)
{
    TestContext t(QStringLiteral("conn_editor"));
    // The language table is loaded so the protection message can be compared with its text.
    t.ctx.language = LanguageTable::load(t.folder.path(QStringLiteral("Language/Vemar.ini")));
    t.folder.writeFile(QStringLiteral("Connection.txt"), "Yerel@localhost@root@kök\nEski@10.0.0.9@u@p\n");
    EkleConnectionFRM editor(t.ctx);
    editor.show();
    QTableWidget* grid = editor.AdvStringGrid1;
    // Two lines in the file give three rows, the last of them empty.
    ASSERT_EQ(grid->rowCount(), 3);

    grid->setCurrentCell(0, 0);
    editor.KaldirClick();   // the local entry is protected
    EXPECT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_EQ(t.ui.messages[0], t.ctx.language.text(t.ctx.language.findSection(QStringLiteral("EkleConnectionFRM")), 13));

    grid->setCurrentCell(1, 0);
    editor.KaldirClick();
    // A row that is not the local one is removed at once, leaving the local row and the empty row.
    EXPECT_EQ(grid->rowCount(), 2);

    editor.cxTextEdit1->setText(QStringLiteral("Şube"));
    editor.cxTextEdit2->setText(QStringLiteral("10.1.1.1:3307"));
    editor.cxTextEdit3->setText(QStringLiteral("operatör"));
    editor.EkleClick();      // empty password
    // Add clears the name field once it accepts an entry, and this check uses that as proof the
    // entry was taken.
    EXPECT_TRUE(editor.cxTextEdit1->text().isEmpty());
    editor.cxTextEdit1->setText(QStringLiteral("SunucusuzKayıt"));
    editor.EkleClick();      // no server: not written
    // The file is written only on close, with CRLF line ends, and the empty password kept as a
    // trailing "@".
    editor.KapatClick();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(QString::fromUtf8(t.folder.readFile(QStringLiteral("Connection.txt"))),
              QStringLiteral("Yerel@localhost@root@kök\r\nŞube@10.1.1.1:3307@operatör@\r\n"));
}

// "@" separates the fields of Connection.txt: an entry holding one is refused with a
// message, keeps what was typed, and never reaches the file.
TEST(ConnectionWindows, EditorRefusesAnAtSign)
{
    struct Case {
        const char *name, *server, *user, *password;
        bool refused;
        const char* says;   // a word of the message
    };
    // says is a word that the refusal must contain, naming the field that holds the "@". The last
    // case shows that other punctuation in a password is accepted.
    const Case cases[] = {
        {"Şube", "10.1.1.1", "op", "gi@zli", true, "Şifre"},
        {"Şube", "10.1.1.1", "op", "@", true, "Şifre"},
        {"Şube", "10.1.1.1", "op@site", "gizli", true, "kullanıcı"},
        {"Ş@be", "10.1.1.1", "op", "gizli", true, "Ad"},
        {"Şube", "10.1.1.1", "op", "gizli!%_", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        TestContext t(QStringLiteral("conn_at"));
        t.folder.writeFile(QStringLiteral("Connection.txt"), "Yerel@localhost@root@kök\n");
        EkleConnectionFRM editor(t.ctx);
        editor.show();
        editor.cxTextEdit1->setText(QString::fromUtf8(c.name));
        editor.cxTextEdit2->setText(QString::fromUtf8(c.server));
        editor.cxTextEdit3->setText(QString::fromUtf8(c.user));
        editor.cxTextEdit4->setText(QString::fromUtf8(c.password));
        editor.EkleClick();
        // The file's single local line gives two rows, and an accepted entry makes three.
        EXPECT_EQ(editor.AdvStringGrid1->rowCount(), c.refused ? 2 : 3);
        // A refused entry keeps the typed password so it can be corrected; an accepted one clears
        // the field.
        EXPECT_EQ(editor.cxTextEdit4->text().isEmpty(), !c.refused);   // kept to be corrected
        if (c.refused) {
            ASSERT_EQ(t.ui.messages.size(), 1);
            EXPECT_TRUE(t.ui.messages[0].contains(QStringLiteral("\"@\"")));
            EXPECT_TRUE(t.ui.messages[0].contains(QString::fromUtf8(c.says)));
            // A one-character password "@" would match the quoted "@" in the message itself, so
            // the no-echo check runs only for longer passwords.
            if (std::strlen(c.password) > 1)
                EXPECT_FALSE(t.ui.messages[0].contains(QString::fromUtf8(c.password)));
        } else {
            EXPECT_TRUE(t.ui.messages.isEmpty());
        }
        editor.KapatClick();
        // Reading the file back after close shows that a refused entry never reached it.
        const QList<ConnectionEntry> stored = ConnectionList::read(t.folder.path(QStringLiteral("Connection.txt")));
        ASSERT_EQ(stored.size(), c.refused ? 1 : 2);
        if (!c.refused)
            EXPECT_EQ(stored[1].password, QString::fromUtf8(c.password));
    }
    // The file writer refuses such an entry too, and leaves the file as it was.
    TestContext t(QStringLiteral("conn_at"));
    t.folder.writeFile(QStringLiteral("Connection.txt"), "Yerel@localhost@root@kök\n");
    ConnectionEntry bad = ConnectionEntry::parse(QStringLiteral("Şube@10.1.1.1@op@x"));
    // The password is set after parse, because "a@b" inside the line would be split into extra
    // fields.
    bad.password = QStringLiteral("a@b");
    EXPECT_THROW(ConnectionList::write(t.folder.path(QStringLiteral("Connection.txt")), {bad}), std::runtime_error);
    // The bytes match the original exactly, LF ending included, so the refused write changed
    // nothing.
    EXPECT_EQ(t.folder.readFile(QStringLiteral("Connection.txt")), QByteArray("Yerel@localhost@root@kök\n"));
}

TEST(CompanyWindow, StoresTheMaskedPhoneAndCancelStoresNothing)
{
    TestContext t(QStringLiteral("company"));
    // The database is opened without a company row, so the count starts at zero.
    t.open();
    {
        SirketFRM w(t.ctx);
        w.show();
        w.IptalClick();
    }
    // Cancel closed the window without storing, so the count is still zero.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM sirket")).toInt(), 0);
    {
        SirketFRM w(t.ctx);
        w.show();
        w.cxDBTextEdit2->setText(QStringLiteral("Güvenlik Hizmetleri"));
        // keyClicks types through the input mask, so ten digits fill it and are stored together
        // with its brackets and dash.
        QTest::keyClicks(w.cxDBMaskEdit1, QStringLiteral("2125550101"));
        w.cxDBTextEdit1->setText(QStringLiteral("Gece vardiyası"));
        w.KaydetClick();
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT SMS FROM sirket")).toString(), QStringLiteral("(212)555-0101"));
    {
        SirketFRM w(t.ctx);
        w.show();
        EXPECT_EQ(w.cxDBTextEdit2->text(), QStringLiteral("Güvenlik Hizmetleri"));
        w.cxDBMaskEdit1->clear();
        // Position 5 is just after the closing bracket, so the area part stays blank and only the
        // local part is typed.
        w.cxDBMaskEdit1->setCursorPosition(5);
        QTest::keyClicks(w.cxDBMaskEdit1, QStringLiteral("5550101"));
        EXPECT_EQ(w.cxDBMaskEdit1->displayText(), QStringLiteral("(___)555-0101"));
        w.KaydetClick();
        EXPECT_TRUE(t.ui.messages.isEmpty()) << t.ui.messages.join(QLatin1Char('|')).toStdString();
    }
    // The blank area part is stored as spaces inside the brackets. The count stays 1, so saving
    // again updated the row rather than adding one.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT SMS FROM sirket")).toString(), QStringLiteral("(   )555-0101"));
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM sirket")).toInt(), 1);
}

// One window program per program folder: a second start is told that one runs and, on this
// computer, may bring its window forward. The lock goes with its holder, and the command-line
// tool is not kept off.
TEST(SingleInstance, SecondStartOnTheFolderIsToldAndMayBringTheFirstForward)
{
    TestProgramFolder folder(QStringLiteral("instance"));
    ScriptedUi ui;
    // The first guard is held in a unique_ptr so reset() can drop it later and free the lock.
    auto first = std::make_unique<InstanceGuard>(folder.root());
    ASSERT_TRUE(first->claim(ui));
    QWidget window;
    window.show();
    // setWindow gives the guard a window to raise when a later start asks, and each raise emits
    // broughtForward.
    first->setWindow(&window);
    int raised = 0;
    QObject::connect(first.get(), &InstanceGuard::broughtForward, [&] { ++raised; });
    const InstanceHolder me = InstanceLock::self();
    // The lock file records the holder's host, user and pid, which are checked against
    // InstanceLock::self().
    const InstanceHolder written = InstanceLock::parse(folder.readFile(QStringLiteral(".velmarond.lock")));
    EXPECT_EQ(written.host, me.host);
    EXPECT_EQ(written.user, me.user);
    EXPECT_EQ(written.pid, me.pid);

    const struct {
        const char* what;
        int answer;
        int raised;   // the first window's raises after it
    } cases[] = {{"Öne Getir", 0, 1}, {"Çık", 1, 1}, {"closed without an answer", -1, 1}, {"Öne Getir again", 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The UI record is cleared for each case, so choices[0] is always this case's message.
        ui.choices.clear();
        ui.choiceButtons.clear();
        ui.choiceAnswers.clear();
        if (c.answer >= 0)
            ui.choiceAnswers = {c.answer};
        // A second guard on the same folder is refused while the first holds the lock. It shows
        // one choice naming the folder and the holder's pid.
        InstanceGuard second(folder.root());
        EXPECT_FALSE(second.claim(ui));
        ASSERT_EQ(ui.choices.size(), 1);
        EXPECT_TRUE(ui.choices[0].contains(folder.root())) << ui.choices[0].toStdString();
        EXPECT_TRUE(ui.choices[0].contains(QString::number(me.pid))) << ui.choices[0].toStdString();
        EXPECT_EQ(ui.choiceButtons[0], (QStringList{QStringLiteral("Öne Getir"), QStringLiteral("Çık")}));
        // The raise may arrive later through events, so the test waits for the expected count and
        // then 100 ms more to catch any extra raise.
        EXPECT_TRUE(QTest::qWaitFor([&] { return raised == c.raised; }, 3000));
        QTest::qWait(100);
        EXPECT_EQ(raised, c.raised);
    }
    EXPECT_TRUE(ui.messages.isEmpty());

    // The command-line tool runs beside the window program.
    QProcess cli;
    // The command-line tool runs on the same folder while the lock is held, and it must still exit
    // with 0.
    cli.start(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"),
              {QStringLiteral("--program-folder"), folder.root(), QStringLiteral("bootstrap")});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    // Another folder is free; once the first ends, so is this one.
    QTemporaryDir other;
    // The lock is per folder, so a guard on another folder claims it at once.
    EXPECT_TRUE(InstanceGuard(other.path()).claim(ui));
    first.reset();
    InstanceGuard again(folder.root());
    EXPECT_TRUE(again.claim(ui));
    // The choice count is unchanged, so the successful claims asked nothing.
    EXPECT_EQ(ui.choices.size(), 1);
}

// A shared folder whose program runs on another computer: the second start names that
// computer, its user and process, and offers only to quit.
TEST(SingleInstance, AFolderInUseOnAnotherComputerOffersOnlyToQuit)
{
    QTemporaryDir folder;
    // The lock is taken by hand, with flock and holder lines for another host, as a program on
    // another computer sharing the folder would hold it.
    const QByteArray path = QFile::encodeName(InstanceLock::lockFilePath(folder.path()));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes flock fail rather than wait if the lock is already held, and here it must
    // succeed.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    InstanceHolder elsewhere;
    elsewhere.host = QStringLiteral("vardiya-pc2");
    elsewhere.user = QStringLiteral("ayse");
    elsewhere.pid = 4242;
    const QByteArray lines = InstanceLock::format(elsewhere);
    ASSERT_EQ(::write(fd, lines.constData(), size_t(lines.size())), lines.size());

    ScriptedUi ui;
    ui.choiceAnswers = {0};
    // Answer 0 picks the only button, and the claim fails.
    EXPECT_FALSE(InstanceGuard(folder.path()).claim(ui));
    ASSERT_EQ(ui.choices.size(), 1);
    for (const char* part : {"vardiya-pc2", "ayse", "4242", "başka bir yerde"})
        EXPECT_TRUE(ui.choices[0].contains(QString::fromUtf8(part))) << part << ": " << ui.choices[0].toStdString();
    // A holder on another host gets only the quit button, unlike the two buttons offered for a
    // holder on this computer.
    EXPECT_EQ(ui.choiceButtons[0], QStringList{QStringLiteral("Çık")});
    ::close(fd);
    // Closing the descriptor releases the flock, so the same folder can then be claimed.
    EXPECT_TRUE(InstanceGuard(folder.path()).claim(ui));
}
