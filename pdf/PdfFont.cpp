/*
 * Reads a TrueType font once through QRawFont's tables and writes the glyphs used of it as a PDF
 * Type0 font over a CIDFontType2 whose CIDs are the glyph ids themselves (Identity-H encoding and
 * Identity CIDToGIDMap), so page contents need no remapping. readFont checks the metric tables,
 * derives widths, maps glyphs back to characters and checks every outline range; any failed check
 * leaves the font marked not embeddable. The used flags, filled outside this file between reading
 * and writing, decide the subset, its name tag, the width array and the ToUnicode entries.
 * writeFont expects its five object numbers allocated and writes the font program, descriptor, CID
 * font, CMap and Type0 font in that order.
 */
#include "pdf/PdfFont.h"

#include "pdf/PdfFontTables.h"
#include "pdf/PdfObjectWriter.h"
#include "pdf/PdfSyntax.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Pdf {

namespace {

// Widths from hmtx in the units of /W; false when the metric tables are unusable.
bool readMetrics(FontFile& f)
{
    f.head = f.raw.fontTable("head");
    f.hhea = f.raw.fontTable("hhea");
    f.hmtx = f.raw.fontTable("hmtx");
    f.maxp = f.raw.fontTable("maxp");
    f.post = f.raw.fontTable("post");
    f.os2 = f.raw.fontTable("OS/2");
    // The sizes cover the last fields read: indexToLocFormat at 50 in head, numberOfHMetrics at 34
    // in hhea, numGlyphs at 4 in maxp.
    if (f.head.size() < 54 || f.hhea.size() < 36 || f.maxp.size() < 6)
        return false;
    f.unitsPerEm = u16(f.head, 18);
    // unitsPerEm divides every width and descriptor value, so tiny or zero values make the font
    // unusable.
    if (f.unitsPerEm < 16)
        return false;
    f.numGlyphs = u16(f.maxp, 4);
    const int metrics = u16(f.hhea, 34);
    // hmtx must hold one 4-byte advance/bearing record per metric.
    if (f.numGlyphs <= 0 || metrics <= 0 || f.hmtx.size() < 4 * metrics)
        return false;
    f.width.resize(size_t(f.numGlyphs));
    for (int g = 0; g < f.numGlyphs; ++g) {
        // Glyphs past the last record share its advance. With 2048 units per em, an advance of
        // 1229 gives 122900000/2048 = 60009.77, rounded to 60010, i.e. 600.10 in /W.
        const int adv = u16(f.hmtx, 4 * std::min(g, metrics - 1));
        f.width[size_t(g)] = int(std::llround(adv * 100000.0 / f.unitsPerEm));
    }
    return true;
}

// The character of every glyph, from the font's character map: every character of the
// basic plane through it once. The lowest character wins (the space before no-break space).
void mapCharacters(FontFile& f)
{
    f.unicode.assign(size_t(f.numGlyphs), 0);
    QString all;
    all.reserve(0x10000);
    // Surrogate code units are skipped because a lone half cannot be looked up, so every other
    // basic-plane code point from 0x20 appears once, in rising order.
    for (char32_t c = 0x20; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all += QChar(char16_t(c));
    std::vector<quint32> glyphs(size_t(all.size()));
    int n = int(glyphs.size());
    if (f.raw.glyphIndexesForChars(all.constData(), int(all.size()), glyphs.data(), &n))
        for (int i = 0; i < n && i < all.size(); ++i) {
            const quint32 g = glyphs[size_t(i)];
            // Glyph 0 never gets a character, and the first, lowest code point reaching a glyph
            // keeps it.
            if (g > 0 && g < quint32(f.numGlyphs) && !f.unicode[g])
                f.unicode[g] = all[i].unicode();
        }
}

// The outlines: loca and glyf, every glyph's range inside glyf.
bool readOutlines(FontFile& f)
{
    f.loca = f.raw.fontTable("loca");
    f.glyf = f.raw.fontTable("glyf");
    // loca holds numGlyphs + 1 offsets, 4 bytes each in the long format (head offset 50 equal to
    // 1), else 2.
    const qsizetype locaNeeded = qsizetype(f.numGlyphs + 1) * (s16(f.head, 50) == 1 ? 4 : 2);
    if (f.glyf.isEmpty() || f.loca.size() < locaNeeded)
        return false;
    quint32 start, end;
    // One glyph whose range is reversed or outside glyf makes the whole font not embeddable.
    for (int g = 0; g < f.numGlyphs; ++g)
        if (!glyphRange(f, g, &start, &end))
            return false;
    return true;
}

bool loadFont(FontFile& f)
{
    if (!readMetrics(f))
        return false;
    // Metrics must be read first: they give numGlyphs, which sizes used and unicode.
    f.used.assign(size_t(f.numGlyphs), 0);
    mapCharacters(f);
    return readOutlines(f);
}

QString postScriptName(const QRawFont& raw)
{
    const QByteArray name = raw.fontTable("name");
    const int count = u16(name, 2);
    const int strings = u16(name, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 6 + 12 * i;
        const int platform = u16(name, rec), id = u16(name, rec + 6);
        const int length = u16(name, rec + 8), offset = u16(name, rec + 10);
        // Only nameID 6, the PostScript name, is taken; records whose string runs past the table
        // are skipped.
        if (id != 6 || strings + offset + length > name.size())
            continue;
        const QByteArray bytes = name.mid(strings + offset, length);
        // Platforms 0 and 3 store UTF-16 big-endian, rebuilt two bytes at a time; platform 1 is
        // read as Latin-1.
        if (platform == 3 || platform == 0) {
            QString s;
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                s += QChar(ushort((uchar(bytes[k]) << 8) | uchar(bytes[k + 1])));
            return s;
        }
        if (platform == 1)
            return QString::fromLatin1(bytes);
    }
    // Without a usable record the name becomes family and style joined by a hyphen.
    return raw.familyName() + QLatin1Char('-') + raw.styleName();
}

// Subset fonts are named with a tag of six capitals that differs for other subsets.
std::string subsetName(const FontFile& f)
{
    // Hashing the used flags with the PostScript name gives the same tag to the same subset and,
    // most likely, a different one to any other; each of the first six digest bytes, modulo 26,
    // picks a capital.
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(QByteArrayView(f.used.data(), qsizetype(f.used.size())));
    h.addData(f.psName.toUtf8());
    const QByteArray digest = h.result();
    std::string tag;
    for (int i = 0; i < 6; ++i)
        tag.push_back(char('A' + uchar(digest[i]) % 26));
    return tag + "+" + nameToken(f.psName);
}

std::string descriptorDict(const FontFile& f, const std::string& baseName, int file)
{
    const double toPdf = 1000.0 / f.unitsPerEm;
    // italicAngle is a 16.16 fixed number: 0xFFF40000 reads as -786432, divided by 65536 gives -12
    // degrees.
    const double italic = f.post.size() >= 8 ? qint32(u32(f.post, 4)) / 65536.0 : 0;
    int flags = 4;   // symbolic: the glyphs are addressed by id
    // A nonzero isFixedPitch in post adds the fixed-pitch flag; a nonzero angle adds the italic
    // flag.
    if (u32(f.post, 12) != 0)
        flags |= 1;
    if (italic != 0)
        flags |= 64;
    // toPdf rescales font units to 1000 per em: an ascender of 1854 in a 2048-unit font becomes
    // 905.27, written as 905.
    const double ascent = s16(f.hhea, 4) * toPdf, descent = s16(f.hhea, 6) * toPdf;
    // sCapHeight at offset 88 exists only in OS/2 version 2 or later; otherwise the ascent stands
    // in.
    const double capHeight = f.os2.size() >= 90 && u16(f.os2, 0) >= 2 ? s16(f.os2, 88) * toPdf : ascent;
    std::string d = "<</Type/FontDescriptor/FontName/" + baseName;
    d += "/Flags ";
    putInt(d, flags);
    d += "/FontBBox[";
    for (int i = 0; i < 4; ++i) {
        if (i)
            d += ' ';
        // xMin, yMin, xMax, yMax are read from head offsets 36 to 42.
        putInt(d, std::llround(s16(f.head, 36 + 2 * i) * toPdf));
    }
    d += "]/ItalicAngle ";
    putNum(d, italic);
    d += "/Ascent ";
    putInt(d, std::llround(ascent));
    d += "/Descent ";
    putInt(d, std::llround(descent));
    d += "/CapHeight ";
    putInt(d, std::llround(capHeight));
    d += "/StemV 80/FontFile2 ";
    putInt(d, file);
    d += " 0 R>>";
    return d;
}

// Widths of the used glyphs, runs of consecutive ids together.
std::string widthArray(const FontFile& f)
{
    std::string w = "[";
    // Consecutive used ids share one entry: used glyphs 3, 4, 5 and 9 give "3[w3 w4 w5]" and
    // "9[w9]", one per line.
    for (int g = 0; g < f.numGlyphs;) {
        if (!f.used[size_t(g)]) {
            ++g;
            continue;
        }
        putInt(w, g);
        w += '[';
        bool first = true;
        for (; g < f.numGlyphs && f.used[size_t(g)]; ++g) {
            if (!first)
                w += ' ';
            putCenti(w, f.width[size_t(g)]);
            first = false;
        }
        w += "]\n";
    }
    w += ']';
    return w;
}

} // namespace

FontFile readFont(const QRawFont& raw)
{
    FontFile f;
    f.raw = raw;
    // psName is read even when the font is not embeddable, since the name is needed either way.
    f.embeddable = loadFont(f);
    f.psName = postScriptName(raw);
    // used stays empty when readMetrics fails; it gets at least one entry so used[0] exists even
    // with no glyphs.
    if (f.used.empty())
        f.used.assign(size_t(std::max(f.numGlyphs, 1)), 0);
    return f;
}

bool glyphRange(const FontFile& f, int g, quint32* start, quint32* end)
{
    // Short loca offsets are stored halved, so they are doubled back into byte offsets.
    const bool longLoca = s16(f.head, 50) == 1;
    if (longLoca) {
        *start = u32(f.loca, 4 * g);
        *end = u32(f.loca, 4 * (g + 1));
    } else {
        *start = 2u * u16(f.loca, 2 * g);
        *end = 2u * u16(f.loca, 2 * (g + 1));
    }
    return *start <= *end && *end <= quint32(f.glyf.size());
}

// The letters behind glyphs the character map does not reach (ligatures, alternate forms),
// from a string and the glyphs it was shaped into: glyphs and characters are walked side
// by side; a glyph that is not the mapped glyph of the next character stands for the
// characters up to the one whose glyph comes next.
void learnClusters(FontFile& f, const QList<quint32>& glyphs, const QString& text)
{
    const QList<uint> chars = text.toUcs4();
    std::vector<quint32> mapped(size_t(chars.size()));
    int n = int(mapped.size());
    // Nothing is learnt unless the lookup gives exactly one glyph per code point, since both walks
    // index chars and mapped alike.
    if (!f.raw.glyphIndexesForChars(text.constData(), int(text.size()), mapped.data(), &n) || n != chars.size())
        return;
    int i = 0;
    for (int k = 0; k < glyphs.size() && i < n; ++k) {
        if (glyphs[k] == mapped[size_t(i)]) {
            ++i;
            continue;
        }
        // For "fix" shaped into [fi-ligature, x] with mapped [f, i, x]: the ligature differs from
        // f, start is 0, i passes i and stops at x, which is the next glyph, so the ligature gets
        // "fi".
        const int start = i++;
        while (i < n && (k + 1 >= glyphs.size() || mapped[size_t(i)] != glyphs[k + 1]))
            ++i;
        const quint32 g = glyphs[k];
        // The first string seen for a glyph wins, and glyphs the character map reaches are never
        // overwritten.
        if (g < quint32(f.numGlyphs) && !f.unicode[g] && !f.clusters.contains(g)) {
            QString letters;
            for (int c = start; c < i; ++c)
                letters += QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[c]), 1);
            f.clusters.insert(g, letters);
        }
    }
}

