#pragma once
#include <QString>
#include <QStringList>

#include <stdexcept>

// A value of Settings.ini that the program cannot take. The text names the file and the key.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Settings.ini in the program folder. It holds what older installations had built into the
// program: the administrator password, the first-point scan access code, the password used
// with a one-line connection list, extra serial device paths, the old edition's folder and
// the database name. Passwords that are only compared are kept as salted hashes; a missing
// entry means the delivered default. A file that holds a password or a hash of one is
// written with mode 0600.
class Settings {
public:
    Settings() = default;
    explicit Settings(const QString& iniPath);

    bool checkAdminPassword(const QString& typed) const;
    bool checkFirstPointCode(const QString& typed) const;
    void setAdminPassword(const QString& plain);
    void setFirstPointCode(const QString& plain);

    // Used as the password of a one-line connection list that names none. It must reach the
    // server, so it cannot be a hash; it is stored as typed and never shown or logged.
    QString oneLineConnectionPassword() const;

    // A list entry (Device/ExtraPorts, Mail/Recipients): entries separated by ';' or ',', the
    // value or any part of it in double quotes or not, blanks around an entry dropped. Qt's INI
    // reader takes an unquoted ';' for the start of a comment and would cut the list there, so
    // the value is read from the file's own line. Throws SettingsError naming the key when the
    // line cannot be read (a quote left open) or an entry is not what the key holds (a device
    // path for Device/ExtraPorts, an e-mail address for Mail/Recipients).
    QStringList list(const QString& key) const;
    // Writes a list in the quoted form ("a;b") that reads back whole. An entry holding ';' or ','
    // cannot be written as one entry: throws SettingsError.
    void setList(const QString& key, const QStringList& entries);

    // Device/ExtraPorts: list(), the ports tried before the system's.
    QStringList extraPorts() const;
    void setExtraPorts(const QStringList& ports);
    QString legacyFolder() const;
    // A digest of the old edition's readings file last handed over to the pending readings,
    // so that importing the same old folder again does not hand its readings over twice.
    QString legacyReadingsDigest() const;
    void setLegacyReadingsDigest(const QString& digest);
    QString databaseName() const;
    // The language of the windows and reports (General/Language): "English", or empty for the
    // Turkish file the program has always used.
    QString language() const;
    void setDatabaseName(const QString& name);
    // The folder a file (a PDF) was last saved to; empty until the first save.
    QString lastSaveFolder() const;
    void setLastSaveFolder(const QString& folder);

    // Any other entry ("Mail/Server"), as text; def when missing. Mail/Password is a secret:
    // a file holding it is kept at mode 0600. A list entry comes whole, its entries separated
    // by ';' and unchecked (list() checks them).
    QString entry(const QString& key, const QString& def = QString()) const;
    void setEntry(const QString& key, const QString& v);
    // Gives the file mode 0600 when it holds a password or a hash of one (one written there
    // by hand included).
    void protectSecrets() const;

    static QString hashSecret(const QString& plain, const QByteArray& salt);
    static bool matchesHash(const QString& typed, const QString& stored);

private:
    QString value(const QString& key, const QString& def) const;
    void setValue(const QString& key, const QString& v);
    bool checkSecret(const QString& key, const QString& defaultPlain, const QString& typed) const;
    QString path_;
};
