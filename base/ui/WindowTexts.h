#pragma once
#include "base/AppContext.h"
#include "base/UserInterface.h"

#include <functional>
#include <initializer_list>
#include <utility>

// Puts a window's texts from its language section on its controls. The section becomes the
// current one. An offset past the end of the file stops the application of texts with the
// general error display; the texts set before it stay, the rest keep their built-in captions.
inline void applyWindowTexts(AppContext& ctx, const QString& windowName,
                             std::initializer_list<std::pair<int, std::function<void(const QString&)>>> setters)
{
    const int section = ctx.useSection(windowName);
    try {
        for (const auto& [offset, set] : setters)
            set(ctx.language.text(section, offset));
    } catch (const LanguageError& e) {
        if (ctx.ui)
            ctx.ui->showError(QString::fromUtf8(e.what()));
    }
}
