#pragma once
// The file of the PDF writer (internal to it): numbered objects, plain and as streams,
// the cross-reference table and the trailer, written under a temporary name and put in
// place at the end.
#include <QSaveFile>
#include <QString>

#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

namespace Pdf {

// Writes numbered objects and remembers where each begins. Used by one thread at a time:
// the compression thread while pages are painted, the painting thread before and after.
class ObjectWriter {
public:
    ObjectWriter() = default;
    ~ObjectWriter();
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // Opens the file and writes the header; false with a readable error.
    bool open(const QString& path, QString* error);
    void raw(std::string_view s);
    void beginObject(int obj);
    void object(int obj, std::string_view body);
    // A stream object; dict holds the dictionary's entries without Length and Filter.
    void stream(int obj, std::string_view dict, const std::string& data, bool compress);
    // Cross-reference table of objects [0, objects) and the trailer (entries after Size);
    // then the file is put in place. False with a readable error when anything failed.
    bool finish(int objects, const std::string& trailer, QString* error);
    // Drops the file: nothing is left behind.
    void cancel();

    bool failed() const { return failed_; }
    QString error() const { return error_; }

private:
    void flush();
    void fail();
    void deflateInto(const std::string& in);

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

} // namespace Pdf
