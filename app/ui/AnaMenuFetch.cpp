// The main window's device work: the poll sequence with its indicators, and the fetch.
#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "app/ui/AnaMenuFRM.h"
#include "app/ui/MainWindows.h"
#include "app/Poll.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace {
// A gauge of the download panel as the progress of the download or the processing.
class GaugeProgress : public ProgressSink {
public:
    explicit GaugeProgress(QProgressBar* bar) : bar_(bar) {}
    void start(int maximum, const QString&) override
    {
        bar_->setRange(0, qMax(0, maximum));
        bar_->setValue(0);
    }
    void step(int position) override { bar_->setValue(position); }   // repaints by itself
    void finish() override { bar_->setValue(bar_->maximum()); }

private:
    QProgressBar* bar_;
};
}

// Turns what each command of the poll sequence found into the main window's indicators and
// shows them at once, so the operator sees the poll advance.
class MainFetchView : public FetchView {
public:
    explicit MainFetchView(AnaMenuFRM& w)
        : w_(w), ind_(w.ind_), download_(w.gaugeDownload_), process_(w.gaugeProcess_) {}

    void fetchStarted() override { w_.AcClick(); }

    void probed(const ProbeResult& r) override
    {
        ind_.probed(r);
        showPortProblems(Poll::portProblemTexts(w_.ctx_, r));
        show();
    }
    void identityRead(const IdentityResult& r) override
    {
        ind_.identityRead(r);
        show();
    }
    void clockSet(const ClockResult&) override { show(); }
    void memoryGaugeSet(const MemoryGauge& g) override
    {
        ind_.memoryGaugeSet(g);
        show();
    }
    void batteryRead(const BatteryResult& r) override
    {
        // The battery command puts the main window's texts on again before it reads its text.
        w_.AcClick();
        ind_.batteryRead(r, w_.fetchOptions_.undefinedCardFetch);
        show();
    }
    void shocksRead(const ShockResult& r) override
    {
        ind_.shocksRead(r);
        show();
    }
    void pollEnded(const PollResult& poll) override
    {
        // The status bar follows the port, reader id and clock just found.
        try {
            w_.refreshStatusBar();
        } catch (const std::exception& e) {
            if (w_.ctx_.ui)
                w_.ctx_.ui->showError(QString::fromUtf8(e.what()));
        }
        show();
        // The indicators may have shown the failure before this fetch already: the button's
        // press is answered where the user looks.
        const QString failure = fetchLinkFailureText(w_.ctx_, poll);
        if (!failure.isEmpty() && w_.ctx_.ui)
            w_.ctx_.ui->message(failure, w_.bilgiCek_->text());
    }
    void processed(const Processing::Summary& summary) override
    {
        // Said when processing ends, before the reports window opens, and kept in the status bar.
        const QString text = processSummaryText(w_.ctx_, summary);
        w_.showProcessSummary(text);
        w_.repaintNow();
        if (w_.ctx_.ui)
            w_.ctx_.ui->message(text, w_.panelInfoBilgiIsle_->text());
    }
    void showDownloadPanel(bool shown) override
    {
        w_.setDownloadPanelShown(shown);
        if (shown) {
            w_.gaugeDownload_->setValue(0);
            w_.gaugeProcess_->setValue(0);
        }
        w_.repaintNow();
    }
    ProgressSink& downloadProgress() override { return download_; }
    ProgressSink& processProgress() override { return process_; }
    void memoryCleared() override
    {
        ind_.memoryCleared();
        w_.showIndicators();
    }
    void openReports() override { MainWindows::open(MainWindows::Window::RaporlarFRM, w_.ctx_, &w_, w_.windowOptions()); }

private:
    // Ports held by another program or closed to this user: said until the next probe, so the
    // box is not taken for absent.
    void showPortProblems(const QStringList& texts) { w_.showPortProblems(texts); }
    void show()
    {
        w_.showIndicators();
        w_.repaintNow();
    }
    AnaMenuFRM& w_;
    MainIndicators& ind_;
    GaugeProgress download_, process_;
};

// The summary of the latest processing stays in the status bar until the next fetch.
void AnaMenuFRM::showProcessSummary(const QString& text)
{
    showStatusMessage(QStringLiteral("ProcessSummary"), text, false);
}

void AnaMenuFRM::repaintNow()
{
    // Only painting and layout work: clicks and keys wait until the device work is done.
    if (isVisible())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void AnaMenuFRM::pollSequence()
{
    MainFetchView view(*this);
    runPollSequence(ctx_, reader_, &view);
}

void AnaMenuFRM::AdvGlowButton_BilgiCekClick() { fetch({}); }

void AnaMenuFRM::undefinedCardFetch()
{
    FetchOptions options;
    options.undefinedListOpen = true;
    options.undefinedCardFetch = true;
    fetch(options);
}

void AnaMenuFRM::fetch(const FetchOptions& options)
{
    if (fetching_ || !databaseReady())
        return;
    // The button stays disabled while the fetch blocks the window, so a second press cannot
    // start a fetch inside the first.
    fetching_ = true;
    fetchOptions_ = options;
    bilgiCek_->setEnabled(false);
    try {
        MainFetchView view(*this);
        lastFetch_ = runFetch(ctx_, reader_, view, options);
    } catch (const std::exception& e) {
        setDownloadPanelShown(false);
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    bilgiCek_->setEnabled(true);
    fetching_ = false;
    fetchOptions_ = {};
}
