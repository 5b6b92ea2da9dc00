/*
 * Reads the language file into lines and finds each window's texts by its marker line. load()
 * decodes the bytes as UTF-8 or Windows-1254 and splits them into lines. section() finds a marker
 * once and returns a TextSection, whose text() reads lines relative to it and adds the window name
 * to any past-the-end error.
 */
#include "base/LanguageTable.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextCodec>

LanguageTable LanguageTable::load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
    const QString text = decode(f.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    // A CR-LF file splits at '\n' with a trailing '\r' left on each line; chopping it makes CR-LF
    // and LF files give the same lines.
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // A final line break does not start one more line.
    if (!lines.isEmpty() && lines.last().isEmpty() && text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    // An empty file gives one empty line: "" splits to [""] and does not end with a line break.
    return LanguageTable(lines);
}

QString LanguageTable::decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Text that is valid UTF-8 and uses bytes above 0x7F is taken as UTF-8: Windows-1254
    // Turkish text practically never forms valid multi-byte sequences.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8(bytes);
    if (!utf8.hasError())
        return asUtf8;
    QTextCodec* codec = QTextCodec::codecForName("Windows-1254");
    if (!codec)
        return QString::fromLatin1(bytes);
    return codec->toUnicode(bytes);
}

static QString trimControls(const QString& s)
{
    int b = 0, e = int(s.size());
    // Everything at or below 0x20 is cut from both ends, control characters as well as blanks, so
    // a marker line with a stray tab before it or a control character after it still matches.
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

int LanguageTable::findSection(const QString& windowName) const
{
    const QString marker = trimControls(QStringLiteral("***") + windowName + QStringLiteral("***"));
    for (int i = 0; i < lines_.size(); ++i)
        if (trimControls(lines_[i]) == marker)
            return i;
    return 0;
}

QString LanguageTable::text(int section, int offset) const
{
    const qsizetype index = qsizetype(section) + offset;
    if (section < 0 || offset < 0 || index >= lines_.size())
        throw LanguageError(QStringLiteral("Language file: line %1 (section at line %2, offset %3) is past "
                                           "the end of the file (%4 lines)")
                                .arg(index + 1).arg(section + 1).arg(offset).arg(lines_.size())
                                .toStdString());
    return lines_[index];
}

TextSection LanguageTable::section(const QString& windowName) const
{
    TextSection s;
    s.table_ = *this;
    s.windowName_ = windowName;
    s.index_ = findSection(windowName);
    s.found_ = !lines_.isEmpty()
        && trimControls(lines_[s.index_]) == trimControls(QStringLiteral("***") + windowName + QStringLiteral("***"));
    return s;
}

QString TextSection::text(int offset) const
{
    try {
        return table_.text(index_, offset);
    } catch (const LanguageError& e) {
        throw LanguageError(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(e.what()), windowName_).toStdString());
    }
}
