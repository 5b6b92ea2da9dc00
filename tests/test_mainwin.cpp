// The main window without a device: texts, navigation, the pending-readings refusal and the
// administrator commands of the status bar.
#include "base/PendingReadings.h"
#include "app/Poll.h"
#include "app/ui/AnaMenuFRM.h"
#include "app/ui/MainWidgets.h"
#include "definitions/ui/MasterEditorFRM.h"
#include "store/DataModule.h"
#include "tests/support/TestSupport.h"
#include "tests/support/MainWindowSim.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <QToolButton>
#include <QScreen>
#include <QStatusBar>
#include <gtest/gtest.h>
#include <functional>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.open();
        // A stored company, so start-up does not ask for one.
        t.exec(QStringLiteral("insert into sirket (Kod, SMS, Aciklama) values (?, ?, ?)"),
               {QStringLiteral("Güvenlik A.Ş."), QString(), QString()});
        // A reader on its box, so the start-up poll does not wait for time-outs.
        t.ctx.settings.setExtraPorts({link});
        sim = std::make_unique<ReaderSimulator>(link, QStringList{});
    }
    std::unique_ptr<AnaMenuFRM> makeWindow()
    {
        auto w = std::make_unique<AnaMenuFRM>(t.ctx);
        w->show();
        return w;
    }
    QString text(int offset) { return t.ctx.language.text(t.ctx.language.findSection(QStringLiteral("AnaMenuFRM")), offset); }
    TestContext t{QStringLiteral("mainwin")};
    QTemporaryDir simDir;
    QString link = simDir.path() + QStringLiteral("/reader");
    std::unique_ptr<ReaderSimulator> sim;
};

TEST(PendingReadingsFile, LinesCountedAsATextListLoadsThem)
{
    TestProgramFolder f;
    const struct {
        QByteArray content;
        int lines;
    } cases[] = {
        {"", 0},
        {"1234,0A1B2C3D4E,1 2009/03/17 14:05:33", 1},
        {"1234,0A1B2C3D4E,1 2009/03/17 14:05:33\r\n", 1},
        {"\r\n", 1},
        {"a\r\nb\r\n", 2},
        {"a\nb", 2},
        {"a\r\n\r\nb\r\n", 3},
    };
    for (const auto& c : cases) {
        f.writeFile(QStringLiteral("Backups/Bilgi.txt"), c.content);
        EXPECT_EQ(PendingReadings::lineCount(f.path(QStringLiteral("Backups/Bilgi.txt"))), c.lines) << c.content.toStdString();
    }
    // Before the first download there is no file: nothing is pending. Something that is not a
    // readable file in its place is still an error.
    EXPECT_EQ(PendingReadings::lineCount(f.path(QStringLiteral("Backups/Yok.txt"))), 0);
    QDir().mkpath(f.path(QStringLiteral("Backups/Klasor.txt")));
    EXPECT_THROW(PendingReadings::lineCount(f.path(QStringLiteral("Backups/Klasor.txt"))), std::runtime_error);
}

TEST_F(MainWindowTest, NavigationGroupsInOrderAndStatusBarAfterStartup)
{
    auto w = makeWindow();
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w->startupOutcome(), StartupOutcome::Completed);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Velmarond For MYSQL"));

    // The six groups in their order; shock, battery and memory wait for a reader.
    const QStringList order = {QStringLiteral("Darbe"), QStringLiteral("Pil"), QStringLiteral("Hafiza"),
                               QStringLiteral("BaglantiOzellik"), QStringLiteral("Tanimlar"),
                               QStringLiteral("RaporlarGenel")};
    QWidget* nb = w->findChild<QWidget*>(QStringLiteral("nbMain"));
    ASSERT_TRUE(nb);
    QStringList found;
    for (NavGroup* g : nb->findChildren<NavGroup*>(Qt::FindDirectChildrenOnly))
        found << g->objectName();
    EXPECT_EQ(found, order);
    // The simulated reader (second generation, made in 2012, no shocks) shows its battery and
    // memory; the shock group waits for a first shock.
    EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("Darbe"))->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("Pil"))->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("Hafiza"))->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("Tanimlar"))->isVisible());

    // Panel 4 names the server; the connection is the test server's.
    EXPECT_EQ(w->statusPanel(3)->text(), text(120) + QLatin1Char(':') + t.ctx.connection.server);
    EXPECT_EQ(w->statusPanel(0)->text(), text(92) + QLatin1Char(':') + w->readerStatus().comPortText);
}

