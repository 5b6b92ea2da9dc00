// The main window against the reader simulator: the indicators after the poll sequence, the
// fetch end to end (backup files, movement rows, the reader's memory, the pending file), the
// delete policy's question and a broken download.
#include "app/ui/AnaMenuFRM.h"
#include "app/ui/MainWidgets.h"
#include "device/SerialLink.h"
#include "store/DataModule.h"
#include "tests/support/TestSupport.h"
#include "tests/support/MainWindowSim.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <termios.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

namespace {

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.open();
        t.exec(QStringLiteral("insert into sirket (Kod, SMS, Aciklama) values (?, ?, ?)"),
               {QStringLiteral("Güvenlik A.Ş."), QString(), QString()});
        link = simDir.path() + QStringLiteral("/reader");
        t.ctx.settings.setExtraPorts({link});
    }
    void TearDown() override { EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString(); }

    std::unique_ptr<AnaMenuFRM> makeWindow()
    {
        auto w = std::make_unique<AnaMenuFRM>(t.ctx);
        w->show();
        return w;
    }
    QWidget* find(AnaMenuFRM& w, const char* name)
    {
        QWidget* c = w.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    bool shown(AnaMenuFRM& w, const char* name) { return find(w, name)->isVisible(); }
    QString text(int offset) { return t.ctx.language.text(t.ctx.language.findSection(QStringLiteral("AnaMenuFRM")), offset); }
    QStringList fileLines(const QString& rel)
    {
        const QString s = QString::fromLatin1(t.folder.readFile(rel));
        return s.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QString readingsFile(const QStringList& lines)
    {
        const QString p = simDir.path() + QStringLiteral("/readings.txt");
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(lines.join(QLatin1Char('\n')).toUtf8());
        return p;
    }

    TestContext t{QStringLiteral("fetch")};
    QTemporaryDir simDir;
    QString link;
    // The reports window a completed fetch opens is closed again at once.
    QStringList windowsOpened;
    QList<QStringList> messagesBefore;   // the messages shown before each of those windows opened
    ModalWatcher watcher{[this](QWidget* m) {
        windowsOpened << QString::fromLatin1(m->metaObject()->className());
        messagesBefore << t.ui.messages;
    }};
};

// One window through three fetches: a healthy start, a box without its reader, no box at all.
// (The failing commands wait for their time-outs, so the cases share one window.)
TEST_F(FetchTest, FailedBoxAndPenIndicators)
{
    std::unique_ptr<AnaMenuFRM> w;
    {
        ReaderSimulator sim(link, {});
        w = makeWindow();
        EXPECT_TRUE(shown(*w, "Image3"));
        EXPECT_TRUE(shown(*w, "Image4"));
        EXPECT_FALSE(shown(*w, "Shape1"));
        EXPECT_FALSE(shown(*w, "Shape2"));
    }
    const QByteArray pending = "1234,0A1B2C3D4E,1 2009/03/17 14:05:33\r\n";
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"), pending);
    {
        ReaderSimulator sim(link, {QStringLiteral("--fault"), QStringLiteral("no-reader")});
        t.ui.messages.clear();
        w->AdvGlowButton_BilgiCekClick();
        EXPECT_EQ(w->lastFetch().outcome, FetchOutcome::NoReader);
        // Said in a message box too, not only by the indicators that may have shown it before.
        EXPECT_EQ(t.ui.messages, QStringList{text(140)});
        EXPECT_TRUE(shown(*w, "Image3"));
        EXPECT_FALSE(shown(*w, "Image2"));
        EXPECT_FALSE(shown(*w, "Shape2"));
        EXPECT_FALSE(shown(*w, "Label_InfoKutu"));
        EXPECT_FALSE(shown(*w, "Image4"));
        EXPECT_TRUE(shown(*w, "Image5"));
        EXPECT_TRUE(shown(*w, "Shape1"));
        EXPECT_TRUE(shown(*w, "Label_InfoKalem"));
        EXPECT_TRUE(w->findChild<QTimer*>(QStringLiteral("Timer2"))->isActive());
        // With the box answering, earlier readings are not processed and nothing downloads.
        EXPECT_FALSE(w->lastFetch().downloadRan);
        EXPECT_FALSE(w->lastFetch().processRan);
        EXPECT_EQ(t.folder.readFile(QStringLiteral("Backups/Bilgi.txt")), pending);
    }
    {
        ReaderSimulator sim(link, {QStringLiteral("--fault"), QStringLiteral("no-box")});
        w->AdvGlowButton_BilgiCekClick();
        EXPECT_EQ(w->lastFetch().outcome, FetchOutcome::NoBox);
        EXPECT_TRUE(shown(*w, "Image2"));
        EXPECT_FALSE(shown(*w, "Image3"));
        EXPECT_TRUE(shown(*w, "Shape2"));
        EXPECT_TRUE(shown(*w, "Label_InfoKutu"));
        EXPECT_TRUE(shown(*w, "Image5"));
        EXPECT_TRUE(shown(*w, "Shape1"));
        EXPECT_TRUE(shown(*w, "Label_InfoKalem"));
        EXPECT_TRUE(w->findChild<QTimer*>(QStringLiteral("Timer2"))->isActive());
        EXPECT_TRUE(t.ui.questions.isEmpty());
        // Neither box nor reader: the readings left pending are processed now.
        EXPECT_FALSE(w->lastFetch().downloadRan);
        EXPECT_TRUE(w->lastFetch().processRan);
        EXPECT_EQ(t.folder.readFile(QStringLiteral("Backups/Bilgi.txt")), QByteArray());
        EXPECT_TRUE(w->Image1()->isVisible());
    }
}

TEST_F(FetchTest, FetchWithoutABoxOnANewInstallationEndsWithoutAFileError)
{
    std::unique_ptr<AnaMenuFRM> w;
    {
        ReaderSimulator sim(link, {});
        w = makeWindow();
    }
    // No download has ever written the pending file: nothing is pending, nothing to process.
    QFile::remove(t.folder.path(QStringLiteral("Backups/Bilgi.txt")));
    ReaderSimulator sim(link, {QStringLiteral("--fault"), QStringLiteral("no-box")});
    t.ui.messages.clear();
    w->AdvGlowButton_BilgiCekClick();
    EXPECT_EQ(w->lastFetch().outcome, FetchOutcome::NoBox);
    EXPECT_EQ(w->lastFetch().pendingLines, 0);
    EXPECT_FALSE(w->lastFetch().processRan);
    // The press is answered with a message box, not only with the indicators.
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_TRUE(t.ui.messages[0].startsWith(text(139))) << t.ui.messages[0].toStdString();
    // TearDown: no error was shown.
}

TEST_F(FetchTest, FirstGenerationReaderIsNotAskedForBatteryOrShocks)
{
    ReaderSimulator sim(link, {QStringLiteral("--generation"), QStringLiteral("1"), QStringLiteral("--battery"),
                         QStringLiteral("1"), QStringLiteral("--shocks"), QStringLiteral("7")});
    auto w = makeWindow();
    EXPECT_EQ(w->readerStatus().readerVersion, QStringLiteral("VER1.0"));
    // The status command 0xBA goes out once, for the identity; battery and shocks use it too.
    EXPECT_EQ(sim.framesOf("BA"), 1);
    EXPECT_TRUE(shown(*w, "Image3"));
    EXPECT_TRUE(shown(*w, "Image4"));
    EXPECT_FALSE(shown(*w, "Pil"));
    EXPECT_FALSE(shown(*w, "Darbe"));
    EXPECT_FALSE(shown(*w, "Shape5"));
}

TEST_F(FetchTest, BatteryWarningBlinksAtLevelOneAndGoesAtLevelTwo)
{
    auto w = std::unique_ptr<AnaMenuFRM>();
    {
        ReaderSimulator sim(link, {QStringLiteral("--battery"), QStringLiteral("1"), QStringLiteral("--shocks"),
                             QStringLiteral("3")});
        w = makeWindow();
        EXPECT_EQ(w->readerStatus().readerVersion, QStringLiteral("VER2.0"));
        EXPECT_EQ(sim.framesOf("BA"), 3);   // identity, battery, shocks
        auto* gauge = static_cast<QProgressBar*>(find(*w, "AdvProgressBar1"));
        EXPECT_TRUE(shown(*w, "Pil"));
        EXPECT_EQ(gauge->value(), 20);
        EXPECT_EQ(gauge->format(), text(126));
        EXPECT_TRUE(shown(*w, "Shape5"));
        EXPECT_TRUE(shown(*w, "Label_Infopil1"));
        EXPECT_TRUE(shown(*w, "Label_Infopil2"));
        EXPECT_TRUE(w->findChild<QTimer*>(QStringLiteral("Timer3"))->isActive());
        EXPECT_TRUE(shown(*w, "Darbe"));
        EXPECT_EQ(static_cast<QLineEdit*>(find(*w, "Edit_Darbe"))->text(), QStringLiteral("3"));
    }
    // The battery was charged: the next fetch removes the warning.
    ReaderSimulator sim(link, {QStringLiteral("--battery"), QStringLiteral("2")});
    w->AdvGlowButton_BilgiCekClick();
    EXPECT_EQ(w->lastFetch().outcome, FetchOutcome::Completed);
    auto* gauge = static_cast<QProgressBar*>(find(*w, "AdvProgressBar1"));
    EXPECT_EQ(gauge->value(), 50);
    EXPECT_EQ(gauge->format(), text(127));
    EXPECT_FALSE(shown(*w, "Shape5"));
    EXPECT_FALSE(shown(*w, "Label_Infopil1"));
    EXPECT_FALSE(shown(*w, "Label_Infopil2"));
    EXPECT_FALSE(w->findChild<QTimer*>(QStringLiteral("Timer3"))->isActive());
}

TEST_F(FetchTest, StatusBarShowsPortReaderAndClockAfterStartup)
{
    ReaderSimulator sim(link, {QStringLiteral("--id"), QStringLiteral("4321")});
    auto w = makeWindow();
    EXPECT_EQ(w->statusPanel(0)->text(), text(92) + QLatin1Char(':') + link);
    EXPECT_EQ(w->statusPanel(1)->text(), text(93) + QStringLiteral(":4321"));
    // The clock set in the reader, dd.mm.yyyy hh:nn:ss as every date of the program, the
    // same moment the simulator keeps.
    const QString clock = sim.state().value(QStringLiteral("clock")).toString();
    ASSERT_FALSE(clock.isEmpty());
    const QDateTime set = QDateTime::fromString(clock, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(w->statusPanel(2)->text(), text(94) + QLatin1Char(':') + set.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    EXPECT_EQ(t.scalar(QStringLiteral("select Terminal from terminal")).toString(), QStringLiteral("4321"));
}

// A patrol: the patroller's card, three checkpoints, an event card.
struct Patrol {
    static void define(TestContext& t)
    {
        t.exec(QStringLiteral("insert into devriye (Kayitno, Kartno, Adi, Soyadi, Aktif) values (1, ?, ?, ?, '')"),
               {QStringLiteral("00000000A1"), QStringLiteral("Şükrü"), QStringLiteral("Işık")});
        const char* const names[3] = {"Ana Kapı", "Otopark", "Depo"};
        for (int i = 1; i <= 3; ++i)
            t.exec(QStringLiteral("insert into nokta (Kayitno, Kartno, Adi, IlkNokta) values (?, ?, ?, 'H')"),
                   {i, QStringLiteral("00000000B%1").arg(i), QString::fromUtf8(names[i - 1])});
    }
    static QStringList readings()
    {
        return {QStringLiteral("00000000A1 2026-12-12 08:00:00"), QStringLiteral("00000000B1 2026-12-12 08:05:10"),
                QStringLiteral("00000000B2 2026-12-12 08:12:20"), QStringLiteral("00000000B3 2026-12-12 08:20:30")};
    }
};

TEST_F(FetchTest, FetchEndToEnd)
{
    Patrol::define(t);
    ReaderSimulator sim(link, {QStringLiteral("--readings"), readingsFile(Patrol::readings()), QStringLiteral("--id"),
                         QStringLiteral("1234")});
    auto w = makeWindow();
    EXPECT_EQ(sim.state().value(QStringLiteral("memory")).toInt(), 4);
    // A broken line left in the pending file by an earlier download.
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"), "1234,0000\r\n");
    t.ui.messages.clear();
    w->AdvGlowButton_BilgiCekClick();
    const FetchResult& r = w->lastFetch();
    EXPECT_EQ(r.outcome, FetchOutcome::Completed);
    EXPECT_EQ(r.download.received, 4);
    EXPECT_TRUE(r.clear.cleared);
    EXPECT_TRUE(t.ui.questions.isEmpty());   // the terminal's policy does not ask

    // Every reading in the three backup files, the reader empty, the pending file processed.
    const QStringList expected = {QStringLiteral("1234,00000000A1,1 2026/12/12 08:00:00"),
                                  QStringLiteral("1234,00000000B1,1 2026/12/12 08:05:10"),
                                  QStringLiteral("1234,00000000B2,1 2026/12/12 08:12:20"),
                                  QStringLiteral("1234,00000000B3,1 2026/12/12 08:20:30")};
    const QDate today = QDate::currentDate();
    const QString monthly = QStringLiteral("Backups/%1/%2/%2Vemar.TXT")
                                .arg(today.year())
                                .arg(today.month(), 2, 10, QLatin1Char('0'));
    EXPECT_EQ(fileLines(monthly), expected);
    EXPECT_EQ(fileLines(QStringLiteral("Backups/Vemar.txt")), expected);
    EXPECT_EQ(t.folder.readFile(QStringLiteral("Backups/Bilgi.txt")), QByteArray());
    EXPECT_EQ(sim.state().value(QStringLiteral("memory")).toInt(), 0);
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from gcdata where Adi = ? and Nokta in (?, ?, ?)"),
                       {QStringLiteral("Şükrü"), QStringLiteral("Ana Kapı"), QStringLiteral("Otopark"),
                        QStringLiteral("Depo")})
                  .toInt(),
              3);
    EXPECT_TRUE(r.reportsOpened);
    // What the processing did, and where the rejected line went: said when processing ended,
    // before the reports window opened, and kept in the status bar (whole above it, as it is
    // longer than a panel).
    const QString said = text(134).arg(3).arg(0).arg(0).arg(0) + QStringLiteral(" · ")
        + text(136).arg(1).arg(t.folder.path(QStringLiteral("Backups/Hatali.txt")));
    EXPECT_EQ(t.ui.messages, QStringList{said});
    ASSERT_EQ(windowsOpened, QStringList{QStringLiteral("RaporlarFRM")});
    EXPECT_EQ(messagesBefore.value(0), QStringList{said});
    const QLabel* summary = w->findChild<QLabel*>(QStringLiteral("ProcessSummary"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->toolTip(), said);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_EQ(w->messageArea()->message(QStringLiteral("ProcessSummary")), said);
    EXPECT_TRUE(t.folder.readFile(QStringLiteral("Backups/Hatali.txt")).endsWith("\tline too short\t1234,0000\r\n"));
    // After the fetch the large picture is back, the gauges show the finished work.
    EXPECT_TRUE(w->Image1()->isVisible());
    EXPECT_FALSE(shown(*w, "AdvPanel1"));
    EXPECT_EQ(w->downloadGauge()->value(), w->downloadGauge()->maximum());
}

TEST_F(FetchTest, DeletePolicyAsksWithTheMainWindowTexts)
{
    Patrol::define(t);
    ReaderSimulator sim(link, {QStringLiteral("--readings"), readingsFile(Patrol::readings())});
    auto w = makeWindow();
    t.exec(QStringLiteral("update terminal set SilmeDurum = 'E'"));
    t.ctx.data->TerminalQ().refresh();
    t.ui.answers = {false};
    w->AdvGlowButton_BilgiCekClick();
    EXPECT_EQ(t.ui.questions, QStringList{text(123)});
    EXPECT_TRUE(w->lastFetch().clear.declined);
    EXPECT_EQ(sim.state().value(QStringLiteral("memory")).toInt(), 4);   // kept, as answered
    // The downloaded readings are processed all the same.
    EXPECT_EQ(t.folder.readFile(QStringLiteral("Backups/Bilgi.txt")), QByteArray());
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from gcdata")).toInt(), 3);

    // With the undefined-card list open the memory is cleared without the question.
    t.ui.questions.clear();
    FetchOptions listOpen;
    listOpen.undefinedListOpen = true;
    w->fetch(listOpen);
    EXPECT_TRUE(t.ui.questions.isEmpty());
    EXPECT_EQ(sim.state().value(QStringLiteral("memory")).toInt(), 0);
}

TEST_F(FetchTest, FetchRunFromTheUndefinedCardListOpensNoReports)
{
    std::unique_ptr<AnaMenuFRM> w;
    {
        ReaderSimulator sim(link, {QStringLiteral("--battery"), QStringLiteral("2")});
        w = makeWindow();
        EXPECT_EQ(static_cast<QProgressBar*>(find(*w, "AdvProgressBar1"))->format(), text(127));
    }
    // The undefined-card list runs the main window's fetch for the list.
    ReaderSimulator sim(link, {QStringLiteral("--battery"), QStringLiteral("5"), QStringLiteral("--generate"),
                               QStringLiteral("2")});
    t.ui.messages.clear();
    w->undefinedCardFetch();
    const FetchResult& r = w->lastFetch();
    EXPECT_EQ(r.outcome, FetchOutcome::Completed);
    EXPECT_TRUE(r.processRan);
    EXPECT_FALSE(r.reportsOpened);
    // The gauge follows the level; its text stays while the undefined-card fetch runs.
    auto* gauge = static_cast<QProgressBar*>(find(*w, "AdvProgressBar1"));
    EXPECT_EQ(gauge->value(), 100);
    EXPECT_EQ(gauge->format(), text(127));
    EXPECT_EQ(sim.state().value(QStringLiteral("memory")).toInt(), 0);
    // The generated cards are unknown: they are listed for the editors to pick up.
    EXPECT_GE(t.scalar(QStringLiteral("select count(*) from tanimsizkartlar")).toInt(), 1);
}

TEST_F(FetchTest, BrokenDownloadKeepsTheReadersMemory)
{
    ReaderSimulator sim(link, {QStringLiteral("--generate"), QStringLiteral("6"), QStringLiteral("--fault"),
                         QStringLiteral("short-frame"), QStringLiteral("--fault-frame"), QStringLiteral("3")});
    auto w = makeWindow();
    t.ui.messages.clear();
    w->AdvGlowButton_BilgiCekClick();
    const FetchResult& r = w->lastFetch();
    EXPECT_EQ(r.outcome, FetchOutcome::BrokenDownload);
    EXPECT_TRUE(r.clear.kept);
    EXPECT_EQ(sim.framesOf("A7"), 0);                                   // no clear command sent
    EXPECT_EQ(sim.state().value(QStringLiteral("memory")).toInt(), 6);
    EXPECT_FALSE(t.ui.messages.isEmpty());                              // the user is told why
    EXPECT_EQ(fileLines(QStringLiteral("Backups/Vemar.txt")).size(), r.download.received);
}

}

namespace {
struct CliRun {
    int status = -1;
    QString out, err;
};

CliRun runCli(const TestProgramFolder& folder, const QStringList& args)
{
    QProcess cli;
    cli.start(QStringLiteral(VELMAROND_BINARY_DIR "/velmarond-cli"),
              QStringList{QStringLiteral("--program-folder"), folder.root(), QStringLiteral("fetch")} + args);
    EXPECT_TRUE(cli.waitForFinished(60000));
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()), QString::fromUtf8(cli.readAllStandardError())};
}
}

