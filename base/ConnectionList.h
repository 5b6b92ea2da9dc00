#pragma once
#include <QList>
#include <QString>

// One line of Connection.txt: name@server@user@password. The server may carry a port
// ("127.0.0.1:33061"), and may name several servers of one replicated cluster, separated by
// commas ("db1:3306,db2:3306,db3:3306"): they are tried in that order.
struct ConnectionEntry {
    QString name, server, user, password;
    // Which fields the line supplied; the name always is.
    bool hasServer = false, hasUser = false, hasPassword = false;

    static ConnectionEntry parse(const QString& line);
    QString toLine() const;   // name@server@user@password, no "@" after the password
    // False when a field holds "@": the line could not be read back as written (the
    // password, the last field, would lose what follows its first "@").
    bool fitsLine() const;

    // The servers of the field in their order, each "host" or "host:port"; a field without
    // commas gives itself (an empty field one empty server: the local one).
    QStringList servers() const;
    QString host() const;     // the (first) server without its port
    int port() const;         // the (first) server's port after ":", or 0 for the default
    static QString hostOf(const QString& server);
    static int portOf(const QString& server);
    bool operator==(const ConnectionEntry& o) const
    {
        return name == o.name && server == o.server && user == o.user && password == o.password;
    }
};

namespace ConnectionList {
// Reads the file: UTF-16 or UTF-32 by its byte-order mark, otherwise UTF-8 (with or without
// its mark), or Windows-1254 when it is not valid UTF-8. Throws std::runtime_error with the file
// error when it cannot be opened, or when a file marked as UTF-16 or UTF-32 does not decode.
QList<ConnectionEntry> read(const QString& path);
// The raw lines of the file (blank lines included except a final empty one).
QStringList readLines(const QString& path);
// Rewrites the file with one line per entry (UTF-8, CR LF), skipping entries whose server is empty.
// The file is created with mode 0600: it holds passwords. Throws std::runtime_error, also
// (before writing anything) when an entry to be written does not fit a line.
void write(const QString& path, const QList<ConnectionEntry>& entries);
}
