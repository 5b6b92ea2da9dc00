/*
 * Builds and runs the main window of the desktop program: a side panel of navigation groups and
 * connection, battery, shock and memory displays; a logo that gives way to a download panel during
 * a fetch; and a status bar whose context menu holds the administrator commands. The constructor
 * builds every widget, then runs the start-up sequence through hooks that call back into the
 * window, and records its outcome. When that outcome leaves no usable database, every window that
 * needs one is disabled with the reason. The language file's texts are applied on the first show
 * by AcClick. showIndicators copies the state held in ind_ onto the pictures, gauges and blink
 * timers.
 */
#include "app/ui/AnaMenuFRM.h"
#include "base/BuiltInTexts.h"

#include "base/AppContext.h"
#include "base/PendingReadings.h"
#include "base/UserInterface.h"
#include "base/Version.h"
#include "base/ui/WindowTexts.h"
#include "app/ui/MainWidgets.h"
#include "app/ui/MainWindows.h"
#include "app/ui/StartupWindows.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The object name lets the widget be found by name later.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Every indicator picture starts hidden at 48x48. showIndicators shows at most one picture of each
// found/missing pair.
QLabel* makePicture(QWidget* parent, const QString& name, MainPictures::Kind kind)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setPixmap(MainPictures::indicator(kind));
    l->setFixedSize(48, 48);
    l->hide();
    return l;
}

// A full bar joining the user, the box and the pen in the connection group.
QProgressBar* decorativeBar(QWidget* parent)
{
    // Held at 100 with no text, so the bar draws as a solid line. Its expanding width fills the
    // stretching grid columns between the pictures.
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(100);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setMinimumWidth(12);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return bar;
}

// A gauge starts empty on a 0 to 100 scale.
QProgressBar* gauge(QWidget* parent, const QString& name)
{
    auto* g = new QProgressBar(parent);
    g->setObjectName(name);
    g->setRange(0, 100);
    g->setValue(0);
    return g;
}

// Red bold style shared by the start-up notice, the connection failure texts, the low-battery
// texts and problem messages in the status bar.
const char* const kWarningStyle = "color: #b00000; font-weight: bold;";
}

// FormCreate runs last because the start-up it triggers calls back into this window (showLogo
// draws into image1_), so the widgets and timers must already exist.
AnaMenuFRM::AnaMenuFRM(AppContext& ctx, QWidget* parent) : QMainWindow(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("AnaMenuFRM"));
    setWindowTitle(QStringLiteral("Velmarond For MYSQL"));
    buildWindow();

    // Timer1 closes the window every 100 ms once started. Only FormActivate starts it, after a
    // database failure. While a fetch is running closeEvent refuses, and the repeating timer keeps
    // retrying until the fetch ends.
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, &QWidget::close);

    // Timer2 blinks the box and reader lamps once a second. It runs from the start; showIndicators
    // later starts or stops it to match ind_.timer2.
    timer2_ = new QTimer(this);
    timer2_->setObjectName(QStringLiteral("Timer2"));
    timer2_->setInterval(1000);
    connect(timer2_, &QTimer::timeout, this, &AnaMenuFRM::Timer2Timer);
    timer2_->start();

    // Timer3 blinks the battery lamp. showIndicators starts it only while the battery is low.
    timer3_ = new QTimer(this);
    timer3_->setObjectName(QStringLiteral("Timer3"));
    timer3_->setInterval(1000);
    connect(timer3_, &QTimer::timeout, this, &AnaMenuFRM::Timer3Timer);

    FormCreate();
}

AnaMenuFRM::~AnaMenuFRM() = default;

