#include "base/Settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* kAdminKey = "Security/AdminPasswordHash";
const char* kFirstPointKey = "Security/FirstPointCodeHash";
const char* kAdminDefault = "kpzw";
const char* kFirstPointDefault = "nerfu";
const char* kOneLinePasswordDefault = "zqv";
const char* kOneLinePasswordKey = "Database/OneLinePassword";
const char* kMailPasswordKey = "Mail/Password";
constexpr int kRounds = 20000;

// The entries that hold a password or a password's hash.
bool isSecretKey(const QString& key)
{
    return key == QLatin1String(kAdminKey) || key == QLatin1String(kFirstPointKey) ||
           key == QLatin1String(kOneLinePasswordKey) || key == QLatin1String(kMailPasswordKey);
}

bool holdsSecret(QSettings& s)
{
    for (const char* k : {kAdminKey, kFirstPointKey, kOneLinePasswordKey, kMailPasswordKey})
        if (s.contains(QLatin1String(k)))
            return true;
    return false;
}

// Makes the file exist with mode 0600. QSettings replaces the file through a save file that
// takes over the mode of the file it replaces, so a secret is never written into a file
// others may read.
void makePrivate(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    ::chmod(p.constData(), 0600);
}

// Writes through QSettings: private before a secret goes in, and after any write that
// leaves a secret in the file (one put there by hand included).
template <typename F>
void writeSettings(const QString& path, bool secret, F&& change)
{
    if (secret)
        makePrivate(path);
    QSettings s(path, QSettings::IniFormat);
    change(s);
    s.sync();
    if (!secret && holdsSecret(s))
        makePrivate(path);
}
}

Settings::Settings(const QString& iniPath) : path_(iniPath) {}

QString Settings::value(const QString& key, const QString& def) const
{
    if (path_.isEmpty())
        return def;
    QSettings s(path_, QSettings::IniFormat);
    return s.value(key, def).toString();
}

void Settings::setValue(const QString& key, const QString& v)
{
    writeSettings(path_, isSecretKey(key), [&](QSettings& s) { s.setValue(key, v); });
}

QString Settings::entry(const QString& key, const QString& def) const { return value(key, def); }
void Settings::setEntry(const QString& key, const QString& v) { setValue(key, v); }

void Settings::protectSecrets() const
{
    if (path_.isEmpty() || !QFile::exists(path_))
        return;
    QSettings s(path_, QSettings::IniFormat);
    if (holdsSecret(s))
        makePrivate(path_);
}

// "salt$hash", both hex; the hash is SHA-256 iterated so a copied file does not give
// the password away cheaply.
QString Settings::hashSecret(const QString& plain, const QByteArray& salt)
{
    QByteArray h = salt + plain.toUtf8();
    for (int i = 0; i < kRounds; ++i)
        h = QCryptographicHash::hash(h + salt, QCryptographicHash::Sha256);
    return QString::fromLatin1(salt.toHex()) + QLatin1Char('$') + QString::fromLatin1(h.toHex());
}

bool Settings::matchesHash(const QString& typed, const QString& stored)
{
    const int sep = stored.indexOf(QLatin1Char('$'));
    if (sep <= 0)
        return false;
    const QByteArray salt = QByteArray::fromHex(stored.left(sep).toLatin1());
    const QString expected = hashSecret(typed, salt);
    // Compare without an early exit.
    if (expected.size() != stored.size())
        return false;
    int diff = 0;
    for (int i = 0; i < expected.size(); ++i)
        diff |= expected[i].unicode() ^ stored[i].unicode();
    return diff == 0;
}

bool Settings::checkSecret(const QString& key, const QString& defaultPlain, const QString& typed) const
{
    const QString stored = value(key, QString());
    if (stored.isEmpty())
        return typed == defaultPlain;
    return matchesHash(typed, stored);
}

static QByteArray newSalt()
{
    QByteArray salt(16, '\0');
    for (auto& c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    return salt;
}

bool Settings::checkAdminPassword(const QString& typed) const { return checkSecret(kAdminKey, kAdminDefault, typed); }
bool Settings::checkFirstPointCode(const QString& typed) const { return checkSecret(kFirstPointKey, kFirstPointDefault, typed); }
void Settings::setAdminPassword(const QString& plain) { setValue(kAdminKey, hashSecret(plain, newSalt())); }
void Settings::setFirstPointCode(const QString& plain) { setValue(kFirstPointKey, hashSecret(plain, newSalt())); }

QString Settings::oneLineConnectionPassword() const
{
    return value(QLatin1String(kOneLinePasswordKey), QString::fromLatin1(kOneLinePasswordDefault));
}

QStringList Settings::extraPorts() const
{
    if (path_.isEmpty())
        return {};
    QSettings s(path_, QSettings::IniFormat);
    const QVariant v = s.value(QStringLiteral("Device/ExtraPorts"));
    QStringList out = v.toStringList();
    if (out.size() == 1 && out.first().contains(QLatin1Char(';')))
        out = out.first().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (auto& p : out)
        p = p.trimmed();
    out.removeAll(QString());
    return out;
}

void Settings::setExtraPorts(const QStringList& ports)
{
    writeSettings(path_, false, [&](QSettings& s) { s.setValue(QStringLiteral("Device/ExtraPorts"), ports.join(QLatin1Char(';'))); });
}

QString Settings::legacyFolder() const { return value(QStringLiteral("Legacy/LegacyFolder"), QString()); }
QString Settings::legacyReadingsDigest() const { return value(QStringLiteral("Legacy/ImportedReadings"), QString()); }
void Settings::setLegacyReadingsDigest(const QString& digest) { setValue(QStringLiteral("Legacy/ImportedReadings"), digest); }
// [General] of the file is QSettings' top level: the key has no group.
QString Settings::language() const { return value(QStringLiteral("Language"), QString()); }
QString Settings::databaseName() const { return value(QStringLiteral("Database/Name"), QStringLiteral("vemar")); }
void Settings::setDatabaseName(const QString& name) { setValue(QStringLiteral("Database/Name"), name); }
QString Settings::lastSaveFolder() const { return value(QStringLiteral("Files/LastSaveFolder"), QString()); }
void Settings::setLastSaveFolder(const QString& folder)
{
    if (!path_.isEmpty())
        setValue(QStringLiteral("Files/LastSaveFolder"), folder);
}
