/*
 * Runs the start-up sequence and also offers its steps one by one: month folders, a check for
 * delivered files, Grid.ini, Data.ini, the language table, the connection choice, then the data
 * module's bootstrap. File steps throw std::runtime_error; runStartup catches them in one block,
 * shows the text through ctx.ui and returns StoppedOnFile. When the bootstrap fails and both
 * editConnections and a user interface exist, the user may edit the list, try again or close, and
 * chooseConnection runs again before each new bootstrap. Dialogue texts come from the language
 * table's DataFRM section, with Turkish built-ins.
 */
#include "app/Startup.h"

#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
#include "store/DataModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>
#include <sys/stat.h>

namespace {
// An open failure throws the native path and Qt's error text, the form in which start-up file
// errors are shown.
QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()).toStdString());
    return f.readAll();
}
}

void StartupSteps::createMonthFolders(AppContext& ctx, const QDate& today)
{
    // Errors are ignored: the download then skips the monthly archive.
    const QString year = QString::number(today.year()).rightJustified(4, QLatin1Char('0'));
    // Both parts are zero-padded, so year 987 and month 3 give Backups/0987/03.
    const QString month = QString::number(today.month()).rightJustified(2, QLatin1Char('0'));
    QDir().mkpath(ctx.path(QStringLiteral("Backups/") + year));
    QDir().mkpath(ctx.path(QStringLiteral("Backups/%1/%2").arg(year, month)));
}

QStringList StartupSteps::requiredDeliveredFiles()
{
    return {QStringLiteral("Data.ini"), QStringLiteral("Language/Vemar.ini")};
}

QStringList StartupSteps::missingDeliveredFiles(const AppContext& ctx)
{
    QStringList missing;
    // rel is a copy, so swapping in ctx.languageFile leaves the delivered list unchanged; missing
    // names are reported as relative paths.
    for (QString rel : requiredDeliveredFiles()) {
        if (rel == QLatin1String("Language/Vemar.ini"))
            rel = ctx.languageFile;   // the language chosen is the one start-up needs
        if (!QFileInfo::exists(ctx.path(rel)))
            missing << rel;
    }
    return missing;
}

void StartupSteps::readGridMode(AppContext& ctx)
{
    const QString grid = ctx.path(QStringLiteral("Grid.ini"));
    // A missing Grid.ini is written first, so the read below finds a file; GridMode gets the whole
    // file as UTF-8, untrimmed.
    if (!QFileInfo::exists(grid))
        writeGridMode(ctx, QStringLiteral("Standart"));
    ctx.gridMode = QString::fromUtf8(readWhole(grid));
}

void StartupSteps::writeGridMode(AppContext& ctx, const QString& word)
{
    // QSaveFile replaces Grid.ini only on commit, so a failed write keeps the old file, and the
    // throw also skips the GridMode assignment.
    QSaveFile f(ctx.path(QStringLiteral("Grid.ini")));
    if (!f.open(QIODevice::WriteOnly) || f.write((word + QStringLiteral("\r\n")).toUtf8()) < 0 || !f.commit())
        throw std::runtime_error(QStringLiteral("%1: %2")
                                     .arg(QDir::toNativeSeparators(f.fileName()), f.errorString()).toStdString());
    ctx.gridMode = word;
}

bool StartupSteps::chooseConnection(AppContext& ctx, const StartupHooks& hooks)
{
    const QString path = ctx.path(QStringLiteral("Connection.txt"));
    if (!QFileInfo::exists(path)) {
        ctx.connection = ConnectionEntry();
        return false;
    }
    const QList<ConnectionEntry> entries = ConnectionList::read(path);
    // A single line skips the chooser: user root and the password from Settings are defaults, and
    // each value the line gives replaces them.
    if (entries.size() == 1) {
        const ConnectionEntry& line = entries.first();
        ConnectionEntry chosen;
        chosen.user = QStringLiteral("root");
        chosen.password = ctx.settings.oneLineConnectionPassword();
        chosen.name = line.name;
        if (line.hasServer)
            chosen.server = line.server;
        if (line.hasUser)
            chosen.user = line.user;
        if (line.hasPassword)
            chosen.password = line.password;
        ctx.connection = chosen;
    } else {
        // An empty list, or one with two entries or more, goes to the hook; without a hook, the
        // first entry or an empty entry is used.
        ctx.connection = hooks.chooseConnection ? hooks.chooseConnection(entries)
                                                : (entries.isEmpty() ? ConnectionEntry() : entries.first());
    }
    // localhost becomes an empty server, which the command line prints as the local server.
    if (ctx.connection.server == QLatin1String("localhost"))
        ctx.connection.server.clear();
    return true;
}

