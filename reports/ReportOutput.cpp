#include "reports/ReportOutput.h"

#include "base/AppContext.h"
#include "reports/ReportParameters.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace ReportOutput {

QString templatePath(const AppContext& ctx, const QString& templateBase)
{
    const QString file = templateBase + QStringLiteral(".html");
    // An English site prints the English copy of a template where one is delivered.
    if (ctx.englishLanguage()) {
        const QString english = ctx.path(QStringLiteral("Rapor/English/") + file);
        if (QFileInfo(english).isFile())
            return english;
    }
    return ctx.path(QStringLiteral("Rapor/") + file);
}

QString workbookPath(const AppContext& ctx, const QString& workbookName)
{
    return ctx.path(QStringLiteral("Excel/") + workbookName + QStringLiteral(".xlsx"));
}

ReportDocument prepare(const AppContext& ctx, const QString& templateBase, const MemoList& memos,
                       const QString& datasetName, ReportTable table)
{
    ReportDocument doc(ReportTemplate::load(templatePath(ctx, templateBase)));
    doc.setMemos(memos);
    // "Kayit" of the closing band is the number of rows listed, unless the report counts
    // something else there (the horizontal report counts its lines).
    const bool countGiven = std::any_of(memos.cbegin(), memos.cend(),
                                        [](const auto& m) { return m.first == QLatin1String("Kayit"); });
    if (!countGiven && doc.reportTemplate().hasMemo(QStringLiteral("Kayit")))
        doc.reportTemplate().setMemo(QStringLiteral("Kayit"), QString::number(table.rowCount()));
    doc.setTable(datasetName, std::move(table));
    return doc;
}

QString writeWorkbook(const AppContext& ctx, const ReportDocument& doc, const QString& workbookName)
{
    const QString path = workbookPath(ctx, workbookName);
    QString error;
    if (!doc.writeXlsx(path, &error))
        throw ReportError(error);
    return path;
}

bool openWithDesktop(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}
}
