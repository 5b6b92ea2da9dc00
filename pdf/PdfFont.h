#pragma once
// Fonts of the PDF writer (internal to it): a TrueType font as it is read once, the glyphs
// used of it, the subset embedded in the file and the map from its glyphs back to Unicode.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>

#include <string>
#include <vector>

namespace Pdf {

class ObjectWriter;

struct FontFile {
    QRawFont raw;   // at some size: tables, outlines and the map back to Unicode
    QString psName;
    int unitsPerEm = 1000;
    int numGlyphs = 0;
    std::vector<int> width;   // advance widths in 1/100 of 1/1000 em, as /W has them
    std::vector<char> used;
    std::vector<char32_t> unicode;     // the character of every glyph the character map reaches
    QHash<quint32, QString> clusters;  // the letters of glyphs it does not reach (ligatures)
    bool embeddable = false;
    QByteArray head, hhea, hmtx, maxp, loca, glyf, post, os2;
    int object = 0;   // the Type0 font; 0 until a glyph of it is used
};

// The font of raw, read for embedding; embeddable is false when its tables do not allow
// it (its text is then drawn as outlines).
FontFile readFont(const QRawFont& raw);

// The glyph range [start, end) of glyph g in glyf; false when the tables disagree.
bool glyphRange(const FontFile& f, int g, quint32* start, quint32* end);

// The font program with only the used glyphs (and the parts of composite ones) left in
// glyf; every other glyph id stays, empty, so the ids in the page contents need no mapping.
QByteArray subsetFont(const FontFile& f);

// Learns the letters behind glyphs the character map does not reach (ligatures, alternate
// forms) from a string and the glyphs it was shaped into.
void learnClusters(FontFile& f, const QList<quint32>& glyphs, const QString& text);

// The ToUnicode CMap of the used glyphs.
std::string toUnicodeCMap(const FontFile& f);

// The objects of an embedded font: the Type0 font (FontFile::object) and those under it.
struct FontObjects {
    int type0 = 0, cidFont = 0, descriptor = 0, file = 0, toUnicode = 0;
};

// Writes the subset font and its objects; false when the file could not be written.
bool writeFont(ObjectWriter& w, const FontFile& f, const FontObjects& o);

} // namespace Pdf
