/*
 * Turns a RecordRefusal into the user-facing message taken from the language table. Refusals from
 * the tour tables read the "TurTanimFRM" section. Refusals from other tables read "OlayFRM",
 * "NoktaFRM" or "DevriyeFRM", chosen by table, and "olay" uses its own text offsets. A non-refusal
 * or an unhandled rule returns "".
 */
#include "store/ui/RecordRefusalText.h"

#include "base/LanguageTable.h"

QString recordRefusalText(const LanguageTable& language, const RecordRefusal& r)
{
    using namespace RecordRefusalOffsets;
    using Rule = RecordRefusal::Rule;
    if (!r.refused())
        return QString();
    // Both tour tables share one section and one set of rules.
    if (r.table == QLatin1String("turtanim") || r.table == QLatin1String("tursaat")) {
        const TextSection texts = language.section(QStringLiteral("TurTanimFRM"));
        switch (r.rule) {
        case Rule::TourNameMissing: return texts.text(kTourNameMissing);
        case Rule::HourAbove23: return texts.text(kHourAbove23);
        case Rule::StartTimeMissing: return texts.text(kStartTimeMissing);
        default: break;
        }
        return QString();
    }
    const bool olay = r.table == QLatin1String("olay");
    // Any table other than "olay" or "nokta" falls back to the "DevriyeFRM" section.
    const QString window = olay ? QStringLiteral("OlayFRM")
                           : r.table == QLatin1String("nokta") ? QStringLiteral("NoktaFRM")
                                                               : QStringLiteral("DevriyeFRM");
    const TextSection texts = language.section(window);
    switch (r.rule) {
    case Rule::CardUsed:
        // The text is built as first text, space, otherName, space, second text, so the other
        // record's name sits between the two parts.
        return texts.text(olay ? kOlayCardUsedFirst : kCardUsedFirst) + QLatin1Char(' ') + r.otherName +
               QLatin1Char(' ') + texts.text(olay ? kOlayCardUsedSecond : kCardUsedSecond);
    case Rule::CardMissing: return texts.text(olay ? kOlayCardMissing : kCardMissing);
    case Rule::ImpactCard: return texts.text(olay ? kOlayImpactCardRefused : kImpactCardRefused);
    default: break;
    }
    return QString();
}
