#include "app/Fetch.h"

#include "base/AppContext.h"
#include "base/PendingReadings.h"
#include "base/UserInterface.h"

#include <QDir>
#include <QFile>

namespace {
void ensurePendingFile(const AppContext& ctx)
{
    QFile f(BackupFiles::pendingReadings(ctx.folder));
    if (!f.exists())
        f.open(QIODevice::WriteOnly | QIODevice::Append);   // a failure shows up at processing
}

// Processing with the download panel up; false when it failed (the error was shown).
bool processWithPanel(AppContext& ctx, FetchView& view, FetchResult& r)
{
    view.showDownloadPanel(true);
    r.processRan = true;
    r.summary = Processing::processPendingReadings(ctx, view.processProgress());
    view.showDownloadPanel(false);
    if (r.summary)
        view.processed(*r.summary);
    return r.summary.has_value();
}

void openReportsUnlessUndefinedFetch(const FetchOptions& options, FetchView& view, FetchResult& r)
{
    if (options.undefinedCardFetch)
        return;
    r.reportsOpened = true;
    view.openReports();
}
}

FetchResult runFetch(AppContext& ctx, ReaderStatus& status, FetchView& view, const FetchOptions& options)
{
    FetchResult r;
    view.fetchStarted();
    r.poll = runPollSequence(ctx, status, &view);
    view.pollEnded(r.poll);
    if (r.poll.aborted)
        return r;    // a database error ended the poll; it was shown

    const bool box = r.poll.boxFound();
    const bool reader = r.poll.readerFound();
    bool processed = true;
    if (box && reader) {
        view.showDownloadPanel(true);
        r.downloadRan = true;
        r.download = downloadReadings(ctx, status, view.downloadProgress());
        // A reader with nothing stored writes no line; its fetch must not end in a missing
        // file error when it goes on to processing.
        ensurePendingFile(ctx);
        // The memory is cleared only after a download that ended normally with every reading
        // on disk; otherwise the user is told why it is kept.
        r.clear = clearAfterDownload(ctx, r.download, options);
        if (r.clear.cleared)
            view.memoryCleared();
        r.processRan = true;
        r.summary = Processing::processPendingReadings(ctx, view.processProgress());
        processed = r.summary.has_value();
        view.showDownloadPanel(false);
        if (processed)
            view.processed(*r.summary);
        // Reports over half-processed readings would mislead; a failed processing was shown.
        if (processed)
            openReportsUnlessUndefinedFetch(options, view, r);
    }

    if (!box)
        r.outcome = FetchOutcome::NoBox;
    else if (!reader)
        r.outcome = FetchOutcome::NoReader;
    else if (!r.download.safeToClear())
        r.outcome = FetchOutcome::BrokenDownload;
    else
        r.outcome = processed ? FetchOutcome::Completed : FetchOutcome::Failed;

    try {
        r.pendingLines = PendingReadings::lineCount(BackupFiles::pendingReadings(ctx.folder));
    } catch (const std::exception& e) {
        // No download has ever written the file: nothing to process; the fetch ends here.
        if (ctx.ui)
            ctx.ui->showError(QString::fromUtf8(e.what()));
        return r;
    }

    // Neither box nor reader: readings an earlier download left behind are processed now.
    const bool readerSilent = r.poll.identity.state == AnswerState::NoAnswer;
    if (!box && readerSilent && r.pendingLines > 0) {
        if (processWithPanel(ctx, view, r))
            openReportsUnlessUndefinedFetch(options, view, r);
        else
            r.outcome = FetchOutcome::Failed;
    }
    return r;
}

QString fetchLinkFailureText(AppContext& ctx, const PollResult& poll)
{
    if (poll.aborted)
        return {};
    if (!poll.boxFound()) {
        QStringList lines{Processing::mainWindowText(
            ctx, kTextFetchNoBox,
            QStringLiteral("Kutuya bağlanılamadı. Kutunun bilgisayara takılı olduğunu kontrol edip "
                           "\"Bilgileri Çek\" düğmesine yeniden basınız."))};
        lines << Poll::portProblemTexts(ctx, poll.probe);
        return lines.join(QLatin1Char('\n'));
    }
    if (!poll.readerFound())
        return Processing::mainWindowText(
            ctx, kTextFetchNoReader,
            QStringLiteral("Kaleme bağlanılamadı. Kalemin kutuya tam oturduğunu kontrol edip "
                           "\"Bilgileri Çek\" düğmesine yeniden basınız."));
    return {};
}

QString processSummaryText(const AppContext& ctx, const Processing::Summary& s)
{
    using namespace Processing;
    QStringList parts;
    parts << mainWindowText(ctx, kTextSummary,
                            QStringLiteral("İşlenen okumalar: %1 hareket, %2 darbe, %3 olay, %4 tanımsız kart"))
                 .arg(s.movements)
                 .arg(s.impacts)
                 .arg(s.eventsAttached)
                 .arg(s.undefinedCards);
    if (s.alreadyProcessed > 0)
        parts << mainWindowText(ctx, kTextAlreadyProcessed, QStringLiteral("Daha önce işlenmiş okuma: %1"))
                     .arg(s.alreadyProcessed);
    if (s.linesDropped() > 0)
        parts << mainWindowText(ctx, kTextRejected, QStringLiteral("İşlenemeyen satır: %1 (%2 dosyasında saklandı)"))
                     .arg(s.linesDropped())
                     .arg(QDir::toNativeSeparators(s.rejectedFile));
    return parts.join(QStringLiteral(" · "));
}
