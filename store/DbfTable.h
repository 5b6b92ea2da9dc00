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
// language driver byte of its header), Windows-1254 when the table names none.
//
// Old tables arrive damaged, so the reader trusts little of them. A file whose header does not
// agree with its size is refused when it is opened: the header length plus the records times
// the record length must fit the file, and what lies beyond them may only be the end-of-file
// byte 0x1A and less than one record of slack (a record count that lags behind the records
// written is refused as well). A record whose deletion flag is neither a space nor "*" is
// refused when it is read: a file of NUL bytes would otherwise pass for live, empty records.
class DbfTable {
public:
    // What a text field held besides its text (flags, or-ed together).
    enum OddBytes {
        NoOddBytes = 0,
        // A NUL byte: the text ends at the first one.
        NulBytes = 1,
        // Bytes 0x80-0x9F in a table of a Windows or ISO code page, where they are control
        // characters or rare signs; in the DOS code pages they are letters (Ç, ü, Ş, ı, ...),
        // so texts full of them usually mean the table names the wrong code page.
        ControlBytes = 2,
    };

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
    // Whether the record is marked deleted ("*"). Throws DbfError naming the file and the
    // record when the record cannot be read or its flag is neither a space nor "*".
    bool isDeleted(int record) const;
    // The value as its display text: texts decoded and trimmed, numbers without trailing
    // zeros ("5", "2.5"). Throws DbfError when the record cannot be read. With `odd`, the
    // OddBytes met in a text field are or-ed into *odd.
    QString text(int record, int field, int* odd = nullptr) const;
    QString text(int record, const QString& field, int* odd = nullptr) const;

    // The name of the code page the texts are decoded with ("windows-1254", "IBM857", ...).
    QString codePage() const;

private:
    void* handle_ = nullptr;   // DBFHandle
    QString path_;
    int records_ = 0;
    QTextCodec* codec_ = nullptr;
    bool controlBytesOdd_ = false;   // 0x80-0x9F are ControlBytes in this code page
};
