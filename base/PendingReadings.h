#pragma once
#include <QString>

// The pending readings file Backups/Bilgi.txt: readings downloaded and not yet processed.
namespace PendingReadings {
// Number of lines, counted as a text list loads them: an empty file has none, a final line
// break opens no further line. A missing file is an empty one (a new installation has none
// before its first download). Throws std::runtime_error with the file error when the file is
// there but cannot be read.
int lineCount(const QString& path);
}
