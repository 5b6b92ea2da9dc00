#include "reports/ui/TurRaporuFRM.h"

#include "base/AppContext.h"
#include "store/DataModule.h"

#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

TourComboBox::TourComboBox(AppContext& ctx, QWidget* parent) : QComboBox(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("cxComboBox1"));
    setEditable(false);
    setMinimumContentsLength(20);
}

void TourComboBox::refill()
{
    const QString chosen = currentText();
    QStringList names;
    try {
        names = TourDefinition::names(*ctx_.data);
    } catch (const DbError& e) {
        ctx_.ui->showError(QString::fromStdString(e.what()));
        return;
    }
    blockSignals(true);
    clear();
    addItems(names);
    setCurrentIndex(chosen.isEmpty() ? -1 : int(names.indexOf(chosen)));
    blockSignals(false);
}

void TourComboBox::showPopup()
{
    refill();
    QComboBox::showPopup();
}

void TourComboBox::focusInEvent(QFocusEvent* e)
{
    refill();
    QComboBox::focusInEvent(e);
}

TourReportWindow::TourReportWindow(AppContext& ctx, TourMatching::ReportKind kind, const QString& caption,
                                   QWidget* parent)
    : ReportParameterWindow(ctx,
                            {TourMatching::windowName(kind), caption, Names::Patrollers, NameListRefill::Always, 9, 11, 12},
                            parent),
      kind_(kind)
{
    tourGroup_ = new QGroupBox(tr("Tur"), this);
    tourGroup_->setObjectName(QStringLiteral("cxGroupBox_Tur"));
    auto* l = new QVBoxLayout(tourGroup_);
    tour_ = new TourComboBox(ctx, tourGroup_);
    l->addWidget(tour_);
    extraArea()->addWidget(tourGroup_);
    tourGroup_->setTitle(windowText(10, tr("Tur")));
}

void TourReportWindow::runReport()
{
    using namespace TourMatching;
    applyDefaultSelection();
    // The texts are converted before anything is deleted or written.
    const ReportRange range = convertRange();
    const TourTexts texts = textsFor(ctx(), kind_);
    if (tour_->currentText().isEmpty()) {
        ctx().ui->message(texts.noTourMessage, windowTitle());
        return;
    }
    showProgress(true);
    RunRequest req;
    req.startText = range.startText;
    req.endText = range.endText;
    req.penText = penSpin()->text();
    req.tourName = tour_->currentText();
    for (const NameList::Item& it : nameList().items())
        req.names.push_back(it);
    last_ = run(ctx(), kind_, req, texts, progress());
    showProgress(false);
    present(document(ctx(), kind_, last_), workbookName(kind_));
}

void TourReportWindow::done(int r)
{
    DataModule& dm = *ctx().data;
    for (const char* name : {"TurTanimQ", "TurNoktalarQ", "TurSaatQ", "BosQ"})
        dm.ds(QString::fromLatin1(name)).close();
    dm.ds(TourMatching::datasetName(kind_)).close();
    ReportParameterWindow::done(r);
}

TurRaporuFRM::TurRaporuFRM(AppContext& ctx, QWidget* parent)
    : TourReportWindow(ctx, TourMatching::ReportKind::Tour, tr("Tur Raporu"), parent)
{
}

KontrolEdilmeyenNoktaFRM::KontrolEdilmeyenNoktaFRM(AppContext& ctx, QWidget* parent)
    : TourReportWindow(ctx, TourMatching::ReportKind::Unchecked, tr("Kontrol Edilmeyen Nokta Raporu"), parent)
{
}
