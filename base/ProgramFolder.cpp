/*
 * Locates the program folder and gets it ready to start in. resolve() picks the root, path() maps
 * stored relative paths under it, and prepare() checks the folder or, for the per-user folder,
 * creates it and copies the delivered files in through installDeliveredFiles(). That copy compares
 * SHA-256 sums of the delivered file, the local copy and the sum recorded in .delivered, so
 * updates reach untouched files while edited ones are kept.
 */
#include "base/ProgramFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <unistd.h>

// A relative root is fixed against the working folder at construction, so later changes of the
// working folder do not move it.
ProgramFolder::ProgramFolder(const QString& root) : root_(QDir(root).absolutePath()) {}

// The files start-up cannot do without; a folder that holds them is a program folder.
static bool holdsDeliveredFiles(const QString& dir)
{
    return QFileInfo::exists(dir + QStringLiteral("/Data.ini")) &&
           QFileInfo::exists(dir + QStringLiteral("/Language/Vemar.ini"));
}

ProgramFolder ProgramFolder::resolve(const QString& fromArgument)
{
    // A given argument or VELMAROND_HOME is taken as it is, without checking it; prepare() reports
    // a folder that is missing or unusable.
    if (!fromArgument.isEmpty())
        return ProgramFolder(fromArgument);
    const QString env = qEnvironmentVariable("VELMAROND_HOME");
    if (!env.isEmpty())
        return ProgramFolder(env);
    // A folder installed by hand (executables and delivered files together) or a build tree
    // (its data folder beside the executables) keeps the executable's folder.
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (holdsDeliveredFiles(exeDir) || QFileInfo(exeDir + QStringLiteral("/data")).isDir())
        return ProgramFolder(exeDir);
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    ProgramFolder f(dataHome + QStringLiteral("/velmarond"));
    f.perUser_ = true;
    return f;
}

QString ProgramFolder::path(const QString& relative) const
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Leading slashes are dropped so the result stays under the root: "\Backups\Bilgi.txt" becomes
    // root + "/Backups/Bilgi.txt".
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return root_ + QLatin1Char('/') + rel;
}

QString ProgramFolder::installedDataFolder()
{
    // For /opt/v/bin/prog this is /opt/v/share/velmarond; cleanPath removes the "bin/.." step.
    const QString beside =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velmarond"));
    if (holdsDeliveredFiles(beside))
        return beside;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString candidate = d + QStringLiteral("/velmarond");
        if (holdsDeliveredFiles(candidate))
            return candidate;
    }
    return {};
}

static QString folderProblem(const QString& root)
{
    const QFileInfo info(root);
    if (!info.exists())
        return QStringLiteral("the program folder %1 does not exist").arg(root);
    if (!info.isDir())
        return QStringLiteral("the program folder %1 is not a folder").arg(root);
    const QByteArray p = QFile::encodeName(root);
    // Reading a folder's entries needs read and execute rights; access() checks them for the real
    // user and group of the process.
    if (::access(p.constData(), R_OK | X_OK) != 0)
        return QStringLiteral("the program folder %1 cannot be read (check its owner and permissions)").arg(root);
    if (::access(p.constData(), W_OK) != 0)
        return QStringLiteral("the program folder %1 is read-only: the program writes its backups, reports and "
                              "settings there (check its owner and permissions)")
            .arg(root);
    return {};
}

QString ProgramFolder::prepare() const
{
    if (perUser_) {
        if (!QDir().mkpath(root_))
            return QStringLiteral("the program folder %1 cannot be created (check the permissions of %2)")
                .arg(root_, QFileInfo(root_).absolutePath());
        const QString problem = folderProblem(root_);
        if (!problem.isEmpty())
            return problem;
        const QString from = installedDataFolder();
        if (from.isEmpty()) {
            // Without an installation to copy from, a per-user folder that already holds the files
            // from an earlier setup is still usable.
            if (holdsDeliveredFiles(root_))
                return {};
            return QStringLiteral("the delivered files of the program (/usr/share/velmarond) were not found, so the "
                                  "program folder %1 cannot be set up; give one with --program-folder DIR")
                .arg(root_);
        }
        return installDeliveredFiles(from);
    }
    return folderProblem(root_);
}

static QByteArray fileSum(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

QString ProgramFolder::installDeliveredFiles(const QString& from) const
{
    if (!QDir().mkpath(root_))
        return QStringLiteral("the program folder %1 cannot be created").arg(root_);
    const QString manifestPath = path(QStringLiteral(".delivered"));
    // What was copied before: path -> checksum of the copy as delivered.
    QHash<QString, QByteArray> before;
    {
        QFile m(manifestPath);
        if (m.open(QIODevice::ReadOnly)) {
            while (!m.atEnd()) {
                // Each manifest line is "checksum path"; a line without a space after a non-empty
                // checksum is skipped.
                const QByteArray line = m.readLine().trimmed();
                const int sep = line.indexOf(' ');
                if (sep > 0)
                    before.insert(QString::fromUtf8(line.mid(sep + 1).trimmed()), line.left(sep));
            }
        }
    }
    // Starting from the old entries keeps the records of files that are no longer delivered.
    QHash<QString, QByteArray> after = before;
    const QDir source(from);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = source.relativeFilePath(src);
        const QString dst = path(rel);
        const QByteArray shipped = fileSum(src);
        // Example: .delivered records sum A; a local file with sum A beside a delivered one with
        // sum C is replaced, a local file with sum B is left as it is.
        if (QFileInfo::exists(dst)) {
            const QByteArray here = fileSum(dst);
            if (here == shipped) {
                after.insert(rel, shipped);
                continue;
            }
            // Changed here since it was delivered (or never delivered by us): keep it.
            if (!before.contains(rel) || before.value(rel) != here)
                continue;
            // QFile::copy does not overwrite an existing file, so the old copy is removed first.
            if (!QFile::remove(dst))
                return QStringLiteral("cannot replace %1 with the newer delivered file").arg(dst);
        }
        if (!QDir().mkpath(QFileInfo(dst).absolutePath()))
            return QStringLiteral("cannot create the folder %1").arg(QFileInfo(dst).absolutePath());
        if (!QFile::copy(src, dst))
            return QStringLiteral("cannot copy %1 to %2").arg(src, dst);
        // The copy is the user's to edit, whatever the mode of the installed file.
        QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        after.insert(rel, shipped);
    }
    // Delivered empty folders (Excel/) exist too.
    QDirIterator dirs(from, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dirs.hasNext())
        QDir().mkpath(path(source.relativeFilePath(dirs.next())));

    // An early return above leaves the manifest as it was; files copied in that run then match
    // their delivered sum and are recorded by the next run.
    QSaveFile m(manifestPath);
    if (!m.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(manifestPath, m.errorString());
    QStringList keys = after.keys();
    // Sorted keys keep the manifest in the same order from run to run.
    keys.sort();
    for (const QString& k : keys)
        m.write(after.value(k) + ' ' + k.toUtf8() + '\n');
    if (!m.commit())
        return QStringLiteral("cannot write %1: %2").arg(manifestPath, m.errorString());
    return {};
}
