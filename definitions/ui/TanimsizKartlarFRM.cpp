/*
 * Lists the undefined cards from TanimsizQ in a grid of Kartno, Tarih and Saat. Choosing, by
 * button or double-click, only accepts the dialog, so the caller reads TanimsizQ's current row.
 * The fetch button runs the callback supplied by the caller, then reopens TanimsizQ and reloads
 * the texts. The dataset is opened afresh before the grid is built over it.
 */
#include "definitions/ui/TanimsizKartlarFRM.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "base/ui/WindowTexts.h"
#include "store/DataModule.h"
#include "store/ui/DatasetGrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

TanimsizKartlarFRM::TanimsizKartlarFRM(AppContext& ctx, QWidget* parent, std::function<void()> fetch)
    : QDialog(parent), ctx_(ctx), fetch_(std::move(fetch))
{
    setObjectName(QStringLiteral("TanimsizKartlarFRM"));
    setWindowTitle(QStringLiteral("Tanımsız Kartlar Formu"));
    setModal(true);
    reopen();

    auto* main = new QVBoxLayout(this);
    panel_ = new QGroupBox(QStringLiteral("Tanımsız Kartlar"), this);
    panel_->setObjectName(QStringLiteral("AdvToolPanel_Tanimsiz"));
    auto* buttons = new QHBoxLayout(panel_);
    choose_ = new QPushButton(QStringLiteral("Seç/Kapat"), panel_);
    choose_->setObjectName(QStringLiteral("AdvGlassButton_SecKapat"));
    choose_->setDefault(true);
    fetchButton_ = new QPushButton(QStringLiteral("Tanımsız Kartları Çek"), panel_);
    fetchButton_->setObjectName(QStringLiteral("AdvGlassButton_Tanimsiz"));
    fetchButton_->setAutoDefault(false);
    buttons->addWidget(choose_);
    buttons->addWidget(fetchButton_);
    buttons->addStretch(1);
    main->addWidget(panel_);

    grid_ = new DatasetGrid(ctx_.data->TanimsizQ(),
                            {{QStringLiteral("Kartno"), QStringLiteral("Kartno")},
                             {QStringLiteral("Tarih"), QStringLiteral("Tarih")},
                             {QStringLiteral("Saat"), QStringLiteral("Saat")}},
                            this);
    grid_->setObjectName(QStringLiteral("cxGrid1"));
    main->addWidget(grid_, 1);

    connect(choose_, &QPushButton::clicked, this, &TanimsizKartlarFRM::SecKapatClick);
    connect(fetchButton_, &QPushButton::clicked, this, &TanimsizKartlarFRM::TanimsizClick);
    // A double-click does the same as the choose button; the clicked index itself is not used.
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { SecKapatClick(); });

    setTabOrder(grid_, choose_);
    setTabOrder(choose_, fetchButton_);
    resize(460, 380);
    // Texts are loaded once every widget exists. Focus goes to the grid so the keys move through
    // the list.
    FormShow();
    grid_->setFocus();
}

TanimsizKartlarFRM::~TanimsizKartlarFRM() = default;

void TanimsizKartlarFRM::FormShow()
{
    WindowTexts t(ctx_, QStringLiteral("TanimsizKartlarFRM"));
    setWindowTitle(t.at(1, QStringLiteral("Tanımsız Kartlar Formu")));
    panel_->setTitle(t.at(2, QStringLiteral("Tanımsız Kartlar")));
    choose_->setText(t.at(3, QStringLiteral("Seç/Kapat")));
    fetchButton_->setText(t.at(4, QStringLiteral("Tanımsız Kartları Çek")));
    grid_->tableModel()->setTitle(0, t.at(5, QStringLiteral("Kartno")));
    grid_->tableModel()->setTitle(1, t.at(6, QStringLiteral("Tarih")));
    grid_->tableModel()->setTitle(2, t.at(7, QStringLiteral("Saat")));
    grid_->resizeColumnsToContents();
    grid_->horizontalHeader()->setStretchLastSection(true);
}

void TanimsizKartlarFRM::reopen()
{
    try {
        ctx_.data->openInitial(QStringLiteral("TanimsizQ"));
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
}

void TanimsizKartlarFRM::TanimsizClick()
{
    // Without a fetch callback the list is left as it is, and only the message is shown.
    if (!fetch_) {
        if (ctx_.ui)
            ctx_.ui->message(QStringLiteral("Tanımsız Kartları Çek henüz kullanılamıyor: okuyucudan bilgi "
                                            "çekme bu sürümde bu pencereye bağlı değil. Kartları ana "
                                            "penceredeki \"Bilgileri Çek\" ile indirip bu listeyi yeniden açın."),
                             windowTitle());
        return;
    }
    try {
        // A failed fetch is reported, but the list is still reopened to show what the dataset now
        // holds.
        fetch_();
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    reopen();
    // The fetch looked up the main window's section; this window's texts are current again.
    FormShow();
}

void TanimsizKartlarFRM::SecKapatClick() { accept(); }