void AnaMenuFRM::buildWindow()
{
    // The window's body, and under it the message area for what the status bar cannot hold.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* body = new QWidget(central);
    column->addWidget(body, 1);
    messageArea_ = new MessageArea(ctx_.builtInTexts, central);
    column->addWidget(messageArea_);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Navigation bar in its side panel.
    auto* panel1 = new QScrollArea(body);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setWidgetResizable(true);
    panel1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed width with no horizontal scrolling makes every group fit 330 px across. The panel
    // scrolls vertically when the groups are taller than the window.
    panel1->setFixedWidth(330);
    auto* nb = new QWidget(panel1);
    nb->setObjectName(QStringLiteral("nbMain"));
    auto* nbLayout = new QVBoxLayout(nb);
    nbLayout->setContentsMargins(4, 4, 4, 4);
    nbLayout->setSpacing(4);

    // The Turkish captions are the built-in fallbacks; AcClick replaces them from the language
    // file when it can read the texts.
    gDarbe_ = new NavGroup(QStringLiteral("Darbe"), QStringLiteral("Darbe Durumu"), nb);
    gDarbe_->body()->addWidget(buildShockGroup());
    gPil_ = new NavGroup(QStringLiteral("Pil"), QStringLiteral("Pil Seviyesi"), nb);
    gPil_->body()->addWidget(buildBatteryGroup());
    gHafiza_ = new NavGroup(QStringLiteral("Hafiza"), QStringLiteral("Hafiza"), nb);
    gHafiza_->body()->addWidget(buildMemoryGroup());
    gBaglanti_ = new NavGroup(QStringLiteral("BaglantiOzellik"), QStringLiteral("Bağlantı"), nb);
    gBaglanti_->body()->addWidget(buildConnectionGroup());
    gTanimlar_ = new NavGroup(QStringLiteral("Tanimlar"), QStringLiteral("Tanımlar"), nb);
    // Links are added in display order, which differs from the index order. The index passed in
    // selects the object name, the links_ slot and the window to open.
    addLink(gTanimlar_, Terminal, QStringLiteral("Terminal Tanımları"));
    addLink(gTanimlar_, Sirket, QStringLiteral("Şirket Tanımlama"));
    addLink(gTanimlar_, Zil, QStringLiteral("Zil Tanımları"));
    addLink(gTanimlar_, Devriye, QStringLiteral("Devriye Tanımları"));
    addLink(gTanimlar_, Nokta, QStringLiteral("Nokta Tanımları"));
    addLink(gTanimlar_, TurTanim, QStringLiteral("Tur Tanım"));
    addLink(gTanimlar_, Olay, QStringLiteral("Olay Tanımları"));
    gRaporlar_ = new NavGroup(QStringLiteral("RaporlarGenel"), QStringLiteral("Raporlar"), nb);
    addLink(gRaporlar_, Raporlar, QStringLiteral("Raporlar"));

    // Shown only when start-up could not reach the database: why the windows are unavailable.
    startupNotice_ = makeLabel(nb, QStringLiteral("StartupNotice"), QString());
    startupNotice_->setWordWrap(true);
    startupNotice_->setStyleSheet(QString::fromLatin1(kWarningStyle));
    startupNotice_->hide();
    nbLayout->addWidget(startupNotice_);
    for (NavGroup* g : {gDarbe_, gPil_, gHafiza_, gBaglanti_, gTanimlar_, gRaporlar_})
        nbLayout->addWidget(g);
    nbLayout->addStretch(1);
    // Shock, battery and memory appear once a reader has reported them. The reports window
    // offers the impact report exactly while the shock group is shown.
    gDarbe_->hide();
    shockGroupShown_ = false;
    gPil_->hide();
    gHafiza_->hide();
    panel1->setWidget(nb);
    row->addWidget(panel1);

    // The large picture, and the download panel that takes its place during a fetch.
    auto* right = new QWidget(body);
    auto* rightLayout = new QVBoxLayout(right);
    image1_ = new QLabel(right);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setAlignment(Qt::AlignCenter);
    image1_->setMinimumSize(200, 150);
    // An Ignored size policy keeps the pixmap from dictating the window size. The logo is refitted
    // on every resize through the event filter.
    image1_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The filter catches a double-click, which opens the database window, and resizes, which refit
    // the logo.
    image1_->installEventFilter(this);
    image1_->setToolTip(ctx_.builtIn("Tablo onarımı için çift tıklayın"));
    rightLayout->addWidget(image1_, 1);
    // The download panel shares the same stretch as the picture; setDownloadPanelShown shows
    // exactly one of the two.
    advPanel1_ = buildDownloadPanel();
    advPanel1_->setParent(right);
    rightLayout->addWidget(advPanel1_, 1);
    advPanel1_->hide();
    row->addWidget(right, 1);
    setCentralWidget(central);

    // Status bar: port, reader id, clock set, database server. Its context menu holds the
    // administrator commands.
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("AdvOfficeStatusBar1"));
    // This order fixes the meaning of panels_ indexes that refreshStatusBar relies on: 0 port, 1
    // reader id, 2 clock, 3 database server.
    const MainPictures::Panel pics[4] = {MainPictures::Panel::Port, MainPictures::Panel::Id,
                                         MainPictures::Panel::Clock, MainPictures::Panel::Server};
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QWidget(sb);
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(4, 0, 4, 0);
        auto* pic = new QLabel(cell);
        pic->setPixmap(MainPictures::panel(pics[i]));
        h->addWidget(pic);
        panels_[i] = new QLabel(cell);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        h->addWidget(panels_[i], 1);
        sb->addWidget(cell, 1);
    }
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PopupMenu1"));
    connection1_ = popup_->addAction(QStringLiteral("Connection"), this, &AnaMenuFRM::Connection1Click);
    connection1_->setObjectName(QStringLiteral("Connection1"));
    silmeDurumu1_ = popup_->addAction(QStringLiteral("Silme Durumu"), this, &AnaMenuFRM::SilmeeDurumu1Click);
    silmeDurumu1_->setObjectName(QStringLiteral("SilmeeDurumu1"));
    popup_->addAction(QStringLiteral("Grid Mode Fast"), this, &AnaMenuFRM::GridModeFast1Click)
        ->setObjectName(QStringLiteral("GridModeFast1"));
    popup_->addAction(QStringLiteral("Grid Mode Standart"), this, &AnaMenuFRM::GridModeStandart1Click)
        ->setObjectName(QStringLiteral("GridModeStandart1"));
    popup_->addAction(ctx_.builtIn("Yönetici Şifresini Değiştir"), this, [this] { changeSecret(true); })
        ->setObjectName(QStringLiteral("AdminPassword1"));
    popup_->addAction(ctx_.builtIn("İlk Nokta Şifresini Değiştir"), this, [this] { changeSecret(false); })
        ->setObjectName(QStringLiteral("FirstPointCode1"));
    // A right-click on the status bar opens the administrator menu at the cursor. exec blocks
    // until a choice is made or the menu is dismissed.
    sb->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sb, &QWidget::customContextMenuRequested, this,
            [this, sb](const QPoint& pos) { popup_->exec(sb->mapToGlobal(pos)); });

    // Help, reachable with F1 as well.
    QMenu* help = menuBar()->addMenu(ctx_.builtIn("&Yardım"));
    helpAction_ = help->addAction(ctx_.builtIn("Ana Menü Yardımı"), this, &AnaMenuFRM::helpClick);
    helpAction_->setObjectName(QStringLiteral("HelpBtn"));
    // HelpContents is the platform's help key, F1 on common desktops.
    helpAction_->setShortcut(QKeySequence::HelpContents);
    // The version of this build, as `velmarond --version` prints it.
    QAction* about = help->addAction(QStringLiteral("Velmarond %1").arg(velmarondVersion()), this,
                                     [this] { ctx_.ui->message(QStringLiteral("Velmarond %1").arg(velmarondVersion())); });
    about->setObjectName(QStringLiteral("VersionAction"));
}

