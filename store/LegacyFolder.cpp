/*
 * Finds the older edition's program and data folders by case-insensitive name lookup, and only
 * checks whether the entry found is a file or a directory.
 */
#include "store/LegacyFolder.h"

#include "store/DbfTable.h"

#include <QFileInfo>

bool LegacyImport::present(const QString& legacyFolder)
{
    if (legacyFolder.isEmpty())
        return false;
    const QString exe = FileNames::findNoCase(legacyFolder, QStringLiteral("Vemar.exe"));
    return !exe.isEmpty() && QFileInfo(exe).isFile();
}

QString LegacyImport::dataFolder(const QString& folder)
{
    const QString data = FileNames::findNoCase(folder, QStringLiteral("Data"));
    return !data.isEmpty() && QFileInfo(data).isDir() ? data : folder;
}