// Messages wider than a status bar panel (a port closed to this user, a long processing summary)
// are shown whole above the status bar instead of wrapped into its corner; the status bar keeps
// one shortened line. Each is dismissed with its own button; a short one stays in the status
// bar alone.
TEST_F(MainWindowTest, LongStatusMessagesAreShownWholeAboveTheStatusBar)
{
    auto w = makeWindow();
    ProbeResult probe;
    probe.ports = {{QStringLiteral("/dev/ttyUSB0"), PortProbe::Outcome::Failed, PortFailure::NoPermission},
                   {QStringLiteral("/dev/ttyUSB1"), PortProbe::Outcome::Failed, PortFailure::Busy}};
    const QStringList texts = Poll::portProblemTexts(t.ctx, probe);
    ASSERT_EQ(texts.size(), 2);
    const QString whole = texts.join(QLatin1Char('\n'));
    w->showPortProblems(texts);
    QCoreApplication::processEvents();

    MessageArea* area = w->messageArea();
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->isVisible());
    EXPECT_EQ(area->message(QStringLiteral("PortStatus")), whole);
    auto* shown = area->findChild<QLabel*>(QStringLiteral("PortStatusText"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_LE(shown->mapTo(w.get(), QPoint(shown->width(), 0)).x(), w->width());   // not cut at the right
    EXPECT_LE(area->mapTo(w.get(), QPoint(0, area->height())).y(), w->statusBar()->mapTo(w.get(), QPoint(0, 0)).y());

    auto* inBar = w->statusBar()->findChild<QLabel*>(QStringLiteral("PortStatus"));
    ASSERT_TRUE(inBar);
    EXPECT_FALSE(inBar->wordWrap());
    EXPECT_FALSE(inBar->text().contains(QLatin1Char('\n')));
    EXPECT_LE(inBar->fontMetrics().horizontalAdvance(inBar->text()), w->screen()->geometry().width() / 4 + 1);
    EXPECT_EQ(inBar->toolTip(), whole);

    auto* dismiss = area->findChild<QToolButton*>(QStringLiteral("PortStatusDismiss"));
    ASSERT_TRUE(dismiss);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(area->isVisible());
    EXPECT_TRUE(area->message(QStringLiteral("PortStatus")).isEmpty());

    // A short message stays in the status bar, whole; a probe without problems clears its kind.
    const QString brief = QStringLiteral("İşlenen: 1");
    w->showProcessSummary(brief);
    EXPECT_EQ(w->statusBar()->findChild<QLabel*>(QStringLiteral("ProcessSummary"))->text(), brief);
    EXPECT_FALSE(area->isVisible());
    w->showPortProblems(texts);
    EXPECT_TRUE(area->isVisible());
    w->showPortProblems({});
    EXPECT_FALSE(area->isVisible());
    EXPECT_FALSE(inBar->isVisible());
}

TEST_F(MainWindowTest, EveryCaptionComesFromTheLanguageFile)
{
    // A language file whose every line names its offset, so a caption at a wrong offset shows.
    QStringList lines{QStringLiteral("***AnaMenuFRM***")};
    for (int k = 1; k <= 131; ++k)
        lines << QStringLiteral("T%1").arg(k);
    lines << QStringLiteral("***DataFRM***") << QStringLiteral("x") << QStringLiteral("y");
    auto w = makeWindow();
    t.ctx.language = LanguageTable(lines);
    w->AcClick();

    auto caption = [&](const char* name) { return w->findChild<NavGroup*>(QString::fromLatin1(name))->caption(); };
    auto label = [&](const char* name) { return w->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    auto button = [&](const char* name) { return w->findChild<QAbstractButton*>(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(caption("Darbe"), QStringLiteral("T91"));
    EXPECT_EQ(caption("Pil"), QStringLiteral("T95"));
    EXPECT_EQ(caption("BaglantiOzellik"), QStringLiteral("T96"));
    EXPECT_EQ(caption("Tanimlar"), QStringLiteral("T105"));
    EXPECT_EQ(caption("RaporlarGenel"), QStringLiteral("T113"));
    EXPECT_EQ(caption("Hafiza"), QStringLiteral("T131"));
    EXPECT_EQ(label("Label_Kullanici"), QStringLiteral("T97"));
    EXPECT_EQ(label("Label_Kutu"), QStringLiteral("T98"));
    EXPECT_EQ(label("Label_Kalem"), QStringLiteral("T99"));
    EXPECT_EQ(label("Label_InfoKutu"), QStringLiteral("T100"));
    EXPECT_EQ(label("Label_InfoKalem"), QStringLiteral("T101"));
    EXPECT_EQ(button("AdvGlowButton_BilgiCek"), QStringLiteral("T102"));
    EXPECT_EQ(label("AdvToolPanel_InfoVeri"), QStringLiteral("T103"));
    EXPECT_EQ(label("AdvToolPanel_InfoBilgiIsle"), QStringLiteral("T104"));
    const struct {
        const char* item;
        int offset;
    } links[] = {{"Terminal", 106}, {"Sirket", 107}, {"Zil", 108},  {"Devriye", 109},
                 {"Nokta", 110},    {"TurTanim", 111}, {"Olay", 112}, {"Raporlar", 114}};
    for (const auto& l : links)
        EXPECT_EQ(button(l.item), QStringLiteral("T%1").arg(l.offset)) << l.item;
    EXPECT_EQ(label("DarbeSayisi"), QStringLiteral("T115"));
    EXPECT_EQ(label("Label_Infopil1"), QStringLiteral("T117"));
    EXPECT_EQ(label("Label_Infopil2"), QStringLiteral("T118"));
    QStringList menu;
    for (QAction* a : w->PopupMenu1()->actions())
        menu << a->text();
    EXPECT_EQ(menu, (QStringList{QStringLiteral("T121"), QStringLiteral("T122"), QStringLiteral("Grid Mode Fast"),
                                 QStringLiteral("Grid Mode Standart"), QStringLiteral("Yönetici Şifresini Değiştir"),
                                 QStringLiteral("İlk Nokta Şifresini Değiştir")}));
    EXPECT_EQ(w->statusPanel(0)->text(), QStringLiteral("T92:") + w->readerStatus().comPortText);
    EXPECT_EQ(w->statusPanel(1)->text(), QStringLiteral("T93:") + w->readerStatus().readerIdText);
    EXPECT_EQ(w->statusPanel(2)->text(), QStringLiteral("T94:") + w->readerStatus().clockText);
    EXPECT_EQ(w->statusPanel(3)->text(), QStringLiteral("T120:") + t.ctx.connection.server);
    // The grid texts are kept for every grid of the program.
    ASSERT_EQ(w->gridTexts().size(), 90);
    EXPECT_EQ(w->gridTexts().first(), QStringLiteral("T1"));
    EXPECT_EQ(w->gridTexts().last(), QStringLiteral("T90"));
    EXPECT_TRUE(t.ui.errors.isEmpty());

    // A file that ends before offset 131: the error is shown, the texts before it stay.
    t.ctx.language = LanguageTable(lines.mid(0, 100));
    w->AcClick();
    EXPECT_EQ(t.ui.errors.size(), 1);
    EXPECT_EQ(caption("Darbe"), QStringLiteral("T91"));
}

TEST_F(MainWindowTest, ReportsRefusedWhileReadingsArePending)
{
    auto w = makeWindow();
    t.ui.messages.clear();
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"), "1234,0A1B2C3D4E,1 2009/03/17 14:05:33\r\n");
    QStringList seen;
    ModalWatcher watcher([&](QWidget* m) { seen << QString::fromLatin1(m->metaObject()->className()); });
    w->nbMainLinkClick(AnaMenuFRM::Raporlar);
    QTest::qWait(60);
    EXPECT_EQ(watcher.opened, 0);
    EXPECT_EQ(t.ui.messages, QStringList{text(116)});
    EXPECT_TRUE(t.ui.errors.isEmpty());

    // A new installation has no pending file before its first download: nothing is pending,
    // the reports window opens.
    QFile::remove(t.folder.path(QStringLiteral("Backups/Bilgi.txt")));
    t.ui.messages.clear();
    w->nbMainLinkClick(AnaMenuFRM::Raporlar);
    EXPECT_EQ(seen, QStringList{QStringLiteral("RaporlarFRM")});
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(t.ui.messages.isEmpty());
}

TEST_F(MainWindowTest, GridModeNeedsTheExactPasswordAndSurvivesARestart)
{
    {
        auto w = makeWindow();
        EXPECT_EQ(t.ctx.gridModeWord(), QStringLiteral("Standart"));
        t.ui.messages.clear();
        // Wrong letter case: said, and asked again (cancelled); a cancelled prompt says nothing.
        t.ui.inputAnswers = {QStringLiteral("KPZW")};
        w->GridModeFast1Click();
        EXPECT_EQ(t.ui.inputs.size(), 2);
        ASSERT_EQ(t.ui.messages.size(), 1);
        EXPECT_TRUE(t.ui.messages[0].contains(QStringLiteral("Şifre yanlış"))) << t.ui.messages[0].toStdString();
        t.ui.messages.clear();
        w->GridModeFast1Click();
        EXPECT_EQ(t.ui.inputs.size(), 3);
        EXPECT_TRUE(t.ui.messages.isEmpty());
        EXPECT_EQ(t.ctx.gridModeWord(), QStringLiteral("Standart"));
        EXPECT_EQ(t.folder.readFile(QStringLiteral("Grid.ini")).trimmed(), QByteArray("Standart"));

        t.ui.inputAnswers = {QStringLiteral("kpzw")};
        w->GridModeFast1Click();
        EXPECT_EQ(t.ui.messages, QStringList{QStringLiteral("ok")});
        EXPECT_EQ(t.ctx.gridMode, QStringLiteral("Fast"));
        EXPECT_EQ(t.folder.readFile(QStringLiteral("Grid.ini")).trimmed(), QByteArray("Fast"));
    }
    // A new start reads the choice back (the first start's port is let go first).
    t.ctx.serial.reset();
    AppContext again;
    ScriptedUi ui;
    again.ui = &ui;
    again.folder = ProgramFolder(t.folder.root());
    again.settings = Settings(t.folder.path(QStringLiteral("Settings.ini")));
    again.databaseName = t.folder.databaseName();
    {
        AnaMenuFRM w(again);
        EXPECT_EQ(again.gridModeWord(), QStringLiteral("Fast"));
        ui.inputAnswers = {QStringLiteral("kpzw")};
        w.GridModeStandart1Click();
        EXPECT_EQ(again.gridModeWord(), QStringLiteral("Standart"));
    }
    again.data.reset();
}

TEST_F(MainWindowTest, GridModeWriteFailureShowsTheErrorAndKeepsTheMode)
{
    auto w = makeWindow();
    t.ui.messages.clear();
    // A folder in the way of Grid.ini makes the write fail.
    QFile::remove(t.folder.path(QStringLiteral("Grid.ini")));
    QDir().mkpath(t.folder.path(QStringLiteral("Grid.ini")));
    t.ui.inputAnswers = {QStringLiteral("kpzw")};
    w->GridModeFast1Click();
    EXPECT_EQ(t.ui.errors.size(), 1);
    EXPECT_TRUE(t.ui.messages.isEmpty());
    EXPECT_EQ(t.ctx.gridModeWord(), QStringLiteral("Standart"));
}

TEST_F(MainWindowTest, DeletePolicyFlagOnlyWhileTheTerminalEditorIsOpen)
{
    auto w = makeWindow();
    // Cancelled prompt: no window opens.
    {
        ModalWatcher watcher(nullptr);
        w->SilmeeDurumu1Click();
        QTest::qWait(60);
        EXPECT_EQ(watcher.opened, 0);
    }

    // The right password: the terminal editor opens in delete-policy mode and shows its
    // delete-policy check box.
    t.ui.inputAnswers = {QStringLiteral("kpzw")};
    bool editorInPolicyMode = false;
    QString windowSeen;
    {
        ModalWatcher watcher([&](QWidget* m) {
            if (auto* editor = dynamic_cast<TerminalFRM*>(m))
                editorInPolicyMode = editor->deletePolicyMode();
            windowSeen = m->objectName().isEmpty() ? QString::fromLatin1(m->metaObject()->className()) : m->objectName();
        });
        w->SilmeeDurumu1Click();
    }
    EXPECT_TRUE(editorInPolicyMode) << windowSeen.toStdString();

    // Opened from the navigation bar the editor is never in that mode.
    editorInPolicyMode = true;
    bool terminalOpened = false;
    {
        ModalWatcher watcher([&](QWidget* m) {
            if (auto* editor = dynamic_cast<TerminalFRM*>(m)) {
                terminalOpened = true;
                editorInPolicyMode = editor->deletePolicyMode();
            }
        });
        w->nbMainLinkClick(AnaMenuFRM::Terminal);
    }
    EXPECT_TRUE(terminalOpened);
    EXPECT_FALSE(editorInPolicyMode);
}

TEST_F(MainWindowTest, NavigationItemsOpenTheirWindowsByIndex)
{
    auto w = makeWindow();
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"), "");
    const struct {
        int index;
        const char* window;
    } items[] = {{AnaMenuFRM::Terminal, "TerminalFRM"}, {AnaMenuFRM::Devriye, "DevriyeFRM"},
                 {AnaMenuFRM::Nokta, "NoktaFRM"},       {AnaMenuFRM::Olay, "OlayFRM"},
                 {AnaMenuFRM::Zil, "ZillerFRM"},         {AnaMenuFRM::Raporlar, "RaporlarFRM"},
                 {AnaMenuFRM::TurTanim, "TurTanimFRM"},   {AnaMenuFRM::Sirket, "SirketFRM"}};
    for (const auto& item : items) {
        QStringList seen;   // a window may open a window of its own (a warning) first
        t.ui.messages.clear();
        {
            ModalWatcher watcher([&](QWidget* m) { seen << QString::fromLatin1(m->metaObject()->className()); });
            w->nbMainLinkClick(item.index);
        }
        // A window this build does not contain yet is named in a plain notice instead.
        if (seen.isEmpty())
            EXPECT_TRUE(t.ui.messages.size() == 1 && t.ui.messages.first().contains(QLatin1String(item.window)))
                << item.window;
        else
            EXPECT_TRUE(seen.contains(QLatin1String(item.window))) << seen.join(QLatin1Char(',')).toStdString();
    }
}

}

namespace {
TEST_F(MainWindowTest, ReportsItemRunsTheImpactCheckBeforeTheReportsWindow)
{
    auto w = makeWindow();
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"), "");
    const QDate today = QDate::currentDate();
    for (int i = 1; i <= 21; ++i)
        t.exec(QStringLiteral("insert into gcdata (KIMLIK, Kartno, Tarih, Saat, TarihBasla, SaatBasla, Olay) "
                              "values (?, 'FFCCCCAAAA', ?, '10:00', ?, '09:55', ?)"),
               {i, today, today, t.ctx.impactLabel});
    QStringList seen;
    {
        ModalWatcher watcher([&](QWidget* m) { seen << QString::fromLatin1(m->metaObject()->className()); });
        w->nbMainLinkClick(AnaMenuFRM::Raporlar);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("DarbeMesajFRM"), QStringLiteral("RaporlarFRM")}));
}

TEST_F(MainWindowTest, ConnectionCommandOpensTheListEditorOnlyWithThePassword)
{
    auto w = makeWindow();
    // Each wrong password is said and asked again: three tries, then nothing opens. A right one
    // within the tries opens the editor; a cancelled prompt ends quietly.
    const struct {
        QStringList typed;
        bool opens;
        int prompts;
        QStringList said;
    } cases[] = {
        {{QStringLiteral("Kpzw"), QStringLiteral("kpzw "), QStringLiteral("x"), QStringLiteral("kpzw")},
         false,
         3,
         {QStringLiteral("Şifre yanlış. Kalan deneme: 2"), QStringLiteral("Şifre yanlış. Kalan deneme: 1"),
          QStringLiteral("Şifre üç kez yanlış girildi; işlem yapılmadı.")}},
        {{QStringLiteral("Kpzw"), QStringLiteral("kpzw")}, true, 2, {QStringLiteral("Şifre yanlış. Kalan deneme: 2")}},
        {{QStringLiteral("kpzw")}, true, 1, {}},
        {{QStringLiteral("x")}, false, 2, {QStringLiteral("Şifre yanlış. Kalan deneme: 2")}},   // then cancelled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.join(QLatin1Char('|')).toStdString());
        t.ui.inputs.clear();
        t.ui.messages.clear();
        t.ui.inputAnswers.assign(c.typed.begin(), c.typed.end());
        QString seen;
        {
            ModalWatcher watcher([&](QWidget* m) { seen = QString::fromLatin1(m->metaObject()->className()); });
            w->Connection1Click();
            QTest::qWait(60);
        }
        EXPECT_EQ(seen, c.opens ? QStringLiteral("EkleConnectionFRM") : QString());
        EXPECT_EQ(t.ui.inputs, QStringList(c.prompts, QStringLiteral("Lütfen Şifreyi Giriniz")));
        EXPECT_EQ(t.ui.messages, c.said);
    }
}
}

namespace {
// Start-up stopped on a file: the main window opens, but nothing that needs the database can
// be reached, and each way to it says why instead of failing on the missing data module.
TEST(MainWindowAfterStoppedStartup, DatabaseWindowsAreUnavailableWithTheReason)
{
    const struct {
        const char* fault;
        std::function<void(TestProgramFolder&)> make;
        const char* named;   // what the reason names
    } cases[] = {
        {"no Data.ini", [](TestProgramFolder& f) { QFile::remove(f.path(QStringLiteral("Data.ini"))); }, "Data.ini"},
        {"language file unreadable",
         [](TestProgramFolder& f) {
             QFile::remove(f.path(QStringLiteral("Language/Vemar.ini")));
             QDir().mkpath(f.path(QStringLiteral("Language/Vemar.ini")));
         },
         "Vemar.ini"},
        {"Grid.ini is a folder",
         [](TestProgramFolder& f) {
             QFile::remove(f.path(QStringLiteral("Grid.ini")));
             QDir().mkpath(f.path(QStringLiteral("Grid.ini")));
         },
         "Grid.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TestContext t(QStringLiteral("mainwin_stopped"));
        c.make(t.folder);
        AnaMenuFRM w(t.ctx);
        w.show();
        EXPECT_EQ(w.startupOutcome(), StartupOutcome::StoppedOnFile);
        EXPECT_FALSE(t.ctx.data);
        ASSERT_EQ(t.ui.errors.size(), 1);
        const QString reason = w.unavailableReason();
        EXPECT_TRUE(reason.contains(QLatin1String(c.named))) << reason.toStdString();

        // The reason is on the window and on every link, which cannot be clicked.
        auto* notice = w.findChild<QLabel*>(QStringLiteral("StartupNotice"));
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(), reason);
        QStringList opened;
        ModalWatcher watcher([&](QWidget* m) { opened << QString::fromLatin1(m->metaObject()->className()); });
        for (const char* name : {"Terminal", "Devriye", "Nokta", "Olay", "Zil", "Raporlar", "TurTanim", "Sirket",
                                 "AdvGlowButton_BilgiCek"}) {
            auto* link = w.findChild<QAbstractButton*>(QString::fromLatin1(name));
            ASSERT_TRUE(link) << name;
            EXPECT_FALSE(link->isEnabled()) << name;
            EXPECT_EQ(link->toolTip(), reason) << name;
            QTest::mouseClick(link, Qt::LeftButton);
        }
        QTest::qWait(60);
        EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(t.ui.messages.isEmpty());

        // Reached by any other road (the undefined-card list's fetch, a double-click on the
        // picture, the delete-policy command) each one says why and opens nothing.
        for (int i = 0; i < AnaMenuFRM::NavItemCount; ++i)
            w.nbMainLinkClick(i);
        w.AdvGlowButton_BilgiCekClick();
        w.Image1DblClick();
        t.ui.inputAnswers = {QStringLiteral("kpzw")};
        w.SilmeeDurumu1Click();
        QTest::qWait(60);
        EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(t.ui.messages.size(), AnaMenuFRM::NavItemCount + 3);
        for (const QString& m : t.ui.messages)
            EXPECT_EQ(m, reason);
        EXPECT_EQ(t.ui.errors.size(), 1);
        // The window stays open: the user reads the reason and closes it.
        EXPECT_TRUE(w.isVisible());
    }
}

// Receives URLs, but names a slot it does not have: the desktop then reports that nothing
// opened the page, as it does on a computer without a browser.
class NoBrowser : public QObject {
    Q_OBJECT
};

TEST_F(MainWindowTest, HelpWithoutABrowserSaysWhereThePageIs)
{
    auto w = makeWindow();
    t.ui.messages.clear();
    NoBrowser none;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &none, "noSuchSlot");
    w->helpClick();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_TRUE(t.ui.messages.first().contains(t.folder.path(QStringLiteral("Help_Turkish/AnaMenu.html"))))
        << t.ui.messages.first().toStdString();
}
}

