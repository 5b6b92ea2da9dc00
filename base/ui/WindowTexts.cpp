/*
 * Every text a window reads passes through read(), the one place a LanguageError is caught. The
 * first such error sets stopped_, after which at(), set() and apply() stop reading and fall back,
 * so each WindowTexts object shows the error at most once.
 */
#include "base/ui/WindowTexts.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"

WindowTexts::WindowTexts(const AppContext& ctx, const QString& windowName)
    : WindowTexts(ctx.ui, ctx.language.section(windowName))
{
}

bool WindowTexts::read(int offset, QString& text)
{
    if (stopped_)
        return false;
    try {
        text = section_.text(offset);
        return true;
    } catch (const LanguageError& e) {
        stopped_ = true;
        // Without an interface the error only stops the reading.
        if (ui_)
            ui_->showError(QString::fromUtf8(e.what()));
        return false;
    }
}

QString WindowTexts::at(int offset, const QString& designed)
{
    QString text;
    return read(offset, text) ? text : designed;
}

void WindowTexts::set(int offset, const Setter& put)
{
    QString text;
    if (read(offset, text))
        put(text);
}

void WindowTexts::apply(std::initializer_list<std::pair<int, Setter>> setters)
{
    for (const auto& [offset, put] : setters)
        set(offset, put);
}