// group must be a NavGroup. index must lie between 0 and NavItemCount - 1. The names table is
// indexed by the same value as the window table in nbMainLinkClick, so both follow one order.
// Storing the link in links_ lets AcClick retext it and markDatabaseWindowsUnavailable disable it.
QPushButton* AnaMenuFRM::addLink(QWidget* group, int index, const QString& caption)
{
    auto* g = static_cast<NavGroup*>(group);
    auto* link = new QPushButton(g);
    static const char* const names[NavItemCount] = {"Terminal", "Devriye", "Nokta", "Olay",
                                                    "Zil", "Raporlar", "TurTanim", "Sirket"};
    link->setObjectName(QString::fromLatin1(names[index]));
    link->setText(caption);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    link->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: #1d4f91; padding: 3px 6px;"
                                       " border: none; } QPushButton:hover { text-decoration: underline; }"
                                       " QPushButton:disabled { color: #8a8a8a; }"));
    connect(link, &QPushButton::clicked, this, [this, index] { nbMainLinkClick(index); });
    g->body()->addWidget(link);
    links_[index] = link;
    return link;
}

// A 2 x 5 grid: columns 0, 2 and 4 hold a picture slot over its caption row, and columns 1 and 3
// hold the stretching bars.
QWidget* AnaMenuFRM::buildConnectionGroup()
{
    // The chain PC - box - reader side by side, joined by two full bars, each link with its
    // found / not-found picture and its blinking lamp; the failure texts below the chain.
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto* chain = new QGridLayout;
    chain->setHorizontalSpacing(2);
    chain->setVerticalSpacing(2);

    // Both pictures of a pair are placed at the same spot in one 48x48 slot, so they overlap and
    // only the visible one is seen. With null pictures the slot stays empty, as it does for the
    // PC.
    auto pictureSlot = [w](QLabel* a, QLabel* b) {
        auto* slot = new QWidget(w);
        slot->setFixedSize(48, 48);
        if (a) {
            a->setParent(slot);
            b->setParent(slot);
        }
        return slot;
    };
    // Stretches on both sides centre the caption under its picture, with the lamp, if any, just
    // left of it.
    auto captionRow = [w](QLabel* caption, BlinkShape* lamp) {
        auto* r = new QHBoxLayout;
        r->setSpacing(3);
        r->addStretch(1);
        if (lamp)
            r->addWidget(lamp);
        caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
        r->addWidget(caption);
        r->addStretch(1);
        return r;
    };

    // The office PC.
    labelKullanici_ = makeLabel(w, QStringLiteral("Label_Kullanici"), QStringLiteral("Kullanıcı"));
    // The PC picture is a plain label that is never hidden, unlike the found/missing pairs.
    QWidget* pcSlot = pictureSlot(nullptr, nullptr);
    auto* pc = new QLabel(pcSlot);
    pc->setPixmap(MainPictures::indicator(MainPictures::Kind::User));
    chain->addWidget(pcSlot, 0, 0, Qt::AlignHCenter);
    chain->addLayout(captionRow(labelKullanici_, nullptr), 1, 0);
    chain->addWidget(decorativeBar(w), 0, 1, Qt::AlignVCenter);

    // The box.
    image3_ = makePicture(w, QStringLiteral("Image3"), MainPictures::Kind::BoxFound);
    image2_ = makePicture(w, QStringLiteral("Image2"), MainPictures::Kind::BoxMissing);
    labelKutu_ = makeLabel(w, QStringLiteral("Label_Kutu"), QStringLiteral("Kutu"));
    // swapColours alternates between the two colours on each tick of timer2_.
    shape2_ = new BlinkShape(QColor(0xd0, 0x2b, 0x2b), QColor(0xff, 0xe0, 0xe0), w);
    shape2_->setObjectName(QStringLiteral("Shape2"));
    shape2_->hide();
    chain->addWidget(pictureSlot(image3_, image2_), 0, 2, Qt::AlignHCenter);
    chain->addLayout(captionRow(labelKutu_, shape2_), 1, 2);
    chain->addWidget(decorativeBar(w), 0, 3, Qt::AlignVCenter);

    // The reader.
    image4_ = makePicture(w, QStringLiteral("Image4"), MainPictures::Kind::PenFound);
    image5_ = makePicture(w, QStringLiteral("Image5"), MainPictures::Kind::PenMissing);
    labelKalem_ = makeLabel(w, QStringLiteral("Label_Kalem"), QStringLiteral("Kalem"));
    shape1_ = new BlinkShape(QColor(0xd0, 0x2b, 0x2b), QColor(0xff, 0xe0, 0xe0), w);
    shape1_->setObjectName(QStringLiteral("Shape1"));
    shape1_->hide();
    chain->addWidget(pictureSlot(image4_, image5_), 0, 4, Qt::AlignHCenter);
    chain->addLayout(captionRow(labelKalem_, shape1_), 1, 4);
    chain->setColumnStretch(1, 1);
    chain->setColumnStretch(3, 1);
    // A minimum width of 64 for the picture columns keeps the 48 px slots from being squeezed by
    // the stretching bars.
    chain->setColumnMinimumWidth(0, 64);
    chain->setColumnMinimumWidth(2, 64);
    chain->setColumnMinimumWidth(4, 64);
    v->addLayout(chain);

    labelInfoKutu_ = makeLabel(w, QStringLiteral("Label_InfoKutu"), QStringLiteral("Kutuya Bağlanılamadı ..."));
    labelInfoKalem_ = makeLabel(w, QStringLiteral("Label_InfoKalem"), QStringLiteral("Kaleme Bağlanılamadı ..."));
    for (QLabel* l : {labelInfoKutu_, labelInfoKalem_}) {
        l->setStyleSheet(QString::fromLatin1(kWarningStyle));
        l->setWordWrap(true);
        l->hide();
        v->addWidget(l);
    }

    // Starts the fetch. markDatabaseWindowsUnavailable disables it when there is no database.
    bilgiCek_ = new QPushButton(QStringLiteral("Bilgileri Çek"), w);
    bilgiCek_->setObjectName(QStringLiteral("AdvGlowButton_BilgiCek"));
    bilgiCek_->setMinimumHeight(36);
    bilgiCek_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2e7d32; color: white; font-weight: bold; font-size: 11pt;"
        " border-radius: 6px; padding: 4px; } QPushButton:hover { background: #388e3c; }"
        " QPushButton:disabled { background: #9e9e9e; }"));
    connect(bilgiCek_, &QPushButton::clicked, this, &AnaMenuFRM::AdvGlowButton_BilgiCekClick);
    v->addSpacing(4);
    v->addWidget(bilgiCek_);
    return w;
}

