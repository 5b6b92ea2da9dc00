#pragma once
#include <QString>
#include <QStringList>
#include <stdexcept>

class QTextCodec;

// A dBASE table could not be opened or read; what() says which file and why.
class DbfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace FileNames {
// The entry of `dir` whose name equals `name` without regard to letter case (copies from
// Windows arrive as "DEVRIYE.DBF", "devriye.dbf", ...). An exact match wins; empty when there
// is none.
QString findNoCase(const QString& dir, const QString& name);
}

// Read access to one dBASE table through shapelib's DBF reader: field values by name, as
// display text. Texts are decoded by the table's code page (the .cpg file beside it, or the
// language driver byte of its header), Windows-1254 when the table names none. Deleted
// records are left out. A file whose header promises more records than it holds is refused
// when it is opened, so a reader never stops halfway through a truncated table.
class DbfTable {
public:
    // Opens `fileName` in `dir`, letter case of the name ignored. Throws DbfError.
    DbfTable(const QString& dir, const QString& fileName);
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    const QString& path() const { return path_; }
    int recordCount() const { return records_; }
    QStringList fieldNames() const;
    // Index of a field, letter case ignored; -1 when the table has none of that name.
    int fieldIndex(const QString& name) const;
    // Throws DbfError naming the fields of `names` the table lacks.
    void requireFields(const QStringList& names) const;
    bool isDeleted(int record) const;
    // The value as its display text: texts decoded and trimmed, numbers without trailing
    // zeros ("5", "2.5"). Throws DbfError when the record cannot be read.
    QString text(int record, int field) const;
    QString text(int record, const QString& field) const;

    // The name of the code page the texts are decoded with ("windows-1254", "IBM857", ...).
    QString codePage() const;

private:
    void* handle_ = nullptr;   // DBFHandle
    QString path_;
    int records_ = 0;
    QTextCodec* codec_ = nullptr;
};
