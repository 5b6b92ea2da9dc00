#pragma once
#include "store/RecordRefusal.h"

class LanguageTable;

// The text a window shows for a refused store: a line of the refusing rule's own editor
// section (DevriyeFRM, NoktaFRM, OlayFRM for the card tables, TurTanimFRM for the tour tables),
// whichever window loaded its texts last. A used card reads "<first> <other row's name>
// <second>". Throws LanguageError past the end of the file; an empty text for no refusal.
QString recordRefusalText(const LanguageTable& language, const RecordRefusal& refusal);

// Language offsets of the messages, from the marker line of the rule's editor section.
namespace RecordRefusalOffsets {
constexpr int kCardUsedFirst = 16, kCardUsedSecond = 17, kCardMissing = 15;            // Devriye, Nokta
constexpr int kOlayCardUsedFirst = 14, kOlayCardUsedSecond = 15, kOlayCardMissing = 13; // Olay
constexpr int kImpactCardRefused = 20, kOlayImpactCardRefused = 18;   // Devriye, Nokta; Olay
constexpr int kTourNameMissing = 28;
// Offset 3 of the tour window's section is its "Kayıtno" label; the hour message has a line of
// its own so the user is told what is wrong.
constexpr int kHourAbove23 = 29;
constexpr int kStartTimeMissing = 27;
}
