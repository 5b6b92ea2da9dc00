#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

class ProgressSink;
class QSqlDatabase;

// The first-point scan of the movement list: each reading of a patroller that follows a
// reading of a first-point checkpoint (Nokta.IlkNokta not "H") by the same patroller gets that
// reading as its round start, and the round's latest reading so far keeps the elapsed time
// (Sure) while the one that held it before gives it up.
//
// In two parts: decide() is the rule, a pure function of the loaded rows and checkpoints (no
// database); run() selects the rows once, calls decide() and stores the changed columns in one
// transaction, so that a failure leaves every row as it was.
namespace FirstPointScan {

// One checkpoint as the scan needs it, in the table's order (by record number): the first
// checkpoint of a name decides whether a reading of that name is a first point.
struct Checkpoint {
    QString name;       // Adi; a NULL name is the empty text
    QString firstPoint; // IlkNokta; a first point unless it is exactly "H" (NULL and "" are)
};

// One GcData row: what finds it and orders it, and the round columns the scan rewrites. A
// null QString or an invalid QDateTime is NULL in the table.
struct Row {
    qint64 kimlik = 0;
    bool hasKayitno = false;
    qint64 kayitno = 0;   // the patroller's record number
    QString nokta;
    QDateTime tarih;      // the reading's date
    QString saat;         // the reading's time, HH:MM
    bool hasZaman = false;
    double zaman = 0;
    // The round columns.
    QDateTime tarihBasla;
    QString saatBasla;
    bool hasSaatBaslaN = false;
    double saatBaslaN = 0;
    QDateTime devriyeTarih;
    QString sure;
};

// The columns of a row that the scan changed.
enum Column : unsigned {
    TarihBasla = 1u << 0,
    SaatBasla = 1u << 1,
    SaatBaslaN = 1u << 2,
    DevriyeTarih = 1u << 3,
    Sure = 1u << 4,
    RoundStart = TarihBasla | SaatBasla | SaatBaslaN | DevriyeTarih,
};

struct Change {
    int row = 0;            // index into Outcome::rows (and the rows given to decide())
    unsigned columns = 0;   // Column bits
};

struct Outcome {
    QVector<Row> rows;        // every given row, with its values after the scan
    QVector<Change> changes;  // the rows whose stored values differ, by record number
    int moved = 0;            // rows whose round start changed
};

// The scan over the readings dated from..to (Tarih, both days whole). `rows` must hold those
// readings and every row whose round start (DevriyeTarih) lies in from..to: those are the rows
// a round start found in the range can give up its elapsed time to. Rows are visited per
// patroller in time order (Kayitno, Zaman, record number); a reading is found again by
// patroller, date and time (the lowest record number of equal ones); of the readings of the
// same round start before it, the latest (the highest record number among equal times) gives
// up its elapsed time. A cleared Sure becomes NULL, or stays "" when it was "".
Outcome decide(const QVector<Checkpoint>& checkpoints, QVector<Row> rows, const QDate& from, const QDate& to);

// What run() did.
struct Summary {
    int scanned = 0;   // readings of the range
    int moved = 0;     // rows whose round start changed
    int updated = 0;   // rows written (a round start or an elapsed time changed)
};

// Selects the range's rows and the checkpoints, decides, and stores the changed columns in one
// transaction on `db` (committed, or rolled back and DbError thrown). `rowsPerStatement` is how
// many rows one update statement changes.
Summary run(QSqlDatabase& db, const QDate& from, const QDate& to, ProgressSink& progress, int rowsPerStatement = 500);
}
