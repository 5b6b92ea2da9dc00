#pragma once
#include "base/BuiltInTexts.h"
#include "base/InstanceLock.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QLocalServer;
class QWidget;
class UserInterface;

// Keeps a second window program off a program folder. The first one holds the folder's
// instance lock and listens on a local socket named from the folder and the user; a second
// one started on the same folder says that one runs (and on which computer, for a shared
// folder) and offers to bring its window forward, or only to quit when it runs on another
// computer or as another user.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    // `texts`: the built-in captions of what a second start says, in the chosen language.
    explicit InstanceGuard(const QString& root, BuiltInTexts texts = BuiltInTexts(), QObject* parent = nullptr);
    ~InstanceGuard() override;

    // True when this program may go on: it holds the folder now (or the lock cannot be used
    // at all, which is written on standard error and keeps nothing off). False when another
    // one runs: the user was told, and its window was brought forward when asked.
    bool claim(UserInterface& ui);

    // The window brought forward when a second start asks for it.
    void setWindow(QWidget* window) { window_ = window; }

    // The local socket's name for a program folder: the same folder (by its canonical path)
    // and user give the same name, other folders and users others.
    static QString socketName(const QString& root);
    // Asks the instance listening for `root` to bring its window forward; false when none
    // could be reached.
    static bool bringForward(const QString& root);

    // What the second start says, and its buttons ("Öne Getir" first when offered, "Çık" last).
    static QString runningText(const BuiltInTexts& texts, const QString& root, const InstanceHolder& holder);
    static QStringList runningButtons(const BuiltInTexts& texts, const InstanceHolder& holder);

signals:
    // A second start asked for the window, and it was brought forward.
    void broughtForward();

private:
    void raiseWindow();

    QString root_;
    BuiltInTexts texts_;
    std::unique_ptr<InstanceLock> lock_;
    QLocalServer* server_ = nullptr;
    QPointer<QWidget> window_;
};
