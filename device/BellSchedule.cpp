/*
 * Reads and writes a device's bell slots and bell duration over a SerialLink, one command frame
 * and one fixed-size answer at a time. Each exchange discards pending input, writes the frame and
 * reads the answer. The first failure stops the run and returns a BellResult whose outcome, slot
 * and message say where it stopped, and the message is also shown through ctx.ui when one exists.
 * Messages come from the ZillerFRM section of the language file by offset, or from kDefaults when
 * the section or the line cannot be read, and slot times travel as minutes since midnight, with -1
 * for a slot that is off.
 */
#include "device/BellSchedule.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "device/Frames.h"
#include "device/SerialLink.h"

namespace {
// The bell window's texts when the language file has no section for it.
const char* const kDefaults[] = {
    "***ZillerFRM***",
    "Ziller",
    "Kurulu Alarm",
    "Alarmı Kur",
    "Kurulu Alarm Süresi",
    "Alarm Süresini Kur",
    "Saniye",
    "Kaydet",
    "Iptal",
    "Alarm Saatleri",
    "Alarm Süresi",
    "Kalem cevap vermiyor, kurulu alarmlar okunamadı!",
    "Geçersiz alarm saati!",
    "Alarm kurulamadı!",
    "Kalem alarmı onaylamadı!",
    "Kalem cevap vermiyor, alarm kurulamadı!",
    "Alarmlar kuruldu.",
    "Alarm süresi okunamadı!",
    "Kurulu alarm süresi: ",
    "Kalem cevap vermiyor, alarm süresi okunamadı!",
    "Alarm süresini giriniz!",
    "Alarm süresi 180 saniyeden fazla olamaz!",
    "Alarm süresi kurulamadı!",
    "Alarm süresi ",
    " saniye olarak kuruldu.",
    "Kalem alarm süresini onaylamadı!",
    "Kalem cevap vermiyor, alarm süresi kurulamadı!",
};

// Input is discarded first so that stale bytes are not taken as this command's answer; a failed
// write returns a default-constructed frame without reading anything.
AnswerFrame exchange(SerialLink& link, const CommandFrame& frame)
{
    link.discardInput();
    if (!link.write(frame.toBytes()))
        return AnswerFrame();
    return AnswerFrame(link.read(kAnswerSize));
}

// Used for success as well as failure: the outcome, slot and message are filled in, and a
// non-empty message is shown before returning.
BellResult stop(AppContext& ctx, BellOutcome outcome, int slot, const QString& message)
{
    BellResult r;
    r.outcome = outcome;
    r.slot = slot;
    r.message = message;
    if (ctx.ui && !message.isEmpty())
        ctx.ui->message(message);
    return r;
}

// Mask placeholders '_' become spaces before trimming, and an all-blank field becomes "0"; for
// example "__" parses as 0, and "3_" as 3.
QString stripBlanks(QString s)
{
    s.replace(QLatin1Char('_'), QLatin1Char(' '));
    s = s.trimmed();
    return s.isEmpty() ? QStringLiteral("0") : s;
}

// A whole number as the standard conversion accepts it; false otherwise.
bool toWhole(const QString& s, int& value)
{
    bool ok = false;
    value = s.toInt(&ok);
    return ok;
}

QString notANumber(const QString& s) { return QStringLiteral("'%1' is not a valid integer value").arg(s); }
}

int BellSchedule::findSection(const AppContext& ctx)
{
    // The index is accepted only when it lies inside the file and its line really is the
    // ***ZillerFRM*** header; otherwise -1 makes text() use kDefaults.
    const int i = ctx.language.findSection(QStringLiteral("ZillerFRM"));
    if (i < 0 || i >= ctx.language.size())
        return -1;
    return ctx.language.lines().at(i).trimmed() == QLatin1String("***ZillerFRM***") ? i : -1;
}

QString BellSchedule::text(const AppContext& ctx, int section, int offset)
{
    if (section >= 0) {
        try {
            // Only a LanguageError falls back to the defaults; any other exception passes to the
            // caller.
            return ctx.language.text(section, offset);
        } catch (const LanguageError&) {
        }
    }
    constexpr int n = int(sizeof kDefaults / sizeof kDefaults[0]);
    // An offset outside kDefaults yields an empty string, which stop() then does not show.
    return offset >= 0 && offset < n ? QString::fromUtf8(kDefaults[offset]) : QString();
}

bool BellSchedule::parseBellTime(const QString& t, int& hour, int& minute, QString& bad)
{
    // Expects "HH:MM": characters 0 and 1 are the hour and 3 and 4 the minute, so "07:3_" gives
    // hour 7 and minute 3. Ranges are not checked here; writeSlots does that.
    const QString h = stripBlanks(t.left(2));
    const QString m = stripBlanks(t.mid(3, 2));
    if (!toWhole(h, hour)) {
        bad = h;
        return false;
    }
    if (!toWhole(m, minute)) {
        bad = m;
        return false;
    }
    return true;
}