QWidget* AnaMenuFRM::buildBatteryGroup()
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    // The battery drawing: the case (Shape3) with its poles, the gauge inside, the tip (Shape4).
    auto* r = new QHBoxLayout;
    r->setSpacing(0);
    auto* shape3 = new QFrame(w);
    shape3->setObjectName(QStringLiteral("Shape3"));
    shape3->setStyleSheet(QStringLiteral("#Shape3 { border: 2px solid #444; border-radius: 4px; background: white; }"));
    auto* inner = new QHBoxLayout(shape3);
    inner->setContentsMargins(4, 3, 4, 3);
    inner->addWidget(new QLabel(QStringLiteral("-"), shape3));
    batteryGauge_ = gauge(shape3, QStringLiteral("AdvProgressBar1"));
    // The gauge shows no text until showIndicators sets the reader's battery text.
    batteryGauge_->setFormat(QString());
    batteryGauge_->setAlignment(Qt::AlignCenter);
    batteryGauge_->setMinimumHeight(24);
    batteryGauge_->setMinimumWidth(60);
    inner->addWidget(batteryGauge_, 1);
    inner->addWidget(new QLabel(QStringLiteral("+"), shape3));
    r->addWidget(shape3, 1);
    auto* shape4 = new QFrame(w);
    shape4->setObjectName(QStringLiteral("Shape4"));
    shape4->setFixedSize(6, 14);
    shape4->setStyleSheet(QStringLiteral("#Shape4 { background: #444; border-radius: 1px; }"));
    r->addWidget(shape4);
    v->addLayout(r);

    auto* warn = new QHBoxLayout;
    // The battery lamp alternates between amber and red on timer3_.
    shape5_ = new BlinkShape(QColor(0xf0, 0xb4, 0x28), QColor(0xd0, 0x2b, 0x2b), w);
    shape5_->setObjectName(QStringLiteral("Shape5"));
    shape5_->hide();
    warn->addWidget(shape5_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    labelInfopil1_ = makeLabel(w, QStringLiteral("Label_Infopil1"), QStringLiteral("Dikkat !!! Düşük Pil Seviyesi. Kalem"));
    labelInfopil2_ = makeLabel(w, QStringLiteral("Label_Infopil2"), QStringLiteral("Kendini Kapatabilir Ve Okuma Yapmaz"));
    for (QLabel* l : {labelInfopil1_, labelInfopil2_}) {
        l->setStyleSheet(QString::fromLatin1(kWarningStyle));
        l->setWordWrap(true);
        l->hide();
        texts->addWidget(l);
    }
    warn->addLayout(texts, 1);
    v->addLayout(warn);
    return w;
}

QWidget* AnaMenuFRM::buildShockGroup()
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    darbeSayisi_ = makeLabel(w, QStringLiteral("DarbeSayisi"), QStringLiteral("Kaleme Yapılan Toplam Darbe"));
    darbeSayisi_->setWordWrap(true);
    h->addWidget(darbeSayisi_, 1);
    // A read-only count with "0" until showIndicators writes the reader's shock count.
    editDarbe_ = new QLineEdit(QStringLiteral("0"), w);
    editDarbe_->setObjectName(QStringLiteral("Edit_Darbe"));
    editDarbe_->setReadOnly(true);
    editDarbe_->setAlignment(Qt::AlignRight);
    editDarbe_->setFixedWidth(70);
    h->addWidget(editDarbe_);
    return w;
}

QWidget* AnaMenuFRM::buildMemoryGroup()
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    memoryGauge_ = new QProgressBar(w);
    memoryGauge_->setObjectName(QStringLiteral("cxProgressBar1"));
    memoryGauge_->setOrientation(Qt::Vertical);
    // The position is a real number from 0 to 100; the bar counts hundredths.
    memoryGauge_->setRange(0, 10000);
    memoryGauge_->setValue(0);
    memoryGauge_->setTextVisible(false);
    memoryGauge_->setFixedSize(22, 56);
    h->addWidget(memoryGauge_);
    memoryText_ = new QLabel(w);
    memoryText_->setObjectName(QStringLiteral("HafizaText"));
    h->addWidget(memoryText_, 1);
    // Every change of the gauge rewrites the text. The direct call gives the label its text before
    // any reading arrives.
    connect(memoryGauge_, &QProgressBar::valueChanged, this, &AnaMenuFRM::showMemoryText);
    showMemoryText();
    return w;
}

