#pragma once
#include "store/RecordRefusal.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <stdexcept>

// A database statement failed; what() carries the server's text.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A named query on the data module's connection: a statement with bound values, the rows it
// returned, a current row and an editing state. The record rules hang on its events:
// afterInsert runs as soon as a new row is begun, beforePost before a row is stored and may
// refuse. Storing writes the row by primary key, or by all its original column values where
// the table has none. Values are always bound, never spliced into the statement text.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset(const QString& name, QSqlDatabase* db, QObject* parent = nullptr);

    const QString& name() const { return name_; }

    // Replaces the statement (closing the dataset). Placeholders are "?" (positional) or
    // ":name" (named, values in `named`).
    void setSql(const QString& sql, const QVariantList& binds = {});
    void setSqlNamed(const QString& sql, const QVariantMap& named);
    const QString& sql() const { return sql_; }

    void open();    // runs the statement and loads its rows; throws DbError
    int exec();     // runs a statement that returns no rows; returns the rows affected
    void close();
    bool isOpen() const { return state_ != State::Inactive; }
    void refresh(); // runs the statement again, keeping the current row number where possible

    // The table written by post() and remove(). Derived from "Select * from <table> ..."
    // statements; set it explicitly for other statements.
    void setTable(const QString& table);
    const QString& table() const { return table_; }

    // Rows and navigation.
    int recordCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.isEmpty(); }
    int recNo() const { return current_; }    // 0-based; -1 when empty
    void setRecNo(int row);
    void first() { setRecNo(0); }
    void last() { setRecNo(recordCount() - 1); }
    void next();
    void prior();
    bool eof() const { return eof_; }
    bool locate(const QString& field, const QVariant& value);   // exact match, moves on success

    const QStringList& fieldNames() const { return fields_; }
    int fieldIndex(const QString& field) const;   // letter case ignored; -1 when missing
    bool hasField(const QString& field) const { return fieldIndex(field) >= 0; }

    // Value of the current row, or of the edit buffer while editing. Throws DbError for an
    // unknown field.
    QVariant value(const QString& field) const;
    QString text(const QString& field) const;
    QVariant valueAt(int row, int column) const;
    const QVector<QVariant>& rowValues(int row) const { return rows_[row]; }

    // Editing.
    State state() const { return state_; }
    bool isEditing() const { return state_ == State::Edit || state_ == State::Insert; }
    void append();                 // begins a new row; runs afterInsert
    void edit();                   // edits the current row; on an empty dataset begins a new row
    void setValue(const QString& field, const QVariant& value);
    bool post();                   // false when beforePost refused (the row stays in editing)
    void cancel();
    void remove();                 // deletes the current row

    std::function<void(Dataset&)> afterInsert;
    std::function<bool(Dataset&)> beforePost;
    // Why beforePost refused the last store (a record rule sets it); cleared when a store begins.
    RecordRefusal refusal;
    // Gives a new row another key. When storing a new row meets a duplicate key, a deadlock or
    // a cluster's certification conflict (another workstation, perhaps on another node of a
    // cluster, stored the same highest + 1 at the same moment), post() calls it and stores
    // again, at most kKeyAttempts times in all; then it throws a DbError that says so.
    std::function<void(Dataset&)> renewKey;
    static constexpr int kKeyAttempts = 5;

signals:
    void reset();            // rows replaced (open, close, refresh)
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged();
    void fieldChanged(const QString& field);   // setValue wrote into the edit buffer

private:
    void prepareAndExec(class QSqlQuery& q) const;
    bool runStatement(class QSqlQuery& q) const;
    void ensureFieldsForTable();
    const QStringList& tableColumns();   // lower-case columns of table_, read once per table
    QString rowCondition(const QVector<QVariant>& original, QVariantList& values);
    QString name_;
    QSqlDatabase* db_;
    QString sql_;
    QVariantList binds_;
    QVariantMap named_;
    QString table_;
    QStringList fields_;
    QVector<QVector<QVariant>> rows_;
    QVector<QVariant> buffer_;
    int current_ = -1;
    bool eof_ = true;
    State state_ = State::Inactive;
    QString columnsTable_;
    QStringList columns_;
};
