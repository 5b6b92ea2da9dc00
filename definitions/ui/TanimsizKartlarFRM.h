#pragma once
#include <QDialog>

struct AppContext;
class DatasetGrid;
class QGroupBox;
class QPushButton;

// The undefined-card list: the cards the latest processing run did not know. However it is
// closed, the row under the cursor of TanimsizQ is the choice the calling editor reads.
// While it is open the undefined-card list flag is set (the fetch then clears the reader's
// memory without asking).
class TanimsizKartlarFRM : public QDialog {
    Q_OBJECT
public:
    explicit TanimsizKartlarFRM(AppContext& ctx, QWidget* parent = nullptr);
    ~TanimsizKartlarFRM() override;

    // "Tanımsız Kartları Çek": download and process now, then list again.
    void TanimsizClick();
    // "Seç/Kapat" and a double-click on the grid.
    void SecKapatClick();

    DatasetGrid* grid() const { return grid_; }
    QPushButton* fetchButton() const { return fetch_; }
    QPushButton* chooseButton() const { return choose_; }

protected:
    void done(int r) override;

private:
    void FormShow();
    void reopen();
    AppContext& ctx_;
    QGroupBox* panel_ = nullptr;
    QPushButton* fetch_ = nullptr;
    QPushButton* choose_ = nullptr;
    DatasetGrid* grid_ = nullptr;
};
