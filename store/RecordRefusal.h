#pragma once
#include <QString>

// Why a record rule refused to store a row: which rule, for which table, and the values its
// message needs. The rules keep it on the dataset (Dataset::refusal); the window that stored
// turns it into the text of the rule's editor (store/ui/RecordRefusalText.h).
struct RecordRefusal {
    enum class Rule {
        None,              // nothing refused
        CardUsed,          // another row of the same table has the card; otherName names it
        CardMissing,       // the row has no card
        ImpactCard,        // the card is the reader's impact card FFCCCCAAAA
        TourNameMissing,   // a tour without a name
        HourAbove23,       // a tour start time with an hour above 23 (the pending change is discarded)
        StartTimeMissing,  // a tour start time without a time
    };
    Rule rule = Rule::None;
    QString table;       // the table whose rule refused, lower case: devriye, nokta, olay, turtanim, tursaat
    QString otherName;   // CardUsed: Adi of the row that already has the card

    bool refused() const { return rule != Rule::None; }
    bool operator==(const RecordRefusal&) const = default;
};
