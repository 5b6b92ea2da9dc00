/*
 * Reads dBASE tables through shapelib, read-only, and turns their fields into QString text. The
 * constructor finds the file whatever its letter case and opens it with I/O hooks that refuse
 * every write mode and record library errors per thread. It then checks the header's record count
 * against the file size and picks a text codec from the table's code page, falling back to
 * windows-1254. text() and isDeleted() read single records by 0-based number, and each throws
 * DbfError with a message that counts records from 1.
 */
#include "store/DbfTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include <cstdio>
#include <shapefil.h>
#include <string>

namespace {
// This is per thread and is cleared before each library call, so a message read after a failed
// call comes from that call, not from an earlier one or another thread.
thread_local std::string lastLibraryError;

void recordError(const char* message) { lastLibraryError = message ? message : ""; }

// shapelib asks for "<name>.dbf", then "<name>.DBF", and the same for ".cpg": each request is
// answered with the file of that name in any letter case.
SAFile openNoCase(const char* filename, const char* access)
{
    const QString requested = QString::fromLocal8Bit(filename);
    QString actual = requested;
    // An exact name is used as it is; only a missing one is searched for, and a name with no match
    // in any case makes the open fail.
    if (!QFileInfo::exists(requested)) {
        const QFileInfo fi(requested);
        const QString found = FileNames::findNoCase(fi.absolutePath(), fi.fileName());
        if (found.isEmpty())
            return nullptr;
        actual = found;
    }
    // Only reading: the old tables are never changed.
    if (access[0] != 'r' || std::string(access).find('+') != std::string::npos)
        return nullptr;
    // The file is opened in binary so no line-ending translation alters record bytes.
    return reinterpret_cast<SAFile>(std::fopen(QFile::encodeName(actual).constData(), "rb"));
}

SAHooks readHooks()
{
    SAHooks h;
    // The defaults are set first, so every hook not replaced here keeps shapelib's own behaviour.
    SASetupDefaultHooks(&h);
    h.FOpen = openNoCase;
    h.Error = recordError;
    return h;
}

// The code page a dBASE language driver byte stands for. 0x57 is "the computer's ANSI
// page", which on the Turkish computers the old edition ran on was Windows-1254.
const char* languageDriverCodec(int id)
{
    struct Entry {
        int id;
        const char* codec;
    };
    static const Entry kDrivers[] = {
        {0x01, "IBM437"},       {0x02, "IBM850"},       {0x03, "windows-1252"}, {0x08, "IBM865"},
        {0x09, "IBM437"},       {0x0A, "IBM850"},       {0x0B, "IBM437"},       {0x0D, "IBM437"},
        {0x0E, "IBM850"},       {0x0F, "IBM437"},       {0x10, "IBM850"},       {0x11, "IBM437"},
        {0x12, "IBM850"},       {0x13, "Shift_JIS"},    {0x14, "IBM850"},       {0x15, "IBM437"},
        {0x16, "IBM850"},       {0x17, "IBM865"},       {0x18, "IBM437"},       {0x19, "IBM437"},
        {0x1A, "IBM850"},       {0x1B, "IBM437"},       {0x1F, "IBM852"},       {0x22, "IBM852"},
        {0x23, "IBM852"},       {0x25, "IBM850"},       {0x26, "IBM866"},       {0x37, "IBM850"},
        {0x40, "IBM852"},       {0x4D, "GBK"},          {0x4E, "windows-949"},  {0x4F, "Big5"},
        {0x50, "TIS-620"},      {0x57, "windows-1254"}, {0x58, "windows-1252"}, {0x59, "windows-1252"},
        {0x64, "IBM852"},       {0x65, "IBM866"},       {0x66, "IBM865"},       {0x6B, "IBM857"},
        {0x78, "Big5"},         {0x79, "windows-949"},  {0x7A, "GBK"},          {0x7B, "Shift_JIS"},
        {0x7C, "TIS-620"},      {0x87, "IBM852"},       {0x88, "IBM857"},       {0xC8, "windows-1250"},
        {0xC9, "windows-1251"}, {0xCA, "windows-1254"}, {0xCB, "windows-1253"}, {0xCC, "windows-1257"},
    };
    // This is a linear scan. An id not listed gives null, and the constructor then falls back to
    // its default codec.
    for (const Entry& e : kDrivers)
        if (e.id == id)
            return e.codec;
    return nullptr;
}

// The codec a .cpg file names: "1254", "CP1254", "ANSI 1254", "UTF-8", "ISO-8859-9", "88599".
QTextCodec* cpgCodec(const QString& raw)
{
    const QString s = raw.trimmed();
    if (s.isEmpty())
        return nullptr;
    // A name Qt knows as written is used directly; only otherwise are the digits pulled out.
    if (QTextCodec* c = QTextCodec::codecForName(s.toLatin1()))
        return c;
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch m = digits.match(s);
    if (!m.hasMatch())
        return nullptr;
    const QString n = m.captured(1);
    QString name;
    // For example, "88599" gives ISO-8859-9, "ANSI 1254" (if Qt does not take it whole) gives
    // windows-1254, and "437" gives IBM437. A built name Qt does not know still yields null.
    if (n.startsWith(QLatin1String("8859")) && n.size() > 4)
        name = QStringLiteral("ISO-8859-") + n.mid(4);
    else if (n.size() == 4 && n.startsWith(QLatin1String("125")))
        name = QStringLiteral("windows-") + n;
    else
        name = QStringLiteral("IBM") + n;
    return QTextCodec::codecForName(name.toLatin1());
}

QString numberText(const QString& raw)
{
    const QString t = raw.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return t;
    // The value is written in fixed notation with ten decimals, then trailing zeros and a bare
    // point are cut. " 12.500" gives "12.5", "3." gives "3", and "-0.00" gives "-0", which becomes
    // "0". Text that is not a number comes back only trimmed.
    QString out = QString::number(v, 'f', 10);
    while (out.contains(QLatin1Char('.')) && (out.endsWith(QLatin1Char('0')) || out.endsWith(QLatin1Char('.'))))
        out.chop(1);
    return out == QLatin1String("-0") ? QStringLiteral("0") : out;
}
}

