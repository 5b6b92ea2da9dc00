#pragma once
// Small dBASE tables written by the tests themselves with shapelib, as the older edition
// left them: any letter case of the file name, texts in a chosen code page.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <shapefil.h>

#include <vector>

struct DbfField {
    const char* name;
    char type;   // 'C' text, 'N' number
    int width;
    int decimals = 0;
};

// Writes `fileName` (any case, e.g. "DEVRIYE.DBF") in `dir` with the given fields and rows
// (one text per field; an empty text of a number field stays empty). `codePage` is handed
// to shapelib: "" writes neither a language driver byte nor a .cpg file, "LDID/202" writes
// the byte, anything else is written as the .cpg file (renamed along with the table). Texts
// are encoded with `textCodec`.
inline bool writeDbf(const QString& dir, const QString& fileName, const std::vector<DbfField>& fields,
                     const std::vector<QStringList>& rows, const QByteArray& codePage = QByteArray(),
                     const char* textCodec = "windows-1254")
{
    QDir().mkpath(dir);
    const QString base = QDir(dir).filePath(QStringLiteral("fixture_tmp"));
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    DBFHandle h = DBFCreateLL(QFile::encodeName(base).constData(), codePage.isEmpty() ? nullptr : codePage.constData(),
                              &hooks);
    if (!h)
        return false;
    for (const DbfField& f : fields)
        if (DBFAddField(h, f.name, f.type == 'C' ? FTString : (f.decimals > 0 ? FTDouble : FTInteger), f.width,
                        f.decimals) < 0)
            return false;
    QTextCodec* codec = QTextCodec::codecForName(textCodec);
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < int(fields.size()); ++c) {
            const QString v = c < rows[r].size() ? rows[r][c] : QString();
            int ok;
            if (fields[c].type == 'C')
                ok = DBFWriteStringAttribute(h, r, c, codec->fromUnicode(v).constData());
            else if (v.isEmpty())
                ok = DBFWriteNULLAttribute(h, r, c);
            else
                ok = DBFWriteDoubleAttribute(h, r, c, v.toDouble());
            if (!ok)
                return false;
        }
    }
    DBFClose(h);
    const QString target = QDir(dir).filePath(fileName);
    QFile::remove(target);
    if (!QFile::rename(base + QStringLiteral(".dbf"), target))
        return false;
    if (QFileInfo::exists(base + QStringLiteral(".cpg"))) {
        const QString cpg = QDir(dir).filePath(QFileInfo(fileName).completeBaseName() + QStringLiteral(".cpg"));
        QFile::remove(cpg);
        return QFile::rename(base + QStringLiteral(".cpg"), cpg);
    }
    return true;
}