BellResult BellSchedule::readSlots(AppContext& ctx, SerialLink& link, int section, QVector<BellSlot>& slotList)
{
    // The list is reset before reading, so on a failure the slots from the failing one onwards
    // stay default-constructed.
    slotList = QVector<BellSlot>(kBellSlots);   // all unticked and empty
    for (int n = 1; n <= kBellSlots; ++n) {
        const AnswerFrame a = exchange(link, CommandFrame::readBellSlot(n));
        if (!a.complete())
            return stop(ctx, BellOutcome::NoAnswer, n, text(ctx, section, 11));
        if (!a.good())
            return stop(ctx, BellOutcome::WrongFirstByte, n, QStringLiteral("Couldn't Get Device Alarm Set!"));
        // A data part made entirely of 0xFF bytes is reported as out of range instead of being
        // read as a time.
        if (a.dataAll(0xFF))
            return stop(ctx, BellOutcome::OutOfRange, n, QStringLiteral("Out Of Device Alarm Set Range(1-24)"));
        const int minutes = a.bellMinutes();
        // For example, 450 minutes gives 7 and 30, shown as "07:30"; any value of 1440 or more
        // gives an hour of 24 or above and marks the slot as off with kBellOff.
        const int hour = minutes / 60, minute = minutes % 60;
        BellSlot& s = slotList[n - 1];
        if (hour >= 24) {
            s.on = false;
            s.text = kBellOff;
        } else {
            s.on = true;
            s.text = QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
        }
    }
    return BellResult();
}

BellResult BellSchedule::writeSlots(AppContext& ctx, SerialLink& link, int section, const QVector<BellSlot>& slotList)
{
    for (int n = 1; n <= kBellSlots; ++n) {
        // Slots beyond the given list are sent as default-constructed BellSlot values, so all
        // kBellSlots slots are always written.
        const BellSlot s = n <= slotList.size() ? slotList[n - 1] : BellSlot();
        int minutes = -1;
        if (s.on) {
            int hour = 0, minute = 0;
            QString bad;
            if (!parseBellTime(s.text, hour, minute, bad)) {
                BellResult r;
                r.outcome = BellOutcome::NotANumber;
                r.slot = n;
                r.message = notANumber(bad);
                if (ctx.ui)
                    ctx.ui->showError(r.message);
                return r;
            }
            // A time outside 00:00 to 23:59, such as "25:00", stops before anything is sent for
            // that slot, while the earlier slots have already been written to the device.
            if (hour > 23 || minute > 59 || hour < 0 || minute < 0)
                return stop(ctx, BellOutcome::InvalidTime, n, text(ctx, section, 12));
            // For example, 07:30 is sent as 7 × 60 + 30 = 450.
            minutes = hour * 60 + minute;
        }
        const AnswerFrame a = exchange(link, CommandFrame::setBellSlot(n, minutes));
        if (!a.complete())
            return stop(ctx, BellOutcome::NoAnswer, n, text(ctx, section, 15));
        if (!a.good())
            return stop(ctx, BellOutcome::WrongFirstByte, n, text(ctx, section, 13));
        // The device acknowledges only with a data part made entirely of 0xAA bytes; anything else
        // stops the run as not acknowledged.
        if (!a.dataAll(0xAA))
            return stop(ctx, BellOutcome::NotAcknowledged, n, text(ctx, section, 14));
    }
    // The success message is shown once, after every slot has been acknowledged.
    return stop(ctx, BellOutcome::Done, 0, text(ctx, section, 16));
}

BellResult BellSchedule::readDuration(AppContext& ctx, SerialLink& link, int section)
{
    const AnswerFrame a = exchange(link, CommandFrame::make(Command::ReadBellDuration));
    if (!a.complete())
        return stop(ctx, BellOutcome::NoAnswer, 0, text(ctx, section, 19));
    if (!a.good())
        return stop(ctx, BellOutcome::WrongFirstByte, 0, text(ctx, section, 17));
    // The message is the offset-18 text, the duration and a trailing '; seconds is set after stop,
    // since stop does not fill it.
    BellResult r = stop(ctx, BellOutcome::Done, 0,
                        text(ctx, section, 18) + QString::number(a.bellDuration()) + QLatin1Char('\''));
    r.seconds = a.bellDuration();
    return r;
}

BellResult BellSchedule::writeDuration(AppContext& ctx, SerialLink& link, int section, const QString& box)
{
    // Only the first three characters count, so "1805" is read as 180; underscores from the mask
    // are blanked, and a field left empty stops with the offset-20 text.
    QString s = box.left(3);
    s.replace(QLatin1Char('_'), QLatin1Char(' '));
    s = s.trimmed();
    if (s.isEmpty())
        return stop(ctx, BellOutcome::Empty, 0, text(ctx, section, 20));
    int seconds = 0;
    // A negative number is refused with the same message as text that is not a number.
    if (!toWhole(s, seconds) || seconds < 0) {
        BellResult r;
        r.outcome = BellOutcome::NotANumber;
        r.message = notANumber(s);
        if (ctx.ui)
            ctx.ui->showError(r.message);
        return r;
    }
    if (seconds > kMaxBellSeconds)
        return stop(ctx, BellOutcome::TooLong, 0, text(ctx, section, 21));
    const AnswerFrame a = exchange(link, CommandFrame::setBellDuration(seconds));
    BellResult r;
    if (!a.complete())
        r = stop(ctx, BellOutcome::NoAnswer, 0, text(ctx, section, 26));
    else if (!a.good())
        r = stop(ctx, BellOutcome::WrongFirstByte, 0, text(ctx, section, 22));
    else if (a.dataAll(0xAA))
        r = stop(ctx, BellOutcome::Done, 0, text(ctx, section, 23) + QString::number(seconds) + text(ctx, section, 24));
    else
        r = stop(ctx, BellOutcome::NotAcknowledged, 0, text(ctx, section, 25));
    // seconds is set on every path that reaches the device, whether or not the device confirmed
    // it.
    r.seconds = seconds;
    return r;
}
