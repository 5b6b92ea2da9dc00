#pragma once
#include <QString>

struct AppContext;

// The texts of one window's section of the language file. Looking the section up makes it
// the current section (the record rules read their messages from it). When the file has no
// such section, or a line is missing, the window keeps its designed text.
class WindowTexts {
public:
    WindowTexts(AppContext& ctx, const QString& windowName);
    bool found() const { return found_; }
    QString at(int offset, const QString& designed) const;

private:
    AppContext& ctx_;
    bool found_ = false;
};

// Opens a page of the program folder's Help_Turkish folder in the desktop's browser (a file
// URL, no shell, no command line). A missing page is said plainly.
void openHelpPage(AppContext& ctx, const QString& page);
