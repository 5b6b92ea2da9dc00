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

    // Reads the section; a file holding the password is given mode 0600 first.
    static MailSettings read(const Settings& settings);
    // What is missing or wrong, in English; empty when mail can be sent.
    QString problem() const;
    // The URL libcurl connects to (smtp:// or smtps://).
    QString url() const;
};

// Sends one message with the files attached, through SMTP with libcurl: TLS is required unless
// the settings say none. Returns an English error text (server down, login refused, recipient
// refused, TLS failure ...), empty when the server accepted the message. The password never
// appears in the text.
QString sendReportMail(const MailSettings& settings, const QString& subject, const QString& body,
                       const QStringList& files);
