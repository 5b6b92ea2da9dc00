#pragma once
#include "app/Fetch.h"
#include "app/MainIndicators.h"
#include "app/Startup.h"
#include "app/ui/MainWindows.h"

#include <QMainWindow>
#include <QPixmap>

struct AppContext;
class BlinkShape;
class MessageArea;
class NavGroup;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

// The main window: the state of box, reader, battery, shocks and memory, the fetch button,
// the navigation bar to the definition windows and the reports, the status bar with the
// administrator commands, and the large picture. Its creation runs the start-up sequence.
class AnaMenuFRM : public QMainWindow {
    Q_OBJECT
public:
    // Navigation item indices: what a click opens.
    enum NavItem { Terminal = 0, Devriye, Nokta, Olay, Zil, Raporlar, TurTanim, Sirket, NavItemCount };

    explicit AnaMenuFRM(AppContext& ctx, QWidget* parent = nullptr);
    ~AnaMenuFRM() override;

    StartupOutcome startupOutcome() const { return outcome_; }
    // Why the windows that need the database cannot be opened (empty when they can): start-up
    // stopped on a file, or the database could not be reached. Holds until a restart.
    QString unavailableReason() const { return unavailableReason_; }

    // Applies the main window's texts (grid texts, captions) and refreshes the status bar.
    void AcClick();
    // A navigation link was clicked.
    void nbMainLinkClick(int index);
    // The fetch: poll, download, clearing, processing, reports.
    void AdvGlowButton_BilgiCekClick();
    // The fetch the undefined-card list runs while it is open: the reader's memory is cleared
    // without the delete policy's question, no reports window opens afterwards.
    void undefinedCardFetch();
    // The fetch, started as `options` say.
    void fetch(const FetchOptions& options);
    // The help button: Help_Turkish/AnaMenu.html in the desktop's browser.
    void helpClick();
    // Double-click on the large picture: the table repair window.
    void Image1DblClick();

    // Administrator commands of the status bar's context menu.
    void Connection1Click();
    void SilmeeDurumu1Click();
    // Sets a new administrator password (admin) or first-point access code, asked twice
    // after the administrator password.
    void changeSecret(bool admin);
    void GridModeFast1Click();
    void GridModeStandart1Click();

    // The indicators as the last command left them, and drawing them on the controls.
    MainIndicators& indicators() { return ind_; }
    void showIndicators();

    // A message of the status bar: shown whole there when it fits in a panel's width and is one
    // line, otherwise shortened there and shown whole in the message area above the status bar,
    // until dismissed or replaced. An empty text removes the kind's message.
    void showStatusMessage(const QString& kind, const QString& text, bool problem);
    // The ports that kept the probe from the box (held by another program, closed to this user).
    void showPortProblems(const QStringList& texts);
    // The summary of the latest processing, until the next one.
    void showProcessSummary(const QString& text);
    MessageArea* messageArea() const { return messageArea_; }

