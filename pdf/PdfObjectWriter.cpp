/*
 * Buffers PDF text in memory and writes it to a QSaveFile in blocks of about a megabyte, keeping
 * pos_ as the byte offset of everything handed over so far so that each object's start can be
 * recorded in offsets_. open must come first; objects and streams go through raw, and finish
 * builds the cross-reference table from offsets_, flushes and commits the file. The first write
 * error is kept in failed_ and error_, later writes are skipped, and finish then cancels the file
 * instead of committing it.
 */
#include "pdf/PdfObjectWriter.h"

#include "pdf/PdfSyntax.h"

#include <cstdio>

namespace Pdf {

ObjectWriter::~ObjectWriter()
{
    // The zlib stream is only set up by the first compressed stream, so it is only ended when that
    // happened.
    if (zReady_)
        deflateEnd(&z_);
}

bool ObjectWriter::open(const QString& path, QString* error)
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

void ObjectWriter::raw(std::string_view s)
{
    out_.append(s);
    pos_ += qint64(s.size());
    // Output is held until 1 MiB (1 << 20 bytes) has built up. pos_ counts bytes handed over, not
    // bytes on disk, so offsets stay right across flushes.
    if (out_.size() >= (1u << 20))
        flush();
}

void ObjectWriter::beginObject(int obj)
{
    // Grows 1024 slots past the requested number. Slots never filled stay -1, and finish writes
    // them as free entries.
    if (size_t(obj) >= offsets_.size())
        offsets_.resize(size_t(obj) + 1024, -1);
    offsets_[size_t(obj)] = pos_;
    std::string head;
    putInt(head, obj);
    head += " 0 obj\n";
    raw(head);
}

void ObjectWriter::object(int obj, std::string_view body)
{
    beginObject(obj);
    raw(body);
    raw("\nendobj\n");
}

void ObjectWriter::stream(int obj, std::string_view dict, const std::string& data, bool compress)
{
    const std::string* payload = &data;
    // /Length must be the size of the bytes actually written, so it is taken from the compressed
    // buffer when compressing.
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

bool ObjectWriter::finish(int objects, const std::string& trailer, QString* error)
{
    // startxref must give the offset of the table itself, so pos_ is read before the table is
    // appended.
    const qint64 xref = pos_;
    std::string s = "xref\n0 ";
    putInt(s, objects);
    s += "\n0000000000 65535 f \n";
    char entry[32];
    for (int i = 1; i < objects; ++i) {
        // Each entry is a ten-digit offset, a five-digit generation and a type, so object 7 at
        // offset 1234 gives "0000001234 00000 n ".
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

void ObjectWriter::cancel()
{
    if (file_.isOpen())
        file_.cancelWriting();
}

void ObjectWriter::flush()
{
    if (!failed_ && !out_.empty() && file_.write(out_.data(), qint64(out_.size())) != qint64(out_.size()))
        fail();
    out_.clear();
}

void ObjectWriter::fail()
{
    if (!failed_) {
        failed_ = true;
        error_ = QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString());
    }
}

void ObjectWriter::deflateInto(const std::string& in)
{
    if (!zReady_) {
        // A low level: page contents are plain text of a few kinds of operators and
        // numbers; the higher levels cost several times the time for a few percent.
        deflateInit(&z_, 2);
        zReady_ = true;
    } else {
        deflateReset(&z_);
    }
    // deflateBound gives an upper bound on the output for this input size, so one Z_FINISH call
    // can finish the stream. The buffer is then cut to total_out, which deflateReset set back to
    // zero.
    zbuf_.resize(deflateBound(&z_, uLong(in.size())));
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = uInt(in.size());
    z_.next_out = reinterpret_cast<Bytef*>(zbuf_.data());
    z_.avail_out = uInt(zbuf_.size());
    deflate(&z_, Z_FINISH);
    zbuf_.resize(z_.total_out);
}

} // namespace Pdf
