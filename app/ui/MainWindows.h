#pragma once
#include <QString>

struct AppContext;
class QWidget;

// The secondary windows the main window opens. Each is created when it is opened, shown
// modally and released when it closes.
namespace MainWindows {
enum class Window {
    TerminalFRM,
    DevriyeFRM,
    NoktaFRM,
    OlayFRM,
    ZillerFRM,
    RaporlarFRM,
    TurTanimFRM,
    SirketFRM,
    EkleConnectionFRM,
    DatabaseFRM,
};

// Opens the window; a window this build does not contain yet is reported plainly instead.
void open(Window w, AppContext& ctx, QWidget* parent);
bool available(Window w);
QString title(Window w);    // the window's Turkish title, for messages
}
