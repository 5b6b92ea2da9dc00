#pragma once
#include "app/Poll.h"
#include "processing/ReadingProcessor.h"

#include <optional>

struct AppContext;
class ProgressSink;

// What shows a fetch to the user: the main window (indicators, the download panel with its
// two gauges, the reports window) or the command-line tool (progress bars and a summary).
// The poll sequence's commands are reported one by one through the PollObserver calls.
class FetchView : public PollObserver {
public:
    // The fetch begins: the main window applies its texts again (AcClick).
    virtual void fetchStarted() {}
    // The poll sequence has ended.
    virtual void pollEnded(const PollResult&) {}
    // The download panel takes the large picture's place (true) or gives it back (false).
    virtual void showDownloadPanel(bool) {}
    virtual ProgressSink& downloadProgress() = 0;
    virtual ProgressSink& processProgress() = 0;
    // The reader's memory was cleared: the memory gauge goes to 0.
    virtual void memoryCleared() {}
    // The readings were processed: what processing did, told before the reports window opens.
    virtual void processed(const Processing::Summary&) {}
    // The reports window, opened after the readings were processed.
    virtual void openReports() {}
};

enum class FetchOutcome {
    Completed,         // polled, downloaded completely, cleared by the policy, processed
    NoBox,             // the communication box did not answer
    NoReader,          // the box answered, the reader did not
    BrokenDownload,    // the download ended early or was not safe: the reader's memory was kept
    Failed,            // a database or file error ended the fetch (shown on the error display)
};

struct FetchResult {
    FetchOutcome outcome = FetchOutcome::Failed;
    PollResult poll;
    bool downloadRan = false;
    DownloadResult download;
    ClearOutcome clear;
    bool processRan = false;
    std::optional<Processing::Summary> summary;   // empty when processing did not run or failed
    bool reportsOpened = false;
    int pendingLines = -1;   // lines in the pending file after the download; -1 when unreadable
};

// The fetch behind "Bilgileri Çek": the poll sequence; with box and reader found, the
// download into the backup files, the clearing of the reader's memory by the terminal's delete
// policy (never after a download that was not safe), the processing of the pending readings
// and the reports window (not while the undefined-card list runs the fetch). When neither box
// nor reader answered, readings left pending by an earlier download are processed. The poll
// brings `status` up to date; `options` say how the fetch was started.
FetchResult runFetch(AppContext& ctx, ReaderStatus& status, FetchView& view, const FetchOptions& options = {});

// Offsets of the main window's section: the fetch could not reach the box, or the box answered
// and the reader did not.
constexpr int kTextFetchNoBox = 139;
constexpr int kTextFetchNoReader = 140;

// What the main window says when a fetch could not reach the box or the reader (with what kept
// each port from the box); empty when both answered or a database error ended the poll.
QString fetchLinkFailureText(AppContext& ctx, const PollResult& poll);

// The processing's summary as the main window shows it after a fetch: movements, impacts,
// events, undefined cards; readings processed before and rejected lines (and where they were
// kept) when there are any. Texts of the main window's section of the language file.
QString processSummaryText(const AppContext& ctx, const Processing::Summary& s);
