#pragma once
#include <QString>
#include <QVector>

struct AppContext;
class SerialLink;

// The reader's 24 bell slots and its bell duration. Each operation speaks on the serial link it
// is given and shows its messages through ctx.ui with the texts of the bell window's
// language section (`section`: the index of "***ZillerFRM***"); it stops at the first slot
// that fails, keeping what the slots before it read or wrote.

inline constexpr int kBellSlots = 24;
inline constexpr int kMaxBellSeconds = 180;
inline const QString kBellOff = QStringLiteral("__:__");

struct BellSlot {
    bool on = false;
    QString text;        // the time box: "HH:MM", "__:__", or whatever was typed
};

enum class BellOutcome {
    Done,
    NoAnswer,            // fewer than 10 bytes
    WrongFirstByte,      // byte 0 not "@"
    NotAcknowledged,     // bytes 1-9 not all 0xAA
    OutOfRange,          // the reader has no such slot (nine 0xFF)
    InvalidTime,         // hour above 23 or minute above 59
    NotANumber,          // hour, minute or duration is not a whole number
    Empty,               // duration box empty
    TooLong,             // duration above 180 seconds
};

struct BellResult {
    BellOutcome outcome = BellOutcome::Done;
    int slot = 0;        // the slot where it stopped (1-24), 0 for duration operations
    int seconds = -1;    // duration read or written
    QString message;     // what was shown (empty when nothing)
};

namespace BellSchedule {
// "Kurulu Alarm": fills `slots` (24 entries) from the reader; a slot past 24:00 is off.
BellResult readSlots(AppContext& ctx, SerialLink& link, int section, QVector<BellSlot>& slots);
// "Alarmı Kur": writes the 24 slots as shown (ticked: its time, unticked: off).
BellResult writeSlots(AppContext& ctx, SerialLink& link, int section, const QVector<BellSlot>& slots);
// "Kurulu Alarm Süresi": shows the duration set in the reader.
BellResult readDuration(AppContext& ctx, SerialLink& link, int section);
// "Alarm Süresini Kur": `box` is the duration box's text (three digits, "_" as blank).
BellResult writeDuration(AppContext& ctx, SerialLink& link, int section, const QString& box);

// Hour and minute of a time box text: first two and fourth-fifth characters, blanks and
// "_" removed, "0" when nothing is left. False (and `bad` = the offending text) when one is
// not a whole number.
bool parseBellTime(const QString& text, int& hour, int& minute, QString& bad);
// The text of the bell window's section, or the built-in Turkish text when the language
// file lacks it.
QString text(const AppContext& ctx, int section, int offset);
int findSection(const AppContext& ctx);   // -1 when the language file has no ZillerFRM section
}
