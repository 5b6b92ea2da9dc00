#include "pdf/PdfDocument.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QSaveFile>
#include <QTextItem>
#include <QTextLayout>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// ---- Numbers and strings as PDF writes them ------------------------------------------

void putInt(std::string& s, long long v)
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

long long centi(double v)
{
    return std::llround(v * 100);
}

// c / 100 with at most two decimals: "12", "12.5", "-0.25". Positions in the page
// contents are written this way (1/100 device pixel is far below anything visible).
void putCenti(std::string& s, long long c)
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

void putNum(std::string& s, double v)
{
    putCenti(s, centi(v));
}

// v with at most `decimals` decimals (matrices, colours).
void putFixed(std::string& s, double v, int decimals)
{
    static const double scale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    decimals = std::clamp(decimals, 0, 8);
    long long m = std::llround(v * scale[decimals]);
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
        for (int i = n - 1; i >= 0; --i) {
            digits[i] = char('0' + frac % 10);
            frac /= 10;
        }
        while (n > 0 && digits[n - 1] == '0')
            --n;
        s.push_back('.');
        s.append(digits, size_t(n));
    }
}

void putColor(std::string& s, QRgb rgb, const char* op)
{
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

// A document text string: plain when it is printable ASCII, UTF-16 otherwise.
std::string textString(const QString& text)
{
    bool ascii = true;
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

// A name token: printable ASCII without delimiters.
std::string nameToken(const QString& name)
{
    std::string s;
    for (QChar c : name) {
        const ushort u = c.unicode();
        if (u > 0x20 && u < 0x7F && !std::strchr("()<>[]{}/%#", char(u)))
            s.push_back(char(u));
    }
    return s.empty() ? std::string("Font") : s;
}

// ---- Big-endian reading and writing of font tables ------------------------------------

quint16 u16(const QByteArray& a, qsizetype at)
{
    if (at < 0 || at + 2 > a.size())
        return 0;
    return quint16((uchar(a[at]) << 8) | uchar(a[at + 1]));
}

qint16 s16(const QByteArray& a, qsizetype at)
{
    return qint16(u16(a, at));
}

quint32 u32(const QByteArray& a, qsizetype at)
{
    if (at < 0 || at + 4 > a.size())
        return 0;
    return (quint32(uchar(a[at])) << 24) | (quint32(uchar(a[at + 1])) << 16) | (quint32(uchar(a[at + 2])) << 8) |
           quint32(uchar(a[at + 3]));
}

void setU16(QByteArray& a, qsizetype at, quint16 v)
{
    a[at] = char(v >> 8);
    a[at + 1] = char(v);
}

void setU32(QByteArray& a, qsizetype at, quint32 v)
{
    a[at] = char(v >> 24);
    a[at + 1] = char(v >> 16);
    a[at + 2] = char(v >> 8);
    a[at + 3] = char(v);
}

void appendU32(QByteArray& a, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    a.append(b, 4);
}

quint32 tableChecksum(const QByteArray& t)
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

// ---- The file ---------------------------------------------------------------------------

// Writes numbered objects and remembers where each begins. Used by one thread at a time:
// the compression thread while pages are painted, the painting thread before and after.
class FileWriter {
public:
    ~FileWriter()
    {
        if (zReady_)
            deflateEnd(&z_);
    }

    bool open(const QString& path, QString* error)
    {
        file_.setFileName(path);
        if (!file_.open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("Cannot write %1: %2").arg(path, file_.errorString());
            return false;
        }
        // The binary comment line tells transfer programs that the file is not text.
        raw("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        return true;
    }

    void raw(std::string_view s)
    {
        out_.append(s);
        pos_ += qint64(s.size());
        if (out_.size() >= (1u << 20))
            flush();
    }

    void beginObject(int obj)
    {
        if (size_t(obj) >= offsets_.size())
            offsets_.resize(size_t(obj) + 1024, -1);
        offsets_[size_t(obj)] = pos_;
        std::string head;
        putInt(head, obj);
        head += " 0 obj\n";
        raw(head);
    }

    void object(int obj, std::string_view body)
    {
        beginObject(obj);
        raw(body);
        raw("\nendobj\n");
    }

    // A stream object; dict holds the dictionary's entries without Length and Filter.
    void stream(int obj, std::string_view dict, const std::string& data, bool compress)
    {
        const std::string* payload = &data;
        if (compress) {
            deflateInto(data);
            payload = &zbuf_;
        }
        beginObject(obj);
        std::string head = "<<";
        head += dict;
        head += "/Length ";
        putInt(head, qint64(payload->size()));
        if (compress)
            head += "/Filter/FlateDecode";
        head += ">>\nstream\n";
        raw(head);
        raw(*payload);
        raw("\nendstream\nendobj\n");
    }

    // Cross-reference table and trailer; then the file is put in place.
    bool finish(int objects, const std::string& trailer, QString* error)
    {
        const qint64 xref = pos_;
        std::string s = "xref\n0 ";
        putInt(s, objects);
        s += "\n0000000000 65535 f \n";
        char entry[32];
        for (int i = 1; i < objects; ++i) {
            const qint64 at = size_t(i) < offsets_.size() ? offsets_[size_t(i)] : -1;
            if (at < 0)
                std::snprintf(entry, sizeof entry, "0000000000 65535 f \n");
            else
                std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(at));
            s += entry;
        }
        s += "trailer\n<</Size ";
        putInt(s, objects);
        s += trailer;
        s += ">>\nstartxref\n";
        putInt(s, xref);
        s += "\n%%EOF\n";
        raw(s);
        flush();
        if (!failed_ && !file_.commit())
            fail();
        if (failed_) {
            file_.cancelWriting();
            if (error)
                *error = error_;
            return false;
        }
        return true;
    }

    void cancel()
    {
        if (file_.isOpen())
            file_.cancelWriting();
    }

    bool failed() const { return failed_; }
    QString error() const { return error_; }

private:
    void flush()
    {
        if (!failed_ && !out_.empty() && file_.write(out_.data(), qint64(out_.size())) != qint64(out_.size()))
            fail();
        out_.clear();
    }

    void fail()
    {
        if (!failed_) {
            failed_ = true;
            error_ = QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString());
        }
    }

    void deflateInto(const std::string& in)
    {
        if (!zReady_) {
            // A low level: page contents are plain text of a few kinds of operators and
            // numbers; the higher levels cost several times the time for a few percent.
            deflateInit(&z_, 2);
            zReady_ = true;
        } else {
            deflateReset(&z_);
        }
        zbuf_.resize(deflateBound(&z_, uLong(in.size())));
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = uInt(in.size());
        z_.next_out = reinterpret_cast<Bytef*>(zbuf_.data());
        z_.avail_out = uInt(zbuf_.size());
        deflate(&z_, Z_FINISH);
        zbuf_.resize(z_.total_out);
    }

    QSaveFile file_;
    std::string out_;
    qint64 pos_ = 0;
    std::vector<qint64> offsets_;
    z_stream z_{};
    bool zReady_ = false;
    std::string zbuf_;
    bool failed_ = false;
    QString error_;
};

// Objects handed to the compression thread, written in the order they come.
struct Job {
    int obj = 0;
    std::string dict;   // body of a plain object, or the dictionary entries of a stream
    std::string data;
    bool isStream = false;
    bool compress = false;
};

class Pipeline {
public:
    explicit Pipeline(FileWriter& w) : w_(w) {}
    ~Pipeline() { stop(); }

    void start()
    {
        running_ = true;
        thread_ = std::thread([this] { loop(); });
    }

    void push(Job&& job)
    {
        if (!running_) {
            run(job);
            return;
        }
        std::unique_lock<std::mutex> lock(m_);
        // A few pages ahead at most: memory stays small when compression is the slower side.
        space_.wait(lock, [this] { return queue_.size() < 8; });
        queue_.push_back(std::move(job));
        lock.unlock();
        ready_.notify_one();
    }

    // Waits until everything handed over is written; later objects are written directly.
    void stop()
    {
        if (!running_)
            return;
        {
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
        }
        ready_.notify_one();
        thread_.join();
        running_ = false;
    }

private:
    void run(const Job& job)
    {
        if (w_.failed())
            return;
        if (job.isStream)
            w_.stream(job.obj, job.dict, job.data, job.compress);
        else
            w_.object(job.obj, job.dict);
    }

    void loop()
    {
        while (true) {
            std::unique_lock<std::mutex> lock(m_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            Job job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            space_.notify_one();
            run(job);
        }
    }

    FileWriter& w_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable ready_, space_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    bool running_ = false;
};

// ---- Fonts -------------------------------------------------------------------------------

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

// The glyph range [start, end) of glyph g in glyf; false when the tables disagree.
bool glyphRange(const FontFile& f, int g, quint32* start, quint32* end)
{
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

bool loadFont(FontFile& f)
{
    f.head = f.raw.fontTable("head");
    f.hhea = f.raw.fontTable("hhea");
    f.hmtx = f.raw.fontTable("hmtx");
    f.maxp = f.raw.fontTable("maxp");
    f.post = f.raw.fontTable("post");
    f.os2 = f.raw.fontTable("OS/2");
    if (f.head.size() < 54 || f.hhea.size() < 36 || f.maxp.size() < 6)
        return false;
    f.unitsPerEm = u16(f.head, 18);
    if (f.unitsPerEm < 16)
        return false;
    f.numGlyphs = u16(f.maxp, 4);
    const int metrics = u16(f.hhea, 34);
    if (f.numGlyphs <= 0 || metrics <= 0 || f.hmtx.size() < 4 * metrics)
        return false;
    f.width.resize(size_t(f.numGlyphs));
    for (int g = 0; g < f.numGlyphs; ++g) {
        const int adv = u16(f.hmtx, 4 * std::min(g, metrics - 1));
        f.width[size_t(g)] = int(std::llround(adv * 100000.0 / f.unitsPerEm));
    }
    f.used.assign(size_t(f.numGlyphs), 0);
    // The character of every glyph, from the font's character map: every character of the
    // basic plane through it once. The lowest character wins (the space before no-break space).
    f.unicode.assign(size_t(f.numGlyphs), 0);
    QString all;
    all.reserve(0x10000);
    for (char32_t c = 0x20; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all += QChar(char16_t(c));
    std::vector<quint32> glyphs(size_t(all.size()));
    int n = int(glyphs.size());
    if (f.raw.glyphIndexesForChars(all.constData(), int(all.size()), glyphs.data(), &n))
        for (int i = 0; i < n && i < all.size(); ++i) {
            const quint32 g = glyphs[size_t(i)];
            if (g > 0 && g < quint32(f.numGlyphs) && !f.unicode[g])
                f.unicode[g] = all[i].unicode();
        }
    f.loca = f.raw.fontTable("loca");
    f.glyf = f.raw.fontTable("glyf");
    const qsizetype locaNeeded = qsizetype(f.numGlyphs + 1) * (s16(f.head, 50) == 1 ? 4 : 2);
    if (f.glyf.isEmpty() || f.loca.size() < locaNeeded)
        return false;
    quint32 start, end;
    for (int g = 0; g < f.numGlyphs; ++g)
        if (!glyphRange(f, g, &start, &end))
            return false;
    return true;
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
        if (id != 6 || strings + offset + length > name.size())
            continue;
        const QByteArray bytes = name.mid(strings + offset, length);
        if (platform == 3 || platform == 0) {
            QString s;
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                s += QChar(ushort((uchar(bytes[k]) << 8) | uchar(bytes[k + 1])));
            return s;
        }
        if (platform == 1)
            return QString::fromLatin1(bytes);
    }
    return raw.familyName() + QLatin1Char('-') + raw.styleName();
}

// The font with only the used glyphs (and the parts of composite ones) left in glyf;
// every other glyph id stays, empty, so the ids in the page contents need no mapping.
QByteArray subsetFont(const FontFile& f)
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

    QByteArray glyf, loca;
    loca.reserve(4 * (f.numGlyphs + 1));
    for (int g = 0; g < f.numGlyphs; ++g) {
        appendU32(loca, quint32(glyf.size()));
        if (!keep[size_t(g)])
            continue;
        quint32 start, end;
        glyphRange(f, g, &start, &end);
        glyf.append(f.glyf.constData() + start, end - start);
        while (glyf.size() % 4)
            glyf.append('\0');
    }
    appendU32(loca, quint32(glyf.size()));
    QByteArray head = f.head;
    setU32(head, 8, 0);     // checkSumAdjustment, set below
    setU16(head, 50, 1);    // long loca offsets

    struct Table {
        const char* tag;
        QByteArray data;
    };
    std::vector<Table> tables = {{"cvt ", f.raw.fontTable("cvt ")}, {"fpgm", f.raw.fontTable("fpgm")},
                                 {"glyf", glyf},   {"head", head},   {"hhea", f.hhea},
                                 {"hmtx", f.hmtx}, {"loca", loca},   {"maxp", f.maxp},
                                 {"prep", f.raw.fontTable("prep")}};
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

// The letters behind glyphs the character map does not reach (ligatures, alternate forms),
// from a string and the glyphs it was shaped into: glyphs and characters are walked side
// by side; a glyph that is not the mapped glyph of the next character stands for the
// characters up to the one whose glyph comes next.
void learnClusters(FontFile& f, const QList<quint32>& glyphs, const QString& text)
{
    const QList<uint> chars = text.toUcs4();
    std::vector<quint32> mapped(size_t(chars.size()));
    int n = int(mapped.size());
    if (!f.raw.glyphIndexesForChars(text.constData(), int(text.size()), mapped.data(), &n) || n != chars.size())
        return;
    int i = 0;
    for (int k = 0; k < glyphs.size() && i < n; ++k) {
        if (glyphs[k] == mapped[size_t(i)]) {
            ++i;
            continue;
        }
        const int start = i++;
        while (i < n && (k + 1 >= glyphs.size() || mapped[size_t(i)] != glyphs[k + 1]))
            ++i;
        const quint32 g = glyphs[k];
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
    for (int g = 1; g < f.numGlyphs; ++g) {
        if (!f.used[size_t(g)])
            continue;
        const char32_t c = f.unicode[size_t(g)];
        QString letters = c ? QString::fromUcs4(&c, 1) : f.clusters.value(quint32(g));
        // Ligatures the font also maps from their presentation forms (U+FB01 for "fi")
        // read back as their letters, so that a search for the word finds them.
        if (c >= 0xFB00 && c <= 0xFB4F && QChar::decompositionTag(c) == QChar::Compat)
            letters = QChar::decomposition(c);
        if (!letters.isEmpty())
            entries.emplace_back(quint32(g), letters);
    }
    std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                    "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                    "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    char buf[32];
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        putInt(s, qint64(n));
        s += " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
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

// ---- Graphics state as written to the page ----------------------------------------------

// What the contents have set so far, so that only changes are written. "Unknown" values
// force the next use to set them.
struct GState {
    bool fillKnown = false, strokeKnown = false;
    QRgb fill = 0, stroke = 0;
    int alpha = 0xFFFF;   // fill alpha << 8 | stroke alpha, 0..255 each
    long long lineWidth = -1;   // 1/100 device pixel
    int cap = -1, join = -1;
    long long miter = -1;
    bool dashKnown = false;
    std::string dash;
    int font = -1;
    double size = 0;
};

struct TextKey {
    QString text;
    QFont font;
    bool operator==(const TextKey& o) const { return text == o.text && font == o.font; }
};
size_t qHash(const TextKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font);
}

struct Shaped {
    PdfDocument::Text text;
    qreal width = 0;
};

class PdfEngine;

} // namespace

// ---- The document's state -------------------------------------------------------------

struct PdfDocument::Private {
    PdfDocument* q = nullptr;
    QPageLayout layout;
    int resolution = 300;
    QString title, creator;
    FileWriter writer;
    Pipeline pipeline{writer};
    bool open = false;
    std::unique_ptr<PdfEngine> engine;

    int nextObject = 5;   // 1 catalog, 2 page tree, 3 resources, 4 document information
    std::vector<int> pages;
    std::string page;   // contents of the page being painted
    std::string piece;  // contents of the piece being painted
    std::string* out = &page;
    bool inPiece = false;
    GState gs, savedGs;
    std::vector<int> pieces;   // form objects
    std::vector<int> images;   // image objects
    struct ImageKey {
        qint64 cacheKey;
        QRect source;
        int id;
    };
    std::vector<ImageKey> imageIndex;
    std::vector<int> alphas;   // ExtGState entries by key
    QHash<int, int> alphaIndex;

    std::vector<FontFile> fonts;
    std::vector<std::pair<QRawFont, int>> fontOfRaw;
    QHash<TextKey, Shaped> shaped;
    QHash<QFont, QRawFont> plainFonts;
    double tolerance = 0.25;   // device pixels a glyph may be off its shaped place

    int allocate() { return nextObject++; }
    int fontIndex(const QRawFont& raw);
    void startPage();
    void endPage();
    void appendText(const PdfDocument::TextBatch& batch);
    void drawText(const PdfDocument::Text& text, const QPointF& origin, const QColor& color);
    void ensureOpaque();
    void setAlpha(int fill, int stroke);
    int imageObject(const QImage& image, const QRect& source);
    const Shaped& shape(const QString& text, const QFont& font);
    bool writeFont(FontFile& f, int index);
};

namespace {

// ---- The paint engine --------------------------------------------------------------------

class PdfEngine : public QPaintEngine {
public:
    // Solid colours, with transparency, under any affine transform. Gradients, patterns,
    // textures and pens that are not a solid colour are not claimed: QPainter paints
    // those into an image and hands that over.
    explicit PdfEngine(PdfDocument::Private* d)
        : QPaintEngine(PrimitiveTransform | PixmapTransform | PainterPaths | Antialiasing | ConstantOpacity |
                       AlphaBlend | PaintOutsidePaintEvent),
          d_(d)
    {
    }

    bool begin(QPaintDevice*) override
    {
        if (!d_->open)
            return false;
        setActive(true);
        return true;
    }

    bool end() override
    {
        closeGroup();
        setActive(false);
        return true;
    }

    Type type() const override { return User; }

    void updateState(const QPaintEngineState& s) override
    {
        const DirtyFlags f = s.state();
        if (f & DirtyPen)
            pen_ = s.pen();
        if (f & DirtyBrush)
            brush_ = s.brush();
        if (f & DirtyOpacity)
            opacity_ = s.opacity();
        if (f & DirtyTransform)
            transform_ = s.transform();
        if (f & DirtyClipEnabled)
            clipEnabled_ = s.isClipEnabled();
        if (f & DirtyClipPath) {
            setClip(s.clipPath(), s.clipOperation());
        } else if (f & DirtyClipRegion) {
            QPainterPath path;
            path.addRegion(s.clipRegion());
            setClip(path, s.clipOperation());
        }
        if (f & DirtyClipEnabled)
            ++clipSerial_;
    }

    void drawRects(const QRectF* rects, int count) override
    {
        const QPointF off = prepare();
        const bool fill = setFill(), stroke = setStroke();
        if (!fill && !stroke)
            return;
        std::string& s = *d_->out;
        for (int i = 0; i < count; ++i) {
            const QRectF& r = rects[i];
            putNum(s, r.x() + off.x());
            s.push_back(' ');
            putNum(s, r.y() + off.y());
            s.push_back(' ');
            putNum(s, r.width());
            s.push_back(' ');
            putNum(s, r.height());
            s.append(" re\n");
        }
        s.append(fill && stroke ? "B\n" : fill ? "f\n" : "S\n");
    }

    void drawLines(const QLineF* lines, int count) override
    {
        const QPointF off = prepare();
        if (!setStroke())
            return;
        std::string& s = *d_->out;
        for (int i = 0; i < count; ++i) {
            point(s, lines[i].p1() + off, " m ");
            point(s, lines[i].p2() + off, " l\n");
        }
        s.append("S\n");
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (count < 2)
            return;
        const QPointF off = prepare();
        const bool fill = mode != PolylineMode && setFill();
        const bool stroke = setStroke();
        if (!fill && !stroke)
            return;
        std::string& s = *d_->out;
        point(s, points[0] + off, " m\n");
        for (int i = 1; i < count; ++i)
            point(s, points[i] + off, " l\n");
        if (mode != PolylineMode)
            s.append("h\n");
        const bool evenOdd = mode == OddEvenMode;
        s.append(fill && stroke ? (evenOdd ? "B*\n" : "B\n") : fill ? (evenOdd ? "f*\n" : "f\n") : "S\n");
    }

    void drawPath(const QPainterPath& path) override
    {
        if (path.isEmpty())
            return;
        const QPointF off = prepare();
        const bool fill = setFill(), stroke = setStroke();
        if (!fill && !stroke)
            return;
        std::string& s = *d_->out;
        putPath(s, path, off);
        const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
        s.append(fill && stroke ? (evenOdd ? "B*\n" : "B\n") : fill ? (evenOdd ? "f*\n" : "f\n") : "S\n");
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override
    {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override
    {
        if (image.isNull() || r.isEmpty())
            return;
        const QPointF off = prepare();
        const int id = d_->imageObject(image, sr.toAlignedRect().intersected(image.rect()));
        if (id < 0)
            return;
        d_->setAlpha(qBound(0, qRound(opacity_ * 255), 255), -1);
        std::string& s = *d_->out;
        s.append("q ");
        putNum(s, r.width());
        s.append(" 0 0 ");
        putNum(s, -r.height());
        s.push_back(' ');
        putNum(s, r.x() + off.x());
        s.push_back(' ');
        putNum(s, r.bottom() + off.y());
        s.append(" cm /I");
        putInt(s, id + 1);
        s.append(" Do Q\n");
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        if (pen_.style() == Qt::NoPen)
            return;
        const QString text = item.text();
        if (text.isEmpty())
            return;
        const Shaped* shaped = &d_->shape(text, item.font());
        Shaped spread;
        // Justified lines are wider than their text: the difference goes to the spaces.
        const qreal extra = item.width() - shaped->width;
        if (std::abs(extra) > 0.5 && text.trimmed().contains(QLatin1Char(' '))) {
            spread = justified(text, item.font(), extra);
            if (!spread.text.isEmpty())
                shaped = &spread;
        }
        const QPointF off = prepare();
        const QColor color = pen_.color();
        const int alpha = qBound(0, qRound(color.alphaF() * opacity_ * 255), 255);
        if (alpha == 0)
            return;
        d_->setAlpha(alpha, -1);
        d_->drawText(shaped->text, p + off, color);
    }

    // Closes the clip and transform group the last drawing opened, if any.
    void closeGroup()
    {
        if (!group_)
            return;
        d_->out->append("Q\n");
        d_->gs = groupSaved_;
        group_ = false;
    }

    // Before drawing: the clip and transform of the state. Translations are added to the
    // coordinates (the common case of text documents and bands); anything else opens a
    // group with its own matrix. Returns the translation to add.
    QPointF prepare()
    {
        const bool complex = transform_.type() > QTransform::TxTranslate;
        const bool needGroup = clipEnabled_ || complex;
        if (group_ && (!needGroup || groupClip_ != clipSerial_ || groupComplex_ != complex ||
                       (complex && groupTransform_ != transform_)))
            closeGroup();
        if (needGroup && !group_) {
            std::string& s = *d_->out;
            s.append("q\n");
            groupSaved_ = d_->gs;
            if (clipEnabled_) {
                putPath(s, clip_, QPointF());
                s.append(clip_.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n");
            }
            if (complex)
                putMatrix(s, transform_);
            group_ = true;
            groupClip_ = clipSerial_;
            groupComplex_ = complex;
            groupTransform_ = transform_;
        }
        return complex ? QPointF() : QPointF(transform_.dx(), transform_.dy());
    }

    void pageStarted()
    {
        group_ = false;
    }

private:
    static void point(std::string& s, const QPointF& p, const char* op)
    {
        putNum(s, p.x());
        s.push_back(' ');
        putNum(s, p.y());
        s.append(op);
    }

    static void putPath(std::string& s, const QPainterPath& path, const QPointF& off)
    {
        const int n = path.elementCount();
        QPointF start;
        int sinceMove = 0;
        for (int i = 0; i < n; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            switch (e.type) {
            case QPainterPath::MoveToElement:
                start = e;
                sinceMove = 0;
                point(s, QPointF(e) + off, " m\n");
                break;
            case QPainterPath::LineToElement:
                point(s, QPointF(e) + off, " l\n");
                ++sinceMove;
                break;
            case QPainterPath::CurveToElement:
                if (i + 2 < n) {
                    point(s, QPointF(e) + off, " ");
                    point(s, QPointF(path.elementAt(i + 1)) + off, " ");
                    point(s, QPointF(path.elementAt(i + 2)) + off, " c\n");
                    i += 2;
                    ++sinceMove;
                }
                break;
            case QPainterPath::CurveToDataElement:
                break;
            }
            // A subpath back at its start is closed, so a stroke joins its corners there.
            const bool last = i + 1 >= n || path.elementAt(i + 1).type == QPainterPath::MoveToElement;
            if (last && sinceMove > 1 && QPointF(path.elementAt(i)) == start)
                s.append("h\n");
        }
    }

    void setClip(const QPainterPath& path, Qt::ClipOperation op)
    {
        if (op == Qt::NoClip) {
            clipEnabled_ = false;
            clip_ = QPainterPath();
        } else {
            const QPainterPath mapped = transform_.map(path);
            clip_ = op == Qt::IntersectClip && clipEnabled_ ? clip_.intersected(mapped) : mapped;
            clipEnabled_ = true;
        }
        ++clipSerial_;
    }

    bool setFill()
    {
        if (brush_.style() == Qt::NoBrush)
            return false;
        const QColor c = brush_.color();
        const int alpha = qBound(0, qRound(c.alphaF() * opacity_ * 255), 255);
        if (alpha == 0)
            return false;
        GState& gs = d_->gs;
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        if (!gs.fillKnown || gs.fill != rgb) {
            putColor(*d_->out, rgb, "rg");
            gs.fill = rgb;
            gs.fillKnown = true;
        }
        d_->setAlpha(alpha, -1);
        return true;
    }

    bool setStroke()
    {
        if (pen_.style() == Qt::NoPen)
            return false;
        const QColor c = pen_.color();
        const int alpha = qBound(0, qRound(c.alphaF() * opacity_ * 255), 255);
        if (alpha == 0)
            return false;
        GState& gs = d_->gs;
        std::string& s = *d_->out;
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        if (!gs.strokeKnown || gs.stroke != rgb) {
            putColor(s, rgb, "RG");
            gs.stroke = rgb;
            gs.strokeKnown = true;
        }
        d_->setAlpha(-1, alpha);
        double w = pen_.widthF();
        if (w <= 0 || pen_.isCosmetic()) {
            // A cosmetic pen is as wide on the device whatever the transform.
            w = w <= 0 ? 1 : w;
            if (transform_.type() > QTransform::TxTranslate) {
                const double det = std::sqrt(std::abs(transform_.determinant()));
                if (det > 0)
                    w /= det;
            }
        }
        const long long cw = centi(w);
        if (cw != gs.lineWidth) {
            putCenti(s, cw);
            s.append(" w\n");
            gs.lineWidth = cw;
        }
        const int cap = pen_.capStyle() == Qt::FlatCap ? 0 : pen_.capStyle() == Qt::RoundCap ? 1 : 2;
        if (cap != gs.cap) {
            putInt(s, cap);
            s.append(" J\n");
            gs.cap = cap;
        }
        const int join = pen_.joinStyle() == Qt::RoundJoin ? 1 : pen_.joinStyle() == Qt::BevelJoin ? 2 : 0;
        if (join != gs.join) {
            putInt(s, join);
            s.append(" j\n");
            gs.join = join;
        }
        if (join == 0) {
            const long long miter = centi(std::max(1.0, pen_.miterLimit()));
            if (miter != gs.miter) {
                putCenti(s, miter);
                s.append(" M\n");
                gs.miter = miter;
            }
        }
        std::string dash = "[]0";
        if (pen_.style() != Qt::SolidLine) {
            dash = "[";
            const QList<qreal> pattern = pen_.dashPattern();
            for (int i = 0; i < pattern.size(); ++i) {
                if (i)
                    dash.push_back(' ');
                putNum(dash, pattern[i] * w);
            }
            dash += "]";
            putNum(dash, pen_.dashOffset() * w);
        }
        if (!gs.dashKnown || dash != gs.dash) {
            s.append(dash);
            s.append(" d\n");
            gs.dash = dash;
            gs.dashKnown = true;
        }
        return true;
    }

    Shaped justified(const QString& text, const QFont& font, qreal extra)
    {
        QTextLayout layout(text, font, d_->q);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        QList<QGlyphRun> runs = layout.glyphRuns();
        std::vector<qreal> spaces;
        qreal lastInk = -1e9;
        for (const QGlyphRun& r : runs) {
            const QList<quint32> space = r.rawFont().glyphIndexesForString(QStringLiteral(" "));
            const QList<quint32> glyphs = r.glyphIndexes();
            const QList<QPointF> pos = r.positions();
            for (int i = 0; i < glyphs.size(); ++i) {
                if (!space.isEmpty() && glyphs[i] == space[0])
                    spaces.push_back(pos[i].x());
                else
                    lastInk = std::max(lastInk, pos[i].x());
            }
        }
        // Spaces after the last word are not widened.
        spaces.erase(std::remove_if(spaces.begin(), spaces.end(), [&](qreal x) { return x > lastInk; }), spaces.end());
        if (spaces.empty())
            return {};
        std::sort(spaces.begin(), spaces.end());
        const qreal each = extra / qreal(spaces.size());
        for (QGlyphRun& r : runs) {
            QList<QPointF> pos = r.positions();
            for (QPointF& p : pos)
                p.rx() += each * qreal(std::lower_bound(spaces.begin(), spaces.end(), p.x()) - spaces.begin());
            r.setPositions(pos);
        }
        Shaped s;
        s.text = d_->q->prepareText(runs, QPointF(0, line.isValid() ? -line.ascent() : 0), text);
        s.width = line.isValid() ? line.horizontalAdvance() + extra : 0;
        return s;
    }

    PdfDocument::Private* d_;
    QPen pen_;
    QBrush brush_;
    qreal opacity_ = 1;
    QTransform transform_;
    bool clipEnabled_ = false;
    QPainterPath clip_;
    int clipSerial_ = 0;
    bool group_ = false, groupComplex_ = false;
    int groupClip_ = 0;
    QTransform groupTransform_;
    GState groupSaved_;
};

} // namespace

// ---- Private ---------------------------------------------------------------------------

int PdfDocument::Private::fontIndex(const QRawFont& raw)
{
    for (const auto& r : fontOfRaw)
        if (r.first == raw)
            return r.second;
    // The same font at another size, or another font.
    const QByteArray head = raw.fontTable("head");
    const QString family = raw.familyName(), style = raw.styleName();
    int index = -1;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const FontFile& f = fonts[i];
        if (f.raw.familyName() == family && f.raw.styleName() == style && f.raw.weight() == raw.weight() &&
            f.raw.style() == raw.style() && f.head == head) {
            index = int(i);
            break;
        }
    }
    if (index < 0) {
        FontFile f;
        f.raw = raw;
        f.embeddable = loadFont(f);
        f.psName = postScriptName(raw);
        if (f.used.empty())
            f.used.assign(size_t(std::max(f.numGlyphs, 1)), 0);
        fonts.push_back(std::move(f));
        index = int(fonts.size() - 1);
    }
    fontOfRaw.emplace_back(raw, index);
    return index;
}

void PdfDocument::Private::setAlpha(int fill, int stroke)
{
    const int current = gs.alpha;
    if (fill < 0)
        fill = current >> 8;
    if (stroke < 0)
        stroke = current & 0xFF;
    const int key = (fill << 8) | stroke;
    if (key == current)
        return;
    auto it = alphaIndex.find(key);
    if (it == alphaIndex.end()) {
        alphas.push_back(key);
        it = alphaIndex.insert(key, int(alphas.size() - 1));
    }
    out->append("/G");
    putInt(*out, it.value() + 1);
    out->append(" gs\n");
    gs.alpha = key;
}

void PdfDocument::Private::ensureOpaque()
{
    setAlpha(255, 255);
}

void PdfDocument::Private::startPage()
{
    page.clear();
    out = &page;
    gs = GState();
    // Device pixels of the paint rectangle to points, y downwards, as QPdfWriter has it.
    const double scale = 72.0 / resolution;
    const QRect paint = layout.paintRectPixels(resolution);
    QTransform t(scale, 0, 0, -scale, 0, layout.fullRectPoints().height());
    if (layout.mode() != QPageLayout::FullPageMode)
        t.translate(paint.left(), paint.top());
    putMatrix(page, t);
    if (engine)
        engine->pageStarted();
    pages.push_back(allocate());
}

void PdfDocument::Private::endPage()
{
    engine->closeGroup();
    const int contents = allocate();
    std::string dict = "<</Type/Page/Parent 2 0 R/Contents ";
    putInt(dict, contents);
    dict += " 0 R>>";
    Job c;
    c.obj = contents;
    c.isStream = true;
    c.compress = true;
    c.data = std::move(page);
    const size_t size = c.data.size();
    pipeline.push(std::move(c));
    Job p;
    p.obj = pages.back();
    p.dict = std::move(dict);
    pipeline.push(std::move(p));
    page = std::string();
    page.reserve(size + size / 8);
}

void PdfDocument::Private::appendText(const PdfDocument::TextBatch& batch)
{
    if (batch.isEmpty())
        return;
    out->append("BT\n");
    out->append(batch.ops_);
    out->append("ET\n");
    if (batch.hasColor_) {
        gs.fill = batch.color_ & 0xFFFFFF;
        gs.fillKnown = true;
    }
    gs.font = batch.font_;
    gs.size = batch.size_;
}

// Text drawn on its own: only what differs from the state so far is set.
void PdfDocument::Private::drawText(const PdfDocument::Text& text, const QPointF& origin, const QColor& color)
{
    PdfDocument::TextBatch batch;
    batch.font_ = gs.font;
    batch.size_ = gs.size;
    batch.hasColor_ = gs.fillKnown;
    batch.color_ = gs.fill;
    batch.add(text, origin, color);
    appendText(batch);
}

const Shaped& PdfDocument::Private::shape(const QString& text, const QFont& font)
{
    const TextKey key{text, font};
    auto it = shaped.constFind(key);
    if (it != shaped.constEnd())
        return it.value();
    if (shaped.size() > 5000)
        shaped.clear();
    QTextLayout layout(text, font, q);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Shaped s;
    if (line.isValid()) {
        // Glyph positions from the line's top; the text item gives the baseline.
        s.text = q->prepareText(layout.glyphRuns(), QPointF(0, -line.ascent()), text);
        s.width = line.horizontalAdvance();
    }
    return shaped.insert(key, s).value();
}

int PdfDocument::Private::imageObject(const QImage& image, const QRect& source)
{
    for (const ImageKey& k : imageIndex)
        if (k.cacheKey == image.cacheKey() && k.source == source)
            return k.id;
    if (source.isEmpty())
        return -1;
    const QImage part = source == image.rect() ? image : image.copy(source);
    const int w = part.width(), h = part.height();
    std::string rgb, alpha;
    rgb.reserve(size_t(w) * size_t(h) * 3);
    bool hasAlpha = false;
    if (part.hasAlphaChannel()) {
        const QImage argb = part.convertToFormat(QImage::Format_ARGB32);
        alpha.reserve(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb c = line[x];
                rgb.push_back(char(qRed(c)));
                rgb.push_back(char(qGreen(c)));
                rgb.push_back(char(qBlue(c)));
                alpha.push_back(char(qAlpha(c)));
                hasAlpha = hasAlpha || qAlpha(c) != 255;
            }
        }
    } else {
        const QImage rgb888 = part.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            rgb.append(reinterpret_cast<const char*>(rgb888.constScanLine(y)), size_t(w) * 3);
    }
    std::string dict = "/Type/XObject/Subtype/Image/Width ";
    putInt(dict, w);
    dict += "/Height ";
    putInt(dict, h);
    dict += "/BitsPerComponent 8";
    if (hasAlpha) {
        const int mask = allocate();
        Job m;
        m.obj = mask;
        m.isStream = true;
        m.compress = true;
        m.dict = dict + "/ColorSpace/DeviceGray";
        m.data = std::move(alpha);
        pipeline.push(std::move(m));
        dict += "/SMask ";
        putInt(dict, mask);
        dict += " 0 R";
    }
    dict += "/ColorSpace/DeviceRGB";
    Job j;
    j.obj = allocate();
    j.isStream = true;
    j.compress = true;
    j.dict = std::move(dict);
    j.data = std::move(rgb);
    images.push_back(j.obj);
    pipeline.push(std::move(j));
    const int id = int(images.size() - 1);
    imageIndex.push_back({image.cacheKey(), source, id});
    return id;
}

bool PdfDocument::Private::writeFont(FontFile& f, int index)
{
    const double toPdf = 1000.0 / f.unitsPerEm;
    // Subset fonts are named with a tag of six capitals that differs for other subsets.
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(QByteArrayView(f.used.data(), qsizetype(f.used.size())));
    h.addData(f.psName.toUtf8());
    const QByteArray digest = h.result();
    std::string tag;
    for (int i = 0; i < 6; ++i)
        tag.push_back(char('A' + uchar(digest[i]) % 26));
    const std::string baseName = tag + "+" + nameToken(f.psName);

    const int cidFont = allocate(), descriptor = allocate(), file = allocate(), toUnicode = allocate();
    const QByteArray program = subsetFont(f);
    std::string fileDict = "/Length1 ";
    putInt(fileDict, program.size());
    writer.stream(file, fileDict, std::string(program.constData(), size_t(program.size())), true);

    const double italic = f.post.size() >= 8 ? qint32(u32(f.post, 4)) / 65536.0 : 0;
    int flags = 4;   // symbolic: the glyphs are addressed by id
    if (u32(f.post, 12) != 0)
        flags |= 1;
    if (italic != 0)
        flags |= 64;
    const double ascent = s16(f.hhea, 4) * toPdf, descent = s16(f.hhea, 6) * toPdf;
    const double capHeight = f.os2.size() >= 90 && u16(f.os2, 0) >= 2 ? s16(f.os2, 88) * toPdf : ascent;
    std::string d = "<</Type/FontDescriptor/FontName/" + baseName;
    d += "/Flags ";
    putInt(d, flags);
    d += "/FontBBox[";
    for (int i = 0; i < 4; ++i) {
        if (i)
            d += ' ';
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
    writer.object(descriptor, d);

    // Widths of the used glyphs, runs of consecutive ids together.
    std::string w = "[";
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
    std::string c = "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + baseName +
                    "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    putInt(c, descriptor);
    c += " 0 R/CIDToGIDMap/Identity/DW ";
    putCenti(c, f.width.empty() ? 100000 : f.width[0]);
    c += "/W" + w + ">>";
    writer.object(cidFont, c);

    writer.stream(toUnicode, {}, toUnicodeCMap(f), true);

    std::string t = "<</Type/Font/Subtype/Type0/BaseFont/" + baseName + "/Encoding/Identity-H/DescendantFonts[";
    putInt(t, cidFont);
    t += " 0 R]/ToUnicode ";
    putInt(t, toUnicode);
    t += " 0 R>>";
    writer.object(f.object, t);
    Q_UNUSED(index);
    return !writer.failed();
}

// ---- PdfDocument -------------------------------------------------------------------------

PdfDocument::PdfDocument(const QPageLayout& layout, int resolution) : d(std::make_unique<Private>())
{
    d->q = this;
    d->layout = layout;
    d->resolution = resolution > 0 ? resolution : 300;
    d->tolerance = d->resolution / 1200.0;
    d->engine = std::make_unique<PdfEngine>(d.get());
}

PdfDocument::~PdfDocument()
{
    if (d->open) {
        d->pipeline.stop();
        d->writer.cancel();
    }
}

void PdfDocument::setTitle(const QString& title)
{
    d->title = title;
}

void PdfDocument::setCreator(const QString& creator)
{
    d->creator = creator;
}

bool PdfDocument::open(const QString& path, QString* error)
{
    if (d->open)
        return true;
    if (!d->writer.open(path, error))
        return false;
    d->open = true;
    d->pipeline.start();
    d->startPage();
    return true;
}

bool PdfDocument::isOpen() const
{
    return d->open;
}

bool PdfDocument::newPage()
{
    if (!d->open || d->inPiece)
        return false;
    d->endPage();
    d->startPage();
    return true;
}

bool PdfDocument::close(QString* error)
{
    if (!d->open) {
        if (error)
            *error = QStringLiteral("The PDF file is not open.");
        return false;
    }
    if (d->inPiece)
        endPiece();
    d->endPage();
    d->pipeline.stop();
    d->open = false;
    FileWriter& w = d->writer;

    for (size_t i = 0; i < d->fonts.size(); ++i)
        if (d->fonts[i].object)
            d->writeFont(d->fonts[i], int(i));

    std::string r = "<</ProcSet[/PDF/Text/ImageC]";
    bool anyFont = false;
    for (size_t i = 0; i < d->fonts.size(); ++i) {
        if (!d->fonts[i].object)
            continue;
        r += anyFont ? "/F" : "/Font<</F";
        anyFont = true;
        putInt(r, qint64(i) + 1);
        r += ' ';
        putInt(r, d->fonts[i].object);
        r += " 0 R";
    }
    if (anyFont)
        r += ">>";
    if (!d->pieces.empty() || !d->images.empty()) {
        r += "/XObject<<";
        for (size_t i = 0; i < d->pieces.size(); ++i) {
            r += "/X";
            putInt(r, qint64(i) + 1);
            r += ' ';
            putInt(r, d->pieces[i]);
            r += " 0 R";
        }
        for (size_t i = 0; i < d->images.size(); ++i) {
            r += "/I";
            putInt(r, qint64(i) + 1);
            r += ' ';
            putInt(r, d->images[i]);
            r += " 0 R";
        }
        r += ">>";
    }
    if (!d->alphas.empty()) {
        r += "/ExtGState<<";
        for (size_t i = 0; i < d->alphas.size(); ++i) {
            r += "/G";
            putInt(r, qint64(i) + 1);
            r += "<</ca ";
            putFixed(r, (d->alphas[i] >> 8) / 255.0, 3);
            r += "/CA ";
            putFixed(r, (d->alphas[i] & 0xFF) / 255.0, 3);
            r += ">>";
        }
        r += ">>";
    }
    r += ">>";
    w.object(3, r);

    const QRectF full = d->layout.fullRectPoints();
    std::string pages = "<</Type/Pages/Count ";
    putInt(pages, qint64(d->pages.size()));
    pages += "/MediaBox[0 0 ";
    putNum(pages, full.width());
    pages += ' ';
    putNum(pages, full.height());
    pages += "]/Resources 3 0 R/Kids[";
    for (size_t i = 0; i < d->pages.size(); ++i) {
        putInt(pages, d->pages[i]);
        pages += (i + 1) % 10 ? " 0 R " : " 0 R\n";
    }
    pages += "]>>";
    w.object(2, pages);

    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc() / 60;
    QString date = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    date += offset == 0 ? QStringLiteral("Z")
                        : QStringLiteral("%1%2'%3'")
                              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                              .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                              .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    std::string info = "<</Title" + textString(d->title) + "/Creator" + textString(d->creator) +
                       "/Producer" + textString(d->creator.isEmpty() ? QStringLiteral("PdfDocument") : d->creator) +
                       "/CreationDate(D:" + date.toStdString() + ")>>";
    w.object(4, info);
    w.object(1, "<</Type/Catalog/Pages 2 0 R>>");

    QCryptographicHash id(QCryptographicHash::Md5);
    id.addData(d->title.toUtf8());
    id.addData(date.toUtf8());
    id.addData(QByteArray::number(qint64(d->pages.size())));
    const std::string hex = id.result().toHex().toUpper().toStdString();
    const std::string trailer = "/Root 1 0 R/Info 4 0 R/ID[<" + hex + "><" + hex + ">]";
    return w.finish(d->nextObject, trailer, error);
}

const QPageLayout& PdfDocument::pageLayout() const
{
    return d->layout;
}

int PdfDocument::resolution() const
{
    return d->resolution;
}

int PdfDocument::pageCount() const
{
    return int(d->pages.size());
}

QPaintEngine* PdfDocument::paintEngine() const
{
    return d->engine.get();
}

int PdfDocument::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return d->layout.paintRectPixels(d->resolution).width();
    case PdmHeight:
        return d->layout.paintRectPixels(d->resolution).height();
    case PdmWidthMM:
        return qRound(d->layout.paintRect(QPageLayout::Millimeter).width());
    case PdmHeightMM:
        return qRound(d->layout.paintRect(QPageLayout::Millimeter).height());
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return d->resolution;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

PdfDocument::Text PdfDocument::prepareText(const QList<QGlyphRun>& runs, const QPointF& offset, const QString& text)
{
    Text prepared;
    for (const QGlyphRun& run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (glyphs.isEmpty() || positions.size() != glyphs.size())
            continue;
        const QRawFont raw = run.rawFont();
        const int fi = d->fontIndex(raw);
        FontFile& f = d->fonts[size_t(fi)];
        Text::Run r;
        r.font = fi;
        r.size = raw.pixelSize();
        r.x = positions[0].x() + offset.x();
        r.y = positions[0].y() + offset.y();
        if (!f.embeddable) {
            // Outlines, filled: the text still looks right where the font cannot be embedded.
            r.outline = true;
            for (int i = 0; i < glyphs.size(); ++i) {
                QPainterPath path = raw.pathForGlyph(glyphs[i]);
                path.translate(positions[i] - positions[0]);
                const int n = path.elementCount();
                for (int k = 0; k < n; ++k) {
                    const QPainterPath::Element e = path.elementAt(k);
                    if (e.type == QPainterPath::CurveToElement && k + 2 < n) {
                        const QPainterPath::Element e1 = path.elementAt(k + 1), e2 = path.elementAt(k + 2);
                        for (const auto& p : {QPointF(e), QPointF(e1), QPointF(e2)}) {
                            putNum(r.ops, p.x());
                            r.ops.push_back(' ');
                            putNum(r.ops, p.y());
                            r.ops.push_back(' ');
                        }
                        r.ops.append("c\n");
                        k += 2;
                        continue;
                    }
                    putNum(r.ops, e.x);
                    r.ops.push_back(' ');
                    putNum(r.ops, e.y);
                    r.ops.append(e.type == QPainterPath::MoveToElement ? " m\n" : " l\n");
                }
            }
            r.ops.append("f\n");
            prepared.runs.push_back(std::move(r));
            continue;
        }
        if (!f.object)
            f.object = d->allocate();
        // Glyphs advance by the widths of /W; where the shaped place differs (kerning),
        // a TJ adjustment moves the glyph there.
        const double size = r.size > 0 ? r.size : 1;
        const double tolerance = d->tolerance;
        const double base = positions[0].y();
        double pen = positions[0].x();
        double rise = 0;
        std::string array;
        bool inString = false, adjusted = false;
        auto flush = [&] {
            if (inString)
                array.push_back(')');
            inString = false;
            if (array.empty())
                return;
            if (adjusted) {
                r.ops += '[';
                r.ops += array;
                r.ops += "]TJ";
            } else {
                r.ops += array;
                r.ops += "Tj";
            }
            array.clear();
            adjusted = false;
        };
        bool unmapped = false;
        for (int i = 0; i < glyphs.size(); ++i) {
            const quint32 g = glyphs[i] < quint32(f.numGlyphs) ? glyphs[i] : 0;
            if (!f.used[g]) {
                f.used[g] = 1;
                unmapped = unmapped || (!f.unicode[g] && !f.clusters.contains(g));
            }
            // Glyphs off the baseline (marks placed by the font) are raised with Ts.
            const double wantRise = base - positions[i].y();
            if (std::abs(wantRise - rise) > 0.01) {
                flush();
                r.ops.push_back(' ');
                putNum(r.ops, wantRise);
                r.ops += " Ts";
                rise = wantRise;
            }
            const double diff = positions[i].x() - pen;
            if (std::abs(diff) > tolerance) {
                const long long adj = std::llround(-diff * 1000.0 / size);
                if (adj != 0) {
                    if (inString)
                        array.push_back(')');
                    inString = false;
                    putInt(array, adj);
                    adjusted = true;
                    pen -= adj * size / 1000.0;
                }
            }
            if (!inString) {
                array.push_back('(');
                inString = true;
            }
            putGlyph(array, g);
            pen += f.width[g] * size / 100000.0;
        }
        flush();
        if (rise != 0)
            r.ops += " 0 Ts";
        if (unmapped && runs.size() == 1 && !text.isEmpty())
            learnClusters(f, glyphs, text);
        r.ops.push_back('\n');
        prepared.runs.push_back(std::move(r));
    }
    return prepared;
}

void PdfDocument::TextBatch::clear()
{
    *this = TextBatch();
}

void PdfDocument::TextBatch::add(const Text& text, const QPointF& origin, const QColor& color)
{
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (const Text::Run& r : text.runs) {
        if (!hasColor_ || color_ != rgb) {
            putColor(ops_, rgb, "rg");
            color_ = rgb;
            hasColor_ = true;
        }
        const long long x = centi(origin.x() + r.x), y = centi(origin.y() + r.y);
        if (r.outline) {
            ops_ += "ET q 1 0 0 1 ";
            putCenti(ops_, x);
            ops_ += ' ';
            putCenti(ops_, y);
            ops_ += " cm\n";
            ops_ += r.ops;
            ops_ += "Q BT\n";
            positioned_ = false;
            continue;
        }
        if (font_ != r.font || size_ != r.size) {
            ops_ += "/F";
            putInt(ops_, r.font + 1);
            ops_ += ' ';
            putNum(ops_, r.size);
            ops_ += " Tf\n";
            font_ = r.font;
            size_ = r.size;
        }
        if (!positioned_) {
            ops_ += "1 0 0 -1 ";
            putCenti(ops_, x);
            ops_ += ' ';
            putCenti(ops_, y);
            ops_ += " Tm";
            positioned_ = true;
        } else {
            putCenti(ops_, x - x_);
            ops_ += ' ';
            putCenti(ops_, y_ - y);
            ops_ += " Td";
        }
        x_ = x;
        y_ = y;
        ops_ += r.ops;
    }
}

void PdfDocument::drawTextBatch(const QPainter& painter, const TextBatch& batch)
{
    if (batch.isEmpty() || !d->open)
        return;
    d->engine->closeGroup();
    d->ensureOpaque();
    const QTransform t = painter.combinedTransform();
    if (t.isIdentity()) {
        d->appendText(batch);
        return;
    }
    // Anything the batch sets stays inside the group.
    const GState saved = d->gs;
    d->out->append("q\n");
    putMatrix(*d->out, t);
    d->appendText(batch);
    d->out->append("Q\n");
    d->gs = saved;
}

qreal PdfDocument::plainTextWidth(const QFont& font, const QString& text)
{
    auto it = d->plainFonts.find(font);
    if (it == d->plainFonts.end())
        it = d->plainFonts.insert(font, QRawFont::fromFont(QFont(font, this)));
    const QRawFont& raw = it.value();
    const QList<QPointF> adv = raw.advancesForGlyphIndexes(raw.glyphIndexesForString(text), QRawFont::KernedAdvances);
    qreal w = 0;
    for (const QPointF& a : adv)
        w += a.x();
    return w;
}

void PdfDocument::drawPlainText(const QPainter& painter, const QPointF& baseline, const QFont& font,
                                const QColor& color, const QString& text)
{
    if (!d->open || text.isEmpty())
        return;
    auto it = d->plainFonts.find(font);
    if (it == d->plainFonts.end())
        it = d->plainFonts.insert(font, QRawFont::fromFont(QFont(font, this)));
    const QRawFont& raw = it.value();
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    const QList<QPointF> adv = raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> pos;
    pos.reserve(glyphs.size());
    qreal x = 0;
    for (const QPointF& a : adv) {
        pos << QPointF(x, 0);
        x += a.x();
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(pos);
    const Text t = prepareText({run});
    d->engine->closeGroup();
    const int alpha = qBound(0, qRound(color.alphaF() * painter.opacity() * 255), 255);
    if (alpha == 0)
        return;
    d->setAlpha(alpha, -1);
    const QTransform m = painter.combinedTransform();
    if (m.type() <= QTransform::TxTranslate) {
        d->drawText(t, baseline + QPointF(m.dx(), m.dy()), color);
        return;
    }
    const GState saved = d->gs;
    d->out->append("q\n");
    putMatrix(*d->out, m);
    d->drawText(t, baseline, color);
    d->out->append("Q\n");
    d->gs = saved;
}

void PdfDocument::beginPiece()
{
    if (!d->open || d->inPiece)
        return;
    d->engine->closeGroup();
    d->savedGs = d->gs;
    d->gs = GState();
    d->piece.clear();
    d->out = &d->piece;
    d->inPiece = true;
}

int PdfDocument::endPiece()
{
    if (!d->inPiece)
        return -1;
    d->engine->closeGroup();
    d->out = &d->page;
    d->gs = d->savedGs;
    d->inPiece = false;
    if (d->piece.empty())
        return -1;
    Job j;
    j.obj = d->allocate();
    j.isStream = true;
    j.compress = true;
    j.dict = "/Type/XObject/Subtype/Form/BBox[-100000 -100000 100000 100000]/Resources 3 0 R";
    j.data = std::move(d->piece);
    d->piece = std::string();
    d->pieces.push_back(j.obj);
    d->pipeline.push(std::move(j));
    return int(d->pieces.size() - 1);
}

void PdfDocument::drawPiece(const QPainter& painter, int piece, const QPointF& at)
{
    if (!d->open || piece < 0 || piece >= int(d->pieces.size()))
        return;
    d->engine->closeGroup();
    // A piece begins as a page does: opaque.
    d->ensureOpaque();
    std::string& s = *d->out;
    const QTransform t = painter.combinedTransform();
    s.append("q ");
    if (t.type() <= QTransform::TxTranslate) {
        s.append("1 0 0 1 ");
        putNum(s, at.x() + t.dx());
        s.push_back(' ');
        putNum(s, at.y() + t.dy());
        s.append(" cm");
    } else {
        putMatrix(s, QTransform::fromTranslate(at.x(), at.y()) * t);
    }
    s.append(" /X");
    putInt(s, piece + 1);
    s.append(" Do Q\n");
}
