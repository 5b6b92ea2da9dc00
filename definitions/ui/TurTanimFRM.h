/*
 * Declares the tour definition dialog. It owns one TourEditor by value, whose datasets all of its
 * grids, binders and navigators work on, and exposes the navigators, grids and key edits through
 * accessors. The ">", "<" and help handlers are public, while done, eventFilter and keyPressEvent
 * are overridden to give up edits on close, defer the count-field check and let Escape cancel an
 * edit before it closes the window.
 */
#pragma once
#include "definitions/TourDefinition.h"

#include <QDialog>

struct AppContext;
class DatasetBinder;
class DatasetGrid;
class DatasetNavigator;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "Tur Tanımlama": tours with their tolerances, durations, position count and order flag;
// their start times; and the checkpoint positions, filled with ">" and emptied with "<".
class TurTanimFRM : public QDialog {
    Q_OBJECT
public:
    explicit TurTanimFRM(AppContext& ctx, QWidget* parent = nullptr);
    ~TurTanimFRM() override;

    // Returns the live editor by reference, so a change made through it acts on the same datasets
    // the dialog's widgets show.
    TourEditor& tour() { return tour_; }
    DatasetNavigator* tourMover() const { return nav1_; }     // DBNavigator1
    DatasetNavigator* tourEditor() const { return nav2_; }    // DBNavigator2
    DatasetNavigator* startEditor() const { return nav3_; }   // DBNavigator3
    DatasetGrid* checkpointGrid() const { return checkpointGrid_; }
    DatasetGrid* positionGrid() const { return positionGrid_; }
    DatasetGrid* startGrid() const { return startGrid_; }
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* countEdit() const { return count_; }
    QLineEdit* startTimeEdit() const { return startTime_; }
    QTabWidget* pages() const { return pages_; }

    void Button1Click();   // ">"
    void Button2Click();   // "<"
    void HelpClick();

protected:
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    void Olustur();
    void reloadDetails();
    // The int is compared with DatasetNavigator button values; returning false stops nav2_ from
    // performing the button itself.
    bool DBNavigator2BeforeAction(int button);
    void DBNavigator2Click(int button);
    void cxDBTextEdit7Enter();

    AppContext& ctx_;
    // Held by value and constructed with the dialog, so the editor lives exactly as long as the
    // dialog object.
    TourEditor tour_;
    // The widget pointers are owned by their Qt parents; they stay null only until the constructor
    // has created them.
    QTabWidget* pages_ = nullptr;
    DatasetNavigator* nav1_ = nullptr;
    DatasetNavigator* nav2_ = nullptr;
    DatasetNavigator* nav3_ = nullptr;
    DatasetBinder* tourBinder_ = nullptr;
    DatasetBinder* startBinder_ = nullptr;
    QLineEdit* number_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* early_ = nullptr;
    QLineEdit* late_ = nullptr;
    QLineEdit* shortest_ = nullptr;
    QLineEdit* longest_ = nullptr;
    QLineEdit* count_ = nullptr;
    QLineEdit* startTime_ = nullptr;
    QCheckBox* ordered_ = nullptr;
    QGroupBox* tolerance_ = nullptr;
    QGroupBox* duration_ = nullptr;
    QGroupBox* countGroup_ = nullptr;
    QGroupBox* checkpointBox_ = nullptr;
    QGroupBox* positionBox_ = nullptr;
    QLabel* numberLabel_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* earlyLabel_ = nullptr;
    QLabel* lateLabel_ = nullptr;
    QLabel* shortestLabel_ = nullptr;
    QLabel* longestLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* startLabel_ = nullptr;
    QPushButton* button1_ = nullptr;
    QPushButton* button2_ = nullptr;
    DatasetGrid* startGrid_ = nullptr;
    DatasetGrid* checkpointGrid_ = nullptr;
    DatasetGrid* positionGrid_ = nullptr;
    // Set while a deferred count-field check is queued, and cleared when it runs, so repeated
    // FocusIn events add no further checks.
    bool enterPending_ = false;
};