void AnaMenuFRM::showMemoryText()
{
    // The figure is written as the chosen language writes numbers: "%9,8 dolu", "9.8% full".
    const QLocale numbers(ctx_.englishLanguage() ? QLocale::English : QLocale::Turkish);
    // Divides hundredths back to a percentage with one decimal, then substitutes it into %1 of
    // memoryFormat_. For example, 980 becomes 9.8, written "9,8" in Turkish and "9.8" in English.
    memoryText_->setText(memoryFormat_.arg(numbers.toString(memoryGauge_->value() / 100.0, 'f', 1)));
}

QWidget* AnaMenuFRM::buildDownloadPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("AdvPanel1"));
    auto* v = new QVBoxLayout(panel);
    // A stretch of 1 above and 2 below places the title and the two panels above the middle of the
    // area.
    v->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Velmarond"), panel);
    title->setObjectName(QStringLiteral("ReflectionLabel1"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 28pt; font-weight: bold; color: #2f4f6f;"));
    v->addWidget(title);
    // The bar parameter is an out-reference that receives the created gauge (gaugeDownload_ or
    // gaugeProcess_). The caption label is returned so AcClick can retext it.
    auto toolPanel = [panel, v](const QString& name, const QString& caption, QProgressBar*& bar,
                                const QString& barName) {
        auto* box = new QFrame(panel);
        box->setObjectName(name + QStringLiteral("_Frame"));
        box->setFrameShape(QFrame::StyledPanel);
        box->setMaximumWidth(560);
        auto* bv = new QVBoxLayout(box);
        auto* label = new QLabel(caption, box);
        label->setObjectName(name);
        label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11pt;"));
        bv->addWidget(label);
        bar = gauge(box, barName);
        bar->setMinimumHeight(26);
        bv->addWidget(bar);
        v->addWidget(box, 0, Qt::AlignHCenter);
        box->setMinimumWidth(420);
        return label;
    };
    panelInfoVeri_ = toolPanel(QStringLiteral("AdvToolPanel_InfoVeri"), QStringLiteral("Verileri Çek"), gaugeDownload_,
                               QStringLiteral("AdvProgressBar2"));
    panelInfoBilgiIsle_ = toolPanel(QStringLiteral("AdvToolPanel_InfoBilgiIsle"), QStringLiteral("Bilgileri İşle"),
                                    gaugeProcess_, QStringLiteral("AdvProgressBar3"));
    v->addStretch(2);
    return panel;
}

// Starts from the shared window hooks and overrides two of them. showLogo keeps the full-size
// pixmap in logo_ and fits it; pollSequence runs this window's poll.
StartupHooks AnaMenuFRM::startupHooks()
{
    StartupHooks h = windowStartupHooks(ctx_, this);
    h.showLogo = [this](const QString& path) {
        logo_ = QPixmap(path);
        fitLogo();
    };
    h.pollSequence = [this] { pollSequence(); };
    return h;
}

// A file failure keeps the start-up's stop reason inside the notice. A database failure, or a
// start-up that left ctx_.data empty, gets the connection notice. Any other outcome leaves
// unavailableReason_ empty, so nothing is disabled.
void AnaMenuFRM::FormCreate()
{
    QString stopReason;
    outcome_ = runStartup(ctx_, startupHooks(), &stopReason);
    if (outcome_ == StartupOutcome::StoppedOnFile)
        unavailableReason_ = QStringLiteral("Program başlatılırken bir dosya okunamadı: %1\n\n"
                                            "Veritabanı gerektiren pencereler, hata giderilip program yeniden "
                                            "başlatılana kadar kullanılamaz.")
                                 .arg(stopReason);
    else if (outcome_ == StartupOutcome::DatabaseFailed || !ctx_.data)
        unavailableReason_ = QStringLiteral("Veritabanına bağlanılamadı. Veritabanı gerektiren pencereler, "
                                            "bağlantı düzeltilip program yeniden başlatılana kadar kullanılamaz.");
    if (!unavailableReason_.isEmpty())
        markDatabaseWindowsUnavailable();
}

// The Connection command is not disabled, so the connection can still be edited with the
// administrator password.
void AnaMenuFRM::markDatabaseWindowsUnavailable()
{
    // Every navigation item, the fetch (it processes into the database) and the commands that
    // open a database window stay visible, disabled, with the reason; the notice says it too.
    for (QPushButton* link : links_) {
        link->setEnabled(false);
        link->setToolTip(unavailableReason_);
    }
    bilgiCek_->setEnabled(false);
    bilgiCek_->setToolTip(unavailableReason_);
    silmeDurumu1_->setEnabled(false);
    startupNotice_->setText(unavailableReason_);
    startupNotice_->show();
}

// True only when start-up recorded no reason and data exists. Otherwise the user is told why: the
// stored reason, or a general text when data is missing without one.
bool AnaMenuFRM::databaseReady()
{
    if (unavailableReason_.isEmpty() && ctx_.data)
        return true;
    if (ctx_.ui)
        ctx_.ui->message(unavailableReason_.isEmpty() ? QStringLiteral("Veritabanı bağlantısı yok.") : unavailableReason_);
    return false;
}

// FormShow, and with it the first AcClick, runs once, on the first show. FormActivate runs on
// every show and on every activation.
void AnaMenuFRM::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
    // Without a window manager (kiosk, remote or virtual displays) the window is never
    // activated: after a database failure the closer starts as soon as it is shown.
    FormActivate();
}

bool AnaMenuFRM::event(QEvent* e)
{
    // The isActive check inside FormActivate keeps repeated activations from restarting timer1_.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(e);
}

bool AnaMenuFRM::eventFilter(QObject* watched, QEvent* e)
{
    // The double-click is consumed here. A resize only refits the logo and is passed on, so the
    // label still handles it.
    if (watched == image1_ && e->type() == QEvent::MouseButtonDblClick) {
        Image1DblClick();
        return true;
    }
    if (watched == image1_ && e->type() == QEvent::Resize)
        fitLogo();
    return QMainWindow::eventFilter(watched, e);
}