namespace {
// The indicator rules of the status commands, edge cases the simulator cannot easily produce.
TEST(MainIndicatorsRules, CommandResultsMoveTheIndicators)
{
    using P = MainIndicators::Picture;
    MainIndicators ind;
    ProbeResult none;
    ind.probed(none);
    EXPECT_EQ(ind.box, P::NotFound);
    EXPECT_TRUE(ind.boxBlink && ind.boxInfo && ind.timer2);
    ProbeResult found;
    found.found = true;
    ind.probed(found);
    EXPECT_EQ(ind.box, P::Found);
    EXPECT_FALSE(ind.boxBlink || ind.boxInfo);

    // A wrong first byte hides every pen picture (neither found nor not found), Timer2 stops.
    IdentityResult silent, wrong, good;
    wrong.state = AnswerState::WrongFirstByte;
    good.state = AnswerState::Good;
    ind.identityRead(silent);
    EXPECT_EQ(ind.pen, P::NotFound);
    EXPECT_TRUE(ind.penBlink && ind.penInfo && ind.timer2);
    ind.identityRead(wrong);
    EXPECT_EQ(ind.pen, P::None);
    EXPECT_FALSE(ind.penBlink || ind.penInfo || ind.timer2);
    ind.identityRead(good);
    EXPECT_EQ(ind.pen, P::Found);

    // Battery: level 1 warns, level 9 shows the group and changes nothing else, no answer
    // hides the group; the undefined-card fetch keeps the gauge text.
    BatteryResult low;
    low.good = low.known = low.lowWarning = true;
    low.level = 1;
    low.gaugePosition = 20;
    low.gaugeText = QStringLiteral("%20");
    ind.batteryRead(low, false);
    EXPECT_TRUE(ind.batteryShown && ind.lowBattery);
    EXPECT_EQ(ind.batteryPosition, 20);
    BatteryResult odd;
    odd.good = true;
    odd.level = 9;
    ind.batteryRead(odd, false);
    EXPECT_TRUE(ind.batteryShown && ind.lowBattery);
    EXPECT_EQ(ind.batteryPosition, 20);
    EXPECT_EQ(ind.batteryText, QStringLiteral("%20"));
    BatteryResult full = low;
    full.level = 5;
    full.lowWarning = false;
    full.gaugePosition = 100;
    full.gaugeText = QStringLiteral("%100");
    ind.batteryRead(full, true);
    EXPECT_FALSE(ind.lowBattery);
    EXPECT_EQ(ind.batteryPosition, 100);
    EXPECT_EQ(ind.batteryText, QStringLiteral("%20"));
    ind.batteryRead(BatteryResult{}, false);
    EXPECT_FALSE(ind.batteryShown);

    // Shocks: a counter of 0 leaves the hidden group hidden; once shown it stays for 0.
    ShockResult zero;
    zero.good = true;
    ind.shocksRead(zero);
    EXPECT_FALSE(ind.shockShown);
    EXPECT_EQ(ind.shockCount, QStringLiteral("0"));
    ShockResult three = zero;
    three.count = 3;
    three.showGroup = true;
    ind.shocksRead(three);
    EXPECT_TRUE(ind.shockShown);
    ind.shocksRead(zero);
    EXPECT_TRUE(ind.shockShown);
    ind.shocksRead(ShockResult{});
    EXPECT_FALSE(ind.shockShown);
}
}

