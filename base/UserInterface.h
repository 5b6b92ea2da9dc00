#pragma once
#include <QString>
#include <QStringList>

class QDialog;

// Every message box, question, input box, file dialog and the general error display go
// through this interface. The windows implement it with Qt dialogs, the command-line tool
// prints to the terminal, and tests answer it from a script.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // An information message ("ok", a refusal of a record rule, ...).
    virtual void message(const QString& text, const QString& caption = QString()) = 0;
    // A yes/no question; true is yes.
    virtual bool question(const QString& text, const QString& caption = QString()) = 0;
    // A message with a button for each of `buttons`, in order; returns the index of the one
    // chosen. The last button is the way out: closing the box (Escape, the title bar) chooses
    // it too. An interface that cannot offer buttons shows the text and returns the last.
    virtual int choice(const QString& text, const QStringList& buttons, const QString& caption = QString())
    {
        message(text, caption);
        return int(buttons.size()) - 1;
    }
    // The one-line input box. Returns false when cancelled; a password box hides what is typed.
    virtual bool inputText(const QString& caption, const QString& prompt, QString& value,
                           bool password = false) = 0;
    // File dialogs; an empty result means cancelled.
    virtual QString openFileName(const QString& caption, const QString& filter) = 0;
    virtual QString saveFileName(const QString& caption, const QString& suggested, const QString& filter) = 0;
    // The general error display: an operation ended with an unexpected error.
    virtual void showError(const QString& text) = 0;
    // Runs a modal window and returns its result (QDialog::DialogCode or the value it was
    // closed with). The windows exec() it; tests look at it instead of blocking.
    virtual int runModal(QDialog& dialog) = 0;
};

// Progress of a long operation (download, processing, reports): a gauge in a window,
// a bar on the terminal.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void start(int maximum, const QString& label = QString()) = 0;
    virtual void step(int position) = 0;
    virtual void finish() = 0;
};

class NullProgress : public ProgressSink {
public:
    void start(int, const QString& = QString()) override {}
    void step(int) override {}
    void finish() override {}
};
