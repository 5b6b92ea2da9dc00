#pragma once
#include <QString>

// The captions built into the program (buttons, menus, labels, titles that have no line in the
// language file) in one language. The Turkish text is the key; in English the English text of the
// one table in BuiltInTexts.cpp is returned, the Turkish text otherwise (and for a text the table
// does not know). A value: the context hands it out for the chosen language
// (AppContext::builtInTexts), and a widget without a context receives it from whoever creates it.
class BuiltInTexts {
public:
    explicit BuiltInTexts(bool english = false) : english_(english) {}
    bool english() const { return english_; }
    QString text(const char* turkishUtf8) const;
    QString operator()(const char* turkishUtf8) const { return text(turkishUtf8); }

private:
    bool english_;
};
