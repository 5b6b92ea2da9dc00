#pragma once
#include <QString>

struct AppContext;

// Opens a page of the program folder's Help_Turkish folder in the desktop's browser (a file
// URL, no shell, no command line). A missing page is said plainly.
void openHelpPage(AppContext& ctx, const QString& page);
