// Velmarond: patrol monitoring for the security office.
#include "base/ProcessTuning.h"
#include "base/AppContext.h"
#include "app/ui/AnaMenuFRM.h"
#include "app/ui/SingleInstance.h"
#include "base/ui/WidgetUserInterface.h"

#include "base/Version.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <QScreen>
#include <QCommandLineParser>

int main(int argc, char** argv)
{
    tuneProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmarond"));
    QApplication::setApplicationVersion(velmarondVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmarond patrol monitoring"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption folderOpt(QStringLiteral("program-folder"),
                                 QStringLiteral("Folder holding the configuration, language, report and backup files."),
                                 QStringLiteral("DIR"));
    parser.addOption(folderOpt);
    QCommandLineOption languageOpt(QStringLiteral("language"),
                                   QStringLiteral("Language of the windows and reports: Turkish (the default) or English; "
                                                  "overrides the setting General/Language."),
                                   QStringLiteral("NAME"));
    parser.addOption(languageOpt);
    parser.process(app);

    // Qt's own texts (Yes/No/Cancel, the file and print-preview dialogs) come from Qt's
    // translations (Debian qt6-translations-l10n): Turkish until the language is chosen below,
    // then the chosen language's; the command-line options above keep their English. Without
    // the files Qt's English stays.
    WidgetUserInterface::installQtTranslation(false);

    AppContext ctx;
    WidgetUserInterface ui;
    ctx.ui = &ui;
    ctx.folder = ProgramFolder::resolve(parser.value(folderOpt));
    // A folder that cannot be used (or the per-user folder that cannot be set up) ends the
    // program before anything is written.
    const QString problem = ctx.folder.prepare();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "error: %s\n", problem.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("Velmarond"), problem);
        return 1;
    }
    ctx.settings = Settings(ctx.path(QStringLiteral("Settings.ini")));
    ctx.chooseLanguage(parser.value(languageOpt));
    WidgetUserInterface::installQtTranslation(ctx.englishLanguage());
    ui.setSettings(ctx.settings);
    ctx.databaseName = ctx.settings.databaseName();

    // One window program per program folder: a second start says so and quits (the
    // command-line tool is not kept off).
    InstanceGuard instance(ctx.folder.root(), ctx.builtInTexts);
    if (!instance.claim(ui))
        return 0;

    AnaMenuFRM main(ctx);
    ui.setParent(&main);
    instance.setWindow(&main);
    // Without a window manager (a kiosk session, a virtual display) maximising does nothing;
    // starting with the screen's size gives the same picture there.
    if (const QScreen* screen = main.screen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    return app.exec();
}
