#include "base/Settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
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
const char* kExtraPortsKey = "Device/ExtraPorts";
const char* kRecipientsKey = "Mail/Recipients";
constexpr int kRounds = 20000;

// The entries that hold lists. Qt's INI reader would cut them at an unquoted ';', so they are
// read from the file's own line, and kept whole whenever Qt writes the file again.
const char* const kListKeys[] = {kExtraPortsKey, kRecipientsKey};

bool isListKey(const QString& key)
{
    for (const char* k : kListKeys)
        if (key == QLatin1String(k))
            return true;
    return false;
}

// The value text of `key` as it stands in the INI file, from the '=' to the end of the last
// line that sets it, untouched by Qt's reading (which ends a value at an unquoted ';'). Null
// when no line sets it. "Device/ExtraPorts" is the line "ExtraPorts=" of the section
// "[Device]"; a key without a group belongs to "[General]" or to the lines before any section.
QString rawValue(const QString& path, const QString& key)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    const QString section = slash < 0 ? QStringLiteral("General") : key.left(slash);
    const QString name = key.mid(slash + 1);
    QString current = QStringLiteral("General");
    QString found;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).remove(QLatin1Char('\n'));
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        if (t.startsWith(QLatin1Char('['))) {
            const qsizetype end = t.indexOf(QLatin1Char(']'));
            current = t.mid(1, end < 0 ? -1 : end - 1).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && current == section && line.left(eq).trimmed() == name)
            found = line.mid(eq + 1);
    }
    return found;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

struct ParsedList {
    QStringList entries;
    QString problem;   // why the text cannot be read; empty when it could
};

// A list value: double quotes group (the quote marks themselves are dropped, as Qt drops
// them), backslash escapes as Qt writes them (\\, \", \t, \xHHHH ...), then the text is split
// at every ';' and ',', quoted or not, and each entry is trimmed; empty entries are dropped.
ParsedList parseList(const QString& raw)
{
    ParsedList out;
    QString text;
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            text += c;
            continue;
        }
        const QChar e = raw[++i];
        switch (e.unicode()) {
        case 'a': text += QChar(0x07); break;
        case 'b': text += QChar(0x08); break;
        case 'f': text += QChar(0x0c); break;
        case 'n': text += QChar(0x0a); break;
        case 'r': text += QChar(0x0d); break;
        case 't': text += QChar(0x09); break;
        case 'v': text += QChar(0x0b); break;
        case 'x': {   // up to four hexadecimal digits: one UTF-16 unit
            qsizetype j = i + 1;
            while (j < raw.size() && j - i <= 4 && isHexDigit(raw[j]))
                ++j;
            if (j == i + 1) {
                out.problem = QStringLiteral("\\x is not followed by a hexadecimal number");
                return out;
            }
            text += QChar(char16_t(raw.mid(i + 1, j - i - 1).toUInt(nullptr, 16)));
            i = j - 1;
            break;
        }
        default: text += e; break;   // \\, \", \' and any other character stand for themselves
        }
    }
    if (quoted) {
        out.problem = QStringLiteral("a double quote (\") is not closed");
        return out;
    }
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    for (const QString& part : text.split(separators)) {
        const QString entry = part.trimmed();
        if (!entry.isEmpty())
            out.entries << entry;
    }
    return out;
}

bool hasControlCharacter(const QString& s)
{
    for (QChar c : s)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// A serial device path: absolute, as the ports are opened from any working folder.
bool isDevicePath(const QString& s) { return s.size() > 1 && s.startsWith(QLatin1Char('/')) && !hasControlCharacter(s); }

// A plain address, local@domain, as the mail server takes it in RCPT TO: no blank, no control
// character, no display name or angle brackets, one '@', a domain without empty labels.
bool isMailAddress(const QString& s)
{
    const qsizetype at = s.indexOf(QLatin1Char('@'));
    if (at <= 0 || at != s.lastIndexOf(QLatin1Char('@')) || at == s.size() - 1)
        return false;
    for (QChar c : s)
        if (c.isSpace() || c.category() == QChar::Other_Control || QStringLiteral("<>()[]\\\",;:").contains(c))
            return false;
    const QString domain = s.mid(at + 1);
    return !domain.startsWith(QLatin1Char('.')) && !domain.endsWith(QLatin1Char('.')) &&
           !domain.contains(QLatin1String(".."));
}

// What an entry of a known list must be; empty when `entry` is one.
QString entryProblem(const QString& key, const QString& entry)
{
    if (key == QLatin1String(kExtraPortsKey) && !isDevicePath(entry))
        return QStringLiteral("\"%1\" is not a device path; give full paths such as /dev/ttyUSB0, separated by ; or ,")
            .arg(entry);
    if (key == QLatin1String(kRecipientsKey) && !isMailAddress(entry))
        return QStringLiteral("\"%1\" is not an e-mail address; give plain addresses (name@site.example), "
                              "separated by ; or ,")
            .arg(entry);
    return {};
}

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
// leaves a secret in the file (one put there by hand included). QSettings writes back every
// value as it read it, so a list written by hand without quotes ("a;b") would lose all but its
// first entry on any write: each list is put back first in the quoted form that reads back whole
// (or, when it cannot be read, as the text it was, so the error stays visible).
template <typename F>
void writeSettings(const QString& path, bool secret, F&& change)
{
    if (secret)
        makePrivate(path);
    QSettings s(path, QSettings::IniFormat);
    for (const char* k : kListKeys) {
        const QString raw = rawValue(path, QLatin1String(k));
        if (raw.isNull())
            continue;
        const ParsedList l = parseList(raw);
        s.setValue(QLatin1String(k), l.problem.isEmpty() ? l.entries.join(QLatin1Char(';')) : raw.trimmed());
    }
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
    if (isListKey(key)) {
        // The whole list, its entries separated by ';' (Qt's reading would keep the first only).
        const QString raw = rawValue(path_, key);
        if (raw.isNull())
            return def;
        const ParsedList l = parseList(raw);
        return l.problem.isEmpty() ? l.entries.join(QLatin1Char(';')) : raw.trimmed();
    }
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

QStringList Settings::list(const QString& key) const
{
    const QString raw = rawValue(path_, key);
    if (raw.isNull())
        return {};
    const ParsedList l = parseList(raw);
    if (!l.problem.isEmpty())
        throw SettingsError(QStringLiteral("%1: %2: %3").arg(path_, key, l.problem).toStdString());
    for (const QString& e : l.entries)
        if (const QString problem = entryProblem(key, e); !problem.isEmpty())
            throw SettingsError(QStringLiteral("%1: %2: %3").arg(path_, key, problem).toStdString());
    return l.entries;
}

void Settings::setList(const QString& key, const QStringList& entries)
{
    QStringList clean;
    for (const QString& e : entries) {
        const QString t = e.trimmed();
        if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char(',')))
            throw SettingsError(
                QStringLiteral("%1: %2: \"%3\" cannot be one entry of a list (it holds ; or ,)").arg(path_, key, t).toStdString());
        if (!t.isEmpty())
            clean << t;
    }
    // A QString holding ';' is written in double quotes, which Qt and list() both read whole.
    writeSettings(path_, isSecretKey(key), [&](QSettings& s) { s.setValue(key, clean.join(QLatin1Char(';'))); });
}

QStringList Settings::extraPorts() const { return list(QLatin1String(kExtraPortsKey)); }
void Settings::setExtraPorts(const QStringList& ports) { setList(QLatin1String(kExtraPortsKey), ports); }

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
