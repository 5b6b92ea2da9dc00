#pragma once
#include <QString>

struct AppContext;

// The pending readings file Backups/Bilgi.txt: readings downloaded and not yet processed.
// The download appends to it, processing empties it, the main window counts its lines.
namespace PendingReadings {
// Its path in the program folder, and the file in a context's program folder.
inline const QString kPendingFile = QStringLiteral("Backups/Bilgi.txt");
QString path(const AppContext& ctx);

// Number of lines, counted as a text list loads them: an empty file has none, a final line
// break opens no further line. A missing file is an empty one (a new installation has none
// before its first download). Throws std::runtime_error with the file error when the file is
// there but cannot be read.
int lineCount(const QString& path);
}
