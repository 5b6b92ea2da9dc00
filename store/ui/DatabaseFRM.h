#pragma once
#include "store/TableRepair.h"

#include <QDialog>
#include <QList>
#include <atomic>

struct AppContext;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;

// Table repair ("MYSQL"): repairs every table of the database one after the other and shows,
// per table, what the server answered: repaired, fine, checked and fine (its engine cannot
// repair, as InnoDB), damaged, or an error. The statements run on a thread and a connection of their own, so the window stays
// responsive. It closes itself 100 ms after the last table when every table answered OK;
// otherwise it stays open with the list until the user closes it.
class DatabaseFRM : public QDialog {
    Q_OBJECT
public:
    DatabaseFRM(AppContext& ctx, QWidget* parent = nullptr);
    ~DatabaseFRM() override;

    // Starts the repair (showing the window does it; tests may call it themselves).
    void start();
    bool running() const { return thread_ != nullptr; }
    const QList<TableRepairResult>& results() const { return results_; }
    // The run could not start or list the tables; the reason was shown.
    const QString& failure() const { return failure_; }
    QTableWidget* list() const { return list_; }
    QProgressBar* progress() const { return progress_; }

    // Text of an outcome as the list shows it.
    QString outcomeText(TableRepairResult::Outcome o) const;
    // Closing while a statement runs lets it finish, then closes.
    void reject() override;

signals:
    void repairFinished();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void tableStarted(int index, int count, const QString& table);
    void tableDone(const TableRepairResult& r);
    void runEnded(const QString& failure);
    QString text(int offset, const QString& builtIn) const;

    AppContext& ctx_;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTableWidget* list_ = nullptr;
    QPushButton* close_ = nullptr;
    QThread* thread_ = nullptr;
    std::atomic<bool> stop_{false};
    bool started_ = false;
    bool closeWhenStopped_ = false;
    QList<TableRepairResult> results_;
    QString failure_;
};
