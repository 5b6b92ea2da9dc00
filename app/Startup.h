#pragma once
#include "base/ConnectionList.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <functional>

struct AppContext;
struct BootstrapReport;

enum class StartupOutcome {
    Completed,        // every step ran
    StoppedOnFile,    // a configuration file could not be read; its error was shown
    DatabaseFailed,   // the bootstrap failed; the main window closes itself
};

// What the windows (or the command-line tool) supply to the start-up sequence.
struct StartupHooks {
    std::function<void(const QString& logoPath)> showLogo;
    // The connection chooser, for a list that is empty or has two lines or more.
    std::function<ConnectionEntry(const QList<ConnectionEntry>&)> chooseConnection;
    // The connection list editor, offered when the database cannot be reached; true when it
    // wrote the list. With it (and a user interface) a failed connection is not the end of the
    // start: the user may edit the list or try again, and the connection is made anew.
    std::function<bool()> editConnections;
    std::function<void(const BootstrapReport&)> afterBootstrap;   // e.g. the old-edition import
    std::function<void()> askCompany;     // the company window, while no company name is stored
    std::function<void()> pollSequence;   // the device link's poll sequence
};

// The start-up sequence run while the main window is created: backup month folders, logo,
// Grid.ini, Data.ini, the language file, the connection list, the data module and its
// bootstrap, the main window's language section and ImpactLabel, the company check and the
// poll sequence. When it stops on a file, stopReason (if given) receives the error shown.
// When the database cannot be reached and the hooks offer the connection editor, the user
// chooses between the editor, another try and closing; after a change or another try the
// connection list is read again and the connection made anew.
StartupOutcome runStartup(AppContext& ctx, const StartupHooks& hooks, QString* stopReason = nullptr);

// Steps of the sequence, usable on their own.
namespace StartupSteps {
void createMonthFolders(AppContext& ctx, const QDate& today);
// The files delivered with the program that start-up cannot do without (relative paths).
QStringList requiredDeliveredFiles();
// Those of them the program folder lacks.
QStringList missingDeliveredFiles(const AppContext& ctx);
// Reads Grid.ini (creating it with "Standart" when missing) into GridMode. Throws.
void readGridMode(AppContext& ctx);
// Chooses the connection entry from Connection.txt; false when the file is missing
// (all four values stay empty). Throws when it cannot be read.
bool chooseConnection(AppContext& ctx, const StartupHooks& hooks);
// Whether Connection.txt holds a database password and other users of the computer (its
// group or everyone) may read it. Start-up then warns: the window in Turkish, the
// command-line tool in English (the texts below).
bool connectionFileExposed(const AppContext& ctx);
QString connectionFileWarningTr(const AppContext& ctx);
QString connectionFileWarningEn(const AppContext& ctx);
// What the window says when the database cannot be reached at start: what failed, where the
// connection list is (the full path of Connection.txt, and whether it exists) and what the
// buttons of connectionFailureButtons() do.
QString connectionFailureText(const AppContext& ctx, const BootstrapReport& report);
// "Bağlantı Ayarları", "Tekrar Dene", "Programı Kapat", in this order.
QStringList connectionFailureButtons(const AppContext& ctx);
// Rewrites Grid.ini with one word and sets GridMode. Throws; GridMode stays on failure.
void writeGridMode(AppContext& ctx, const QString& word);
}
