#pragma once
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <stdexcept>

struct AppContext;
class DataModule;
class Dataset;

// A report run stopped: a range text that is not a date and time, a file that cannot be
// written. what() is the text shown to the user.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit ReportError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A range text that is not a date and time. what() keeps the conversion message of the
// command line ("'31.02.2026 00:00' is not a valid date and time"); the windows show
// localized(), the language file's text (RaporlarFRM offset 39) after the quoted text.
class DateTimeTextError : public ReportError {
public:
    explicit DateTimeTextError(const QString& value);
    QString value() const { return value_; }
    QString localized(const AppContext& ctx) const;

private:
    QString value_;
};

// The empty text of the range masks, and their layout: day.month.year hour:minute.
inline constexpr const char kEmptyRangeMask[] = "  .  .       :  ";
inline constexpr const char kRangeMaskFormat[] = "dd.MM.yyyy HH:mm";

// A date-time text of the masks ("10.12.2009 14:35") as a date-time; throws ReportError
// with the conversion message when it is not one.
QDateTime parseRangeText(const QString& text);
// Minutes since 1899-12-30 00:00 (the scale of GcData.Zaman).
double zamanMinutes(const QDateTime& dt);
// Days since 1899-12-30 with the time as the fraction (the scale of the scratch Zaman).
double zamanDays(const QDateTime& dt);

// The range of one run: the two texts as typed and their values in minutes.
// A report's range, converted once where its texts come in (a window's fields, the command
// line's options): the texts as the pages print them, the times, and the times as minutes
// since 1899-12-30 (the scale of GcData.Zaman).
struct ReportRange {
    QString startText, endText;
    QDateTime start, end;
    double startMin = 0, endMin = 0;
    // Converts both texts; throws ReportError before anything is touched.
    static ReportRange convert(const QString& startText, const QString& endText);
    // The defaults of a report window: now minus one day, now (seconds dropped).
    static QPair<QString, QString> defaultTexts(const QDateTime& now);
};

// The elapsed text of two date-time texts (day.month.year hours:minutes): hours of the
// absolute difference with at least two digits, ":", minutes with two. 95 minutes give
// 01:35, 1500 minutes 25:00, 6000 minutes 100:00 (never shortened). Throws ReportError
// when a text is not a date and time.
QString durationText(const QString& a, const QString& b);
QString durationText(const QDateTime& a, const QDateTime& b);

// The checkable name list of a report window: items in list order with their check
// marks, and the item the user last selected (-1: none yet).
class NameList {
public:
    struct Item {
        QString text;
        bool checked = false;
    };
    void fill(const QStringList& texts);   // every item unchecked; no current item
    void checkAll();
    void setChecked(int i, bool on);
    void setCurrent(int i) { current_ = i; }
    int current() const { return current_; }
    const QList<Item>& items() const { return items_; }
    int size() const { return int(items_.size()); }
    // How many checked items carry exactly this text (a row is copied once per item).
    int matches(const QString& text) const;
    QStringList checkedTexts() const;

    // The default selection of a run: with no current item the list is refilled from
    // `all` and every item checked, so a list never opened reports on every name.
    void applyDefaultSelection(const QStringList& all);

private:
    QList<Item> items_;
    int current_ = -1;
};

// When the name list of a window is refilled on receiving the focus.
enum class NameListRefill { Always, WhenNoCurrentItem };

// Names of the lists: ADI + " " + SOYADI of every patroller, ADI of every checkpoint, in
// table order (two equal rows give two items).
QStringList patrollerNames(DataModule& dm);
QStringList checkpointNames(DataModule& dm);

// The pen number of the defaults: the TERMINAL text of the first terminal row (TerminalQ
// is reopened and left on that row); "0" when there is none.
QString defaultPenText(DataModule& dm);
// The pen texts offered by the report windows: "0" (every pen), then the TERMINAL text of
// each terminal row in table order, each once.
QStringList penTexts(DataModule& dm);

// The company text printed on reports: Aciklama of SirketQ's current row ("" when none).
QString companyText(DataModule& dm);

// Report scratch tables belong to one workstation: each connection gets a temporary copy
// under the shared name, which shadows the shared table for that connection only, so two
// workstations running the same report never see each other's rows. `prepare` creates the
// copy when the connection has none yet and empties it; `widen` lists column definitions
// that replace the shared ones in the copy (texts that must not be cut).
void prepareScratchTable(DataModule& dm, const QString& table, const QStringList& widen = {});

// The movement query of a report run: readings with StartMin <= Zaman <= EndMin,
// "Terminal = pen" unless the pen text is exactly "0", then the report's own conditions
// (with their bound values) and order. `columns` narrows the columns read (all by
// default). movementQuery gives the statement and its values (for a DirectQuery);
// openMovementQuery opens it on BosQ and returns BosQ.
struct MovementQuery {
    QString sql;
    QVariantList binds;
};
// `byZamanIndex` reads the rows through the Zaman index (see readsByZamanIndex).
MovementQuery movementQuery(const ReportRange& range, const QString& penText, const QString& conditions,
                            const QVariantList& conditionValues, const QString& orderBy,
                            const QString& columns = QStringLiteral("*"), bool byZamanIndex = false);
// Whether a range of the movement table is read faster through the Zaman index than by
// reading the whole table: when it spans at most a fifth of the table's readings in time.
// The server's optimizer overestimates a range of a month about twofold and reads the whole
// table of a year of movements for it; this asks the table's first and last Zaman instead
// (two index look-ups).
bool readsByZamanIndex(DataModule& dm, double startMin, double endMin);
// The index clause that goes after "from gcdata" for it: " force index (Zaman)" or "".
QString zamanIndexClause(bool byZamanIndex);
Dataset& openMovementQuery(DataModule& dm, const ReportRange& range, const QString& penText,
                           const QString& conditions, const QVariantList& conditionValues,
                           const QString& orderBy, const QString& columns = QStringLiteral("*"));

// The visits among the movement rows: every row but the impact records (Olay equal to the
// stored impact label, bound as the condition's one value). A visit an event card was
// attached to carries the event in Olay and stays a visit.
inline constexpr char kVisitsOnly[] = "and (Olay is null or Olay <> ?)";