std::string toUnicodeCMap(const FontFile& f)
{
    std::vector<std::pair<quint32, QString>> entries;
    // Starting at 1 leaves glyph 0 out of the map.
    for (int g = 1; g < f.numGlyphs; ++g) {
        if (!f.used[size_t(g)])
            continue;
        const char32_t c = f.unicode[size_t(g)];
        QString letters = c ? QString::fromUcs4(&c, 1) : f.clusters.value(quint32(g));
        // Ligatures the font also maps from their presentation forms (U+FB01 for "fi")
        // read back as their letters, so that a search for the word finds them.
        if (c >= 0xFB00 && c <= 0xFB4F && QChar::decompositionTag(c) == QChar::Compat)
            letters = QChar::decomposition(c);
        // Used glyphs with no known letters get no entry and copy as nothing.
        if (!letters.isEmpty())
            entries.emplace_back(quint32(g), letters);
    }
    std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                    "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                    "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    char buf[32];
    // Entries go out in blocks of at most 100 per beginbfchar: 250 entries give blocks of 100, 100
    // and 50.
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        putInt(s, qint64(n));
        s += " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            // Glyph ids take four hex digits; letters are written as UTF-16 units, so a character
            // beyond the basic plane becomes a surrogate pair.
            std::snprintf(buf, sizeof buf, "<%04X><", unsigned(entries[k].first));
            s += buf;
            for (QChar c : entries[k].second) {
                std::snprintf(buf, sizeof buf, "%04X", unsigned(c.unicode()));
                s += buf;
            }
            s += ">\n";
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return s;
}

