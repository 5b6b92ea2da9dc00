/*
 * Answers the program's messages, questions and dialogs on the console and draws a progress bar
 * there. Each printed line goes out as UTF-8 through printLine. Questions take presetAnswer or are
 * refused, dialogs and file choosers give nothing, and errors are counted. The bar is redrawn only
 * when its whole percentage changes: start resets it, step redraws it, and finish completes it and
 * ends its line.
 */
#include "base/ConsoleUserInterface.h"

#include <QTextStream>

#include <unistd.h>

static void printLine(std::FILE* f, const QString& s)
{
    const QByteArray b = s.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fputc('\n', f);
    // Each line is flushed at once, so it appears even when the stream is a pipe or a file.
    std::fflush(f);
}

void ConsoleUserInterface::message(const QString& text, const QString& caption)
{
    if (quiet)
        return;
    printLine(stdout, caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
}

bool ConsoleUserInterface::question(const QString& text, const QString& caption)
{
    // The question is recorded however it is answered, quiet or not.
    questionsAsked << text;
    const QString q = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
    if (presetAnswer) {
        if (!quiet)
            printLine(stdout, q + (*presetAnswer ? QStringLiteral(" -> yes") : QStringLiteral(" -> no")));
        return *presetAnswer;
    }
    if (!quiet)
        printLine(stdout, q + QStringLiteral(" -> no (give --yes or --no to answer)"));
    // Without a preset answer the question is refused.
    return false;
}

bool ConsoleUserInterface::inputText(const QString&, const QString&, QString&, bool)
{
    // The caller's value is left as it was.
    return false;
}

QString ConsoleUserInterface::openFileName(const QString&, const QString&) { return {}; }
QString ConsoleUserInterface::saveFileName(const QString&, const QString&, const QString&) { return {}; }

void ConsoleUserInterface::showError(const QString& text)
{
    // Errors are counted even in quiet mode.
    ++errorCount;
    printLine(stderr, QStringLiteral("error: ") + text);
}

// Whether the stream is a terminal is fixed here: a null stream or one that is not a terminal
// makes every draw and finish return at once.
ConsoleProgress::ConsoleProgress(bool quiet, std::FILE* out)
    : out_(out), quiet_(quiet), terminal_(out && ::isatty(::fileno(out)) == 1)
{
}

void ConsoleProgress::start(int maximum, const QString& label)
{
    max_ = maximum;
    label_ = label;
    // The -1 makes the first draw at 0% differ from the last percentage, so it is not skipped.
    lastPercent_ = -1;
    draw(0);
}

void ConsoleProgress::step(int position) { draw(position); }

void ConsoleProgress::finish()
{
    if (quiet_ || !terminal_)
        return;
    draw(max_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void ConsoleProgress::draw(int position)
{
    if (quiet_ || !terminal_)
        return;
    // The product is taken in 64 bits so a large maximum cannot overflow. For position 3600 of
    // 7200 this gives 50; a maximum of 0 gives 100. The position is clamped only for the
    // percentage and is printed as given.
    const int percent = max_ > 0 ? int(qint64(qBound(0, position, max_)) * 100 / max_) : 100;
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    const int width = 30;
    // At 50% this gives 50 × 30 / 100 = 15 hashes and 15 spaces.
    const int filled = percent * width / 100;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char(' '));
    // The leading carriage return puts the cursor back at the start of the line, so each draw
    // overwrites the last.
    const QString line = QStringLiteral("\r%1 [%2] %3% %4/%5")
                             .arg(label_, bar).arg(percent, 3).arg(position).arg(max_);
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), out_);
    std::fflush(out_);
}

int ConsoleUserInterface::runModal(QDialog&) { return 0; }   // QDialog::Rejected
