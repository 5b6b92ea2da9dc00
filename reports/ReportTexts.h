#pragma once
#include <QString>

struct AppContext;

// The text at `offset` of a window's language section, or `fallback` when the language
// file has no such section or line. The section becomes the current one.
QString sectionText(AppContext& ctx, const QString& windowName, int offset, const QString& fallback);
