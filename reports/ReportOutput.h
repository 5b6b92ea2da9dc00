#pragma once
#include "reports/ReportDocument.h"

#include <QList>
#include <QPair>
#include <QString>

struct AppContext;

using MemoList = QList<QPair<QString, QString>>;

// Where a report's template and workbook live and how a run hands its rows over.
// Templates are Rapor/<base>.html, workbooks Excel/<name>.xlsx, both in the program folder.
// With the English language a template is Rapor/English/<base>.html when that file exists.
namespace ReportOutput {
QString templatePath(const AppContext& ctx, const QString& templateBase);
QString workbookPath(const AppContext& ctx, const QString& workbookName);

// Loads the template (a missing file gives an empty report, without a message), sets every
// memo the template has, in the given order (a missing one does not stop the others), and
// binds the table under the template's dataset name. A template's "Kayit" that the memos do
// not set is the number of the table's rows (the "Kayıt: N" of the closing band).
ReportDocument prepare(const AppContext& ctx, const QString& templateBase, const MemoList& memos,
                       const QString& datasetName, ReportTable table);

// Writes the workbook Excel/<name>.xlsx (an existing one is overwritten) and returns its
// path; throws ReportError when the folder is missing or the file cannot be written.
QString writeWorkbook(const AppContext& ctx, const ReportDocument& doc, const QString& workbookName);

// Opens a file with the desktop's program for it (no shell, no command line). False when
// the desktop has none.
bool openWithDesktop(const QString& path);
}
