#pragma once
#include <QString>
#include <QStringList>

// The folder every file of the system lives under, or the one given by --program-folder /
// VELMAROND_HOME. Paths are written as in the original installation ("Backups\\Bilgi.txt"
// or "Backups/Bilgi.txt"); backslashes become slashes and letter case is kept exactly.
class ProgramFolder {
public:
    ProgramFolder() = default;
    explicit ProgramFolder(const QString& root);

    // Resolution order: explicit argument, VELMAROND_HOME, the executable's folder when the
    // delivered files (or a build's data folder) lie beside it, otherwise the per-user
    // folder of an installed program, $XDG_DATA_HOME/velmarond (~/.local/share/velmarond).
    static ProgramFolder resolve(const QString& fromArgument);

    QString root() const { return root_; }
    QString path(const QString& relative) const;
    // Whether resolve() chose the per-user folder of an installed program.
    bool perUser() const { return perUser_; }

    // The delivered files of an installed program: <prefix>/share/velmarond beside the
    // executable's <prefix>/bin, else the first velmarond folder of $XDG_DATA_DIRS that holds
    // them. Empty when there is none.
    static QString installedDataFolder();

    // Makes the folder ready for a program that is about to start: for the per-user folder,
    // creates it and brings in the delivered files from installedDataFolder() (see
    // installDeliveredFiles); for any folder, checks that it exists and may be read and
    // written. Returns an English error text, empty when ready.
    QString prepare() const;

    // Copies the delivered files under `from` into the folder. A file missing here is copied;
    // a file copied before and not changed since is replaced by a newer delivered one; a file
    // changed here (an edited template) is kept. What was copied is remembered in
    // ".delivered" (checksum and path per line). Returns an English error text, empty on
    // success.
    QString installDeliveredFiles(const QString& from) const;

private:
    QString root_;
    bool perUser_ = false;
};