// Ignoring the event keeps the window open; the same refusal covers closes from timer1_.
void AnaMenuFRM::closeEvent(QCloseEvent* e)
{
    // A fetch in progress finishes first: the reader's memory is cleared and the readings are
    // processed only at its end.
    if (fetching_) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

void AnaMenuFRM::FormShow()
{
    AcClick();
}

// Only a database failure starts the closer. A start-up that stopped on a file keeps the window
// open with its windows disabled.
void AnaMenuFRM::FormActivate()
{
    if (outcome_ == StartupOutcome::DatabaseFailed && !timer1_->isActive())
        timer1_->start();
}

void AnaMenuFRM::AcClick()
{
    // An empty language means no texts can be read, so the built-in captions stay.
    if (ctx_.language.size() == 0)
        return;    // start-up stopped before the language file was read
    WindowTexts t(ctx_, QStringLiteral("AnaMenuFRM"));
    // Offsets 1-90: the texts of the grids and filter dialogs of every window, replaced only
    // when all 90 were read.
    QStringList grid;
    // The grid and filter texts are collected into a local list first. A language file that stops
    // early leaves the previous gridTexts_ unchanged.
    for (int k = 1; k <= 90 && !t.stopped(); ++k)
        grid << t.at(k);
    if (t.stopped())
        return;
    gridTexts_ = grid;

    // Each offset present is handed to its setter. Offset 116 is read by nbMainLinkClick and
    // offset 120 by refreshStatusBar, not here.
    t.apply({
        {91, [this](const QString& s) { gDarbe_->setCaption(s); }},
        {92, [this](const QString& s) { labelPort_ = s; }},
        {93, [this](const QString& s) { labelId_ = s; }},
        {94, [this](const QString& s) { labelSaat_ = s; }},
        {95, [this](const QString& s) { gPil_->setCaption(s); }},
        {96, [this](const QString& s) { gBaglanti_->setCaption(s); }},
        {97, [this](const QString& s) { labelKullanici_->setText(s); }},
        {98, [this](const QString& s) { labelKutu_->setText(s); }},
        {99, [this](const QString& s) { labelKalem_->setText(s); }},
        {100, [this](const QString& s) { labelInfoKutu_->setText(s); }},
        {101, [this](const QString& s) { labelInfoKalem_->setText(s); }},
        {102, [this](const QString& s) { bilgiCek_->setText(s); }},
        {103, [this](const QString& s) { panelInfoVeri_->setText(s); }},
        {104, [this](const QString& s) { panelInfoBilgiIsle_->setText(s); }},
        {105, [this](const QString& s) { gTanimlar_->setCaption(s); }},
        {106, [this](const QString& s) { links_[Terminal]->setText(s); }},
        {107, [this](const QString& s) { links_[Sirket]->setText(s); }},
        {108, [this](const QString& s) { links_[Zil]->setText(s); }},
        {109, [this](const QString& s) { links_[Devriye]->setText(s); }},
        {110, [this](const QString& s) { links_[Nokta]->setText(s); }},
        {111, [this](const QString& s) { links_[TurTanim]->setText(s); }},
        {112, [this](const QString& s) { links_[Olay]->setText(s); }},
        {113, [this](const QString& s) { gRaporlar_->setCaption(s); }},
        {114, [this](const QString& s) { links_[Raporlar]->setText(s); }},
        {115, [this](const QString& s) { darbeSayisi_->setText(s); }},
        {117, [this](const QString& s) { labelInfopil1_->setText(s); }},
        {118, [this](const QString& s) { labelInfopil2_->setText(s); }},
        {121, [this](const QString& s) { connection1_->setText(s); }},
        {122, [this](const QString& s) { silmeDurumu1_->setText(s); }},
        {131, [this](const QString& s) { gHafiza_->setCaption(s); }},
    });
    if (t.stopped())
        return;
    // Offset 141: the memory gauge's text around the figure (%1). A language file from before
    // it has the next section's marker there, or ends before it; the built-in text then stays.
    try {
        // The text is accepted only if it holds %1 and is not another section's marker; for
        // example, "%1 dolu" is taken. A LanguageError, meaning the file ends first, is swallowed
        // and the current format stays.
        const QString memory = t.section().text(141);
        if (memory.contains(QLatin1String("%1")) && !memory.trimmed().startsWith(QLatin1String("***"))) {
            memoryFormat_ = memory;
            showMemoryText();
        }
    } catch (const LanguageError&) {
    }
    // refreshStatusBar throws when the language file has no offset 120; the error is shown rather
    // than ending AcClick silently.
    try {
        refreshStatusBar();
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
}

namespace {
// The width of one panel of the status bar: a quarter of the screen.
int statusPanelWidth()
{
    // A quarter of the primary screen's width, for example 480 px on a 1920 px screen. Without a
    // screen, 200 px.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->geometry().width() / 4.0) : 200;
}
}

// Each kind gets its own permanent status-bar label, found by object name and created on first
// use. Empty text with no label only clears the message area. Text that is one line and fits the
// width goes in the label. Anything longer is collapsed to one line and elided there, with the
// full text in the tooltip and in the message area.
void AnaMenuFRM::showStatusMessage(const QString& kind, const QString& text, bool problem)
{
    QStatusBar* sb = statusBar();
    auto* label = sb->findChild<QLabel*>(kind);
    if (!label) {
        if (text.isEmpty()) {
            messageArea_->removeMessage(kind);
            return;
        }
        label = new QLabel(sb);
        label->setObjectName(kind);
        sb->addPermanentWidget(label);
    }
    label->setStyleSheet(problem ? QString::fromLatin1(kWarningStyle) : QString());
    // Never wrapped into the corner: one line, as wide as a panel at most.
    const int room = statusPanelWidth();
    const QFontMetrics fm = label->fontMetrics();
    const bool fits = !text.contains(QLatin1Char('\n')) && fm.horizontalAdvance(text) <= room;
    label->setText(fits ? text : fm.elidedText(text.simplified(), Qt::ElideRight, room));
    label->setToolTip(text);
    label->setVisible(!text.isEmpty());
    if (fits || text.isEmpty())
        messageArea_->removeMessage(kind);
    else
        messageArea_->showMessage(kind, text, problem);
}

void AnaMenuFRM::showPortProblems(const QStringList& texts)
{
    // Several problems joined by newlines never count as fitting, so they always appear in full in
    // the message area. An empty list hides the label and removes the message.
    showStatusMessage(QStringLiteral("PortStatus"), texts.join(QLatin1Char('\n')), true);
}

void AnaMenuFRM::refreshStatusBar()
{
    // Each cell is capped at a quarter of the screen, so the four panels share the bar.
    const int w = statusPanelWidth();
    for (QLabel* p : panels_)
        p->parentWidget()->setMaximumWidth(w);
    panels_[0]->setText(labelPort_ + QLatin1Char(':') + reader_.comPortText);
    panels_[1]->setText(labelId_ + QLatin1Char(':') + reader_.readerIdText);
    panels_[2]->setText(labelSaat_ + QLatin1Char(':') + reader_.clockText);
    // Throws past the end of the language file, like every text of AcClick.
    panels_[3]->setText(ctx_.language.section(QStringLiteral("AnaMenuFRM")).text(120)
                        + QLatin1Char(':') + ctx_.connection.server);
}

void AnaMenuFRM::showIndicators()
{
    using P = MainIndicators::Picture;
    image3_->setVisible(ind_.box == P::Found);
    image2_->setVisible(ind_.box == P::NotFound);
    shape2_->setVisible(ind_.boxBlink);
    labelInfoKutu_->setVisible(ind_.boxInfo);
    image4_->setVisible(ind_.pen == P::Found);
    image5_->setVisible(ind_.pen == P::NotFound);
    shape1_->setVisible(ind_.penBlink);
    labelInfoKalem_->setVisible(ind_.penInfo);
    // A timer is started or stopped only when its state must change, so a running blink keeps its
    // rhythm across repeated calls.
    if (ind_.timer2 != timer2_->isActive())
        ind_.timer2 ? timer2_->start() : timer2_->stop();

    gPil_->setVisible(ind_.batteryShown);
    batteryGauge_->setValue(ind_.batteryPosition);
    batteryGauge_->setFormat(ind_.batteryText);
    // The gauge's colour follows the level so a weak battery stands out at a glance.
    const char* chunk = ind_.batteryPosition <= 20 ? "#d0302b" : ind_.batteryPosition <= 50 ? "#e0a020" : "#2e9d3a";
    batteryGauge_->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #888; border-radius: 3px;"
                                                " text-align: center; } QProgressBar::chunk { background: %1; }")
                                     .arg(QLatin1String(chunk)));
    shape5_->setVisible(ind_.lowBattery);
    labelInfopil1_->setVisible(ind_.lowBattery);
    labelInfopil2_->setVisible(ind_.lowBattery);
    if (ind_.lowBattery != timer3_->isActive())
        ind_.lowBattery ? timer3_->start() : timer3_->stop();

    gDarbe_->setVisible(ind_.shockShown);
    // The impact report is offered exactly while the shock group is visible.
    shockGroupShown_ = ind_.shockShown;
    editDarbe_->setText(ind_.shockCount);

    gHafiza_->setVisible(ind_.memoryShown);
    memoryGauge_->setValue(qRound(ind_.memoryPosition * 100.0));
}