bool StartupSteps::connectionFileExposed(const AppContext& ctx)
{
    const QString path = ctx.path(QStringLiteral("Connection.txt"));
    struct stat st {};
    // Exposed needs a successful stat, read permission for the group or others, and a password in
    // at least one entry; a list that fails to parse counts as not exposed.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return false;
    try {
        for (const ConnectionEntry& e : ConnectionList::read(path))
            if (!e.password.isEmpty())
                return true;
    } catch (const std::exception&) {
    }
    return false;
}

namespace {
// A text of the data module's section, or the built-in one when the language file has none.
QString dataText(const AppContext& ctx, int offset, const QString& builtIn)
{
    try {
        const QString t = ctx.language.section(QStringLiteral("DataFRM")).text(offset);
        // A missing section or offset, or a blank text, gives the built-in text.
        return t.trimmed().isEmpty() ? builtIn : t;
    } catch (const std::exception&) {
        return builtIn;
    }
}

// Offsets of the data module's section for the start-up's choice after a failed connection.
constexpr int kTextListFile = 11;         // the list's path (%1)
constexpr int kTextListFileMissing = 12;  // the list's path (%1), not there yet
constexpr int kTextChoices = 13;          // what the buttons do
constexpr int kTextEditButton = 14;
constexpr int kTextRetryButton = 15;
constexpr int kTextCloseButton = 16;
}

QString StartupSteps::connectionFailureText(const AppContext& ctx, const BootstrapReport& report)
{
    const QString path = QDir::toNativeSeparators(ctx.path(QStringLiteral("Connection.txt")));
    const QString file = QFileInfo::exists(path)
        ? dataText(ctx, kTextListFile, QStringLiteral("Bağlantı bilgileri şu dosyada: %1")).arg(path)
        : dataText(ctx, kTextListFileMissing,
                   QStringLiteral("Bağlantı bilgileri şu dosyada olmalı: %1 (dosya henüz yok)")).arg(path);
    // Three paragraphs separated by blank lines: the bootstrap's failure text, where the list is,
    // and what the buttons do.
    return QStringList{report.failureText, file,
                       dataText(ctx, kTextChoices,
                                QStringLiteral("Bağlantı Ayarları ile sunucuyu, kullanıcı adını ve şifreyi "
                                               "düzeltebilir, Tekrar Dene ile yeniden bağlanmayı deneyebilir ya da "
                                               "programı kapatabilirsiniz."))}
        .join(QStringLiteral("\n\n"));
}

QStringList StartupSteps::connectionFailureButtons(const AppContext& ctx)
{
    // The order must match the Edit, Retry, Close positions that runStartup compares choice()'s
    // result with.
    return {dataText(ctx, kTextEditButton, QStringLiteral("Bağlantı Ayarları")),
            dataText(ctx, kTextRetryButton, QStringLiteral("Tekrar Dene")),
            dataText(ctx, kTextCloseButton, QStringLiteral("Programı Kapat"))};
}

QString StartupSteps::connectionFileWarningTr(const AppContext& ctx)
{
    return QStringLiteral("%1 dosyasında veritabanı şifresi var ve bu bilgisayarın başka kullanıcıları da "
                          "dosyayı okuyabiliyor. Dosyayı yalnızca sahibinin okuyabileceği hale getiriniz "
                          "(chmod 600).")
        .arg(QDir::toNativeSeparators(ctx.path(QStringLiteral("Connection.txt"))));
}

QString StartupSteps::connectionFileWarningEn(const AppContext& ctx)
{
    return QStringLiteral("warning: %1 holds a database password and other users of this computer can read it; "
                          "make it readable by its owner only (chmod 600)")
        .arg(QDir::toNativeSeparators(ctx.path(QStringLiteral("Connection.txt"))));
}

