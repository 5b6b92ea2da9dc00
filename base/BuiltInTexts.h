#pragma once
#include <QString>

// The captions built into the program (buttons, menus, labels, titles that have no line in the
// language file) in the chosen language. The Turkish text is the key; with the English language
// chosen the English text of the one table in BuiltInTexts.cpp is returned, the Turkish text
// otherwise (and for a text the table does not know).
QString builtIn(const char* turkishUtf8);

// Chooses the language of the built-in captions for the whole process; AppContext::chooseLanguage
// sets it, so both programs follow the chosen language file.
void setBuiltInEnglish(bool english);
bool builtInEnglish();
