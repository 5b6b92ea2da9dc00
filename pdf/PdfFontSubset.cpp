// The subset font program: the font's own tables with glyf and loca cut down to the used
// glyphs, assembled into a TrueType file of its own.
#include "pdf/PdfFont.h"
#include "pdf/PdfFontTables.h"

#include <algorithm>
#include <cstring>

namespace Pdf {

namespace {

// The used glyphs, glyph 0 and the glyphs composite ones among them are made of.
std::vector<char> keptGlyphs(const FontFile& f)
{
    std::vector<char> keep = f.used;
    keep[0] = 1;
    std::vector<int> todo;
    for (int g = 0; g < f.numGlyphs; ++g)
        if (keep[size_t(g)])
            todo.push_back(g);
    while (!todo.empty()) {
        const int g = todo.back();
        todo.pop_back();
        quint32 start, end;
        glyphRange(f, g, &start, &end);
        if (end - start < 10 || s16(f.glyf, start) >= 0)
            continue;
        // A composite glyph: keep the glyphs it is made of.
        qsizetype at = start + 10;
        while (at + 4 <= qsizetype(end)) {
            const quint16 flags = u16(f.glyf, at);
            const quint16 part = u16(f.glyf, at + 2);
            if (part < f.numGlyphs && !keep[part]) {
                keep[part] = 1;
                todo.push_back(part);
            }
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            if (!(flags & 0x0020))
                break;
        }
    }
    return keep;
}

// glyf with only the kept glyphs (each padded to four bytes) and its long loca.
void cutOutlines(const FontFile& f, const std::vector<char>& keep, QByteArray* glyf, QByteArray* loca)
{
    loca->reserve(4 * (f.numGlyphs + 1));
    for (int g = 0; g < f.numGlyphs; ++g) {
        appendU32(*loca, quint32(glyf->size()));
        if (!keep[size_t(g)])
            continue;
        quint32 start, end;
        glyphRange(f, g, &start, &end);
        glyf->append(f.glyf.constData() + start, end - start);
        while (glyf->size() % 4)
            glyf->append('\0');
    }
    appendU32(*loca, quint32(glyf->size()));
}

struct Table {
    const char* tag;
    QByteArray data;
};

// A TrueType file of the tables (sorted by tag): the table directory, the tables padded
// to four bytes, and head's checksum adjustment over the whole file.
QByteArray assemble(std::vector<Table> tables)
{
    tables.erase(std::remove_if(tables.begin(), tables.end(), [](const Table& t) { return t.data.isEmpty(); }),
                 tables.end());
    const int n = int(tables.size());
    int power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    appendU32(out, 0x00010000);
    const char dir[8] = {char(n >> 8), char(n), char((power * 16) >> 8), char(power * 16), char(log2 >> 8), char(log2),
                         char((n * 16 - power * 16) >> 8), char(n * 16 - power * 16)};
    out.append(dir, 8);
    quint32 offset = quint32(12 + 16 * n);
    for (const Table& t : tables) {
        out.append(t.tag, 4);
        appendU32(out, tableChecksum(t.data));
        appendU32(out, offset);
        appendU32(out, quint32(t.data.size()));
        offset += quint32((t.data.size() + 3) & ~qsizetype(3));
    }
    qsizetype headAt = 0;
    for (const Table& t : tables) {
        if (std::strcmp(t.tag, "head") == 0)
            headAt = out.size();
        out.append(t.data);
        while (out.size() % 4)
            out.append('\0');
    }
    setU32(out, headAt + 8, 0xB1B0AFBAu - tableChecksum(out));
    return out;
}

} // namespace

QByteArray subsetFont(const FontFile& f)
{
    QByteArray glyf, loca;
    cutOutlines(f, keptGlyphs(f), &glyf, &loca);
    QByteArray head = f.head;
    setU32(head, 8, 0);     // checkSumAdjustment, set when the file is assembled
    setU16(head, 50, 1);    // long loca offsets
    return assemble({{"cvt ", f.raw.fontTable("cvt ")}, {"fpgm", f.raw.fontTable("fpgm")},
                     {"glyf", glyf},   {"head", head},   {"hhea", f.hhea},
                     {"hmtx", f.hmtx}, {"loca", loca},   {"maxp", f.maxp},
                     {"prep", f.raw.fontTable("prep")}});
}

} // namespace Pdf
