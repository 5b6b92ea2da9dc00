// Pictures of the two map windows, for the README: the position window on the demonstration
// site's map and the map report of one day, taken headless (QWidget::grab).
//   map-screenshots PROGRAM_FOLDER OUTPUT_FOLDER dd.mm.yyyy [CHECKPOINT]
#include "base/AppContext.h"
#include "base/ConsoleUserInterface.h"
#include "base/ui/MapView.h"
#include "definitions/ui/KordinatTanimFRM.h"
#include "reports/MapReport.h"
#include "reports/ui/HaritaRaporuFRM.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QListWidget>
#include <cstdio>

namespace {
// Runs the event loop five times so that events queued by show(), resize() and the map calls are
// handled before the next step or grab; it waits for a fixed number of passes, not for any
// condition.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The first argument is the program itself, so fewer than four means the date is missing;
    // usage errors exit with 2, failures later on with 1.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: map-screenshots PROGRAM_FOLDER OUTPUT_FOLDER dd.mm.yyyy [CHECKPOINT]\n");
        return 2;
    }
    const QDir out(args[2]);
    const QDate day = MapReport::parseDate(args[3]);
    const QString checkpoint = args.size() > 4 ? args[4] : QStringLiteral("A Blok Giriş");
    AppContext ctx;
    ConsoleUserInterface console;
    ctx.ui = &console;
    ctx.folder = ProgramFolder::resolve(args[1]);
    ctx.settings = Settings(ctx.path(QStringLiteral("Settings.ini")));
    ctx.language = LanguageTable::load(ctx.path(QStringLiteral("Language/Vemar.ini")));
    const QList<ConnectionEntry> entries = ConnectionList::read(ctx.path(QStringLiteral("Connection.txt")));
    // The date is checked only here, after the program folder has been read, and both failures
    // share one message.
    if (entries.isEmpty() || !day.isValid()) {
        std::fprintf(stderr, "no connection in the program folder, or the date is not dd.mm.yyyy\n");
        return 1;
    }
    ctx.connection = entries.first();
    ctx.databaseName = ctx.settings.databaseName();
    ctx.data = std::make_shared<DataModule>(ctx);
    if (!ctx.data->bootstrap().ok) {
        std::fprintf(stderr, "the database could not be opened\n");
        return 1;
    }
    // Per the language table's rules, a missing section reads from the file's first lines, and an
    // offset past the end throws a LanguageError that nothing here catches.
    ctx.impactLabel = ctx.language.section(QStringLiteral("AnaMenuFRM")).text(119);
    // The checkpoint row is located before either window is built, so both are constructed with
    // that row current.
    ctx.data->openInitial(QStringLiteral("NoktaQ")).locate(QStringLiteral("Adi"), checkpoint);

    {
        // Each window lives in its own block, so it is destroyed before the next one is built.
        KordinatTanimFRM w(ctx);
        w.resize(1280, 820);
        w.show();
        settle();
        w.map()->centerOn(QPointF(640, 470));
        settle();
        w.grab().save(out.filePath(QStringLiteral("kordinat-tanim.png")));
    }
    {
        HaritaRaporuFRM w(ctx);
        w.resize(1400, 860);
        w.show();
        w.dateEdit()->setDate(day);
        w.RaporlaClick();
        w.map()->setZoom(0.8);
        settle();
        // Selects the list row whose text equals the checkpoint; if several rows match, the last
        // one stays selected.
        for (int i = 0; i < w.placeList()->count(); ++i)
            if (w.placeList()->item(i)->text() == checkpoint)
                w.placeList()->setCurrentRow(i);
        // Zoom and centre are applied again after the row selection, so they are the last view
        // settings before the grab.
        w.map()->setZoom(0.8);
        w.map()->centerOn(QPointF(700, 470));
        settle();
        w.grab().save(out.filePath(QStringLiteral("harita-raporu.png")));
    }
    return 0;
}
