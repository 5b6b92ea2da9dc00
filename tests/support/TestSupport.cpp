/*
 * Implements the test scaffolding: a scripted user interface that records prompts and answers from
 * queues, and the selection of the test database server from the environment. It also gives each
 * test a program folder with its own database, and a TestContext that wires them into an
 * AppContext. A file-scope workstation counter ties them together. Each TestProgramFolder advances
 * it, and server() and otherServer() read it to spread workstations over the cluster's nodes.
 * Databases are named uniquely per process and call, and are dropped when the folder is destroyed
 * unless VELMAROND_KEEP_TEST_DB is set.
 */
#include "tests/support/TestSupport.h"

#include "store/DataModule.h"

#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

void ScriptedUi::message(const QString& text, const QString&) { messages << text; }

bool ScriptedUi::question(const QString& text, const QString&)
{
    questions << text;
    // An exhausted queue answers "no", but the question is still recorded.
    if (answers.empty())
        return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

int ScriptedUi::choice(const QString& text, const QStringList& buttons, const QString&)
{
    choices << text;
    choiceButtons << buttons;
    // Without a scripted answer the last button is chosen; an empty button list gives -1.
    if (choiceAnswers.empty())
        return int(buttons.size()) - 1;
    const int a = choiceAnswers.front();
    choiceAnswers.pop_front();
    return a;
}

bool ScriptedUi::inputText(const QString& caption, const QString&, QString& value, bool)
{
    inputs << caption;
    if (inputAnswers.empty())
        return false;
    // value is changed only when an answer exists; otherwise the box counts as cancelled and keeps
    // its text.
    value = inputAnswers.front();
    inputAnswers.pop_front();
    return true;
}

QString ScriptedUi::openFileName(const QString&, const QString&)
{
    if (fileAnswers.empty())
        return {};
    const QString f = fileAnswers.front();
    fileAnswers.pop_front();
    return f;
}

// Save dialogs draw from the same fileAnswers queue as open dialogs, in call order.
QString ScriptedUi::saveFileName(const QString& c, const QString&, const QString& f) { return openFileName(c, f); }
void ScriptedUi::showError(const QString& text) { errors << text; }

int ScriptedUi::runModal(QDialog& dialog) { return modal ? modal(dialog) : dialog.exec(); }

namespace {
// Shared by every TestProgramFolder in the process and never reset, so the node choice depends on
// how many folders were made before.
int workstation = 0;
}

QStringList TestServer::nodes()
{
    const QStringList n = qEnvironmentVariable("VELMAROND_TEST_DB_NODES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return n.isEmpty() ? QStringList{server()} : n;
}

void TestServer::nextWorkstation() { ++workstation; }

QString TestServer::otherServer()
{
    const QStringList n = qEnvironmentVariable("VELMAROND_TEST_DB_NODES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    // With nodes A,B,C and workstation 1, server() gives B and otherServer() gives C; with
    // workstation 2, C and A.
    return n.isEmpty() ? server() : n[(workstation + 1) % n.size()];
}

QString TestServer::server()
{
    const QStringList n = qEnvironmentVariable("VELMAROND_TEST_DB_NODES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!n.isEmpty())
        return n[workstation % n.size()];
    const QString s = qEnvironmentVariable("VELMAROND_TEST_DB");
    // Records a test failure but still returns an address, so callers carry on and fail at
    // connecting.
    if (s.isEmpty()) {
        ADD_FAILURE() << "VELMAROND_TEST_DB is not set: run the tests through scripts/test.sh, "
                         "which starts the private database server";
        return QStringLiteral("127.0.0.1:1");
    }
    return s;
}

void onNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    // A modal window already open when this is called is ignored; only a different one triggers
    // act.
    QWidget* before = QApplication::activeModalWidget();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, before] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == before)
            return;
        timer->stop();
        // deleteLater because the timer is still running this slot; it fires until a new modal
        // appears, with no time limit.
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

QString TestServer::caseKeepingServer() { return qEnvironmentVariable("VELMAROND_TEST_DB_CASE_KEEPING"); }

ConnectionEntry TestServer::entry(const QString& password, const QString& srv)
{
    ConnectionEntry e;
    e.name = QStringLiteral("Test");
    e.server = srv.isEmpty() ? server() : srv;
    e.user = QStringLiteral("velmarond");
    e.password = password;
    e.hasServer = e.hasUser = e.hasPassword = true;
    return e;
}

QString TestServer::uniqueDatabaseName(const QString& tag)
{
    static int counter = 0;
    QString t = tag.toLower();
    t.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    // Tag "My-Test" in a process 4242, on the first call, gives "vt_my_test_4242_1"; the tag is
    // cut to 20 characters after cleaning.
    return QStringLiteral("vt_%1_%2_%3").arg(t.left(20)).arg(QCoreApplication::applicationPid()).arg(++counter);
}

void TestServer::dropDatabase(const QString& name, const QString& srv)
{
    // The connection name is unique per database. The handle lives in the inner scope so it is
    // destroyed before removeDatabase, which Qt expects.
    const QString conn = QStringLiteral("drop_") + name;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn);
        const ConnectionEntry e = entry(QStringLiteral("velmarond"), srv);
        db.setHostName(e.host());
        db.setPort(e.port());
        db.setUserName(e.user);
        db.setPassword(e.password);
        if (db.open()) {
            QSqlQuery q(db);
            // Errors are ignored: a database that cannot be dropped, or a server that cannot be
            // reached, does not fail the test.
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

static void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = to + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(dst).path());
        QFile::copy(src, dst);
        // Each copy becomes readable and writable by its owner only, so tests can overwrite
        // delivered files.
        QFile(dst).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
}

TestProgramFolder::TestProgramFolder(const QString& tag)
{
    copyTree(QStringLiteral(VELMAROND_SOURCE_DIR "/data"), dir_.path());
    // Advanced before entry() below, so Connection.txt names this folder's own node.
    TestServer::nextWorkstation();
    dbName_ = TestServer::uniqueDatabaseName(tag);
    Settings s(path(QStringLiteral("Settings.ini")));
    s.setDatabaseName(dbName_);
    writeFile(QStringLiteral("Connection.txt"), (TestServer::entry().toLine() + QLatin1Char('\n')).toUtf8());
}

// VELMAROND_KEEP_TEST_DB=1 keeps each test's database and names it on standard error, so the
// command-line tool of two builds can be run on the same data (tools/compare-outputs.sh).
TestProgramFolder::~TestProgramFolder()
{
    if (qEnvironmentVariableIsSet("VELMAROND_KEEP_TEST_DB"))
        std::fprintf(stderr, "kept test database %s\n", qPrintable(dbName_));
    else
        TestServer::dropDatabase(dbName_);
}

QString TestProgramFolder::path(const QString& rel) const { return ProgramFolder(dir_.path()).path(rel); }

void TestProgramFolder::writeFile(const QString& rel, const QByteArray& content)
{
    const QString p = path(rel);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    // ASSERT_TRUE returns from this void function, so nothing is written when the open fails.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << p.toStdString();
    f.write(content);
    // As an installation keeps it: the connection list holds passwords.
    if (rel == QLatin1String("Connection.txt"))
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

QByteArray TestProgramFolder::readFile(const QString& rel) const
{
    QFile f(path(rel));
    // A missing or unreadable file reads as empty.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// folder is declared before ctx, so it is built first and the paths and database name below
// already exist.
TestContext::TestContext(const QString& tag) : folder(tag)
{
    ctx.ui = &ui;
    ctx.folder = ProgramFolder(folder.root());
    ctx.settings = Settings(folder.path(QStringLiteral("Settings.ini")));
    ctx.databaseName = folder.databaseName();
}

void TestContext::open()
{
    // The language file is loaded here, not in the constructor, so tests can add sections
    // (ensureEditorLanguage) before open().
    ctx.language = LanguageTable::load(folder.path(QStringLiteral("Language/Vemar.ini")));
    ctx.connection = TestServer::entry();
    ctx.data = std::make_unique<DataModule>(ctx);
    const BootstrapReport r = ctx.data->bootstrap();
    ASSERT_TRUE(r.ok) << r.serverError.toStdString();
    ctx.impactLabel = ctx.language.section(QStringLiteral("AnaMenuFRM")).text(119);
}

void TestContext::exec(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(ctx.data->db());
    // Values bind positionally, in the order of the '?' marks.
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : binds)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QVariant TestContext::scalar(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(ctx.data->db());
    if (!q.prepare(sql)) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return {};
    }
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    // Returns a null value when the query gives no row and also after a recorded failure.
    return q.next() ? q.value(0) : QVariant();
}
