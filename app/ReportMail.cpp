/*
 * Reads the Mail section of the settings, checks it and sends one report message through libcurl's
 * SMTP support. MailSettings::read only collects raw values; problem() validates them and url()
 * builds the server address. sendReportMail refuses values that could inject SMTP lines, and
 * refuses password logins without TLS, before it opens a connection. The message carries From, To,
 * Subject, Message-ID and Date headers, a UTF-8 text part and one base64 attachment per file;
 * failures come back as readable text, and an empty text means the message was sent.
 */
#include "app/ReportMail.h"

#include "base/Settings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <QUuid>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <memory>

MailSettings MailSettings::read(const Settings& settings)
{
    settings.protectSecrets();
    MailSettings m;
    m.server = settings.entry(QStringLiteral("Mail/Server")).trimmed();
    // A missing or non-numeric port reads as 0, which url() turns into the default port for the
    // security mode.
    m.port = settings.entry(QStringLiteral("Mail/Port")).trimmed().toInt();
    m.security = settings.entry(QStringLiteral("Mail/Security"), QStringLiteral("starttls")).trimmed().toLower();
    // Server, sender and each recipient are trimmed, but user and password are kept exactly as
    // written.
    m.user = settings.entry(QStringLiteral("Mail/User"));
    m.password = settings.entry(QStringLiteral("Mail/Password"));
    m.sender = settings.entry(QStringLiteral("Mail/Sender")).trimmed();
    // Only ';' separates recipients here; blank entries and surrounding spaces are dropped.
    for (const QString& r : settings.entry(QStringLiteral("Mail/Recipients")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!r.trimmed().isEmpty())
            m.recipients << r.trimmed();
    m.caFile = settings.entry(QStringLiteral("Mail/CaFile")).trimmed();
    // The raw lowered text is kept so that problem() can reject a value that is neither a true
    // word nor a false word; any unrecognised word leaves the flag false.
    m.allowPlainLoginText = settings.entry(QStringLiteral("Mail/AllowPlainLogin")).trimmed().toLower();
    m.allowPlainLogin = m.allowPlainLoginText == QLatin1String("true") || m.allowPlainLoginText == QLatin1String("yes") ||
                        m.allowPlainLoginText == QLatin1String("1") || m.allowPlainLoginText == QLatin1String("on");
    return m;
}

QString MailSettings::problem() const
{
    // Checks run in a fixed order and only the first problem found is reported; an empty text
    // means no problem was found.
    if (server.isEmpty())
        return QStringLiteral("no mail server: set Mail/Server in Settings.ini");
    if (sender.isEmpty())
        return QStringLiteral("no sender address: set Mail/Sender in Settings.ini");
    if (recipients.isEmpty())
        return QStringLiteral("no recipients: set Mail/Recipients in Settings.ini (addresses separated by ; or ,)");
    if (security != QLatin1String("starttls") && security != QLatin1String("tls") && security != QLatin1String("none"))
        return QStringLiteral("Mail/Security is \"%1\"; it must be starttls, tls or none").arg(security);
    // An empty value is accepted and, as in read(), means plain login stays off.
    static const QStringList flags{QString(), QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("1"),
                                   QStringLiteral("on"), QStringLiteral("false"), QStringLiteral("no"),
                                   QStringLiteral("0"), QStringLiteral("off")};
    if (!flags.contains(allowPlainLoginText))
        return QStringLiteral("Mail/AllowPlainLogin is \"%1\"; it must be true or false").arg(allowPlainLoginText);
    return {};
}

QString MailSettings::url() const
{
    const bool implicitTls = security == QLatin1String("tls");
    const int p = port > 0 ? port : (implicitTls ? 465 : 587);
    // An IPv6 address goes in brackets, as URLs write it.
    const QString host = server.contains(QLatin1Char(':')) && !server.startsWith(QLatin1Char('['))
                             ? QLatin1Char('[') + server + QLatin1Char(']')
                             : server;
    return QStringLiteral("%1://%2:%3").arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host).arg(p);
}