QString FileNames::findNoCase(const QString& dir, const QString& name)
{
    const QDir d(dir);
    // The exact name is tried first, so the directory is listed only when the letter case differs.
    // Hidden and system entries are included, the first case-insensitive match wins, and an empty
    // string means none was found.
    if (QFileInfo::exists(d.filePath(name)))
        return d.filePath(name);
    const QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return d.filePath(e);
    return QString();
}

// handle_ is kept untyped; this cast gives each shapelib call its DBFHandle.
#define DBF static_cast<DBFHandle>(handle_)

DbfTable::DbfTable(const QString& dir, const QString& fileName)
{
    // Each check throws its own message, telling whether the folder, the file or a permission is
    // missing. A folder also needs execute permission before its files can be reached.
    if (!QFileInfo(dir).isDir())
        throw DbfError(QStringLiteral("%1: klasör yok").arg(QDir::toNativeSeparators(dir)).toStdString());
    if (!QFileInfo(dir).isReadable() || !QFileInfo(dir).isExecutable())
        throw DbfError(QStringLiteral("%1: klasör okunamıyor").arg(QDir::toNativeSeparators(dir)).toStdString());
    path_ = FileNames::findNoCase(dir, fileName);
    if (path_.isEmpty())
        throw DbfError(QStringLiteral("%1: dosya yok").arg(QDir::toNativeSeparators(QDir(dir).filePath(fileName)))
                           .toStdString());
    if (!QFileInfo(path_).isReadable())
        throw DbfError(QStringLiteral("%1: dosya okunamıyor").arg(QDir::toNativeSeparators(path_)).toStdString());
    SAHooks hooks = readHooks();
    // This is cleared so that the message added to a failed open comes only from this open.
    lastLibraryError.clear();
    handle_ = DBFOpenLL(QFile::encodeName(path_).constData(), "rb", &hooks);
    if (!handle_)
        throw DbfError(QStringLiteral("%1: dBASE tablosu olarak okunamadı%2")
                           .arg(QDir::toNativeSeparators(path_),
                                lastLibraryError.empty() ? QString()
                                                         : QStringLiteral(" (%1)").arg(QString::fromStdString(lastLibraryError)))
                           .toStdString());
    records_ = DBFGetRecordCount(DBF);
    // The product is widened to 64 bits before multiplying. For example, a 162-byte header and 10
    // records of 50 bytes need 662 bytes.
    const qint64 needed = qint64(DBF->nHeaderLength) + qint64(records_) * qint64(DBF->nRecordLength);
    const qint64 size = QFileInfo(path_).size();
    QString why;
    if (records_ < 0 || DBF->nRecordLength <= 0 || size < needed) {
        why = QStringLiteral("%1: dosya eksik veya bozuk (başlığa göre %2 kayıt, %3 bayt gerekli, dosya %4 bayt)")
                  .arg(QDir::toNativeSeparators(path_))
                  .arg(records_)
                  .arg(needed)
                  .arg(size);
    } else if (size > needed) {
        // Beyond the records: the end-of-file byte and less than one record of slack are
        // normal; whole records more mean a record count that does not tell the truth.
        qint64 extra = size - needed;
        QFile f(path_);
        char last = 0;
        // With 662 bytes needed, a 663-byte file ending in 0x1A has no extra. A 713-byte file
        // ending in 0x1A has 50 extra, one whole record, and is refused.
        if (f.open(QIODevice::ReadOnly) && f.seek(size - 1) && f.getChar(&last) && last == '\x1A')
            --extra;
        if (extra >= DBF->nRecordLength)
            why = QStringLiteral("%1: başlık dosya boyuna uymuyor, dosya bozuk (başlığa göre %2 kayıt, %3 bayt; dosya %4 bayt)")
                      .arg(QDir::toNativeSeparators(path_))
                      .arg(records_)
                      .arg(needed)
                      .arg(size);
    }
    if (!why.isEmpty()) {
        // The handle is closed and nulled before throwing, because the destructor does not run
        // when a constructor throws.
        DBFClose(DBF);
        handle_ = nullptr;
        throw DbfError(why.toStdString());
    }

    if (const char* cp = DBFGetCodePage(DBF)) {
        const QString page = QString::fromLatin1(cp);
        // A page starting with "LDID/" carries a language driver number for the table above;
        // anything else is read as a code page name.
        if (page.startsWith(QLatin1String("LDID/"))) {
            if (const char* name = languageDriverCodec(page.mid(5).toInt()))
                codec_ = QTextCodec::codecForName(name);
        } else {
            codec_ = cpgCodec(page);
        }
    }
    if (!codec_)
        codec_ = QTextCodec::codecForName("windows-1254");
    const QByteArray codecName = codec_->name();
    // The 0x80–0x9F test in text() runs only for these single-byte pages; other codecs never raise
    // ControlBytes.
    controlBytesOdd_ = codecName.startsWith("windows-125") || codecName.startsWith("ISO-8859-");
}

