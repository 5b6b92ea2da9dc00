#pragma once
// Big-endian reading and writing of TrueType tables (internal to the PDF writer). Reads
// outside the table give 0, so a short or damaged table cannot read past its end.
#include <QByteArray>

namespace Pdf {

inline quint16 u16(const QByteArray& a, qsizetype at)
{
    if (at < 0 || at + 2 > a.size())
        return 0;
    return quint16((uchar(a[at]) << 8) | uchar(a[at + 1]));
}

inline qint16 s16(const QByteArray& a, qsizetype at)
{
    return qint16(u16(a, at));
}

inline quint32 u32(const QByteArray& a, qsizetype at)
{
    if (at < 0 || at + 4 > a.size())
        return 0;
    return (quint32(uchar(a[at])) << 24) | (quint32(uchar(a[at + 1])) << 16) | (quint32(uchar(a[at + 2])) << 8) |
           quint32(uchar(a[at + 3]));
}

inline void setU16(QByteArray& a, qsizetype at, quint16 v)
{
    a[at] = char(v >> 8);
    a[at + 1] = char(v);
}

inline void setU32(QByteArray& a, qsizetype at, quint32 v)
{
    a[at] = char(v >> 24);
    a[at + 1] = char(v >> 16);
    a[at + 2] = char(v >> 8);
    a[at + 3] = char(v);
}

inline void appendU32(QByteArray& a, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    a.append(b, 4);
}

inline quint32 tableChecksum(const QByteArray& t)
{
    quint32 sum = 0;
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; i += 4) {
        quint32 w = 0;
        for (int k = 0; k < 4; ++k)
            w = (w << 8) | (i + k < n ? uchar(t[i + k]) : 0);
        sum += w;
    }
    return sum;
}

} // namespace Pdf
