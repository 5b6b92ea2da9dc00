#include "app/ui/MainWindows.h"

#include "app/Poll.h"
#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "definitions/ui/MasterEditorFRM.h"
#include "definitions/ui/SirketFRM.h"
#include "definitions/ui/TurTanimFRM.h"
#include "device/ui/ZillerFRM.h"
#include "reports/ui/RaporlarFRM.h"
#include "store/ui/DatabaseFRM.h"
#include "store/ui/EkleConnectionFRM.h"

namespace {
using Options = MainWindows::Options;

// Creates the window, shows it modally, releases it when it closes.
template <class W>
void modal(AppContext& ctx, QWidget* parent, const Options&)
{
    W window(ctx, parent);
    window.exec();
}

// A definition editor with an undefined-card list, which runs the main window's fetch.
template <class W>
void editor(AppContext& ctx, QWidget* parent, const Options& o)
{
    W window(ctx, parent);
    window.setUndefinedCardFetch(o.undefinedCardFetch);
    window.exec();
}

void terminal(AppContext& ctx, QWidget* parent, const Options& o)
{
    TerminalFRM window(ctx, parent,
                       o.deletePolicyMode ? TerminalFRM::Mode::DeletePolicy : TerminalFRM::Mode::Definitions);
    window.setUndefinedCardFetch(o.undefinedCardFetch);
    window.exec();
}

// The bell window speaks on the process's serial link.
void bells(AppContext& ctx, QWidget* parent, const Options&)
{
    ZillerFRM window(ctx, serialLink(ctx), parent);
    window.exec();
}

// The reports window runs its impact check and opens over the whole screen.
void reports(AppContext& ctx, QWidget* parent, const Options& o)
{
    RaporlarFRM::open(ctx, parent, o.impactReportOffered);
}

struct Entry {
    const char* name;
    const char* title;
    void (*open)(AppContext&, QWidget*, const Options&);
};

// One line per window: a window is wired by naming modal<ItsClass> here (and including its
// header above). An entry without an opener is a window this build does not contain yet.
const Entry kWindows[] = {
    {"TerminalFRM", "Terminal Tanımları", terminal},
    {"DevriyeFRM", "Devriye Tanımları", editor<DevriyeFRM>},
    {"NoktaFRM", "Nokta Tanımları", editor<NoktaFRM>},
    {"OlayFRM", "Olay Tanımları", editor<OlayFRM>},
    {"ZillerFRM", "Zil Tanımları", bells},
    {"RaporlarFRM", "Raporlar", reports},
    {"TurTanimFRM", "Tur Tanım", modal<TurTanimFRM>},
    {"SirketFRM", "Şirket Tanımlama", modal<SirketFRM>},
    {"EkleConnectionFRM", "Bağlantı Listesi", modal<EkleConnectionFRM>},
    {"DatabaseFRM", "Tablo Onarımı", modal<DatabaseFRM>},
};

const Entry& entry(MainWindows::Window w) { return kWindows[int(w)]; }
}

bool MainWindows::available(Window w) { return entry(w).open != nullptr; }

QString MainWindows::title(Window w) { return QString::fromUtf8(entry(w).title); }

void MainWindows::open(Window w, AppContext& ctx, QWidget* parent, const Options& options)
{
    const Entry& e = entry(w);
    if (!e.open) {
        if (ctx.ui)
            ctx.ui->message(QStringLiteral("\"%1\" penceresi (%2) bu sürümde henüz bulunmuyor.")
                                .arg(QString::fromUtf8(e.title), QString::fromLatin1(e.name)));
        return;
    }
    try {
        e.open(ctx, parent, options);
    } catch (const std::exception& ex) {
        if (ctx.ui)
            ctx.ui->showError(QString::fromUtf8(ex.what()));
    }
}