StartupOutcome runStartup(AppContext& ctx, const StartupHooks& hooks, QString* stopReason)
{
    StartupSteps::createMonthFolders(ctx, CalendarTime::localNow().date());
    const QString logo = ctx.path(QStringLiteral("Icon/Logo.jpg"));
    if (QFileInfo::exists(logo) && hooks.showLogo)
        hooks.showLogo(logo);

    try {
        // A folder without the delivered files is the wrong folder (or an incomplete
        // installation): say so, rather than the first file error it would lead to.
        const QStringList missing = StartupSteps::missingDeliveredFiles(ctx);
        if (!missing.isEmpty())
            throw std::runtime_error(
                QStringLiteral("Program klasörü %1 programla birlikte gelen dosyaları içermiyor; eksik: %2. "
                               "Lütfen programın kurulu olduğu klasörü (--program-folder veya VELMAROND_HOME) "
                               "kontrol ediniz.")
                    .arg(QDir::toNativeSeparators(ctx.folder.root()),
                         QDir::toNativeSeparators(missing.join(QStringLiteral(", "))))
                    .toStdString());
        StartupSteps::readGridMode(ctx);
        // The contents are not kept; the read makes an unreadable Data.ini stop start-up with its
        // file error.
        readWhole(ctx.path(QStringLiteral("Data.ini")));
        ctx.language = LanguageTable::load(ctx.path(ctx.languageFile));
        StartupSteps::chooseConnection(ctx, hooks);
    } catch (const std::exception& e) {
        if (ctx.ui)
            ctx.ui->showError(QString::fromUtf8(e.what()));
        // Besides the interface, the error goes to stopReason, so a start without windows can
        // still report it.
        if (stopReason)
            *stopReason = QString::fromUtf8(e.what());
        return StartupOutcome::StoppedOnFile;
    }
    if (ctx.ui && StartupSteps::connectionFileExposed(ctx))
        ctx.ui->message(StartupSteps::connectionFileWarningTr(ctx));

    // A data module made earlier is reused.
    if (!ctx.data)
        ctx.data = std::make_unique<DataModule>(ctx);
    // A window start offers the connection editor and another try instead of closing: a new
    // installation is set up from here.
    const bool offerRepair = hooks.editConnections && ctx.ui;
    BootstrapReport report;
    for (;;) {
        // With repair offered, the module leaves the failure notice to the dialogue below.
        report = ctx.data->bootstrap(offerRepair ? DataModule::FailureNotice::LeaveToCaller
                                                 : DataModule::FailureNotice::Show);
        if (report.ok || !offerRepair)
            break;
        enum { Edit, Retry, Close };
        int chosen = Close;
        // The question repeats while Edit is chosen and the editor returns false; an edit that
        // wrote the list leaves the loop.
        do
            chosen = ctx.ui->choice(StartupSteps::connectionFailureText(ctx, report),
                                    StartupSteps::connectionFailureButtons(ctx));
        while (chosen == Edit && !hooks.editConnections());   // the editor closed without a change
        // Any answer other than Edit or Retry ends the loop with the failed report.
        if (chosen != Edit && chosen != Retry)
            break;   // the database failure stands: the main window closes itself
        try {
            // The list is read again so an edited Connection.txt takes effect; a list with several
            // entries asks the chooser again.
            StartupSteps::chooseConnection(ctx, hooks);
        } catch (const std::exception& e) {
            ctx.ui->showError(QString::fromUtf8(e.what()));
            if (stopReason)
                *stopReason = QString::fromUtf8(e.what());
            return StartupOutcome::StoppedOnFile;
        }
    }
    if (report.ok && hooks.afterBootstrap)
        hooks.afterBootstrap(report);

    try {
        // Read even after a failed bootstrap; a missing text is shown but does not stop start-up.
        ctx.impactLabel = ctx.language.section(QStringLiteral("AnaMenuFRM")).text(119);
    } catch (const std::exception& e) {
        if (ctx.ui)
            ctx.ui->showError(QString::fromUtf8(e.what()));
    }

    if (!report.ok)
        return StartupOutcome::DatabaseFailed;

    try {
        Dataset& sirket = ctx.data->SirketQ();
        // A closed or empty dataset, or a blank Kod, gives an empty code and brings up askCompany.
        const QString kod = sirket.isOpen() && !sirket.isEmpty() ? sirket.text(QStringLiteral("Kod")) : QString();
        if (kod.isEmpty() && hooks.askCompany)
            hooks.askCompany();
    } catch (const std::exception& e) {
        if (ctx.ui)
            ctx.ui->showError(QString::fromUtf8(e.what()));
    }

    if (hooks.pollSequence)
        hooks.pollSequence();
    return StartupOutcome::Completed;
}
