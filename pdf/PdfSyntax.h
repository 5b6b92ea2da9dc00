#pragma once
// Numbers, strings and names as the PDF writer puts them into the file (internal to the
// PDF writer). The small ones are written for every coordinate of every page, so they are
// inline here.
#include <QRgb>
#include <QString>

#include <cmath>
#include <string>

class QTransform;

namespace Pdf {

inline void putInt(std::string& s, long long v)
{
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = end;
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        *--p = '-';
    s.append(p, size_t(end - p));
}

inline long long centi(double v)
{
    return std::llround(v * 100);
}

// c / 100 with at most two decimals: "12", "12.5", "-0.25". Positions in the page
// contents are written this way (1/100 device pixel is far below anything visible).
inline void putCenti(std::string& s, long long c)
{
    if (c < 0) {
        s.push_back('-');
        c = -c;
    }
    putInt(s, c / 100);
    const int f = int(c % 100);
    if (f) {
        s.push_back('.');
        s.push_back(char('0' + f / 10));
        if (f % 10)
            s.push_back(char('0' + f % 10));
    }
}

inline void putNum(std::string& s, double v)
{
    putCenti(s, centi(v));
}

// A glyph id as two bytes of a literal string.
inline void putGlyph(std::string& s, unsigned g)
{
    const char b[2] = {char((g >> 8) & 0xFF), char(g & 0xFF)};
    for (char c : b) {
        switch (c) {
        case '(':
        case ')':
        case '\\':
            s.push_back('\\');
            s.push_back(c);
            break;
        case '\r':   // a bare CR in a string would be read as a line end
            s.append("\\r");
            break;
        default:
            s.push_back(c);
        }
    }
}

// v with at most `decimals` decimals (matrices, colours).
void putFixed(std::string& s, double v, int decimals);
// The colour's components and the operator ("rg" fill, "RG" stroke), a line of its own.
void putColor(std::string& s, QRgb rgb, const char* op);
// The matrix and "cm", a line of its own.
void putMatrix(std::string& s, const QTransform& t);

// A document text string: plain when it is printable ASCII, UTF-16 otherwise.
std::string textString(const QString& text);
// A name token: printable ASCII without delimiters.
std::string nameToken(const QString& name);

} // namespace Pdf