DbfTable::~DbfTable()
{
    // A handle nulled by a failed constructor is not closed a second time.
    if (handle_)
        DBFClose(DBF);
}

QStringList DbfTable::fieldNames() const
{
    QStringList out;
    // Field names are read afresh on every call, and fieldIndex rebuilds this list for each name
    // it looks up.
    const int n = DBFGetFieldCount(DBF);
    for (int i = 0; i < n; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(DBF, i, name, nullptr, nullptr);
        out << QString::fromLatin1(name);
    }
    return out;
}

int DbfTable::fieldIndex(const QString& name) const
{
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DbfTable::requireFields(const QStringList& names) const
{
    QStringList missing;
    for (const QString& n : names)
        if (fieldIndex(n) < 0)
            missing << n;
    // All the missing names are reported together in one DbfError, rather than only the first.
    if (!missing.isEmpty())
        throw DbfError(QStringLiteral("%1: alan yok: %2")
                           .arg(QDir::toNativeSeparators(path_), missing.join(QStringLiteral(", ")))
                           .toStdString());
}

bool DbfTable::isDeleted(int record) const
{
    if (record < 0 || record >= records_)
        throw DbfError(QStringLiteral("%1: kayıt %2 yok").arg(QDir::toNativeSeparators(path_)).arg(record + 1).toStdString());
    lastLibraryError.clear();
    const char* raw = DBFReadTuple(DBF, record);
    if (!raw)
        throw DbfError(QStringLiteral("%1: kayıt %2 okunamadı%3")
                           .arg(QDir::toNativeSeparators(path_))
                           .arg(record + 1)
                           .arg(lastLibraryError.empty() ? QString()
                                                         : QStringLiteral(" (%1)").arg(QString::fromStdString(lastLibraryError)))
                           .toStdString());
    // A record's first byte is its deletion flag: '*' means deleted and a space means live. Any
    // other byte is treated as corruption and shown in hex.
    if (raw[0] == '*')
        return true;
    if (raw[0] == ' ')
        return false;
    throw DbfError(QStringLiteral("%1: kayıt %2: silinme işareti geçersiz (0x%3; boşluk ya da * olmalı), dosya bozuk")
                       .arg(QDir::toNativeSeparators(path_))
                       .arg(record + 1)
                       .arg(uchar(raw[0]), 2, 16, QLatin1Char('0'))
                       .toStdString());
}

QString DbfTable::text(int record, int field, int* odd) const
{
    // Both indexes are 0-based; the message shows the record counted from 1 but the field as it
    // was given.
    if (record < 0 || record >= records_ || field < 0 || field >= DBFGetFieldCount(DBF))
        throw DbfError(QStringLiteral("%1: kayıt %2, alan %3 yok").arg(QDir::toNativeSeparators(path_)).arg(record + 1).arg(field)
                           .toStdString());
    lastLibraryError.clear();
    const auto unreadable = [&] {
        return DbfError(QStringLiteral("%1: kayıt %2 okunamadı%3")
                            .arg(QDir::toNativeSeparators(path_))
                            .arg(record + 1)
                            .arg(lastLibraryError.empty() ? QString()
                                                          : QStringLiteral(" (%1)").arg(QString::fromStdString(lastLibraryError)))
                            .toStdString());
    };
    const char type = DBFGetNativeFieldType(DBF, field);
    if (type == 'C') {
        // Texts from the record's own bytes, so that what shapelib's copy hides (a NUL ends
        // its string) can be seen. The text ends at the first NUL, as it did there.
        const char* raw = DBFReadTuple(DBF, record);
        if (!raw)
            throw unreadable();
        const char* bytes = raw + DBF->panFieldOffset[field];
        const int width = DBF->panFieldSize[field];
        int length = 0;
        while (length < width && bytes[length] != '\0')
            ++length;
        if (odd) {
            // A NUL before the full width marks the text as having NUL bytes.
            if (length < width)
                *odd |= NulBytes;
            if (controlBytesOdd_)
                for (int i = 0; i < length; ++i)
                    if (uchar(bytes[i]) >= 0x80 && uchar(bytes[i]) <= 0x9F) {
                        *odd |= ControlBytes;
                        break;
                    }
        }
        // The text is trimmed after decoding, so padding spaces on either side are removed.
        return codec_->toUnicode(bytes, length).trimmed();
    }
    const char* raw = DBFReadStringAttribute(DBF, record, field);
    if (!raw)
        throw unreadable();
    // Numeric fields are normalised by numberText; other types are decoded with the table's codec.
    if (type == 'N' || type == 'F')
        return numberText(QString::fromLatin1(raw));
    return codec_->toUnicode(raw).trimmed();
}

QString DbfTable::text(int record, const QString& field, int* odd) const
{
    const int i = fieldIndex(field);
    // An unknown name makes requireFields throw its missing-field error, so the index overload is
    // never reached with -1.
    if (i < 0)
        requireFields({field});
    return text(record, i, odd);
}

QString DbfTable::codePage() const { return QString::fromLatin1(codec_->name()); }
