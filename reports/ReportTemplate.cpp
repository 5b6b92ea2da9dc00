/*
 * Loads, parses, edits and saves an XHTML report template that is kept as one source string.
 * setSource stores the text and parse derives the title, style sheet, orientation, bound dataset,
 * columns and group fields from it. section reads the source again on each call to cut out a
 * band's inner markup, so bands always show the memos as last set. The memo functions locate named
 * elements with a regular expression and read or rewrite their text in place. valid_ records
 * whether the last parse succeeded, and section returns nothing until it has.
 */
#include "reports/ReportTemplate.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>

namespace {
// The class attribute is split on spaces, so a class only matches as a whole word: "rows" matches
// class="data rows" but not class="rowset".
bool hasClass(const QXmlStreamAttributes& a, const QString& cls)
{
    const QStringList classes = a.value(QLatin1String("class")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return classes.contains(cls);
}

// The name is regex-escaped so it matches literally; the match takes the first element whose id is
// exactly the name, capturing the opening tag, the tag name, the inner text and the closing tag,
// and the lazy inner group stops at the first closing tag of the same name, across line breaks.
QRegularExpression memoPattern(const QString& name)
{
    return QRegularExpression(
        QStringLiteral("(<([A-Za-z][\\w:-]*)\\b[^>]*\\bid\\s*=\\s*\"%1\"[^>]*>)(.*?)(</\\2\\s*>)")
            .arg(QRegularExpression::escape(name)),
        QRegularExpression::DotMatchesEverythingOption);
}

// Any other value, a missing attribute included, aligns left.
Qt::Alignment alignmentOf(const QString& s)
{
    if (s == QLatin1String("right"))
        return Qt::AlignRight;
    if (s == QLatin1String("center"))
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}
}

ReportTemplate ReportTemplate::load(const QString& path)
{
    ReportTemplate t;
    QFile f(path);
    // An unreadable file leaves source_ empty, which isEmpty reports and parse treats as having no
    // content.
    if (!f.open(QIODevice::ReadOnly))
        return t;
    // The file is read as UTF-8; any parse error is not passed on, and the template then simply
    // has no sections.
    t.setSource(QString::fromUtf8(f.readAll()));
    return t;
}

bool ReportTemplate::setSource(const QString& source, QString* error)
{
    // The text is kept even when parsing fails, so it can still be edited and saved.
    source_ = source;
    QString err;
    parse(&err);
    if (error)
        *error = err;
    return err.isEmpty();
}

bool ReportTemplate::save(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the earlier file untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(source_.toUtf8());
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

void ReportTemplate::parse(QString* error)
{
    // Every derived field is reset first, so an empty or failing source keeps nothing from an
    // earlier one.
    title_.clear();
    style_.clear();
    landscape_ = false;
    datasetName_.clear();
    columns_.clear();
    groupFields_.clear();
    groupCaptions_.clear();
    valid_ = false;
    if (source_.isEmpty())
        return;

    QXmlStreamReader x(source_);
    bool inRows = false, inTh = false, inTitle = false, inStyle = false;
    ReportColumn col;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            // Element names are compared in lower case, so <TH> counts as th.
            const QString n = x.name().toString().toLower();
            const QXmlStreamAttributes a = x.attributes();
            if (n == QLatin1String("title")) {
                inTitle = true;
            } else if (n == QLatin1String("style")) {
                inStyle = true;
            } else if (n == QLatin1String("meta") && a.value(QLatin1String("name")) == QLatin1String("page")) {
                landscape_ = a.value(QLatin1String("content")).toString().contains(QLatin1String("landscape"));
            } else if (n == QLatin1String("table") && hasClass(a, QStringLiteral("rows"))) {
                inRows = true;
                datasetName_ = a.value(QLatin1String("data-dataset")).toString();
                // Group fields drop empty entries but captions keep them, so captions stay aligned
                // with their bands by position: "Devriye,,Tur" gives three captions with an empty
                // middle one.
                groupFields_ = a.value(QLatin1String("data-group")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
                for (QString& g : groupFields_)
                    g = g.trimmed();
                groupCaptions_ = a.value(QLatin1String("data-group-captions")).toString().split(QLatin1Char(','));
                for (QString& g : groupCaptions_)
                    g = g.trimmed();
            } else if (inRows && n == QLatin1String("th")) {
                inTh = true;
                // A th outside table.rows is ignored; inside it, each th starts a fresh column
                // whose width is 1 unless data-width parses as a positive number, so "0" or "abc"
                // both give 1.
                col = ReportColumn();
                col.field = a.value(QLatin1String("data-field")).toString();
                bool ok = false;
                const double w = a.value(QLatin1String("data-width")).toDouble(&ok);
                col.width = ok && w > 0 ? w : 1;
                col.align = alignmentOf(a.value(QLatin1String("data-align")).toString());
                // Without data-type the column keeps the default "text".
                if (a.hasAttribute(QLatin1String("data-type")))
                    col.type = a.value(QLatin1String("data-type")).toString();
                col.format = a.value(QLatin1String("data-format")).toString();
                col.xlsxField = a.value(QLatin1String("data-xlsx-field")).toString();
                col.xlsxFormat = a.value(QLatin1String("data-xlsx-format")).toString();
                col.fill = a.value(QLatin1String("data-fill")).toString();
            }
        } else if (x.isCharacters()) {
            // Text may arrive in several chunks, and text inside a th's child elements counts too,
            // so each piece is appended.
            if (inTitle)
                title_ += x.text();
            else if (inStyle)
                style_ += x.text();
            else if (inTh)
                col.caption += x.text();
        } else if (x.isEndElement()) {
            const QString n = x.name().toString().toLower();
            if (n == QLatin1String("title"))
                inTitle = false;
            else if (n == QLatin1String("style"))
                inStyle = false;
            else if (n == QLatin1String("th") && inTh) {
                inTh = false;
                col.caption = col.caption.simplified();
                // A th without data-field is heading text only and adds no column.
                if (!col.field.isEmpty())
                    columns_ << col;
            } else if (n == QLatin1String("table") && inRows)
                inRows = false;
        }
    }
    // On a syntax error the columns and dataset are cleared and valid_ stays false, while the
    // title, style and orientation read before the error remain.
    if (x.hasError()) {
        if (error)
            *error = QStringLiteral("line %1, column %2: %3").arg(x.lineNumber()).arg(x.columnNumber()).arg(x.errorString());
        columns_.clear();
        datasetName_.clear();
        return;
    }
    title_ = title_.simplified();
    valid_ = true;
}

QString ReportTemplate::section(const QString& cls) const
{
    if (!valid_)
        return QString();
    QXmlStreamReader x(source_);
    int depth = 0;
    qint64 start = -1;
    QString tag;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            // Only the first element carrying the class is taken; depth counts the start elements
            // nested in it, so the end that closes it can be found.
            if (start < 0 && hasClass(x.attributes(), cls)) {
                // Just after a start element the offset lies past its '>', so start is the first
                // character of the inner markup.
                start = x.characterOffset();
                tag = x.name().toString();
                depth = 1;
                // An empty element written as <div/> has no inner text.
                if (source_.at(int(start) - 2) == QLatin1Char('/'))
                    return QString();
            } else if (start >= 0) {
                ++depth;
            }
        } else if (x.isEndElement() && start >= 0) {
            if (--depth == 0) {
                // After the end element the offset lies past its '>', so the last "</" before it
                // begins the closing tag: "<div class="a">x</div>" gives "x".
                const qint64 endAfter = x.characterOffset();
                const int closeAt = int(source_.lastIndexOf(QLatin1String("</"), int(endAfter) - 1));
                return source_.mid(int(start), closeAt - int(start));
            }
        }
    }
    // An invalid template and a class that no element carries both give an empty string.
    return QString();
}

