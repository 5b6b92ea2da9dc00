// The bell window over the simulator: reading and writing the 24 slots and the duration,
// the refusals, and the Ziller row it stores.
#include "app/Poll.h"
#include "device/BellSchedule.h"
#include "device/SerialLink.h"
#include "device/ui/ZillerFRM.h"
#include "store/DataModule.h"
#include "tests/support/ReaderSim.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
QString bellState(const ReaderSim& sim, int n)
{
    return sim.state().value(QStringLiteral("bells")).toArray().at(n - 1).toString();
}
void type(QLineEdit* box, const QString& text)
{
    box->setText(text);
    emit box->textEdited(box->text());
}
}

TEST(BellWindow, ReadWriteRefuseAndSave)
{
    ReaderSim sim(QStringLiteral("bells"), {QStringLiteral("--bell"), QStringLiteral("1=09:02"), QStringLiteral("--bell"),
                                            QStringLiteral("2=off"), QStringLiteral("--duration"), QStringLiteral("20")});
    TestContext t(QStringLiteral("bells"));
    t.open();
    ASSERT_TRUE(serialLink(t.ctx).open(sim.port()));   // the poll sequence found the box
    const int section = BellSchedule::findSection(t.ctx);
    const auto msg = [&](int offset) { return BellSchedule::text(t.ctx, section, offset); };

    ZillerFRM w(t.ctx, serialLink(t.ctx));
    w.show();
    EXPECT_EQ(w.windowTitle(), msg(1));
    EXPECT_EQ(w.AdvGlassButton_AlarmiKur()->text(), msg(3));
    for (int n = 1; n <= 24; ++n)
        EXPECT_FALSE(w.checkBox(n)->isChecked()) << n;   // a new, empty row

    // Read what the reader holds: 09:02 (1E 02 on the wire) ticked, off slots unticked "__:__".
    w.AdvGlassButton_KuruluAlarm()->click();
    EXPECT_TRUE(t.ui.messages.isEmpty());
    EXPECT_TRUE(w.checkBox(1)->isChecked());
    EXPECT_EQ(w.timeBox(1)->text(), QStringLiteral("09:02"));
    EXPECT_FALSE(w.checkBox(2)->isChecked());
    EXPECT_EQ(w.timeBox(2)->displayText(), kBellOff);
    EXPECT_EQ(sim.count(QStringLiteral("AD")), 24);

    // Write: each bell from its own box and its own tick.
    w.checkBox(3)->setChecked(true);
    type(w.timeBox(3), QStringLiteral("07:30"));
    w.checkBox(4)->setChecked(false);
    type(w.timeBox(4), QStringLiteral("11:11"));   // unticked: sent as off
    w.checkBox(18)->setChecked(true);
    type(w.timeBox(18), QStringLiteral("06:15"));
    w.checkBox(19)->setChecked(true);
    type(w.timeBox(19), QStringLiteral("18:45"));
    w.AdvGlassButton_AlarmiKur()->click();
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_EQ(t.ui.messages.last(), msg(16));
    const QStringList frames = sim.frames();
    EXPECT_TRUE(frames.contains(QStringLiteral("25 AE 03 01 C2 00")));
    EXPECT_TRUE(frames.contains(QStringLiteral("25 AE 04 FF FF 00")));
    EXPECT_EQ(bellState(sim, 1), QStringLiteral("09:02"));
    EXPECT_EQ(bellState(sim, 3), QStringLiteral("07:30"));
    EXPECT_EQ(bellState(sim, 4), QStringLiteral("off"));
    EXPECT_EQ(bellState(sim, 18), QStringLiteral("06:15"));
    EXPECT_EQ(bellState(sim, 19), QStringLiteral("18:45"));
    EXPECT_EQ(sim.count(QStringLiteral("AE")), 24);

    // 25:30 and 12:75 on a ticked bell are refused before their frame is sent; the bells
    // before it are written.
    for (const QString& bad : {QStringLiteral("25:30"), QStringLiteral("12:75")}) {
        const int before = sim.count(QStringLiteral("AE"));
        w.checkBox(5)->setChecked(true);
        type(w.timeBox(5), bad);
        w.AdvGlassButton_AlarmiKur()->click();
        EXPECT_EQ(t.ui.messages.last(), msg(12)) << bad.toStdString();
        EXPECT_EQ(sim.count(QStringLiteral("AE")), before + 4) << bad.toStdString();
    }
    w.checkBox(5)->setChecked(false);

    // Duration: 181 and an empty box are refused without a frame; 45 is set and read back.
    type(w.durationBox(), QStringLiteral("181"));
    w.AdvGlassButton_AlarmSureKur()->click();
    EXPECT_EQ(t.ui.messages.last(), msg(21));
    type(w.durationBox(), QString());
    w.AdvGlassButton_AlarmSureKur()->click();
    EXPECT_EQ(t.ui.messages.last(), msg(20));
    EXPECT_EQ(sim.count(QStringLiteral("AC")), 0);
    type(w.durationBox(), QStringLiteral("45"));
    w.AdvGlassButton_AlarmSureKur()->click();
    EXPECT_EQ(t.ui.messages.last(), msg(23) + QStringLiteral("45") + msg(24));
    EXPECT_TRUE(sim.frames().contains(QStringLiteral("25 AC 2D 00 00 00")));
    EXPECT_EQ(sim.state().value(QStringLiteral("duration")).toInt(), 45);
    w.AdvGlassButton_AlarmSure()->click();
    EXPECT_EQ(t.ui.messages.last(), msg(18) + QStringLiteral("45'"));
    EXPECT_TRUE(t.ui.errors.isEmpty());

    // Kaydet stores the times shown in the first Ziller row.
    w.AdvGlassButton_Kaydet()->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from ziller")).toInt(), 1);
    EXPECT_EQ(t.scalar(QStringLiteral("select Zil1 from ziller")).toString(), QStringLiteral("09:02"));
    EXPECT_EQ(t.scalar(QStringLiteral("select Zil3 from ziller")).toString(), QStringLiteral("07:30"));
    EXPECT_EQ(t.scalar(QStringLiteral("select Zil2 from ziller")).toString(), kBellOff);

    // Opening again shows the stored row; Iptal discards the edits.
    ZillerFRM again(t.ctx, serialLink(t.ctx));
    EXPECT_TRUE(again.checkBox(3)->isChecked());
    EXPECT_FALSE(again.checkBox(2)->isChecked());
    type(again.timeBox(3), QStringLiteral("08:00"));
    again.AdvGlassButton_Iptal()->click();
    EXPECT_EQ(t.scalar(QStringLiteral("select Zil3 from ziller")).toString(), QStringLiteral("07:30"));
}