bool writeFont(ObjectWriter& w, const FontFile& f, const FontObjects& o)
{
    // The tagged name is computed once and shared by the descriptor, the CID font and the Type0
    // font.
    const std::string baseName = subsetName(f);
    const QByteArray program = subsetFont(f);
    std::string fileDict = "/Length1 ";
    // Length1 is the length of the font program before any stream encoding.
    putInt(fileDict, program.size());
    w.stream(o.file, fileDict, std::string(program.constData(), size_t(program.size())), true);

    w.object(o.descriptor, descriptorDict(f, baseName, o.file));

    std::string c = "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + baseName +
                    "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    putInt(c, o.descriptor);
    c += " 0 R/CIDToGIDMap/Identity/DW ";
    // The default width is glyph 0's; 100000 means 1000 when no widths were read.
    putCenti(c, f.width.empty() ? 100000 : f.width[0]);
    c += "/W" + widthArray(f) + ">>";
    w.object(o.cidFont, c);

    w.stream(o.toUnicode, {}, toUnicodeCMap(f), true);

    std::string t = "<</Type/Font/Subtype/Type0/BaseFont/" + baseName + "/Encoding/Identity-H/DescendantFonts[";
    putInt(t, o.cidFont);
    t += " 0 R]/ToUnicode ";
    putInt(t, o.toUnicode);
    t += " 0 R>>";
    w.object(o.type0, t);
    // The result is the writer's failed state after all five objects, so any write error among
    // them is reported.
    return !w.failed();
}

} // namespace Pdf