bool ReportTemplate::hasMemo(const QString& name) const
{
    return memoPattern(name).match(source_).hasMatch();
}

QString ReportTemplate::memo(const QString& name) const
{
    const QRegularExpressionMatch m = memoPattern(name).match(source_);
    if (!m.hasMatch())
        return QString();
    // Qt's HTML parser decodes entities and drops tags, so "a &amp; b" gives "a & b".
    return QTextDocumentFragment::fromHtml(m.captured(3)).toPlainText();
}

bool ReportTemplate::setMemo(const QString& name, const QString& value)
{
    const QRegularExpressionMatch m = memoPattern(name).match(source_);
    if (!m.hasMatch())
        return false;
    // Escaping comes before newlines turn into <br/>, so those breaks are the only tags in the
    // inserted text; the source is edited in place and is not parsed again.
    QString escaped = valueHtml(value);
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    source_.replace(m.capturedStart(3), m.capturedLength(3), escaped);
    return true;
}

QString ReportTemplate::valueHtml(const QString& value)
{
    QString s = value.toHtmlEscaped();
    s.replace(QLatin1Char('{'), QLatin1String("&#123;"));
    // The brace is replaced after toHtmlEscaped, since escaping afterwards would turn the '&' of
    // "&#123;" into "&amp;".
    s.replace(QChar(kPageMarker), QChar(QChar::ReplacementCharacter));
    return s;
}

QStringList ReportTemplate::memoNames() const
{
    // Every id attribute is listed, section and other element ids too, once for each time it
    // occurs.
    static const QRegularExpression id(QStringLiteral("\\bid\\s*=\\s*\"([^\"]+)\""));
    QStringList out;
    for (auto it = id.globalMatch(source_); it.hasNext();)
        out << it.next().captured(1);
    return out;
}