void AnaMenuFRM::Timer2Timer()
{
    shape1_->swapColours();
    shape2_->swapColours();
}

void AnaMenuFRM::Timer3Timer() { shape5_->swapColours(); }

// Options passed to every window opened from here. The impact report follows the shock group, and
// the undefined-card fetch is routed back to this window.
MainWindows::Options AnaMenuFRM::windowOptions()
{
    MainWindows::Options o;
    o.impactReportOffered = shockGroupShown_;
    o.undefinedCardFetch = [this] { undefinedCardFetch(); };
    return o;
}

void AnaMenuFRM::nbMainLinkClick(int index)
{
    using W = MainWindows::Window;
    // Indexed by the same values as the link names in addLink.
    static const W kWindows[NavItemCount] = {W::TerminalFRM, W::DevriyeFRM, W::NoktaFRM, W::OlayFRM,
                                             W::ZillerFRM, W::RaporlarFRM, W::TurTanimFRM, W::SirketFRM};
    if (index < 0 || index >= NavItemCount)
        return;
    if (!databaseReady())
        return;
    // Reports are refused while the pending readings file has any line. A file that cannot be
    // counted shows its error and opens nothing.
    if (index == Raporlar) {
        // Readings waiting to be processed must go through a fetch before reports are shown.
        int pending = 0;
        try {
            pending = PendingReadings::lineCount(PendingReadings::path(ctx_));
        } catch (const std::exception& e) {
            ctx_.ui->showError(QString::fromUtf8(e.what()));
            return;
        }
        if (pending > 0) {
            // The texts are reloaded, then the language file's offset 116 is shown as the message.
            AcClick();
            WindowTexts(ctx_, QStringLiteral("AnaMenuFRM")).set(116, [this](const QString& t) { ctx_.ui->message(t); });
            return;
        }
    }
    MainWindows::open(kWindows[index], ctx_, this, windowOptions());
}

