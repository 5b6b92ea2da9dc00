#pragma once
#include "reports/ReportParameters.h"
#include "store/BulkInsert.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVector>

struct AppContext;
struct ReportDescriptor;
class DataModule;

// What the listing reports (checkpoint, event, impact) share between selecting their rows and
// handing them to the template.
namespace ScratchStore {

// "dd.MM" of a date, the first five characters of its date text; a null text for no date.
QString dayMonth(const QDate& d);

// A stored text: a null text is NULL.
inline BulkInsert::Value stored(const QString& s)
{
    return s.isNull() ? BulkInsert::Value::null() : BulkInsert::Value::of(s);
}

// One movement record as the listing reports (checkpoint, event, impact) select it. A null text
// is a NULL column; an event text can be empty without being NULL.
struct Record {
    QString adi, soyadi, nokta, saat, olay;
    QDate tarih;   // invalid: NULL
};

// The range's records that meet the report's own conditions (bound with `binds`), selected once,
// by card read, then date and time.
QVector<Record> selectRecords(DataModule& dm, const ReportRange& range, const QString& penText,
                              const QString& conditions, const QVariantList& binds);

// Empties the workstation's copy of the report's scratch table and stores the rows in one go.
// The table holds either every row or, when the server refuses one, none: a failed store
// empties it again before the DbError goes on.
void replaceRows(DataModule& dm, const ReportDescriptor& report, int rowCount, const BulkInsert::Cell& cell);

// Opens the report's listing dataset on its scratch table, in the order the rows were stored.
void openListing(DataModule& dm, const ReportDescriptor& report);

// A report's template is not in the program folder. what() is the command line's text; the
// windows say it in Turkish with path().
class MissingTemplateError : public ReportError {
public:
    explicit MissingTemplateError(const QString& path);
    QString path() const { return path_; }

private:
    QString path_;
};

// Throws MissingTemplateError when the report's template is not in the program folder; runs
// call it before anything is selected or written.
void requireTemplate(const AppContext& ctx, const ReportDescriptor& report);
}
