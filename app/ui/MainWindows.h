#pragma once
#include <QString>

#include <functional>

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

// What the main window hands the window it opens.
struct Options {
    bool deletePolicyMode = false;     // TerminalFRM: the administrator's "Silme Durumu"
    bool impactReportOffered = true;   // RaporlarFRM: "Darbe Raporu" shown (the shock group is)
    // The definition editors' undefined-card list: the main window's fetch for that list.
    std::function<void()> undefinedCardFetch;
};

// Opens the window; a window this build does not contain yet is reported plainly instead.
void open(Window w, AppContext& ctx, QWidget* parent, const Options& options = {});
bool available(Window w);
QString title(Window w);    // the window's Turkish title, for messages
}