bool isLoopbackServer(const QString& server)
{
    // Trimmed, lower-cased and unbracketed first, so "[::1]" and " LocalHost " are matched like
    // ::1 and localhost.
    QString s = server.trimmed().toLower();
    if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']')))
        s = s.mid(1, s.size() - 2);
    if (s == QLatin1String("localhost") || s == QLatin1String("localhost."))
        return true;
    const QByteArray a = s.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, a.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    // Byte 12 of an IPv6 address is the first octet of an embedded IPv4 address, so
    // ::ffff:127.x.x.x counts as loopback.
    if (inet_pton(AF_INET6, a.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        // An IPv4 address in IPv6 form (::ffff:127.0.0.1).
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

namespace {
// A header value in RFC 2047 form when it is not plain ASCII.
QByteArray headerText(const QString& s)
{
    // Any character outside printable ASCII, tab and control characters included, sends the whole
    // value out as a single base64 encoded word.
    bool ascii = true;
    for (QChar c : s)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii)
        return s.toLatin1();
    return "=?UTF-8?B?" + s.toUtf8().toBase64() + "?=";
}

// A value that goes into the SMTP dialogue or a header line may hold no line break and no NUL:
// CR or LF would end the line and start a command or a header of the value's own ("RCPT TO"
// to another address), and NUL would cut it short.
bool breaksLine(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

// The value as the error shows it: its line breaks and NUL written out, so that the message
// shows where they are.
QString shown(const QString& v)
{
    QString out = v;
    out.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out.replace(QChar(0), QLatin1String("\\0"));
}

QString unsafeValueProblem(const MailSettings& s, const QString& subject, const QStringList& files)
{
    const QString tail = QStringLiteral(" holds a line break (CR or LF) or a NUL character, which would add commands or "
                                        "headers of its own to the message; the message was not sent");
    // The array holds references into s, so each check reads the setting values themselves.
    const struct {
        const char* name;
        const QString& value;
    } settings[] = {{"Mail/Server", s.server}, {"Mail/User", s.user}, {"Mail/Sender", s.sender}};
    for (const auto& v : settings)
        if (breaksLine(v.value))
            return QLatin1String(v.name) + tail;
    // Recipients are numbered from 1 in the message, with the offending value's breaks written out
    // by shown().
    for (int i = 0; i < s.recipients.size(); ++i)
        if (breaksLine(s.recipients[i]))
            return QStringLiteral("Mail/Recipients (recipient %1, \"%2\")").arg(i + 1).arg(shown(s.recipients[i])) + tail;
    if (breaksLine(subject))
        return QStringLiteral("the subject \"%1\"").arg(shown(subject)) + tail;
    // Only the file name is checked, since that is what goes into the attachment's header; the
    // path itself goes to libcurl as a file to read.
    for (const QString& f : files)
        if (breaksLine(QFileInfo(f).fileName()))
            return QStringLiteral("the file name of the attachment %1").arg(shown(f)) + tail;
    return {};
}

// A password goes out only over TLS. A relay on this computer may take it without TLS when
// the settings allow that explicitly.
QString plainLoginProblem(const MailSettings& s)
{
    // The check applies only when security is none and both user and password are set; any other
    // combination sends no password unencrypted.
    if (s.security != QLatin1String("none") || s.user.isEmpty() || s.password.isEmpty())
        return {};
    // A server that is not loopback is refused whatever Mail/AllowPlainLogin says.
    if (!isLoopbackServer(s.server))
        return QStringLiteral("Mail/Security is none, so the password of user '%1' would go to the mail server %2 "
                              "unencrypted; set Mail/Security to starttls or tls (a login without TLS is allowed "
                              "only to a server on this computer's loopback address, with Mail/AllowPlainLogin=true); "
                              "the message was not sent")
            .arg(s.user, s.server);
    if (!s.allowPlainLogin)
        return QStringLiteral("Mail/Security is none, so the password of user '%1' would go to the mail server %2 "
                              "unencrypted; set Mail/Security to starttls or tls, or, for a relay on this computer, "
                              "Mail/AllowPlainLogin=true; the message was not sent")
            .arg(s.user, s.server);
    return {};
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
}

QString sendReportMail(const MailSettings& s, const QString& subject, const QString& body, const QStringList& files)
{
    // Global initialisation runs once per process; its outcome is remembered, so a failure is
    // reported again on every call.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        return QStringLiteral("the mail library could not be initialised");
    // All value, login and file checks come before a handle is created, so a refused message never
    // contacts the server.
    const QString unsafe = unsafeValueProblem(s, subject, files);
    if (!unsafe.isEmpty())
        return unsafe;
    const QString plain = plainLoginProblem(s);
    if (!plain.isEmpty())
        return plain;
    for (const QString& f : files)
        if (!QFileInfo(f).isReadable())
            return QStringLiteral("cannot read %1").arg(f);
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return QStringLiteral("the mail library could not be initialised");
    CURL* c = curl.get();
    const QByteArray url = s.url().toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // For starttls and tls this makes TLS mandatory, so a server without it ends the transfer
    // instead of continuing unencrypted.
    if (s.security != QLatin1String("none"))
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    const QByteArray ca = QFile::encodeName(s.caFile);
    if (!s.caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    const QByteArray user = s.user.toUtf8(), password = s.password.toUtf8();
    if (!s.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    // The envelope sender and recipients go in angle brackets, as the SMTP MAIL FROM and RCPT TO
    // commands write them.
    const QByteArray from = "<" + s.sender.toUtf8() + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, ListDeleter> rcpt;
    QList<QByteArray> rcptTexts;
    for (const QString& r : s.recipients)
        rcptTexts << "<" + r.toUtf8() + ">";
    for (const QByteArray& r : rcptTexts)
        rcpt.reset(curl_slist_append(rcpt.release(), r.constData()));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);

    // Headers, then a text part and one attachment per file.
    QList<QByteArray> headerTexts{
        QByteArray(),
        "From: " + from,
        "To: " + rcptTexts.join(", "),
        "Subject: " + headerText(subject),
        "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@velmarond>",
    };
    // A numeric zone is what RFC 5322 wants in Date.
    const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
    // Replaces the empty first entry with the Date header; the C locale gives English day and
    // month names whatever the user's locale is. Example: an offset of -330 minutes gives -0530,
    // one of 180 gives +0300.
    headerTexts[0] = "Date: " +
                     QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() +
                     QStringLiteral(" %1%2%3")
                         .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                         .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                         .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'))
                         .toLatin1();
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const QByteArray& h : headerTexts)
        headers.reset(curl_slist_append(headers.release(), h.constData()));
    // With MIMEPOST set, libcurl puts these lines into the mail message's header.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    // Declared after curl, so this and both lists are destroyed before the easy handle is cleaned
    // up.
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    const QByteArray bodyBytes = body.toUtf8();
    curl_mime_data(text, bodyBytes.constData(), size_t(bodyBytes.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    QList<QByteArray> paths, names;
    for (const QString& f : files) {
        paths << QFile::encodeName(f);
        names << QFileInfo(f).fileName().toUtf8();
    }
    for (int i = 0; i < paths.size(); ++i) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_filedata(part, paths[i].constData());
        curl_mime_filename(part, names[i].constData());
        // Each attachment is base64 encoded, so binary files such as PDF or XLSX survive the text
        // transport.
        curl_mime_encoder(part, "base64");
        // Type by lower-cased extension: report.PDF becomes application/pdf, and any unlisted
        // extension becomes application/octet-stream.
        const QString lower = QString::fromUtf8(names[i]).toLower();
        curl_mime_type(part, lower.endsWith(QLatin1String(".pdf"))    ? "application/pdf"
                             : lower.endsWith(QLatin1String(".xlsx")) ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                             : lower.endsWith(QLatin1String(".csv"))  ? "text/csv"
                                                                      : "application/octet-stream");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    // Zeroed so that an empty buffer after a failure means libcurl left no detail, and
    // curl_easy_strerror is used instead.
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK)
        return {};
    // Stays 0 when no server reply was received, for instance when the connection failed.
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    QString detail = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)).trimmed();
    // An empty password (a relay without one) is not masked: an empty text would be replaced
    // between every two characters.
    if (!s.password.isEmpty())
        detail.replace(s.password, QStringLiteral("***"));
    // The port is taken from url(), so the default port appears when Mail/Port is unset.
    const QString where = QStringLiteral("%1:%2").arg(s.server).arg(QUrl(s.url()).port());
    // Common failure codes get a message naming the setting to check; anything else reports the
    // server's reply code and libcurl's detail.
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("the mail server %1 is not known (check Mail/Server)").arg(s.server);
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("the mail server %1 could not be reached (not running, wrong address or port, or no network): %2")
            .arg(where, detail);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("the mail server %1 refused the login of user '%2' (wrong user name or password; reply %3)")
            .arg(where, s.user)
            .arg(reply);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("the mail server %1 does not offer TLS (STARTTLS); the message was not sent").arg(where);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("the TLS connection to the mail server %1 failed (its certificate is not trusted? see "
                              "Mail/CaFile): %2")
            .arg(where, detail);
    default:
        return QStringLiteral("the mail server %1 refused the message (reply %2): %3").arg(where).arg(reply).arg(detail);
    }
}
