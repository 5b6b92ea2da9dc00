#pragma once
#include "base/LanguageTable.h"
#include "base/ProgramFolder.h"
#include "base/Settings.h"
#include "base/ConnectionList.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DataModule;
class SerialLink;
class UserInterface;

// The process-wide values, created once at start and handed to whoever needs them.
struct AppContext {
    ProgramFolder folder;
    Settings settings;
    UserInterface* ui = nullptr;          // messages, questions, the general error display

    LanguageTable language;               // the loaded language file; readers name their section
    // The language file start-up loads, relative to the program folder (see chooseLanguage).
    QString languageFile = QStringLiteral("Language/Vemar.ini");
    ConnectionEntry connection;           // the chosen connection entry
    QString databaseName = QStringLiteral("vemar");

    bool databaseFailure = false;
    QString impactLabel;                  // ImpactLabel, offset 119 of the main window's section
    QString gridMode;                     // Grid.ini as read, line break included
    QString readerVersion;                // "VER1.0" / "VER2.0" once a reader answered
    QDate productionDate;                 // null: no reader seen
    int readerRecordCount = 0;
    bool deletePolicyMode = false;
    bool undefinedListOpen = false;
    bool undefinedFetch = false;

    // The device link's shown values (Comport, ID, Saat of the main window) and port list.
    QString comPortText, readerIdText, clockText;
    QStringList portList;
    // The ports the user named (velmarond-cli --port PATH): when any is named, the probe tries
    // these alone, in this order, and never falls back on another port; one that is absent is
    // reported by its name. Empty: the port list above.
    QStringList chosenPorts;

    // Whether the main window shows its shock group "Darbe Durumu"; the reports window hides
    // its "Darbe Raporu" button while it does not.
    bool shockGroupVisible = true;

    // The help page the last help button pointed at.
    QString helpPage;

    // Offsets 1-90 of the main window's section, put here by the main window's AcClick: the
    // texts of the grids and filter dialogs of every window (empty until the texts are applied).
    QStringList gridTexts;
    // The main window's fetch ("Bilgileri Çek"), for the undefined-card list window, which runs
    // it with the undefined-card fetch flag set. Empty while no main window exists.
    std::function<void()> runFetch;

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
    // Language/NAME.ini ("English": Language/English.ini).
    void chooseLanguage(const QString& fromArgument);
    // Whether chooseLanguage picked the English language file.
    bool englishLanguage() const
    {
        return languageFile.compare(QLatin1String("Language/English.ini"), Qt::CaseInsensitive) == 0;
    }
    // Path of a file in the program folder.
    QString path(const QString& relative) const { return folder.path(relative); }

    // Opens the map position window (KordinatTanimFRM) for NoktaQ's current checkpoint; set by
    // whoever supplies that window. Empty: the checkpoint editor opens its own.
    std::function<void()> openCheckpointMap;
};
