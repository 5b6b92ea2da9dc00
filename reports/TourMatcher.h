#pragma once
#include "definitions/TourDefinition.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QAtomicInt>
#include <QVariant>
#include <QtNumeric>
#include <QVector>

#include <functional>
#include <utility>

// The matching of a tour against the movements, in memory: no database, no windows. Given the
// movement rows of the report range and the tour, it builds the scratch rows (one per reading
// and checked name, and the rows the schedule adds), the counters and the listing's order.
// Deterministic: the same input gives the same rows in the same order.
namespace TourMatching {

enum class ReportKind { Tour, Unchecked };

// Texts taken from the calling window's language section.
struct TourTexts {
    QString notPerformed;    // Devriye of rows for an occurrence nobody walked
    QString uncheckedLabel;  // Aciklama of every added row (tour report only)
    QString noTourMessage;   // shown when no tour is selected
    // The tour's rules printed on the page: the tolerances (%1 early, %2 late, in minutes), the
    // longest duration (%1), no duration limit, checkpoints in order, any order, and the sizes
    // (%1 checkpoints, %2 start times).
    QString rulesTolerance = QStringLiteral("Tolerans: erken %1 dk, geç %2 dk");
    QString rulesLongest = QStringLiteral("En fazla %1");
    QString rulesNoLimit = QStringLiteral("Süre sınırı yok");
    QString rulesOrdered = QStringLiteral("Noktalar sıralı");
    QString rulesAnyOrder = QStringLiteral("Sıra serbest");
    QString rulesSizes = QStringLiteral("%1 nokta, %2 başlangıç saati");
};

// One movement row of the range (GcData without events), in the order Kayitno, Tarih, Zaman.
struct Movement {
    QString adi, soyadi, nokta;
    QDate tarih;                // the reading's date
    QString saat;
    QVariant girisNum;          // null: empty
    QVariant kayitno;           // the patroller's number; null: none
    QDate tarihBasla;
    QString saatBasla;
    double zaman = 0;
};

// The last reading (max Zaman) of a round, found beyond the selected rows: a round that goes
// on past the range end, or has readings of another pen.
struct RoundEnd {
    QVariant kayitno;
    QDate tarihBasla;
    QString saatBasla;
    double zaman = 0;
};

// A text a report repeats on many rows (a patroller's name, a checkpoint, a time): one
// pointer to an immutable, reference-counted text instead of a QString's three words, so
// equal texts made once are shared by every row that shows them. Reads as a const QString&.
class SharedText {
public:
    SharedText() = default;
    SharedText(const QString& text) : d_(text.isNull() ? nullptr : new Node{QAtomicInt(1), text}) {}
    SharedText(const SharedText& o) : d_(o.d_) { if (d_) d_->ref.ref(); }
    SharedText(SharedText&& o) noexcept : d_(o.d_) { o.d_ = nullptr; }
    SharedText& operator=(const SharedText& o)
    {
        SharedText copy(o);
        std::swap(d_, copy.d_);
        return *this;
    }
    SharedText& operator=(SharedText&& o) noexcept
    {
        std::swap(d_, o.d_);
        return *this;
    }
    ~SharedText()
    {
        if (d_ && !d_->ref.deref())
            delete d_;
    }
    const QString& str() const { return d_ ? d_->text : nullText(); }
    operator const QString&() const { return str(); }
    bool isNull() const { return !d_; }
    bool isEmpty() const { return str().isEmpty(); }
    qsizetype size() const { return str().size(); }
    friend bool operator==(const SharedText& a, const SharedText& b) { return a.d_ == b.d_ || a.str() == b.str(); }
    friend bool operator!=(const SharedText& a, const SharedText& b) { return !(a == b); }
    friend bool operator==(const SharedText& a, const QString& b) { return a.str() == b; }
    friend bool operator!=(const SharedText& a, const QString& b) { return a.str() != b; }
    friend bool operator==(const QString& a, const SharedText& b) { return a == b.str(); }
    friend bool operator!=(const QString& a, const SharedText& b) { return a != b.str(); }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == QString::fromUtf8(b); }

private:
    struct Node {
        QAtomicInt ref;
        const QString text;
    };
    static const QString& nullText()
    {
        static const QString none;
        return none;
    }
    Node* d_ = nullptr;
};

