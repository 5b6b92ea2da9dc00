/*
 * Picks the language file from the argument or the General/Language setting and keeps the built-in
 * captions in step with it; the constructor and destructor are defaulted here.
 */
#include "base/AppContext.h"


AppContext::AppContext() = default;
AppContext::~AppContext() = default;

void AppContext::chooseLanguage(const QString& fromArgument)
{
    QString name = fromArgument.trimmed();
    if (name.isEmpty())
        name = settings.language().trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("Turkish"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("Vemar"), Qt::CaseInsensitive) == 0)
        languageFile = QStringLiteral("Language/Vemar.ini");
    else if (name.compare(QLatin1String("English"), Qt::CaseInsensitive) == 0)
        languageFile = QStringLiteral("Language/English.ini");
    else
        languageFile = QStringLiteral("Language/") + name + QStringLiteral(".ini");
    // Must follow the assignment above, since englishLanguage reads languageFile.
    builtInTexts = BuiltInTexts(englishLanguage());
}
