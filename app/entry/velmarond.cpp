// Velmarond: patrol monitoring for the security office.
#include "base/ProcessTuning.h"
#include "base/AppContext.h"
#include "app/ui/AnaMenuFRM.h"
#include "base/ui/WidgetUserInterface.h"

#include <QApplication>
#include <QScreen>
#include <QCommandLineParser>

int main(int argc, char** argv)
{
    tuneProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmarond"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmarond patrol monitoring"));
    parser.addHelpOption();
    QCommandLineOption folderOpt(QStringLiteral("program-folder"),
                                 QStringLiteral("Folder holding the configuration, language, report and backup files."),
                                 QStringLiteral("DIR"));
    parser.addOption(folderOpt);
    parser.process(app);

    // The windows speak Turkish: Qt's own texts (Yes/No/Cancel, the file and print-preview
    // dialogs) come from Qt's Turkish translations (Debian qt6-translations-l10n); the
    // command-line options above keep their English. Without the files Qt's English stays.
    WidgetUserInterface::installQtTurkish();

    AppContext ctx;
    WidgetUserInterface ui;
    ctx.ui = &ui;
    ctx.folder = ProgramFolder::resolve(parser.value(folderOpt));
    ctx.settings = Settings(ctx.path(QStringLiteral("Settings.ini")));
    ui.setSettings(ctx.settings);
    ctx.databaseName = ctx.settings.databaseName();

    AnaMenuFRM main(ctx);
    ui.setParent(&main);
    // Without a window manager (a kiosk session, a virtual display) maximising does nothing;
    // starting with the screen's size gives the same picture there.
    if (const QScreen* screen = main.screen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    return app.exec();
}