TEST_F(FetchTest, CommandLineFetchTellsItsOutcomeByExitStatus)
{
    Patrol::define(t);
    {
        ReaderSimulator sim(link, {QStringLiteral("--readings"), readingsFile(Patrol::readings())});
        const CliRun r = runCli(t.folder, {});
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("4 of 4 readings, complete"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("memory:       cleared")));
        EXPECT_TRUE(r.out.contains(QStringLiteral("3 movements")));
        // Standard error is a pipe, no terminal: the progress bars are not written into it.
        EXPECT_FALSE(r.err.contains(QStringLiteral("Verileri Çek"))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("Bilgileri İşle"))) << r.err.toStdString();
        EXPECT_EQ(sim.state().value(QStringLiteral("memory")).toInt(), 0);
        EXPECT_EQ(t.folder.readFile(QStringLiteral("Backups/Bilgi.txt")), QByteArray());
        EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from gcdata")).toInt(), 3);
    }
    // A policy that asks needs its answer on the command line before the reader is touched.
    t.exec(QStringLiteral("update terminal set SilmeDurum = 'E'"));
    {
        ReaderSimulator sim(link, {QStringLiteral("--generate"), QStringLiteral("5")});
        CliRun r = runCli(t.folder, {});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(sim.state().value(QStringLiteral("frames")).toArray().size(), 0);
        r = runCli(t.folder, {QStringLiteral("--no")});
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(sim.state().value(QStringLiteral("memory")).toInt(), 5);
        r = runCli(t.folder, {QStringLiteral("--yes")});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(sim.state().value(QStringLiteral("memory")).toInt(), 0);
    }
    {
        ReaderSimulator sim(link, {QStringLiteral("--generate"), QStringLiteral("6"), QStringLiteral("--fault"),
                                   QStringLiteral("short-frame")});
        const CliRun r = runCli(t.folder, {QStringLiteral("--yes")});
        EXPECT_EQ(r.status, 5) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(sim.state().value(QStringLiteral("memory")).toInt(), 6);
    }
    {
        ReaderSimulator sim(link, {QStringLiteral("--fault"), QStringLiteral("no-reader")});
        const CliRun r = runCli(t.folder, {QStringLiteral("--yes")});
        EXPECT_EQ(r.status, 4) << r.out.toStdString() << r.err.toStdString();
    }
}

// A box answers some milliseconds after the command, never at once: the read must wait for
// the first byte instead of taking the empty line of a raw terminal for a hang-up.
TEST(SerialRead, WaitsForAnAnswerThatComesLate)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // The simulator keeps the device side open as well, as a box's driver may.
    const int keep = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(keep, 0);
    termios raw{};
    tcgetattr(keep, &raw);
    cfmakeraw(&raw);
    tcsetattr(keep, TCSANOW, &raw);
    SerialLink link;
    ASSERT_TRUE(link.open(QString::fromLocal8Bit(ptsname(master))));
    for (int delayMs : {0, 40, 300}) {
        std::thread box([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            const char answer[] = "@Velmarond";
            EXPECT_EQ(::write(master, answer, 10), 10);
        });
        const QByteArray got = link.read(17);
        box.join();
        EXPECT_EQ(got, QByteArray("@Velmarond")) << "answer after " << delayMs << " ms";
    }
    link.close();
    ::close(keep);
    ::close(master);
}
