/*
 * Builds the tour definition dialog around one TourEditor. The left side is a page control holding
 * the tour's fields and its start times; the right side shows all checkpoints and the tour's
 * positions, with ">" and "<" between them. Three DatasetNavigators drive the editor's datasets:
 * nav1_ moves among tours, nav2_ edits them and nav3_ edits start times, while nav2_'s Delete and
 * Cancel are handed to the editor's deleteTour and cancelTour. Whenever the tours dataset changes
 * state, row or field, or is reset, the `follow` lambda reloads the details if the editor reports
 * them stale, and enables start-time input only while a tour number exists. Each editor call that
 * loads or changes data is wrapped so that an exception becomes an error message, and closing
 * through done() gives up pending edits before the dialog finishes.
 */
#include "definitions/ui/TurTanimFRM.h"
#include "base/BuiltInTexts.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "base/ui/WindowTexts.h"
#include "definitions/ui/HelpPage.h"
#include "store/DataModule.h"
#include "store/ui/DatasetBinder.h"
#include "store/ui/DatasetGrid.h"
#include "store/ui/DatasetNavigator.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The designed hints in navigator button order. FormShow replaces only the last five, the editing
// buttons from "Yeni kayıt" on, with language-file texts at offsets 22 to 26; the four move hints
// always keep this fixed text.
const QStringList kHints = {QStringLiteral("First record"), QStringLiteral("Prior record"),
                            QStringLiteral("Next record"),  QStringLiteral("Last record"),
                            QStringLiteral("Yeni kayıt"),    QStringLiteral("Kaydı sil"),
                            QStringLiteral("Kaydı düzelt"),  QStringLiteral("Kaydet"),
                            QStringLiteral("Vazgeç")};

// The minimum width is the advance of 'W' times `chars`, so a value of 4 for the tolerance and
// duration fields leaves room for four of the widest letters whatever the font.
QLineEdit* lineEdit(QWidget* parent, const char* name, int chars)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('W')) * chars);
    return e;
}
}

