#pragma once
#include "reports/TourMatching.h"
#include "reports/ui/ReportParameterWindow.h"

#include <QComboBox>

class QCheckBox;
class QGroupBox;

// The tour combo (cxComboBox1): its list is emptied and refilled with every tour name
// on entry (the focus coming from elsewhere than its own list) and when it opens; the
// chosen tour stays chosen while it is still in the list.
class TourComboBox : public QComboBox {
    Q_OBJECT
public:
    TourComboBox(AppContext& ctx, QWidget* parent = nullptr);
    void refill();   // cxComboBox1Enter
    void showPopup() override;

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    AppContext& ctx_;
};

// The tour report window (TurRaporuFRM) and the unchecked-checkpoint report window
// (KontrolEdilmeyenNoktaFRM): the common report parameters plus the group "Tur" with the
// tour combo. A run matches the tour's schedule with the rounds walked and shows the
// listing through its template, or writes the workbook.
class TourReportWindow : public ReportParameterWindow {
    Q_OBJECT
public:
    TourComboBox* tourCombo() const { return tour_; }   // cxComboBox1
    // "Yalnız bu turun turları" (tour report only; null in the unchecked-checkpoint window):
    // list only the rounds that walked an occurrence of the tour. Off when the window opens.
    QCheckBox* onlyThisTourBox() const { return onlyThisTour_; }
    // The counters and rows of the last run.
    const TourMatching::RunResult& lastResult() const { return last_; }

protected:
    TourReportWindow(AppContext& ctx, TourMatching::ReportKind kind, QWidget* parent);
    void runReport() override;
    void done(int r) override;

private:
    TourMatching::ReportKind kind_;
    QGroupBox* tourGroup_;
    TourComboBox* tour_;
    QCheckBox* onlyThisTour_ = nullptr;
    TourMatching::RunResult last_;
};

class TurRaporuFRM : public TourReportWindow {
    Q_OBJECT
public:
    explicit TurRaporuFRM(AppContext& ctx, QWidget* parent = nullptr);
};

class KontrolEdilmeyenNoktaFRM : public TourReportWindow {
    Q_OBJECT
public:
    explicit KontrolEdilmeyenNoktaFRM(AppContext& ctx, QWidget* parent = nullptr);
};
