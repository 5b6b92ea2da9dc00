#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// One column of a template's row section.
struct ReportColumn {
    QString field;        // column of the bound dataset, letter case ignored
    QString caption;      // heading text
    double width = 1;     // relative width
    Qt::Alignment align = Qt::AlignLeft;
    // Cell kind in the workbook: "text", "number", "date", "time" (an HH:MM text) or
    // "datetime". Dates and times become real spreadsheet dates.
    QString type = QStringLiteral("text");
    QString format;       // display pattern of dates ("dd.MM.yyyy"); Qt's pattern letters
    QString xlsxField;    // workbook value taken from this field instead (a date value for a day.month text)
    QString xlsxFormat;   // workbook number format ("dd.mm.yyyy", "hh:mm")
    QString fill;         // background of the column's cells ("#c8c8c8"); empty: none
};

// A report template: an XHTML file under Rapor/ with
//  - named text objects: any element with id="Memo17", id="Sirket", ... whose text the
//    program replaces (setMemo);
//  - div.report-header: the title band of the first page;
//  - table.rows with data-dataset="DevriyeRaporuQF": the row section bound to a named
//    dataset; its <th data-field=...> cells give the columns (data-width, data-align,
//    data-type, data-format, data-xlsx-field, data-xlsx-format, data-fill); data-group="A,B" groups
//    the rows by those fields, with a band where a value changes (data-group-captions
//    "Devriye,Tur" names the bands);
//  - div.page-header (pages after the first) and div.page-footer (every page), which may
//    use {{Page}}, {{Pages}}, {{PrintDate}}, {{Title}} and {{memo:NAME}} (placeholders of
//    the template's own text: values put in, memos and the title, print as they are);
//  - div.report-summary: printed after the last row;
//  - <meta name="page" content="portrait|landscape"/> and the <style> sheet, applied to
//    every band.
// A missing file gives an empty template: the report then has no content.
class ReportTemplate {
public:
    ReportTemplate() = default;

    // Loads the file; a missing or unreadable file gives an empty template.
    static ReportTemplate load(const QString& path);
    // Parses a template text; on a syntax error returns false and sets error (the
    // template then keeps the text but has no sections).
    bool setSource(const QString& source, QString* error = nullptr);
    bool save(const QString& path, QString* error = nullptr) const;

    bool isEmpty() const { return source_.isEmpty(); }
    const QString& source() const { return source_; }
    QString title() const { return title_; }
    // The title for this output only (PDF title, {{Title}}); the file keeps its <title>.
    void setTitle(const QString& title) { title_ = title; }
    bool landscape() const { return landscape_; }

    // Named text objects.
    bool hasMemo(const QString& name) const;
    QString memo(const QString& name) const;    // its text (entities decoded)
    // Sets the text of a named object: the value is inserted as text (valueHtml), line breaks
    // as <br/>.
    bool setMemo(const QString& name, const QString& value);
    QStringList memoNames() const;

    // A value from the database or the user (a memo, a company text, the title) as band
    // text: HTML-escaped, and every "{" written as the character reference "&#123;", so a
    // value never forms a placeholder: a tour named "Gece {{Pages}}" prints as it is. The
    // placeholders are the template's own; they are expanded in the template's text only.
    // kPageMarker, which stands for the page number while a band is laid out, prints as
    // U+FFFD when a value holds it.
    static QString valueHtml(const QString& value);
    static constexpr char16_t kPageMarker = 0xE000;

    QString datasetName() const { return datasetName_; }
    const QList<ReportColumn>& columns() const { return columns_; }
    QStringList groupFields() const { return groupFields_; }
    // Caption printed before the value in a group band (data-group-captions), or "".
    QString groupCaption(int level) const { return groupCaptions_.value(level); }

    // Band contents (inner XHTML of the section elements), memos as currently set.
    QString styleSheet() const { return style_; }
    QString reportHeader() const { return section(QStringLiteral("report-header")); }
    QString pageHeader() const { return section(QStringLiteral("page-header")); }
    QString pageFooter() const { return section(QStringLiteral("page-footer")); }
    QString reportSummary() const { return section(QStringLiteral("report-summary")); }

private:
    QString section(const QString& cls) const;
    void parse(QString* error);
    QString source_;
    QString title_;
    QString style_;
    bool landscape_ = false;
    QString datasetName_;
    QList<ReportColumn> columns_;
    QStringList groupFields_;
    QStringList groupCaptions_;
    bool valid_ = false;
};