TEST(BellWindow, ReaderFaultsStopWithTheirMessages)
{
    TestContext t(QStringLiteral("bellfault"));
    t.open();
    const int section = BellSchedule::findSection(t.ctx);
    const auto msg = [&](int offset) { return BellSchedule::text(t.ctx, section, offset); };
    {
        // A reader with 12 slots answers nine FF for slot 13.
        ReaderSim few(QStringLiteral("few"), {QStringLiteral("--slots"), QStringLiteral("12"), QStringLiteral("--bell"),
                                              QStringLiteral("12=23:59")});
        ASSERT_TRUE(serialLink(t.ctx).open(few.port()));
        QVector<BellSlot> read;
        const BellResult r = BellSchedule::readSlots(t.ctx, serialLink(t.ctx), section, read);
        EXPECT_EQ(r.outcome, BellOutcome::OutOfRange);
        EXPECT_EQ(r.slot, 13);
        EXPECT_EQ(t.ui.messages.last(), QStringLiteral("Out Of Device Alarm Set Range(1-24)"));
        EXPECT_TRUE(read[11].on);
        EXPECT_EQ(read[11].text, QStringLiteral("23:59"));
    }
    {
        ReaderSim noAck(QStringLiteral("noack"), {QStringLiteral("--fault"), QStringLiteral("no-ack")});
        ASSERT_TRUE(serialLink(t.ctx).open(noAck.port()));
        EXPECT_EQ(BellSchedule::writeSlots(t.ctx, serialLink(t.ctx), section, QVector<BellSlot>(24)).outcome, BellOutcome::NotAcknowledged);
        EXPECT_EQ(t.ui.messages.last(), msg(14));
        EXPECT_EQ(BellSchedule::writeDuration(t.ctx, serialLink(t.ctx), section, QStringLiteral("30_")).outcome, BellOutcome::NotAcknowledged);
        EXPECT_EQ(t.ui.messages.last(), msg(25));
        // A time that is not a number: the standard conversion error, naming the text.
        QVector<BellSlot> shown(24);
        shown[0] = BellSlot{true, QStringLiteral("ab:00")};
        EXPECT_EQ(BellSchedule::writeSlots(t.ctx, serialLink(t.ctx), section, shown).outcome, BellOutcome::NotANumber);
        ASSERT_EQ(t.ui.errors.size(), 1);
        EXPECT_TRUE(t.ui.errors[0].contains(QStringLiteral("'ab'")));
    }
    {
        // Without a reader the operation stops at its first exchange.
        ReaderSim mute(QStringLiteral("mute"), {QStringLiteral("--fault"), QStringLiteral("no-reader")});
        ASSERT_TRUE(serialLink(t.ctx).open(mute.port()));
        EXPECT_EQ(BellSchedule::readDuration(t.ctx, serialLink(t.ctx), section).outcome, BellOutcome::NoAnswer);
        EXPECT_EQ(t.ui.messages.last(), msg(19));
        EXPECT_EQ(mute.count(QStringLiteral("AB")), 1);
    }
}