// A number that may be empty (NULL in the scratch table), in one double: NaN is empty.
class OptionalNumber {
public:
    OptionalNumber() = default;
    OptionalNumber(double v) : v_(v) {}
    OptionalNumber(const QVariant& v) : v_(v.isNull() ? qQNaN() : v.toDouble()) {}
    bool isNull() const { return qIsNaN(v_); }
    double toDouble() const { return isNull() ? 0.0 : v_; }
    // As a QVariant: a double, or a null double when empty.
    operator QVariant() const { return isNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(v_); }

private:
    double v_ = qQNaN();
};

// One scratch row as the run builds it. Compact: a year's report holds half a million of
// them; the texts are shared among the rows (see SharedText) and the numbers are plain.
struct ScratchRow {
    double kayitno = 0;
    SharedText terminal, devriye, nokta;
    QDate tarih;
    SharedText saat;
    OptionalNumber girisNum;    // empty: NULL
    QDate tarihBasla;
    SharedText saatBasla;
    OptionalNumber saatBaslaN;  // empty unless SaatBasla is exactly five characters
    SharedText bilgi;           // "*OK*" on reading rows, empty (null) on added rows
    double zaman = 0;
    // Tour report only.
    SharedText aciklama, sure;
    OptionalNumber sira;
    bool reading = false;
    // What a reader of the tour report should see at once (the row's colour): an occurrence
    // nobody walked, a checkpoint its round did not read, a reading out of order, the last
    // reading of a round that ran too long. Set only by the tour report.
    enum class Mark : quint8 { None, Missed, Unchecked, OrderError, OverLimit };
    Mark mark = Mark::None;
};

struct Counters {
    int readings = 0;       // Memo30
    int orderErrors = 0;    // Memo32
    int overLimit = 0;      // Memo37
    int unchecked = 0;      // Memo29
    int notPerformed = 0;   // Memo28
    // Occurrences in the range whose tolerance window had not closed when the report ran
    // and that nobody had walked yet: neither walked nor missed, left out of the rows.
    int notYetDue = 0;
};

struct MatchInput {
    ReportKind kind = ReportKind::Tour;
    TourDefinition tour;
    QVector<Movement> movements;     // consumed by match()
    QVector<RoundEnd> roundEnds;     // tour report only
    QHash<QString, int> checked;     // full name ("ADI SOYADI") -> how many checked items carry it
    QString pen = QStringLiteral("0");   // the Terminal text of every row (cut to 20)
    double startMin = 0, endMin = 0; // the range in minutes since 30.12.1899
    QDate firstDay, lastDay;         // the days whose schedule is expanded
    QString notPerformed, uncheckedLabel;
    // When the report runs, in minutes since 30.12.1899 (the caller's clock). An occurrence
    // whose window (start time + late tolerance, inclusive) reaches now or later and that no
    // round has walked yet is not yet due: no rows, counted in Counters::notYetDue. One that
    // a round already walked stays walked, its unread checkpoints listed as they stand.
    // Infinite: every occurrence is due (a past range replayed, the tests).
    double nowMin = qInf();
    // Tour report: list only the readings of rounds that walked an occurrence of this tour
    // (and the rows the schedule adds); the other rounds' readings are neither stored nor
    // counted.
    bool onlyThisTour = false;
};

struct MatchResult {
    QVector<ScratchRow> rows;     // every row to store, in storing order
    QVector<int> listing;         // indexes into rows, in the listing's order
    Counters counters;
    int occurrences = 0;          // occurrences examined (days × start times)
    int occurrencesInRange = 0;   // of those, scheduled within the range's bounds
    int walked = 0;               // of those in range, walked
};

// Called with the number of movements handled so far, now and then.
using MatchProgress = std::function<void(int)>;

MatchResult match(MatchInput input, const MatchProgress& progress = {});

// Minutes since 30.12.1899 of a date and an "HH:MM" text (time 0 when unreadable).
double zamanOf(const QDate& d, const QString& saat);
// SaatBasla's minutes: hour × 60 + minute of a text of exactly five characters, else null.
QVariant minutesOfStart(const QString& saatBasla);

} // namespace TourMatching
