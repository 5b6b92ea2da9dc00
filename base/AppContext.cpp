#include "base/AppContext.h"


AppContext::AppContext() = default;
AppContext::~AppContext() = default;

int AppContext::useSection(const QString& windowName)
{
    currentLanguageSection = language.findSection(windowName);
    return currentLanguageSection;
}