    QLabel* statusPanel(int i) const { return panels_[i]; }
    QLabel* Image1() const { return image1_; }
    QMenu* PopupMenu1() const { return popup_; }
    QProgressBar* downloadGauge() const { return gaugeDownload_; }
    QProgressBar* processGauge() const { return gaugeProcess_; }
    // What the last fetch did (for the tests and the status of the window).
    const FetchResult& lastFetch() const { return lastFetch_; }
    // What the polls found out about box and reader: the status bar's port, id and clock.
    const ReaderStatus& readerStatus() const { return reader_; }
    // Takes a status found elsewhere; the status bar follows at the next AcClick.
    void setReaderStatus(const ReaderStatus& status) { reader_ = status; }
    // Offsets 1-90 of the main window's section as AcClick last read them: the texts of the
    // grids and filter dialogs (empty until the texts were applied).
    const QStringList& gridTexts() const { return gridTexts_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildWindow();
    QWidget* buildConnectionGroup();
    QWidget* buildBatteryGroup();
    QWidget* buildShockGroup();
    QWidget* buildMemoryGroup();
    QWidget* buildDownloadPanel();
    QPushButton* addLink(QWidget* group, int index, const QString& caption);
    void FormCreate();
    void FormShow();
    void FormActivate();
    // False, after saying why, when the database windows are unavailable.
    bool databaseReady();
    void markDatabaseWindowsUnavailable();
    StartupHooks startupHooks();
    // Asks for the administrator password; true when it was typed right within the tries.
    bool askAdminPassword();
    static constexpr int kAdminPasswordTries = 3;
    void setGridMode(const QString& word);
    void setDownloadPanelShown(bool shown);
    void fitLogo();
    void pollSequence();
    // What a window opened from here is handed: the shock group's state, the fetch for the
    // undefined-card list.
    MainWindows::Options windowOptions();
    void refreshStatusBar();
    void showMemoryText();
    // Lets the operator see what the last command changed, while the device work goes on.
    void repaintNow();
    friend class MainFetchView;
    void Timer2Timer();
    void Timer3Timer();

    AppContext& ctx_;
    StartupOutcome outcome_ = StartupOutcome::Completed;
    QString unavailableReason_;
    QLabel* startupNotice_ = nullptr;
    MainIndicators ind_;
    bool shownOnce_ = false;
    bool fetching_ = false;
    FetchResult lastFetch_;
    FetchOptions fetchOptions_;      // of the fetch under way
    ReaderStatus reader_;
    QStringList gridTexts_;
    bool shockGroupShown_ = false;   // the shock group "Darbe Durumu" is shown

    QLabel* image1_ = nullptr;
    QPixmap logo_;
    QWidget* advPanel1_ = nullptr;
    QLabel* panelInfoVeri_ = nullptr;
    QLabel* panelInfoBilgiIsle_ = nullptr;
    QProgressBar* gaugeDownload_ = nullptr;    // AdvProgressBar2
    QProgressBar* gaugeProcess_ = nullptr;     // AdvProgressBar3

    NavGroup* gDarbe_ = nullptr;
    NavGroup* gPil_ = nullptr;
    NavGroup* gHafiza_ = nullptr;
    NavGroup* gBaglanti_ = nullptr;
    NavGroup* gTanimlar_ = nullptr;
    NavGroup* gRaporlar_ = nullptr;
    QPushButton* links_[NavItemCount] = {};

    QLabel* labelKullanici_ = nullptr;
    QLabel* labelKutu_ = nullptr;
    QLabel* labelKalem_ = nullptr;
    QLabel* image2_ = nullptr;
    QLabel* image3_ = nullptr;
    QLabel* image4_ = nullptr;
    QLabel* image5_ = nullptr;
    BlinkShape* shape1_ = nullptr;
    BlinkShape* shape2_ = nullptr;
    QLabel* labelInfoKutu_ = nullptr;
    QLabel* labelInfoKalem_ = nullptr;
    QPushButton* bilgiCek_ = nullptr;

    QProgressBar* batteryGauge_ = nullptr;     // AdvProgressBar1
    BlinkShape* shape5_ = nullptr;
    QLabel* labelInfopil1_ = nullptr;
    QLabel* labelInfopil2_ = nullptr;

    QLabel* darbeSayisi_ = nullptr;
    QLineEdit* editDarbe_ = nullptr;

    QProgressBar* memoryGauge_ = nullptr;      // cxProgressBar1
    QLabel* memoryText_ = nullptr;             // HafizaText: how full the memory is
    QString memoryFormat_ = QStringLiteral("%%1 dolu");   // offset 141

    // Invisible labels whose texts lead the status bar panels.
    QString labelPort_ = QStringLiteral("Port:");
    QString labelId_ = QStringLiteral("Id:");
    QString labelSaat_ = QStringLiteral("Saat:");

    QLabel* panels_[4] = {};
    MessageArea* messageArea_ = nullptr;
    QMenu* popup_ = nullptr;
    QAction* connection1_ = nullptr;
    QAction* silmeDurumu1_ = nullptr;
    QAction* helpAction_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    QTimer* timer3_ = nullptr;
};
