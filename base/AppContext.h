#pragma once
#include "base/BuiltInTexts.h"
#include "base/LanguageTable.h"
#include "base/ProgramFolder.h"
#include "base/Settings.h"
#include "base/ConnectionList.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

class DataModule;
class SerialLink;
class UserInterface;

// What the program runs with, created once at start and handed to whoever needs it: the
// environment that start-up settles and that does not change afterwards (program folder,
// settings, language file, chosen connection, impact label, grid mode, chosen ports) and the
// services (the data module, the user-interface seam, the serial link).
// What changes while the program runs lives with whoever owns it: the reader's status with the
// caller of the poll (ReaderStatus), window flags and hooks with the windows and their options.
struct AppContext {
    ProgramFolder folder;
    Settings settings;
    UserInterface* ui = nullptr;          // messages, questions, the general error display

    LanguageTable language;               // the loaded language file; readers name their section
    // The language file start-up loads, relative to the program folder (see chooseLanguage).
    QString languageFile = QStringLiteral("Language/Vemar.ini");
    // The captions built into the program, in the language chooseLanguage picked; handed to the
    // widgets that have no context.
    BuiltInTexts builtInTexts;
    ConnectionEntry connection;           // the chosen connection entry
    QString databaseName = QStringLiteral("vemar");

    QString impactLabel;                  // ImpactLabel, offset 119 of the main window's section
    QString gridMode;                     // Grid.ini as read, line break included
    // The ports the user named (velmarond-cli --port PATH): when any is named, the probe tries
    // these alone, in this order, and never falls back on another port; one that is absent is
    // reported by its name. Empty: the ports found on the machine.
    QStringList chosenPorts;

    // The data module. Shared ownership only so that this bottom layer need not see its type.
    std::shared_ptr<DataModule> data;
    std::shared_ptr<SerialLink> serial;   // SerialLink, created by the device link

    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // GridMode with surrounding blanks and line breaks removed.
    QString gridModeWord() const { return gridMode.trimmed(); }
    // Picks the language file: the --language argument when given, otherwise the setting
    // General/Language. "Turkish" (or nothing) is Language/Vemar.ini, any other NAME is
    // Language/NAME.ini ("English": Language/English.ini). Sets builtInTexts to match.
    void chooseLanguage(const QString& fromArgument);
    // Whether chooseLanguage picked the English language file.
    bool englishLanguage() const
    {
        return languageFile.compare(QLatin1String("Language/English.ini"), Qt::CaseInsensitive) == 0;
    }
    // The built-in captions in the chosen language; chooseLanguage sets them (English with the
    // English language file).
    QString builtIn(const char* turkishUtf8) const { return builtInTexts.text(turkishUtf8); }
    // Path of a file in the program folder.
    QString path(const QString& relative) const { return folder.path(relative); }
};