void AnaMenuFRM::helpClick()
{
    // The help page is always the Turkish one under the program folder, whatever language is
    // chosen.
    const QString page = ctx_.path(QStringLiteral("Help_Turkish/AnaMenu.html"));
    // Without a browser (or a desktop to find one) nothing would appear: say where the page is.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)) && ctx_.ui)
        ctx_.ui->message(ctx_.builtIn("Yardım sayfası bir web tarayıcısında açılamadı. Sayfayı bir tarayıcıda "
                                "kendiniz açabilirsiniz:\n%1")
                             .arg(QDir::toNativeSeparators(page)),
                         ctx_.builtIn("Yardım"));
}

void AnaMenuFRM::Image1DblClick()
{
    if (!databaseReady())
        return;
    // The double-click on the picture is the way into the database window (table repair, as the
    // tooltip says).
    MainWindows::open(MainWindows::Window::DatabaseFRM, ctx_, this);
}

// Each wrong entry reports how many tries are left; for example, with kAdminPasswordTries at 3,
// the messages read 2, then 1, then the final refusal. A cancelled prompt returns false without
// any message.
bool AnaMenuFRM::askAdminPassword()
{
    // A wrong password is said and asked again, three times at most; a cancelled prompt ends
    // quietly.
    for (int tries = 1; tries <= kAdminPasswordTries; ++tries) {
        QString typed;
        if (!ctx_.ui->inputText(ctx_.builtIn("Lütfen Şifreyi Giriniz"), ctx_.builtIn("Şifre"), typed, true))
            return false;
        if (ctx_.settings.checkAdminPassword(typed))
            return true;
        const int left = kAdminPasswordTries - tries;
        ctx_.ui->message(left > 0 ? ctx_.builtIn("Şifre yanlış. Kalan deneme: %1").arg(left)
                                  : ctx_.builtIn("Şifre üç kez yanlış girildi; işlem yapılmadı."),
                         ctx_.builtIn("Şifre"));
    }
    return false;
}

void AnaMenuFRM::Connection1Click()
{
    if (!askAdminPassword())
        return;
    // Only the administrator password is required here, not a working database.
    MainWindows::open(MainWindows::Window::EkleConnectionFRM, ctx_, this);
}

void AnaMenuFRM::SilmeeDurumu1Click()
{
    // Needs the database and then the password; the database check comes first, so no password is
    // asked for when the window could not open anyway.
    if (!databaseReady() || !askAdminPassword())
        return;
    // Only this command opens the terminal editor with its delete-policy check box.
    MainWindows::Options options = windowOptions();
    options.deletePolicyMode = true;
    MainWindows::open(MainWindows::Window::TerminalFRM, ctx_, this, options);
}

void AnaMenuFRM::setGridMode(const QString& word)
{
    if (!askAdminPassword())
        return;
    try {
        // Writes the mode word given by the caller ("Fast" or "Standart"); a write failure is
        // shown and no "ok" follows.
        StartupSteps::writeGridMode(ctx_, word);
    } catch (const std::exception& e) {
        ctx_.ui->showError(QString::fromUtf8(e.what()));
        return;
    }
    ctx_.ui->message(QStringLiteral("ok"));
}

// Both entries are asked for before any check. An empty password is refused before the two entries
// are compared. After storing, the password is checked again against the settings, so a
// Settings.ini that cannot be written is reported rather than passed off as success.
void AnaMenuFRM::changeSecret(bool admin)
{
    if (!askAdminPassword())
        return;
    const QString caption = admin ? ctx_.builtIn("Yönetici Şifresi") : ctx_.builtIn("İlk Nokta Şifresi");
    QString first, second;
    if (!ctx_.ui->inputText(caption, ctx_.builtIn("Yeni şifre"), first, true))
        return;
    if (!ctx_.ui->inputText(caption, ctx_.builtIn("Yeni şifre (tekrar)"), second, true))
        return;
    if (first.isEmpty()) {
        ctx_.ui->message(ctx_.builtIn("Boş şifre kabul edilmez; şifre değiştirilmedi."), caption);
        return;
    }
    if (first != second) {
        ctx_.ui->message(ctx_.builtIn("İki şifre aynı değil; şifre değiştirilmedi."), caption);
        return;
    }
    if (admin)
        ctx_.settings.setAdminPassword(first);
    else
        ctx_.settings.setFirstPointCode(first);
    const bool stored = admin ? ctx_.settings.checkAdminPassword(first) : ctx_.settings.checkFirstPointCode(first);
    ctx_.ui->message(stored ? ctx_.builtIn("Şifre değiştirildi.")
                            : ctx_.builtIn("Şifre kaydedilemedi: Settings.ini yazılamıyor."),
                     caption);
}

void AnaMenuFRM::GridModeFast1Click() { setGridMode(QStringLiteral("Fast")); }
void AnaMenuFRM::GridModeStandart1Click() { setGridMode(QStringLiteral("Standart")); }

void AnaMenuFRM::fitLogo()
{
    // The logo at its own size, made smaller (never larger) when the window is smaller.
    if (logo_.isNull())
        return;
    // The logo is scaled down only when wider or taller than the label. For example, 800x600 in a
    // 400x400 label becomes 400x300 with its aspect ratio kept; a smaller logo keeps its own size.
    const QSize room = image1_->size();
    image1_->setPixmap(logo_.width() > room.width() || logo_.height() > room.height()
                           ? logo_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           : logo_);
}

void AnaMenuFRM::setDownloadPanelShown(bool shown)
{
    // The logo and the download panel take the same place, so exactly one of them is visible.
    image1_->setVisible(!shown);
    advPanel1_->setVisible(shown);
}
