#pragma once
#include <QDialog>

#include <functional>

struct AppContext;
class DatasetGrid;
class QGroupBox;
class QPushButton;

// The undefined-card list: the cards the latest processing run did not know. However it is
// closed, the row under the cursor of TanimsizQ is the choice the calling editor reads.
// "Tanımsız Kartları Çek" runs the fetch it was given: the main window's, told that it runs
// for this list (the reader's memory is then cleared without asking, no reports window opens).
class TanimsizKartlarFRM : public QDialog {
    Q_OBJECT
public:
    // `fetch`: the main window's fetch for this list; empty where no main window exists.
    explicit TanimsizKartlarFRM(AppContext& ctx, QWidget* parent = nullptr, std::function<void()> fetch = {});
    ~TanimsizKartlarFRM() override;

    // "Tanımsız Kartları Çek": download and process now, then list again.
    void TanimsizClick();
    // "Seç/Kapat" and a double-click on the grid.
    void SecKapatClick();

    DatasetGrid* grid() const { return grid_; }
    QPushButton* fetchButton() const { return fetchButton_; }
    QPushButton* chooseButton() const { return choose_; }

private:
    void FormShow();
    void reopen();
    AppContext& ctx_;
    std::function<void()> fetch_;
    QGroupBox* panel_ = nullptr;
    QPushButton* fetchButton_ = nullptr;
    QPushButton* choose_ = nullptr;
    DatasetGrid* grid_ = nullptr;
};
