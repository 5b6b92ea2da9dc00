#pragma once
#include <QString>
#include <QStringList>
#include <stdexcept>

// An offset that points past the last line of the language file.
class LanguageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lines of Language/Vemar.ini, indexed from 0. Every window's texts live in a section
// that starts at a marker line "***" + window name + "***"; the text at offset k is the line
// k places after the marker. The file is Windows-1254; a file saved as UTF-8 (with or
// without a byte-order mark) is read as UTF-8.
class LanguageTable {
public:
    LanguageTable() = default;
    explicit LanguageTable(QStringList lines) : lines_(std::move(lines)) {}

    // Throws std::runtime_error with the file error when the file cannot be read.
    static LanguageTable load(const QString& path);
    static QString decode(const QByteArray& bytes);

    // Index of the marker line of the window's section; 0 when no line matches. Lines and
    // marker are compared with surrounding blanks and control characters removed, exactly
    // and with letter case.
    int findSection(const QString& windowName) const;
    // The line at section + offset; throws LanguageError past the end.
    QString text(int section, int offset) const;

    int size() const { return int(lines_.size()); }
    const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
};
