// Frames, answers and backup lines from known bytes; the serial read rule on a bare
// pseudo-terminal; port discovery order.
#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "device/DeviceCommands.h"
#include "device/Frames.h"
#include "device/SerialLink.h"

#include <QElapsedTimer>
#include <QSet>
#include <thread>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

static QByteArray hex(const char* s) { return QByteArray::fromHex(QByteArray(s)); }

TEST(Frames, CommandFramesCarryTheirParameters)
{
    struct Case {
        const char* what;
        CommandFrame frame;
        const char* bytes;
    };
    const Case cases[] = {
        {"probe", CommandFrame::probe(), "25 00 01 02 03 04"},
        {"version", CommandFrame::make(Command::Version), "25 A1 00 00 00 00"},
        {"clock 2009-03-17 14:05:33", CommandFrame::setClock(QDateTime(QDate(2009, 3, 17), QTime(14, 5, 33))),
         "25 A4 11 52 6A AD"},
        {"clock only low 32 bits", CommandFrame::setClock(quint32(0xFFFFFFFFu)), "25 A4 FF FF FF FF"},
        {"bell 3 at 07:30", CommandFrame::setBellSlot(3, 7 * 60 + 30), "25 AE 03 01 C2 00"},
        {"bell 4 off", CommandFrame::setBellSlot(4, -1), "25 AE 04 FF FF 00"},
        {"bell 24 at 23:59", CommandFrame::setBellSlot(24, 1439), "25 AE 18 05 9F 00"},
        {"read bell 18", CommandFrame::readBellSlot(18), "25 AD 12 00 00 00"},
        {"duration 45", CommandFrame::setBellDuration(45), "25 AC 2D 00 00 00"},
        {"status", CommandFrame::make(Command::Status), "25 BA 00 00 00 00"},
        {"download gen 2", CommandFrame::make(Command::DownloadGen2), "25 CA 00 00 00 00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexBytes(c.frame.toBytes()), QString::fromLatin1(c.bytes)) << c.what;
    EXPECT_EQ(CalendarTime::toReaderSeconds(QDateTime(QDate(2009, 3, 17), QTime(14, 5, 33))), 290613933u);
}

TEST(Frames, AnswersAreReadByLengthFirstByteAndLittleEndianFields)
{
    const AnswerFrame status(hex("40 00 07 01 00 04 D2 04 6C 0D"));
    EXPECT_TRUE(status.good());
    EXPECT_EQ(status.readerId(), 1234);
    EXPECT_EQ(status.productionDate(), QDate(2009, 5, 29));
    EXPECT_EQ(status.shockCount(), 263);
    EXPECT_EQ(status.batteryLevel(), 4);

    EXPECT_EQ(AnswerFrame(hex("40 00 00 00 00 00 00 00 1E 02")).bellMinutes(), 9 * 60 + 2);
    EXPECT_EQ(AnswerFrame(hex("40 00 00 00 00 00 00 00 04 00")).recordCount(), 4);
    EXPECT_EQ(AnswerFrame(hex("40 00 00 00 00 00 00 00 00 2D")).bellDuration(), 45);
    EXPECT_TRUE(AnswerFrame(hex("40 FF FF FF FF FF FF FF FF FF")).dataAll(0xFF));

    // Good means exactly ten bytes with "@" first.
    EXPECT_FALSE(AnswerFrame(hex("40 AA AA AA AA AA AA AA AA")).good());
    EXPECT_FALSE(AnswerFrame(hex("23 AA AA AA AA AA AA AA AA AA")).good());
    EXPECT_TRUE(AnswerFrame(hex("23 AA AA AA AA AA AA AA AA AA")).complete());
    EXPECT_TRUE(AnswerFrame::acknowledgement().acknowledged());
    EXPECT_FALSE(AnswerFrame(hex("40 AA AA AA AA AA AA AA AA 00")).acknowledged());

    // Version text without surrounding blanks, zero bytes and control characters.
    EXPECT_EQ(AnswerFrame(QByteArray("@ VER2.0\0\0", 10)).versionText(), QStringLiteral("VER2.0"));
    EXPECT_EQ(AnswerFrame(QByteArray("@\x01VER1.0 \r", 10)).versionText(), QStringLiteral("VER1.0"));

    // The greeting: exactly ten characters, no more, no fewer.
    EXPECT_TRUE(DeviceGreeting::matches("@Velmarond"));
    EXPECT_FALSE(DeviceGreeting::matches("@VelmarondOK"));
    EXPECT_FALSE(DeviceGreeting::matches("@Velmar"));
    EXPECT_FALSE(DeviceGreeting::matches("@velmarond"));
}

TEST(Frames, ReadingsGiveBackupLinesToTheCharacter)
{
    const RawReading r1(hex("40 AD 6A 52 11 0A 1B 2C 3D 4E"));
    const RawReading r2(hex("40 AD 6A 52 91 0A 1B 2C 3D 4E"));
    const QString expected = QStringLiteral("1234,0A1B2C3D4E,1 2009/03/17 14:05:33");
    EXPECT_EQ(backupLine(QStringLiteral("1234"), r1, true), expected);
    EXPECT_EQ(backupLine(QStringLiteral("1234"), r1, false), expected);
    EXPECT_EQ(backupLine(QStringLiteral("1234"), r2, true), expected);   // top bit cleared
    EXPECT_EQ(r2.moment(false), QDateTime(QDate(2077, 4, 4), QTime(17, 19, 41)));
    EXPECT_EQ(RawReading(hex("40 00 00 00 00 FF CC CC AA AA")).card(), QStringLiteral("FFCCCCAAAA"));
    EXPECT_EQ(backupLine(QStringLiteral("7"), RawReading(hex("40 00 00 00 00 00 00 00 00 01")), true),
              QStringLiteral("7,0000000001,1 2000/01/01 00:00:00"));
    EXPECT_TRUE(RawReading(hex("40 AA AA AA AA AA AA AA AA AA")).isEndMarker());
    EXPECT_FALSE(RawReading(hex("23 AA AA AA AA AA AA AA AA AA")).valid());
    EXPECT_EQ(RawReading::make(QStringLiteral("0A1B2C3D4E"), 290613933).bytes, r1.bytes);

    // Positions the processing relies on, counted from the first character after the first comma.
    const QString after = expected.mid(expected.indexOf(QLatin1Char(',')) + 1);
    EXPECT_EQ(after.mid(0, 10), QStringLiteral("0A1B2C3D4E"));
    EXPECT_EQ(after.mid(13, 10), QStringLiteral("2009/03/17"));
    EXPECT_EQ(after.mid(24, 8), QStringLiteral("14:05:33"));
}

TEST(Frames, MemoryGaugeAndBatteryTable)
{
    EXPECT_FALSE(DeviceCommands::memoryGauge(QDate(2009, 3, 17), 4).visible);
    const MemoryGauge g = DeviceCommands::memoryGauge(QDate(2009, 3, 18), 4);
    EXPECT_TRUE(g.visible);
    EXPECT_NEAR(g.position, 0.0556, 0.0001);
    EXPECT_DOUBLE_EQ(DeviceCommands::memoryGauge(QDate(2009, 3, 18), 7200).position, 100.0);
    EXPECT_FALSE(DeviceCommands::memoryGauge(QDate(), 7200).visible);
}

// A bare pseudo-terminal pair: the test plays the device on the master side.
struct PtyPair {
    int master = -1;
    QString slave;
    PtyPair()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = QString::fromLocal8Bit(ptsname(master));
    }
    ~PtyPair() { ::close(master); }
};

TEST(SerialLinkTiming, ReadRuleCountsBytesGapAndTotal)
{
    PtyPair pty;
    SerialLink link;
    ASSERT_TRUE(link.open(pty.slave));
    QElapsedTimer t;

    // N bytes already there: at once.
    ASSERT_EQ(::write(pty.master, "0123456789", 10), 10);
    QThread::msleep(20);
    t.start();
    EXPECT_EQ(link.read(10), QByteArray("0123456789"));
    EXPECT_LT(t.elapsed(), 60);

    // Ten bytes, then silence: a read of 17 returns the ten about 100 ms after the last.
    std::thread device([&] {
        for (int i = 0; i < 10; ++i) {
            QThread::msleep(15);
            (void)!::write(pty.master, "x", 1);
        }
    });
    t.start();
    const QByteArray got = link.read(17);
    const qint64 took = t.elapsed();
    device.join();
    EXPECT_EQ(got.size(), 10);
    EXPECT_GE(took, 150 + 95);   // the bytes trickle in over ~150 ms, then the 100 ms gap
    EXPECT_LT(took, 150 + 600);

    // Nothing at all: the total time-out, 100 + 100 × N ms.
    t.start();
    EXPECT_TRUE(link.read(3).isEmpty());
    EXPECT_GE(t.elapsed(), 395);
    EXPECT_LT(t.elapsed(), 900);

    // A device that keeps sending more slowly than the gap: the gap ends the read.
    std::thread slow([&] {
        (void)!::write(pty.master, "a", 1);
        QThread::msleep(250);
        (void)!::write(pty.master, "b", 1);
    });
    t.start();
    EXPECT_EQ(link.read(10), QByteArray("a"));
    EXPECT_LT(t.elapsed(), 240);
    slow.join();
    link.discardInput();
}

TEST(SerialLinkTiming, ClosedAndVanishedPortsYieldNothing)
{
    SerialLink link;
    EXPECT_FALSE(link.write("abc"));
    EXPECT_TRUE(link.read(10).isEmpty());
    EXPECT_FALSE(link.open(QStringLiteral("/nonexistent/ttyX")));
    EXPECT_FALSE(link.isOpen());

    // Exactly one open port: opening a second one closes the first.
    PtyPair first;
    ASSERT_TRUE(link.open(first.slave));
    SerialLink other;
    EXPECT_FALSE(other.open(first.slave));   // held, not shared
    auto* pty = new PtyPair;
    ASSERT_TRUE(link.open(pty->slave));
    EXPECT_EQ(link.portName(), pty->slave);
    EXPECT_TRUE(other.open(first.slave));    // released by the second open
    other.close();
    EXPECT_FALSE(other.open(pty->slave));
    ::write(pty->master, "@12", 3);
    QThread::msleep(10);
    delete pty;   // the device goes away mid-answer
    QElapsedTimer t;
    t.start();
    const QByteArray got = link.read(10);
    EXPECT_LE(got.size(), 3);
    EXPECT_LT(t.elapsed(), 1200);
}

TEST(SerialPorts, ExtraPortsFirstNoDuplicatesListOnlyGrows)
{
    QTemporaryDir dir;
    AppContext ctx;
    ctx.settings = Settings(dir.filePath(QStringLiteral("Settings.ini")));
    ctx.settings.setExtraPorts({QStringLiteral("/tmp/b-port"), QStringLiteral("/tmp/a-port"), QStringLiteral("/tmp/b-port")});
    QStringList portList;
    SerialPorts::listPorts(portList, ctx.settings.extraPorts());
    const QStringList first = portList;
    ASSERT_GE(first.size(), 2);
    EXPECT_EQ(first.mid(0, 2), (QStringList{QStringLiteral("/tmp/b-port"), QStringLiteral("/tmp/a-port")}));
    EXPECT_EQ(first.size(), QSet<QString>(first.begin(), first.end()).size());
    const QStringList system = first.mid(2);
    QStringList sorted = system;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(system, sorted);

    EXPECT_EQ(SerialPorts::listPorts(portList, ctx.settings.extraPorts()), 0);   // twice in a row adds nothing
    EXPECT_EQ(portList, first);

    // A port that appears later goes to the end; one that goes away keeps its place.
    ctx.settings.setExtraPorts({QStringLiteral("/tmp/c-port")});
    EXPECT_EQ(SerialPorts::listPorts(portList, ctx.settings.extraPorts()), 1);
    EXPECT_EQ(portList.mid(0, first.size()), first);
    EXPECT_EQ(portList.last(), QStringLiteral("/tmp/c-port"));
}
