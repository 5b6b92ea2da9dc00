#pragma once
#include <QString>

// The folder every file of the system lives under: by default the executable's own folder,
// or the one given by --program-folder / VELMAROND_HOME. Paths are written as in the
// original installation ("Backups\\Bilgi.txt" or "Backups/Bilgi.txt"); backslashes become
// slashes and letter case is kept exactly.
class ProgramFolder {
public:
    ProgramFolder() = default;
    explicit ProgramFolder(const QString& root);

    // Resolution order: explicit argument, VELMAROND_HOME, the executable's folder.
    static ProgramFolder resolve(const QString& fromArgument);

    QString root() const { return root_; }
    QString path(const QString& relative) const;

private:
    QString root_;
};
