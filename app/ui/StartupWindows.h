#pragma once
#include "app/Startup.h"

class QWidget;
struct AppContext;

// The start-up hooks that show windows: the connection chooser and the company window.
StartupHooks windowStartupHooks(AppContext& ctx, QWidget* parent);
