#pragma once
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <functional>

// Files that the program folder's accounts share: the backup files, the rejected-lines file,
// the folder lock. Several office accounts may use one program folder (a group folder with
// the set-group-id bit), so these files are created with mode 0660 less the umask: every
// account of the folder's group can append to them, nobody else can read the guards'
// movements in them.
namespace FolderFiles {

constexpr unsigned kFileMode = 0660;

// Fault injection for tests: asked before each append with the file's path and the bytes it
// is to get. A value n >= 0 lets only the first n bytes reach the file and then fails the
// write as a full disk does; a negative value lets the write through.
using WriteFault = std::function<qsizetype(const QString& path, const QByteArray& bytes)>;

// Appends `lines` (whole lines, each ending in CR LF) to the file, created when missing. The
// lines go in whole or not at all: a write that fails part-way (a full disk) is cut back to
// the file's size before it, and a file whose last line has no end (a crash in the middle of
// a write) gets CR LF first, so that a new line never joins a broken one. False when any step
// failed; `error` then says why, naming the file.
bool appendLines(const QString& path, const QByteArray& lines, const WriteFault& fault = {}, QString* error = nullptr);

// Gives a file just created through Qt (a QSaveFile, whose new files get 0666 less the umask)
// the mode of the folder's files, 0660 less the umask.
bool restrictNewFile(QFileDevice& file);

// Flushes the file to the disk; false when that fails.
bool syncToDisk(const QString& path);

// Why the file could not be opened with the error `errorNumber`, for the user: the system's
// text, and for a refused permission the file's owner, group and mode and the remedy, e.g.
// "Permission denied (owner ayse, group vardiya, mode 0644: every account of the folder's
// group needs to write it, chmod g+w)".
QString openProblem(const QString& path, int errorNumber);

}
