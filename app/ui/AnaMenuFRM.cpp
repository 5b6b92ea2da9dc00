#include "app/ui/AnaMenuFRM.h"

#include "app/AppContext.h"
#include "app/UserInterface.h"
#include "app/ui/StartupWindows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

AnaMenuFRM::AnaMenuFRM(AppContext& ctx, QWidget* parent) : QMainWindow(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("AnaMenuFRM"));
    setWindowTitle(QStringLiteral("Velmarond For MYSQL"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    image1_ = new QLabel(central);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setAlignment(Qt::AlignCenter);
    image1_->setMinimumSize(400, 300);
    layout->addWidget(image1_, 1);
    setCentralWidget(central);

    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        statusBar()->addWidget(panels_[i]);
    }

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, &QWidget::close);

    FormCreate();
}

StartupHooks AnaMenuFRM::startupHooks()
{
    StartupHooks h = windowStartupHooks(ctx_, this);
    h.showLogo = [this](const QString& path) { image1_->setPixmap(QPixmap(path)); };
    return h;
}

void AnaMenuFRM::FormCreate()
{
    outcome_ = runStartup(ctx_, startupHooks());
}

void AnaMenuFRM::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

bool AnaMenuFRM::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(e);
}

void AnaMenuFRM::FormShow()
{
    AcClick();
}

void AnaMenuFRM::FormActivate()
{
    if (ctx_.databaseFailure && !timer1_->isActive())
        timer1_->start();
}

void AnaMenuFRM::AcClick()
{
    if (ctx_.language.size() == 0)
        return;
    ctx_.useSection(QStringLiteral("AnaMenuFRM"));
    try {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int w = screen ? qRound(screen->geometry().width() / 4.0) : 200;
        for (QLabel* p : panels_)
            p->setMinimumWidth(w);
        panels_[0]->setText(ctx_.text(92) + QLatin1Char(':') + ctx_.comPortText);
        panels_[1]->setText(ctx_.text(93) + QLatin1Char(':') + ctx_.readerIdText);
        panels_[2]->setText(ctx_.text(94) + QLatin1Char(':') + ctx_.clockText);
        panels_[3]->setText(ctx_.text(120) + QLatin1Char(':') + ctx_.connection.server);
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
}
