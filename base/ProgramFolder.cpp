#include "base/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

ProgramFolder::ProgramFolder(const QString& root) : root_(QDir(root).absolutePath()) {}

ProgramFolder ProgramFolder::resolve(const QString& fromArgument)
{
    if (!fromArgument.isEmpty())
        return ProgramFolder(fromArgument);
    const QString env = qEnvironmentVariable("VELMAROND_HOME");
    if (!env.isEmpty())
        return ProgramFolder(env);
    return ProgramFolder(QCoreApplication::applicationDirPath());
}

QString ProgramFolder::path(const QString& relative) const
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return root_ + QLatin1Char('/') + rel;
}
