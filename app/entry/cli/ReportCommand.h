#pragma once
#include "app/entry/cli/CliCommon.h"
#include "reports/ReportDocument.h"
#include "reports/ReportParameters.h"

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

// A subcommand of `velmarond-cli report`: one line of the table in ReportCommand.cpp, whose
// run function may live in a source file of its own (declared below).
// The database is open when run is called; options are parsed.
struct ReportSubcommand {
    const char* name;
    const char* usage;
    int (*run)(CliEnv& env, const ReportCliOptions& options);
};
// report tour / report unchecked (TourReportCommand.cpp).
int runTourReport(CliEnv& env, const ReportCliOptions& options);
int runUncheckedReport(CliEnv& env, const ReportCliOptions& options);
// report checkpoint / events / impacts (VisitReportCommands.cpp).
int runCheckpointReport(CliEnv& env, const ReportCliOptions& options);
int runEventReport(CliEnv& env, const ReportCliOptions& options);
int runImpactReport(CliEnv& env, const ReportCliOptions& options);
// report map (MapReportCommand.cpp).
int runMapReport(CliEnv& env, const ReportCliOptions& options);
// report horizontal (HorizontalReportCommand.cpp).
int runHorizontalReport(CliEnv& env, const ReportCliOptions& options);

// The name list of a run from the options: the list filled from `all`, with the --name
// items checked (every item with that text), or the default selection without any.
// Unknown names are reported on standard error.
NameList cliNameList(const QStringList& all, const QStringList& names);

// Writes the outputs the options ask for: PDF and .xlsx from the document, CSV from the
// table (the dataset's columns as the schema spells them). Returns the exit code.
int writeReportOutputs(const ReportCliOptions& options, const ReportDocument& doc, const ReportTable& table);
