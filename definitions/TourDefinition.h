#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

struct AppContext;
class Dataset;
class DataModule;

struct TourStart {
    QString saat;        // TurSaat.Saat
    double saatNum = 0;  // TurSaat.SaatNum
};

struct TourPosition {
    double sirano = 0;   // TurNoktalar.Sirano
    QString nokta;       // empty while no checkpoint is assigned
};

// A tour as stored: the TurTanim row with its start times (TurSaat) and checkpoint positions
// (TurNoktalar) in table order, empty positions included.
struct TourDefinition {
    qint64 kayitno = 0;  // 0: no tour of that name
    QString adi;
    double baslaTol = 0, bitTol = 0;
    QString enFazla;
    QString sirali;
    QVector<TourStart> starts;        // table order
    QVector<TourPosition> positions;  // table order, empty positions included

    // The tour of that name (the first in table order); kayitno 0 when there is none.
    // A start time stored without its minute value is measured from its text.
    static TourDefinition load(DataModule& data, const QString& name);
    // The tour names, table order.
    static QStringList names(DataModule& data);
};

// The editing behind the tour window: the tours (TurTanimQ), the start times (TurSaatQ) and
// checkpoint positions (TurNoktalarQ) of the current tour, and all checkpoints (NoktaQ). It
// keeps the three tour tables consistent: positions 1..N after a store, start times and
// positions removed with their tour.
class TourEditor {
public:
    explicit TourEditor(AppContext& ctx);

    Dataset& tours();
    Dataset& startTimes();
    Dataset& positions();
    Dataset& checkpoints();

    // Opens the four datasets afresh (the window's creation).
    void open();
    // Reopens the start times and positions for the tour that is current now.
    void reloadDetails();
    // The current tour's number as text ("" when there is no current tour). While a new tour
    // is being inserted it is the number that tour was given.
    QString tourNumber() const;
    // True when the start times and positions shown belong to another tour than the current
    // one (a new tour was begun by typing, the current row moved, ...).
    bool detailsStale() const { return tourNumber() != loadedKey_; }

    // The position builder: with a count N, positions 1..N exist for the current tour
    // afterwards (new ones empty, existing ones keep their checkpoint) and none above N.
    // An empty count leaves the positions as they are. Throws std::invalid_argument for a
    // count that is not a whole number.
    void buildPositions(const QString& countText);

    // Deletes the current tour with its start times and positions after the question
    // "Kayıtı Silmek İstediğinizden Eminmisiniz?"; any answer but yes deletes nothing.
    // Returns true when the tour was deleted.
    bool deleteTour();

    // Gives up the pending change of the current tour. When it was a new tour, start times
    // (and positions) already stored under the number it had been given are removed too, so
    // they cannot attach themselves to the next new tour, which gets the same number.
    void cancelTour();

    // ">": the selected checkpoint goes into the current position, which is stored; the
    // position list moves to the next position (staying on the last). "<": the current
    // position is emptied and stored; the list moves to the previous position. Both say why
    // and do nothing when the tour has no positions (or no checkpoint is selected).
    bool assignCheckpoint();
    bool clearPosition();

    // The current tour as stored (TourDefinition::load of its name): what the reports see.
    TourDefinition stored() const;

    // The window closes: pending changes of the tour, its start times and positions are
    // given up (a cancelled new tour as in cancelTour).
    void closeAll();

private:
    void removeDetails(const QString& key);
    AppContext& ctx_;
    QString loadedKey_;
};
