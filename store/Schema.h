#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The eighteen tables of the database, in the order the bootstrap creates them.
struct TableDef {
    QString name;            // lower case, as the presence check compares it
    QString createStatement; // the schema
    QStringList keyColumns;  // primary key; empty where the table has none
};

namespace Schema {
const QList<TableDef>& tables();
const TableDef* find(const QString& tableName);   // letter case ignored
// The tables that keep processing exactly-once and serialised, created beside the eighteen:
// "islenenokumalar", the ledger of processed readings, one row per reading identity
// (terminal as the line carries it, card, date and time to the second), written in the run's
// transaction; "islemkilidi", one row per purpose, updated first in a run's transaction so
// that runs against one database follow one another (a row lock also holds on a multi-primary
// cluster, where the losing writer gets a certification conflict and retries).
const QList<TableDef>& supportTables();
constexpr int kLedgerTerminalBytes = 64;

// The column the bootstrap gives every table of the schema that has no primary key: an
// invisible auto-increment key. A replicated cluster (Galera) needs a primary key on every
// table to apply row changes on the other nodes; being invisible, it is left out of "select *"
// and of inserts without a column list, so the statements and the files written from them see
// the tables as before.
inline const QString kRowKeyColumn = QStringLiteral("Satirno");
// The tables of the schema that get it (those whose keyColumns are empty).
QStringList rowKeyTables();

// An index that later versions put in a table's schema; the bootstrap adds it to a table
// created before (where no index starts with the column).
struct IndexDef {
    QString table;    // lower case
    QString name;
    QStringList columns;
};
// gcdata's index on the reading date Tarih: the first-point scan selects a range's readings by
// it. gcdata (TarihBasla, Zaman): the rounds of a range that go on past its end are found among
// the range's rounds without reading their rows.
const QList<IndexDef>& laterIndexes();

// Tables with a Zaman column; it is created as Double (single precision would round
// today's minute counts to multiples of 4).
QStringList zamanTables();

// Widths of the GcData columns that take computed or copied texts.
constexpr int kOlayWidth = 20;
// GcData.Terminal: a movement keeps the terminal identity of its line, cut to the column.
constexpr int kTerminalWidth = 20;
constexpr int kAdSoyadWidth = 40;

// The Olay text impact records carry: the ImpactLabel, cut to the column's width. Processing
// stores it; reports that select impact records by their label compare with it.
inline QString storedImpactLabel(const QString& impactLabel) { return impactLabel.left(kOlayWidth); }
}
