#pragma once
#include "base/AppContext.h"
#include "base/UserInterface.h"

#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>

// Answers every message, question and input box of the program from a script, and keeps
// what was shown so a test can check it. An error shown through the general error display
// is recorded; tests that expect none assert errors is empty.
class ScriptedUi : public UserInterface {
public:
    QStringList messages, questions, errors, inputs;
    QStringList choices;               // texts of choice(); choiceButtons their buttons
    QList<QStringList> choiceButtons;
    std::deque<bool> answers;          // for question(); missing answers are "no"
    std::deque<int> choiceAnswers;     // for choice(); a missing answer takes the last button
    std::deque<QString> inputAnswers;  // for inputText(); missing answers cancel
    std::deque<QString> fileAnswers;   // for the file dialogs

    void message(const QString& text, const QString& caption = QString()) override;
    bool question(const QString& text, const QString& caption = QString()) override;
    int choice(const QString& text, const QStringList& buttons, const QString& caption = QString()) override;
    bool inputText(const QString& caption, const QString& prompt, QString& value, bool password = false) override;
    QString openFileName(const QString& caption, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& suggested, const QString& filter) override;
    void showError(const QString& text) override;
    // Modal windows: `modal` answers them when set (it sees the window and returns its
    // result); otherwise they run (onNextModal below answers a running one).
    std::function<int(QDialog&)> modal;
    int runModal(QDialog& dialog) override;
};

// Runs `act` on the next modal window that opens (a dialog's exec() would otherwise wait for a
// user). To answer a window that follows, call onNextModal again from inside `act`.
void onNextModal(std::function<void(QWidget*)> act);

// The private test server, from the environment the test script sets:
// VELMAROND_TEST_DB = host:port, user velmarond / velmarond. When the tests run against the
// private cluster, VELMAROND_TEST_DB_NODES = host:port,host:port,... names its nodes in order
// and each workstation of a test (each TestProgramFolder) takes the next node, so that the
// workstations of one test are spread over different nodes.
struct TestServer {
    static QString server();     // "127.0.0.1:33061": the current workstation's node
    // The node after the current workstation's (the same server when there is no cluster):
    // for a second workstation made without a program folder of its own.
    static QString otherServer();
    static QStringList nodes();  // the cluster's nodes; the one server when there is no cluster
    static void nextWorkstation();
    static ConnectionEntry entry(const QString& password = QStringLiteral("velmarond"),
                                 const QString& server = QString());
    // The second server, which keeps the letter case of table names; empty when not running.
    static QString caseKeepingServer();
    // A database name no other test uses; the caller drops it (see TestDatabase).
    static QString uniqueDatabaseName(const QString& tag);
    static void dropDatabase(const QString& name, const QString& server = QString());
};

// A program folder in a temporary directory holding the delivered data files, with
// Settings.ini naming a database of its own and Connection.txt pointing at the test server.
class TestProgramFolder {
public:
    explicit TestProgramFolder(const QString& tag = QStringLiteral("t"));
    ~TestProgramFolder();
    QString root() const { return dir_.path(); }
    QString path(const QString& rel) const;
    QString databaseName() const { return dbName_; }
    void writeFile(const QString& rel, const QByteArray& content);
    QByteArray readFile(const QString& rel) const;

private:
    QTemporaryDir dir_;
    QString dbName_;
};

// A context over a TestProgramFolder with the scripted UI; open() runs the bootstrap.
struct TestContext {
    explicit TestContext(const QString& tag = QStringLiteral("t"));
    TestProgramFolder folder;
    ScriptedUi ui;
    AppContext ctx;
    // Loads the language file, takes the test server's connection and runs the bootstrap.
    // Fails the test when it does not succeed.
    void open();
    // Runs a statement with bound values (test set-up); fails the test on error.
    void exec(const QString& sql, const QVariantList& binds = {});
    // First column of the first row.
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
};