namespace {
// Receives the URLs the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(MainWindowTest, HelpOpensTheMainWindowsPageInTheBrowser)
{
    auto w = makeWindow();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    w->helpClick();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(t.folder.path(QStringLiteral("Help_Turkish/AnaMenu.html"))));
    EXPECT_TRUE(QFile::exists(catcher.urls.first().toLocalFile()));
}
}

#include "test_mainwin.moc"

// The reports window offers "Darbe Raporu" exactly while the main window shows its shock
// group: not for a reader without shocks, and once a reader reported shocks.
TEST_F(MainWindowTest, ReportsWindowOffersTheImpactReportExactlyWithTheShockGroup)
{
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"), "");
    for (const bool shocks : {false, true}) {
        SCOPED_TRACE(shocks ? "a reader with shocks" : "a reader without shocks");
        sim.reset();
        sim = std::make_unique<ReaderSimulator>(link, shocks ? QStringList{QStringLiteral("--shocks"), QStringLiteral("3")}
                                                             : QStringList{});
        auto w = makeWindow();
        EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("Darbe"))->isVisible(), shocks);
        int offered = -1;
        {
            ModalWatcher watcher([&](QWidget* m) {
                if (auto* b = m->findChild<QAbstractButton*>(QStringLiteral("AdvGlowButton_DarbeRaporu")))
                    offered = b->isVisibleTo(m);
            });
            w->nbMainLinkClick(AnaMenuFRM::Raporlar);
        }
        EXPECT_EQ(offered, int(shocks));
    }
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
}
