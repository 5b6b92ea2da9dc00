#pragma once
#include "app/entry/cli/CliCommon.h"
#include "reports/ReportDocument.h"
#include "reports/ReportParameters.h"

#include <functional>

// The options every report subcommand shares:
//   --from / --to   range texts in the masks' form ("10.12.2026 14:35"); default: the
//                   report windows' defaults (now minus one day, now)
//   --pen N         pen number, 0 for every pen; default: the first terminal's number
//   --name TEXT     a checked name (repeatable); without any, every name is reported
//   --pdf FILE / --xlsx FILE / --csv FILE   outputs (several may be given); without any,
//                   the CSV goes to standard output
struct ReportCliOptions {
    QString fromText, toText;
    QString penText;
    bool penGiven = false;
    QStringList names;
    QString pdf, xlsx, csv;
};

// report map (MapReportCommand.cpp): the map report draws the map itself and has no run of
// the common shape; every other subcommand is a report of the registry (Reports::all()),
// run through its descriptor. The database is open when it is called; options are parsed.
int runMapReport(CliEnv& env, const ReportCliOptions& options);

// The name list of a run from the options: the list filled from `all`, with the --name
// items checked (every item with that text), or the default selection without any. The
// names are known to be items of `all` (the command ends on an unknown one before).
NameList cliNameList(const QStringList& all, const QStringList& names);

// Writes the outputs the options ask for: PDF and .xlsx from the document, CSV from the
// table (the dataset's columns as the schema spells them). Returns the exit code.
// A workbook writer given (a report whose workbook is not laid out as its document) writes the
// .xlsx in place of the document.
int writeReportOutputs(const CliEnv& env, const ReportCliOptions& options, const ReportDocument& doc, const ReportTable& table,
                       const std::function<void(const QString&)>& writeWorkbook = {});
