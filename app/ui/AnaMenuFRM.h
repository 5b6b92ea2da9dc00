#pragma once
#include "app/Startup.h"

#include <QMainWindow>

struct AppContext;
class QLabel;
class QTimer;

// The main window. Its creation runs the start-up sequence.
class AnaMenuFRM : public QMainWindow {
    Q_OBJECT
public:
    explicit AnaMenuFRM(AppContext& ctx, QWidget* parent = nullptr);

    StartupOutcome startupOutcome() const { return outcome_; }
    // Applies the main window's texts and refreshes the status bar.
    void AcClick();

    QLabel* statusPanel(int i) const { return panels_[i]; }
    QLabel* Image1() const { return image1_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    StartupHooks startupHooks();

    AppContext& ctx_;
    StartupOutcome outcome_ = StartupOutcome::Completed;
    QLabel* image1_ = nullptr;
    QLabel* panels_[4] = {};
    QTimer* timer1_ = nullptr;
    bool shownOnce_ = false;
};
