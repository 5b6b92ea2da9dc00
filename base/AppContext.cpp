#include "base/AppContext.h"


AppContext::AppContext() = default;
AppContext::~AppContext() = default;
