#pragma once
#include <QString>
#include <QtGlobal>

class Dataset;
class QSqlDatabase;

// Record keys and uniqueness rules, hung on the data module's datasets so that every window
// and every piece of code that stores through them gets them:
//  - after insert: a new row gets the highest existing record number plus 1 (Kayitno, or
//    KIMLIK for movement rows); gaps are not reused. A new tour start time takes the Kayitno
//    of the current tour as its Kod.
//  - before post: patrol staff, checkpoints and event cards refuse a card another row of the
//    same table has, a row without a card, and the reader's impact card FFCCCCAAAA (every
//    shock is a reading of it); a tour needs a name; a tour start time needs
//    a time with an hour of at most 23, and gets its minutes after midnight in SaatNum.
// A refusing rule shows nothing: it keeps its reason on the dataset (Dataset::refusal: which
// rule, which table, the other row's name for a used card), and the window that stored turns it
// into the text of the rule's editor (recordRefusalText in store/ui). A refused store leaves the
// row in editing (Dataset::post returns false); an hour above 23 discards the pending change.
namespace RecordRules {

// The datasets the rules hang on, and the connection their own look-ups (the card check, the
// key statements) run on. The data module hands them over when it creates its datasets; the
// rules keep the references for the datasets' lifetime.
struct Datasets {
    Dataset& devriye;    // DevriyeQ
    Dataset& nokta;      // NoktaQ
    Dataset& olay;       // OlayQ
    Dataset& terminal;   // TerminalQ
    Dataset& harita;     // HaritaQ
    Dataset& aralik;     // AralikQ
    Dataset& turTanim;   // TurTanimQ
    Dataset& turSaat;    // TurSaatQ
    QSqlDatabase* db;
};

// Hangs the rules on DevriyeQ, NoktaQ, OlayQ, TerminalQ, HaritaQ, AralikQ, TurTanimQ, TurSaatQ.
void install(const Datasets& d);

// The next record number of a table, by its key statement on a statement of its own: highest
// existing plus 1, 1 for an empty table. `table` is one of devriye, nokta, olay, terminal,
// harita, gcdata, turtanim (letter case ignored). Throws DbError on a database failure.
qint64 nextKey(QSqlDatabase& db, const QString& table);

// Minutes after midnight of a tour start time "HH:MM" (first two characters × 60 + fourth
// and fifth); throws std::runtime_error when they are not digits.
int startTimeMinutes(const QString& saat);

}
