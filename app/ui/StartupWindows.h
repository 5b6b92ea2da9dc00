#pragma once
#include "app/Startup.h"

class QWidget;
struct AppContext;

// The start-up hooks that show windows: the connection chooser, the connection list editor
// (offered when the database cannot be reached) and the company window.
StartupHooks windowStartupHooks(AppContext& ctx, QWidget* parent);
