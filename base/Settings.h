#pragma once
#include <QString>
#include <QStringList>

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
    // a file holding it is kept at mode 0600.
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
