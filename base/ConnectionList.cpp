#include "base/ConnectionList.h"
#include "base/LanguageTable.h"

#include <QFile>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringList>
#include <stdexcept>

ConnectionEntry ConnectionEntry::parse(const QString& line)
{
    ConnectionEntry e;
    const QStringList parts = line.split(QLatin1Char('@'));
    e.name = parts.value(0);
    e.hasServer = parts.size() > 1;
    e.hasUser = parts.size() > 2;
    e.hasPassword = parts.size() > 3;
    e.server = parts.value(1);
    e.user = parts.value(2);
    e.password = parts.value(3);   // anything after a fourth "@" is ignored
    return e;
}

QString ConnectionEntry::toLine() const
{
    return name + QLatin1Char('@') + server + QLatin1Char('@') + user + QLatin1Char('@') + password;
}

bool ConnectionEntry::fitsLine() const
{
    for (const QString* f : {&name, &server, &user, &password})
        if (f->contains(QLatin1Char('@')))
            return false;
    return true;
}

QStringList ConnectionEntry::servers() const
{
    if (!server.contains(QLatin1Char(',')))
        return {server};
    QStringList out;
    for (const QString& s : server.split(QLatin1Char(',')))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    if (out.isEmpty())
        out << QString();
    return out;
}

QString ConnectionEntry::hostOf(const QString& server)
{
    const int colon = int(server.lastIndexOf(QLatin1Char(':')));
    if (colon < 0)
        return server;
    bool ok = false;
    server.mid(colon + 1).toInt(&ok);
    return ok ? server.left(colon) : server;
}

int ConnectionEntry::portOf(const QString& server)
{
    const int colon = int(server.lastIndexOf(QLatin1Char(':')));
    if (colon < 0)
        return 0;
    bool ok = false;
    const int p = server.mid(colon + 1).toInt(&ok);
    return ok && p > 0 && p < 65536 ? p : 0;
}

QString ConnectionEntry::host() const { return hostOf(servers().first()); }

int ConnectionEntry::port() const { return portOf(servers().first()); }

QStringList ConnectionList::readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
    const QByteArray bytes = f.readAll();
    QString text;
    // A file saved as Unicode by a Windows editor is UTF-16 with a byte-order mark (either
    // byte order); its mark says how to read it. (UTF-32 marks are checked first: the
    // little-endian one begins as UTF-16's.)
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    if (marked && *marked != QStringConverter::Utf8) {
        // A file cut inside a character is not whole text (the decoder would only put a
        // replacement character there).
        const bool utf32 = *marked == QStringConverter::Utf32LE || *marked == QStringConverter::Utf32BE;
        QStringDecoder decode(*marked, QStringConverter::Flag::Stateless);
        text = decode(bytes);
        if (decode.hasError() || bytes.size() % (utf32 ? 4 : 2) != 0)
            throw std::runtime_error(QStringLiteral("%1: the file begins with the byte-order mark of %2 but is not "
                                                    "valid %2 text")
                                         .arg(path, QString::fromLatin1(QStringConverter::nameForEncoding(*marked)))
                                         .toStdString());
    } else {
        // UTF-8 (with or without its mark); older installations wrote the list in the Windows
        // code page (Windows-1254 for Turkish): a file that is not valid UTF-8 is read as such.
        text = LanguageTable::decode(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<ConnectionEntry> ConnectionList::read(const QString& path)
{
    QList<ConnectionEntry> out;
    for (const QString& l : readLines(path))
        out << ConnectionEntry::parse(l);
    return out;
}

void ConnectionList::write(const QString& path, const QList<ConnectionEntry>& entries)
{
    for (const ConnectionEntry& e : entries)
        if (!e.server.isEmpty() && !e.fitsLine())
            throw std::runtime_error(QStringLiteral("%1: the entry \"%2\" holds \"@\", which separates the fields")
                                         .arg(path, e.name).toStdString());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // UTF-8 with Windows line ends, as the other installations' files have them.
    for (const ConnectionEntry& e : entries) {
        if (e.server.isEmpty())
            continue;
        f.write((e.toLine() + QStringLiteral("\r\n")).toUtf8());
    }
    if (!f.commit())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
}
