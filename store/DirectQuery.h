#pragma once
#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

class QSqlDatabase;

// A forward-only select for long listings, read straight from the connection's
// Connector/C handle: values land in fixed buffers and are taken as plain numbers, dates
// and texts, without a QVariant per value. Equal texts of a column share one QString, so
// a year of movements that repeats a few names, checkpoints and times costs a few hundred
// strings, not a million. Values are bound parameters as everywhere else.
//
// Where the connection is not a MySQL one, the same calls go through QSqlQuery.
// The constructor executes the statement; it and next() throw DbError on failure.
class DirectQuery {
public:
    DirectQuery(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
    ~DirectQuery();
    DirectQuery(const DirectQuery&) = delete;
    DirectQuery& operator=(const DirectQuery&) = delete;

    bool next();
    bool isNull(int column) const;
    QString text(int column);          // empty for NULL
    QDate date(int column) const;      // invalid for NULL
    double number(int column) const;   // 0 for NULL
    // The value as Qt SQL would give it: a double for numbers, a QDate for dates, a QString
    // for texts; a null QVariant of the column's type for NULL.
    QVariant value(int column);

private:
    void start(QSqlDatabase& db, const QString& sql, const QVariantList& binds);
    struct Native;
    struct Portable;
    std::unique_ptr<Native> native_;
    std::unique_ptr<Portable> portable_;
};
