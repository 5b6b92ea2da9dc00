#pragma once
#include <QString>
#include <QStringList>
#include <stdexcept>

// An offset that points past the last line of the language file.
class LanguageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TextSection;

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
    // The section of a window, to read its texts from. A missing marker gives the section
    // that starts at line 0, as findSection does.
    TextSection section(const QString& windowName) const;

    int size() const { return int(lines_.size()); }
    const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
};

// One window's section of the language table: whoever reads a text names the section it
// comes from by holding one of these. A value: it keeps its own (shared) copy of the lines,
// so it stays valid whatever happens to the table it was taken from.
class TextSection {
public:
    TextSection() = default;

    const QString& windowName() const { return windowName_; }
    // Line index of the marker (0 also when the marker is missing).
    int index() const { return index_; }
    // Whether the file has the window's marker line; without it the texts are the file's
    // first lines.
    bool found() const { return found_; }
    // The line `offset` places after the marker; throws LanguageError past the end of the file.
    QString text(int offset) const;

private:
    friend class LanguageTable;
    LanguageTable table_;
    QString windowName_;
    int index_ = 0;
    bool found_ = false;
};
