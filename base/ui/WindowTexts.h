#pragma once
#include "base/LanguageTable.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

struct AppContext;
class UserInterface;

// Puts a window's texts from its section of the language file on its controls. Every window
// applies its texts, and reads the messages it shows, through this one helper, with one rule
// for a file that lacks what the window asks for:
//  - a window whose marker line is missing takes its texts from the first lines of the file
//    (its section starts at line 0);
//  - the first offset past the end of the file stops the application: the general error
//    display shows the error once, the texts put on controls before it stay, and the
//    controls from there on keep their designed captions.
// The section is the window's own; nothing is remembered as a "current" section.
class WindowTexts {
public:
    using Setter = std::function<void(const QString&)>;

    WindowTexts(UserInterface* ui, TextSection section) : ui_(ui), section_(std::move(section)) {}
    // The window's section of ctx.language, errors shown through ctx.ui.
    WindowTexts(const AppContext& ctx, const QString& windowName);

    const TextSection& section() const { return section_; }
    // Whether an offset past the end of the file has stopped the application.
    bool stopped() const { return stopped_; }

    // The text at `offset`, or `designed` once the application has stopped.
    QString at(int offset, const QString& designed = QString());
    // Hands the text at `offset` to `put`; does nothing once the application has stopped.
    void set(int offset, const Setter& put);
    // set() for each pair, in order.
    void apply(std::initializer_list<std::pair<int, Setter>> setters);

private:
    bool read(int offset, QString& text);

    UserInterface* ui_ = nullptr;
    TextSection section_;
    bool stopped_ = false;
};
