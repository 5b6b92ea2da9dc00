#pragma once
#include <QString>

// Where the older dBASE edition lives: plain file checks, apart from the import itself so that
// the data module's bootstrap can tell whether the import is due without depending on it.
namespace LegacyImport {
// Whether `legacyFolder` holds the older edition (its Vemar.exe, any letter case).
bool present(const QString& legacyFolder);
// The folder holding the old tables: the Data subfolder of `folder` (any letter case), or
// `folder` itself when it has no such subfolder (the tables' own folder was given).
QString dataFolder(const QString& folder);
}
