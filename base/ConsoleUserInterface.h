#pragma once
#include "base/UserInterface.h"

#include <cstdio>
#include <optional>

// The command-line tool's answer to messages and questions: messages go to standard
// output, errors to standard error, questions take a preset answer (--yes / --no) or, when
// none was given, are refused so that nothing irreversible happens unasked.
class ConsoleUserInterface : public UserInterface {
public:
    // Quiet (velmarond-cli --quiet, for cron and timers): messages and questions print nothing;
    // errors still go to standard error. Progress bars are told by their owner (ConsoleProgress).
    bool quiet = false;

    std::optional<bool> presetAnswer;
    int errorCount = 0;
    QStringList questionsAsked;

    void message(const QString& text, const QString& caption = QString()) override;
    bool question(const QString& text, const QString& caption = QString()) override;
    bool inputText(const QString& caption, const QString& prompt, QString& value, bool password = false) override;
    QString openFileName(const QString& caption, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& suggested, const QString& filter) override;
    void showError(const QString& text) override;
    // The command-line tool opens no windows: a window asked for is rejected unseen.
    int runModal(QDialog& dialog) override;
};

// A text progress bar on standard error: "label [#####     ]  50% 3600/7200". It is drawn only
// on a terminal: redrawn in place with carriage returns, it would fill a log, a pipe or the
// journal with lines of bars.
class ConsoleProgress : public ProgressSink {
public:
    // A quiet bar (velmarond-cli --quiet) draws nothing.
    explicit ConsoleProgress(bool quiet, std::FILE* out = stderr);
    void start(int maximum, const QString& label = QString()) override;
    void step(int position) override;
    void finish() override;

private:
    void draw(int position);
    std::FILE* out_;
    bool quiet_ = false;
    bool terminal_ = false;
    int max_ = 0;
    int lastPercent_ = -1;
    QString label_;
};