// tour_ is constructed from the same context before the body runs. A failing open() is only
// reported, and the window still builds, binding its grids and binders to whatever the datasets
// then hold.
TurTanimFRM::TurTanimFRM(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx), tour_(ctx)
{
    setObjectName(QStringLiteral("TurTanimFRM"));
    setWindowTitle(QStringLiteral("Tur Tanımlama"));
    setModal(true);
    // FormCreate: the tours, all checkpoints, the current tour's start times and positions.
    try {
        tour_.open();
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }

    auto* main = new QHBoxLayout(this);

    // Left: the page control with the tour's definition and its start times.
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    auto* defPage = new QWidget(pages_);
    defPage->setObjectName(QStringLiteral("TabSheet1"));
    auto* defLayout = new QVBoxLayout(defPage);

    auto* navRow = new QHBoxLayout;
    // nav1_ and nav2_ both drive tour_.tours(): one only moves and the other only edits, sharing
    // one row in which the editing group gets the spare width (stretch 1).
    nav1_ = new DatasetNavigator(tour_.tours(),
                                 {DatasetNavigator::First, DatasetNavigator::Prior, DatasetNavigator::Next,
                                  DatasetNavigator::Last},
                                 ctx_.ui, ctx_.builtInTexts, defPage);
    nav1_->setObjectName(QStringLiteral("DBNavigator1"));
    nav2_ = new DatasetNavigator(tour_.tours(),
                                 {DatasetNavigator::Insert, DatasetNavigator::Delete, DatasetNavigator::Edit,
                                  DatasetNavigator::Post, DatasetNavigator::Cancel},
                                 ctx_.ui, ctx_.builtInTexts, defPage);
    nav2_->setObjectName(QStringLiteral("DBNavigator2"));
    nav2_->showRefusalsIn(ctx_.language);
    nav2_->setConfirmDelete(false);   // the delete asks its own question
    navRow->addWidget(nav1_);
    navRow->addSpacing(12);
    navRow->addWidget(nav2_, 1);
    defLayout->addLayout(navRow);

    // The record number edit is disabled, so Kayitno is shown from the dataset but never typed;
    // Adi is the only typed text field on this row.
    tourBinder_ = new DatasetBinder(tour_.tours(), ctx_.ui, this);
    auto* form = new QGridLayout;
    // Column 1 takes all extra width, so the name edit grows while the label column stays as
    // narrow as its texts.
    form->setColumnStretch(1, 1);
    number_ = lineEdit(defPage, "cxDBTextEdit4", 6);
    number_->setEnabled(false);
    name_ = lineEdit(defPage, "cxDBTextEdit1", 14);
    numberLabel_ = new QLabel(QStringLiteral("Kayıtno: "), defPage);
    nameLabel_ = new QLabel(QStringLiteral("Adı: "), defPage);
    nameLabel_->setBuddy(name_);
    form->addWidget(numberLabel_, 0, 0);
    form->addWidget(number_, 0, 1, Qt::AlignLeft);
    form->addWidget(nameLabel_, 1, 0);
    form->addWidget(name_, 1, 1);
    tourBinder_->bindText(number_, QStringLiteral("Kayitno"), true);
    tourBinder_->bindText(name_, QStringLiteral("Adi"));
    defLayout->addLayout(form);

    auto* groups = new QHBoxLayout;
    tolerance_ = new QGroupBox(QStringLiteral("Tolerans"), defPage);
    auto* tolForm = new QFormLayout(tolerance_);
    early_ = lineEdit(tolerance_, "cxDBTextEdit2", 4);
    late_ = lineEdit(tolerance_, "cxDBTextEdit3", 4);
    early_->setToolTip(QStringLiteral("dakika"));
    late_->setToolTip(QStringLiteral("dakika"));
    earlyLabel_ = new QLabel(QStringLiteral("Erken"), tolerance_);
    lateLabel_ = new QLabel(QStringLiteral("Geç"), tolerance_);
    earlyLabel_->setBuddy(early_);
    lateLabel_->setBuddy(late_);
    tolForm->addRow(earlyLabel_, early_);
    tolForm->addRow(lateLabel_, late_);
    // Both tolerances accept whole numbers from 0 to 1440, which is 24 × 60.
    tourBinder_->bindNumber(early_, QStringLiteral("BaslaTol"), 0, 1440);
    tourBinder_->bindNumber(late_, QStringLiteral("BitTol"), 0, 1440);
    groups->addWidget(tolerance_);

    duration_ = new QGroupBox(QStringLiteral("Tur Süresi"), defPage);
    auto* durForm = new QFormLayout(duration_);
    shortest_ = lineEdit(duration_, "cxDBMaskEdit1", 4);
    longest_ = lineEdit(duration_, "cxDBMaskEdit2", 4);
    shortestLabel_ = new QLabel(QStringLiteral("En Az"), duration_);
    longestLabel_ = new QLabel(QStringLiteral("En Fazla"), duration_);
    shortestLabel_->setBuddy(shortest_);
    longestLabel_->setBuddy(longest_);
    durForm->addRow(shortestLabel_, shortest_);
    durForm->addRow(longestLabel_, longest_);
    // The shortest and longest durations go through bindTime rather than bindNumber, so unlike the
    // tolerances they are edited as times and are subject to the completeness check before a post.
    tourBinder_->bindTime(shortest_, QStringLiteral("Enaz"));
    tourBinder_->bindTime(longest_, QStringLiteral("EnFazla"));
    groups->addWidget(duration_);

    countGroup_ = new QGroupBox(QStringLiteral("Nokta Sayısı"), defPage);
    auto* countForm = new QFormLayout(countGroup_);
    count_ = lineEdit(countGroup_, "cxDBTextEdit7", 4);
    countLabel_ = new QLabel(QStringLiteral("En Az"), countGroup_);
    countLabel_->setBuddy(count_);
    countForm->addRow(countLabel_, count_);
    // NoktaSay (0 to 999) is the text that Olustur passes to buildPositions after a post. The
    // event filter installed next catches focus arriving here, so that a tour without a number
    // first gets a message and focus goes back to the name.
    tourBinder_->bindNumber(count_, QStringLiteral("NoktaSay"), 0, 999);
    count_->installEventFilter(this);
    groups->addWidget(countGroup_, 0, Qt::AlignTop);
    defLayout->addLayout(groups);

    ordered_ = new QCheckBox(QStringLiteral("Noktalar Sıralı Dolaşılsın"), defPage);
    ordered_->setObjectName(QStringLiteral("cxDBCheckBox_NoktaSira"));
    tourBinder_->bindCheck(ordered_, QStringLiteral("Sirali"));
    defLayout->addWidget(ordered_);
    defLayout->addStretch(1);
    pages_->addTab(defPage, QStringLiteral("Tanımlar"));

    auto* startPage = new QWidget(pages_);
    startPage->setObjectName(QStringLiteral("TabSheet2"));
    auto* startLayout = new QVBoxLayout(startPage);
    // nav3_ has only editing buttons and acts on startTimes, the start times of whichever tour is
    // current.
    nav3_ = new DatasetNavigator(tour_.startTimes(),
                                 {DatasetNavigator::Insert, DatasetNavigator::Delete, DatasetNavigator::Edit,
                                  DatasetNavigator::Post, DatasetNavigator::Cancel},
                                 ctx_.ui, ctx_.builtInTexts, startPage);
    nav3_->setObjectName(QStringLiteral("DBNavigator3"));
    nav3_->showRefusalsIn(ctx_.language);
    // A start time belongs to the tour shown; with no tour at all there is nothing to add to.
    nav3_->canInsert = [this] { return !tour_.tourNumber().isEmpty(); };
    // A time with missing digits is not stored (the mask would take "07:3" for 07:03).
    nav2_->checkPost = [this] { return tourBinder_->checkComplete(); };
    nav3_->checkPost = [this] { return startBinder_->checkComplete(); };
    // Called once after canInsert is set, so Insert is already disabled when the window opens with
    // no tour, not only after the first change of the tours dataset.
    nav3_->updateButtons();
    startLayout->addWidget(nav3_);
    auto* startRow = new QHBoxLayout;
    startTime_ = lineEdit(startPage, "cxDBMaskEditSaat", 4);
    startLabel_ = new QLabel(QStringLiteral("Saat"), startPage);
    startLabel_->setBuddy(startTime_);
    startRow->addWidget(startLabel_);
    startRow->addWidget(startTime_);
    startRow->addStretch(1);
    startLayout->addLayout(startRow);
    // startBinder_ binds only Saat; its checkComplete is what nav3_'s checkPost consults before a
    // start time is stored.
    startBinder_ = new DatasetBinder(tour_.startTimes(), ctx_.ui, this);
    startBinder_->bindTime(startTime_, QStringLiteral("Saat"));
    // Grid columns are given as (field, title) pairs; FormShow later replaces the titles from the
    // language file by column index.
    startGrid_ = new DatasetGrid(tour_.startTimes(), {{QStringLiteral("Saat"), QStringLiteral("Saat")}}, startPage);
    startGrid_->setObjectName(QStringLiteral("cxGrid1"));
    startLayout->addWidget(startGrid_, 1);
    pages_->addTab(startPage, QStringLiteral("Tur Saatleri"));
    main->addWidget(pages_, 4);

    // Right: all checkpoints, the buttons, the tour's positions.
    checkpointBox_ = new QGroupBox(QStringLiteral("Tanımlı Noktalar"), this);
    auto* cpLayout = new QVBoxLayout(checkpointBox_);
    // Double-clicking a row here has the same effect as pressing ">", so the checkpoint under the
    // cursor is the one assignCheckpoint uses.
    checkpointGrid_ = new DatasetGrid(tour_.checkpoints(), {{QStringLiteral("Adi"), QStringLiteral("Nokta")}},
                                      checkpointBox_);
    checkpointGrid_->setObjectName(QStringLiteral("cxGrid2"));
    cpLayout->addWidget(checkpointGrid_);
    main->addWidget(checkpointBox_, 3);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    // Both arrow buttons are set not to be auto-default, so pressing Enter in a field never
    // triggers an assignment or a clearing.
    button1_ = new QPushButton(QStringLiteral(">"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setToolTip(ctx_.builtIn("Seçili noktayı sıradaki yere koy"));
    button2_ = new QPushButton(QStringLiteral("<"), this);
    button2_->setObjectName(QStringLiteral("Button2"));
    button2_->setToolTip(ctx_.builtIn("Sıradaki yeri boşalt"));
    for (QPushButton* b : {button1_, button2_}) {
        b->setAutoDefault(false);
        b->setFixedWidth(40);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    main->addLayout(buttons);

    positionBox_ = new QGroupBox(QStringLiteral("Tura Dahil Edilen Noktalar"), this);
    auto* posLayout = new QVBoxLayout(positionBox_);
    positionGrid_ = new DatasetGrid(tour_.positions(),
                                    {{QStringLiteral("Sirano"), QStringLiteral("Sırano")},
                                     {QStringLiteral("Nokta"), QStringLiteral("Nokta")}},
                                    positionBox_);
    positionGrid_->setObjectName(QStringLiteral("cxGrid3"));
    posLayout->addWidget(positionGrid_);
    // The Help button and the F1 shortcut both end in HelpClick, which opens TurTanim.html.
    auto* help = new QPushButton(ctx_.builtIn("Yardım"), positionBox_);
    help->setObjectName(QStringLiteral("HelpButton"));
    help->setAutoDefault(false);
    help->setToolTip(ctx_.builtIn("Yardım (F1)"));
    posLayout->addWidget(help, 0, Qt::AlignRight);
    main->addWidget(positionBox_, 3);

    connect(button1_, &QPushButton::clicked, this, &TurTanimFRM::Button1Click);
    connect(button2_, &QPushButton::clicked, this, &TurTanimFRM::Button2Click);
    connect(checkpointGrid_, &QAbstractItemView::doubleClicked, this, &TurTanimFRM::Button1Click);
    connect(help, &QPushButton::clicked, this, &TurTanimFRM::HelpClick);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, &TurTanimFRM::HelpClick);
    // A move with nav1_ reloads the details unconditionally, in addition to the stale check that
    // `follow` makes.
    connect(nav1_, &DatasetNavigator::clicked, this, [this] { reloadDetails(); });
    // beforeAction runs before nav2_ performs a button; a false return means the dialog has
    // already handled the button and nav2_ must not act.
    nav2_->beforeAction = [this](DatasetNavigator::Button b) { return DBNavigator2BeforeAction(b); };
    connect(nav2_, &DatasetNavigator::clicked, this, [this](DatasetNavigator::Button b) { DBNavigator2Click(b); });
    // Only a posted start time is handled. Its Saat text is read before refresh() so that locate()
    // can find the same row again by value afterwards; for example, a newly posted 07:30 is moved
    // into time order and becomes current again.
    connect(nav3_, &DatasetNavigator::clicked, this, [this](DatasetNavigator::Button b) {
        if (b != DatasetNavigator::Post)
            return;
        // Keep the list in time order with the stored time current.
        Dataset& s = tour_.startTimes();
        const QString saat = s.text(QStringLiteral("Saat"));
        try {
            s.refresh();
            s.locate(QStringLiteral("Saat"), saat);
        } catch (const std::exception& e) {
            if (ctx_.ui)
                ctx_.ui->showError(QString::fromUtf8(e.what()));
        }
    });
    // Each navigator's keys work where its fields are.
    nav1_->setShortcutScope(defPage);
    nav2_->setShortcutScope(defPage);
    nav3_->setShortcutScope(startPage);
    // nav3_'s buttons are refreshed on every state change and row change of the tours, so
    // canInsert is checked again whenever the tour number may have appeared or disappeared.
    connect(&tour_.tours(), &Dataset::stateChanged, nav3_, &DatasetNavigator::updateButtons);
    // However the current tour changes (a new tour begun by typing its name, a move, a
    // delete), its own start times and positions are shown.
    auto follow = [this] {
        // The reload is skipped when the editor says the details still belong to the current tour,
        // so field edits that leave the tour unchanged do not reload the grids.
        if (tour_.detailsStale())
            reloadDetails();
        nav3_->updateButtons();
        // Typing a time begins a start time too; without a tour it would belong to none.
        startTime_->setEnabled(!tour_.tourNumber().isEmpty());
    };
    connect(&tour_.tours(), &Dataset::stateChanged, this, follow);
    connect(&tour_.tours(), &Dataset::currentChanged, this, follow);
    connect(&tour_.tours(), &Dataset::fieldChanged, this, follow);
    connect(&tour_.tours(), &Dataset::reset, this, follow);
    // Run once immediately, so the details and the enabled state of the start-time field match the
    // first tour before any signal arrives.
    follow();
    connect(&tour_.tours(), &Dataset::currentChanged, nav3_, &DatasetNavigator::updateButtons);

    // Tab goes from the name through the tolerances, durations and count to the order check box,
    // in the order the fields are laid out.
    setTabOrder(name_, early_);
    setTabOrder(early_, late_);
    setTabOrder(late_, shortest_);
    setTabOrder(shortest_, longest_);
    setTabOrder(longest_, count_);
    setTabOrder(count_, ordered_);
    resize(1060, 540);
    // FormShow must come after every widget it renames exists; it is called only here, once per
    // dialog.
    FormShow();
    name_->setFocus();
}

TurTanimFRM::~TurTanimFRM() = default;

// Replaces the designed texts with those from the TurTanimFRM section when it exists. Offsets 1 to
// 20 belong to the widgets here (15 is used twice, once for the grid title and once for the label
// with ':' appended), 21 is the message in cxDBTextEdit7Enter, and 22 to 26 are the editing hints.
// A missing section or line keeps the designed text.
void TurTanimFRM::FormShow()
{
    WindowTexts t(ctx_, QStringLiteral("TurTanimFRM"));
    setWindowTitle(t.at(1, QStringLiteral("Tur Tanımlama")));
    pages_->setTabText(0, t.at(2, QStringLiteral("Tanımlar")));
    numberLabel_->setText(t.at(3, QStringLiteral("Kayıtno: ")));
    nameLabel_->setText(t.at(4, QStringLiteral("Adı: ")));
    tolerance_->setTitle(t.at(5, QStringLiteral("Tolerans")));
    earlyLabel_->setText(t.at(6, QStringLiteral("Erken")));
    lateLabel_->setText(t.at(7, QStringLiteral("Geç")));
    duration_->setTitle(t.at(8, QStringLiteral("Tur Süresi")));
    shortestLabel_->setText(t.at(9, QStringLiteral("En Az")));
    longestLabel_->setText(t.at(10, QStringLiteral("En Fazla")));
    countGroup_->setTitle(t.at(11, QStringLiteral("Nokta Sayısı")));
    countLabel_->setText(t.at(12, QStringLiteral("En Az")));
    ordered_->setText(t.at(13, QStringLiteral("Noktalar Sıralı Dolaşılsın")));
    pages_->setTabText(1, t.at(14, QStringLiteral("Tur Saatleri")));
    startGrid_->tableModel()->setTitle(0, t.at(15, QStringLiteral("Saat")));
    startLabel_->setText(t.at(15, QStringLiteral("Saat")) + QLatin1Char(':'));
    checkpointBox_->setTitle(t.at(16, QStringLiteral("Tanımlı Noktalar")));
    positionBox_->setTitle(t.at(17, QStringLiteral("Tura Dahil Edilen Noktalar")));
    checkpointGrid_->tableModel()->setTitle(0, t.at(18, QStringLiteral("Nokta")));
    positionGrid_->tableModel()->setTitle(0, t.at(19, QStringLiteral("Sırano")));
    positionGrid_->tableModel()->setTitle(1, t.at(20, QStringLiteral("Nokta")));
    QStringList hints = kHints;
    // i runs from 0 to 4, so hints 4 to 8 come from offsets 22 to 26; for example the "Yeni kayıt"
    // hint (index 4) is read at offset 22.
    for (int i = 0; i < 5; ++i)
        hints[4 + i] = t.at(22 + i, kHints[4 + i]);
    nav2_->setHints(hints);
    nav3_->setHints(hints);
    // The Sırano column is sized after its title may have changed, so it fits the translated
    // title.
    positionGrid_->resizeColumnToContents(0);
}

void TurTanimFRM::reloadDetails()
{
    try {
        tour_.reloadDetails();
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
}

// Returns true to let nav2_ perform any other button itself. Delete and Cancel are carried out by
// the editor, after which the details are reloaded because the current tour may have changed. A
// failure also returns false, so nav2_ does not act on a button that failed here.
bool TurTanimFRM::DBNavigator2BeforeAction(int button)
{
    try {
        if (button == DatasetNavigator::Delete) {
            tour_.deleteTour();
            reloadDetails();
            return false;   // done here, with its own question
        }
        if (button == DatasetNavigator::Cancel) {
            tour_.cancelTour();
            reloadDetails();
            return false;
        }
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Runs after nav2_ has acted. A Post also rebuilds the positions from the count field's text, and
// every button is followed by a reload so the grids show the tour that is now current.
void TurTanimFRM::DBNavigator2Click(int button)
{
    if (button == DatasetNavigator::Post)
        Olustur();
    reloadDetails();
}

// The raw text of the count field is passed as it stands; its parsing and any refusal happen in
// the editor, and an error is only reported.
void TurTanimFRM::Olustur()
{
    try {
        tour_.buildPositions(count_->text());
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
}

// Runs after focus reaches the count field. With no tour number, the offset-21 text (or its
// designed fallback) is shown and focus is sent back to the name, so a count cannot be entered
// before a tour exists.
void TurTanimFRM::cxDBTextEdit7Enter()
{
    if (!tour_.tourNumber().isEmpty())
        return;
    WindowTexts t(ctx_, QStringLiteral("TurTanimFRM"));
    if (ctx_.ui)
        ctx_.ui->message(t.at(21, QStringLiteral("Önce turun adını girin.")));
    name_->setFocus();
}

// Only one deferred check is queued at a time: enterPending_ stops a second FocusIn from queuing
// another before the first has run. The event is always passed on, so the field still receives its
// focus.
bool TurTanimFRM::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == count_ && event->type() == QEvent::FocusIn && !enterPending_) {
        // Shown after the focus change has settled, so the message box does not fight it.
        enterPending_ = true;
        // A zero timeout runs the check once control returns to the event loop, after the focus
        // change has completed.
        QTimer::singleShot(0, this, [this] {
            enterPending_ = false;
            cxDBTextEdit7Enter();
        });
    }
    return QDialog::eventFilter(watched, event);
}

// Any failure of the assignment is only reported; the grids are not reloaded here.
void TurTanimFRM::Button1Click()
{
    try {
        tour_.assignCheckpoint();
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
}

void TurTanimFRM::Button2Click()
{
    try {
        tour_.clearPosition();
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
}

void TurTanimFRM::HelpClick() { openHelpPage(ctx_, QStringLiteral("TurTanim.html")); }

void TurTanimFRM::keyPressEvent(QKeyEvent* e)
{
    // Escape first gives up the row being edited; a second Escape closes the window.
    if (e->key() == Qt::Key_Escape) {
        // The start-time edit is checked first, and only one edit is cancelled per key press, so a
        // start time and a tour both being edited take two presses to clear before a third closes
        // the window.
        if (tour_.startTimes().isEditing()) {
            nav3_->click(DatasetNavigator::Cancel);
            e->accept();
            return;
        }
        if (tour_.tours().isEditing()) {
            nav2_->click(DatasetNavigator::Cancel);
            e->accept();
            return;
        }
    }
    // Any other key, or Escape with nothing being edited, reaches QDialog, where Escape rejects
    // the dialog and so passes through done().
    QDialog::keyPressEvent(e);
}

// QDialog's accept and reject both end in done(), so every ordinary way of closing gives up the
// pending edits here.
void TurTanimFRM::done(int r)
{
    // FormClose: pending edits of the tour, its start times and positions are given up.
    try {
        tour_.closeAll();
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    // The dialog finishes even when closeAll has thrown; the error has already been shown.
    QDialog::done(r);
}
