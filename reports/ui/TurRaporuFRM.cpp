/*
 * Gives the tour report windows their tour choice and their run. TourComboBox reloads the tour
 * names from the data module whenever it opens or gains focus from outside its own list, and keeps
 * the chosen name when it is still listed. TourReportWindow adds the "Tur" group to the shared
 * parameter window, builds a TourMatching::RunRequest from the window's fields, runs it, keeps the
 * result and presents its document. Closing the window closes the datasets it works with. The two
 * subclasses only fix the report kind.
 */
#include "reports/ui/TurRaporuFRM.h"

#include "base/AppContext.h"
#include "reports/ReportDescriptor.h"
#include "store/DataModule.h"

#include "base/CalendarTime.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

TourComboBox::TourComboBox(AppContext& ctx, QWidget* parent) : QComboBox(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("cxComboBox1"));
    setEditable(false);
    setMinimumContentsLength(20);
}

// On a DbError the message is shown and the list is left as it was. Signals are blocked so
// listeners see neither the cleared list nor the reselection. The old choice is found again by its
// text: with names [B, A] and "A" chosen, the index becomes 1; if "A" is gone, or nothing was
// chosen, it is -1 and nothing is selected.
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
    // Focus coming back from the combo's own list (or from another window) is no entry:
    // refilling then would reset the list while the clicked item is being taken, and the
    // choice would be lost.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        refill();
    QComboBox::focusInEvent(e);
}

namespace {
// The tour windows put "Tur" at 10 of their section and move OK and İptal to 11 and 12.
ReportParameterWindow::Kind windowKind(TourMatching::ReportKind kind)
{
    // The report kind picks the tour or the unchecked descriptor; the name list is of patrollers,
    // refilled under NameListRefill::Always.
    auto k = ReportParameterWindow::Kind::of(kind == TourMatching::ReportKind::Tour ? Reports::tour() : Reports::unchecked(),
                                             ReportParameterWindow::Names::Patrollers, NameListRefill::Always);
    k.okOffset = 11;
    k.cancelOffset = 12;
    return k;
}
}

TourReportWindow::TourReportWindow(AppContext& ctx, TourMatching::ReportKind kind, QWidget* parent)
    : ReportParameterWindow(ctx, windowKind(kind), parent),
      kind_(kind)
{
    tourGroup_ = new QGroupBox(tr("Tur"), this);
    tourGroup_->setObjectName(QStringLiteral("cxGroupBox_Tur"));
    auto* l = new QVBoxLayout(tourGroup_);
    tour_ = new TourComboBox(ctx, tourGroup_);
    l->addWidget(tour_);
    // Only the tour report gets the checkbox, so in the other window onlyThisTour_ stays null and
    // runReport reads that as off.
    if (kind == TourMatching::ReportKind::Tour) {
        onlyThisTour_ = new QCheckBox(windowText(16, QStringLiteral("Yalnız bu turun turları")), tourGroup_);
        onlyThisTour_->setObjectName(QStringLiteral("cxCheckBox_BuTur"));
        l->addWidget(onlyThisTour_);
    }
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
    // Without a tour nothing runs: the kind's own message is shown under the window title.
    if (tour_->currentText().isEmpty()) {
        ctx().ui->message(texts.noTourMessage, windowTitle());
        return;
    }
    showProgress(true);
    RunRequest req;
    req.startText = range.startText;
    req.endText = range.endText;
    req.penText = penBox()->currentText();
    req.tourName = tour_->currentText();
    // Occurrences still to come when the report runs are left out, not reported missed.
    req.now = CalendarTime::localNow();
    req.onlyThisTour = onlyThisTour_ && onlyThisTour_->isChecked();
    for (const NameList::Item& it : nameList().items())
        req.names.push_back(it);
    // The result is stored in last_ before it is presented, so lastResult() holds this run's
    // counters and rows.
    last_ = run(ctx(), kind_, req, texts, progress());
    showProgress(false);
    present(document(ctx(), kind_, last_));
}

void TourReportWindow::done(int r)
{
    // Closes the four fixed datasets and the one named for this window's kind before the base
    // class finishes the dialog with r.
    DataModule& dm = *ctx().data;
    for (const char* name : {"TurTanimQ", "TurNoktalarQ", "TurSaatQ", "BosQ"})
        dm.ds(QString::fromLatin1(name)).close();
    dm.ds(TourMatching::datasetName(kind_)).close();
    ReportParameterWindow::done(r);
}

TurRaporuFRM::TurRaporuFRM(AppContext& ctx, QWidget* parent)
    : TourReportWindow(ctx, TourMatching::ReportKind::Tour, parent)
{
}

KontrolEdilmeyenNoktaFRM::KontrolEdilmeyenNoktaFRM(AppContext& ctx, QWidget* parent)
    : TourReportWindow(ctx, TourMatching::ReportKind::Unchecked, parent)
{
}
