#pragma once
#include <QString>
#include <QStringList>

class Settings;

// Where written reports are mailed (Settings.ini, section Mail).
struct MailSettings {
    QString server;                 // Mail/Server
    int port = 0;                   // Mail/Port; 0: 587, or 465 with Security=tls
    QString security;               // Mail/Security: starttls (default), tls, none
    QString user, password;         // Mail/User, Mail/Password (never printed)
    QString sender;                 // Mail/Sender
    QStringList recipients;         // Mail/Recipients, separated by ';'
    QString caFile;                 // Mail/CaFile: a certificate to trust besides the system's
    // Mail/AllowPlainLogin: with Security=none, a login with a password is sent only to a
    // server on this computer's loopback address, and only when this is true (default false).
    bool allowPlainLogin = false;
    QString allowPlainLoginText;    // as written, for the check of problem()

    // Reads the section; a file holding the password is given mode 0600 first.
    static MailSettings read(const Settings& settings);
    // What is missing or wrong, in English; empty when mail can be sent.
    QString problem() const;
    // The URL libcurl connects to (smtp:// or smtps://).
    QString url() const;
};

// Whether the server names this computer's loopback interface: "localhost", an IPv4 address
// in 127.0.0.0/8 or ::1 (also in brackets). A name is not looked up.
bool isLoopbackServer(const QString& server);

// Sends one message with the files attached, through SMTP with libcurl: TLS is required unless
// the settings say none. Returns an English error text (server down, login refused, recipient
// refused, TLS failure ...), empty when the server accepted the message. The password never
// appears in the text. Refused before connecting: a value that goes into the SMTP dialogue or
// a header (server, user, sender, a recipient, the subject, an attachment's file name) holding
// CR, LF or NUL, which would add commands or headers of its own; and a login with a password
// over a connection without TLS, unless the server is on the loopback address and
// Mail/AllowPlainLogin allows it.
QString sendReportMail(const MailSettings& settings, const QString& subject, const QString& body,
                       const QStringList& files);
