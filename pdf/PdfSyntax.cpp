/*
 * Writes the longer PDF syntax pieces for the PDF writer. It writes fixed-point numbers with their
 * trailing zeros trimmed, and lines that set a colour or a matrix, both built on putFixed. It also
 * builds document text strings and name tokens, which it returns as new strings.
 */
#include "pdf/PdfSyntax.h"

#include <QTransform>

#include <algorithm>
#include <cstring>

namespace Pdf {

void putFixed(std::string& s, double v, int decimals)
{
    static const double scale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    // The clamp keeps the index inside scale and the fraction within the eight-digit buffer.
    decimals = std::clamp(decimals, 0, 8);
    // Rounded once to an integer: v 1.2345 with 3 decimals gives m 1235, integer part 1 and
    // fraction 235, written "1.235".
    long long m = std::llround(v * scale[decimals]);
    // The sign goes first, so -0.25 stays "-0.25" although its integer part is 0; a value that
    // rounds to 0 gets no sign.
    if (m < 0) {
        s.push_back('-');
        m = -m;
    }
    const long long div = static_cast<long long>(scale[decimals]);
    putInt(s, m / div);
    long long frac = m % div;
    if (frac) {
        char digits[8];
        int n = decimals;
        // Filled from the right so the fraction's leading zeros stay: fraction 5 at 3 decimals
        // gives "005".
        for (int i = n - 1; i >= 0; --i) {
            digits[i] = char('0' + frac % 10);
            frac /= 10;
        }
        // Trailing zeros are trimmed: 0.5 at 3 decimals gives "500", then "5". The fraction is
        // nonzero, so at least one digit remains.
        while (n > 0 && digits[n - 1] == '0')
            --n;
        s.push_back('.');
        s.append(digits, size_t(n));
    }
}

void putColor(std::string& s, QRgb rgb, const char* op)
{
    // Each component is scaled to 0..1: red 128 gives 0.502.
    putFixed(s, qRed(rgb) / 255.0, 3);
    s.push_back(' ');
    putFixed(s, qGreen(rgb) / 255.0, 3);
    s.push_back(' ');
    putFixed(s, qBlue(rgb) / 255.0, 3);
    s.push_back(' ');
    s.append(op);
    s.push_back('\n');
}

void putMatrix(std::string& s, const QTransform& t)
{
    const double v[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    for (double x : v) {
        putFixed(s, x, 6);
        s.push_back(' ');
    }
    s.append("cm\n");
}

std::string textString(const QString& text)
{
    bool ascii = true;
    // One character outside 0x20..0x7E makes the whole string hex UTF-16.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            ascii = false;
    std::string s;
    if (ascii) {
        s.push_back('(');
        for (QChar c : text) {
            if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('\\'))
                s.push_back('\\');
            s.push_back(char(c.unicode()));
        }
        s.push_back(')');
        return s;
    }
    // A byte order mark, then each UTF-16 code unit as four hex digits: 0x00E9 gives "00E9".
    s = "<FEFF";
    static const char hex[] = "0123456789ABCDEF";
    for (QChar c : text) {
        const ushort u = c.unicode();
        for (int shift = 12; shift >= 0; shift -= 4)
            s.push_back(hex[(u >> shift) & 0xF]);
    }
    s.push_back('>');
    return s;
}

std::string nameToken(const QString& name)
{
    std::string s;
    for (QChar c : name) {
        const ushort u = c.unicode();
        // Spaces, control and non-ASCII characters, delimiters and '#' are dropped, not escaped.
        if (u > 0x20 && u < 0x7F && !std::strchr("()<>[]{}/%#", char(u)))
            s.push_back(char(u));
    }
    // A name left empty becomes "Font".
    return s.empty() ? std::string("Font") : s;
}

} // namespace Pdf
