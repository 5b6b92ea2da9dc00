/*
 * Runs TableRepair::run on a worker thread when first shown and lists each table's outcome. The
 * worker's callbacks are posted to the dialog with queued calls, so widgets change only on the
 * dialog's own thread. tableStarted() moves the progress bar, tableDone() adds a row, and
 * runEnded() joins the thread, enables the Close button and writes a summary. stop_ is shared with
 * the worker; reject() and the destructor set it to end the run between tables. Texts come from
 * the "DatabaseFRM" language section by offset, with built-in texts as fallback.
 */
#include "store/ui/DatabaseFRM.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "store/DataModule.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

DatabaseFRM::DatabaseFRM(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("DatabaseFRM"));
    setWindowTitle(QStringLiteral("MYSQL"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
    top->addWidget(picture);
    auto* label = new QLabel(QStringLiteral("Database Repair Process"), this);
    label->setObjectName(QStringLiteral("Label1"));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    top->addWidget(label, 1);
    v->addLayout(top);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("AdvProgressBar1"));
    // A range of 0 to 0 shows a busy indicator until the first table reports.
    progress_->setRange(0, 0);
    progress_->setValue(0);
    v->addWidget(progress_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Label_Durum"));
    status_->setWordWrap(true);
    v->addWidget(status_);
    list_ = new QTableWidget(0, 3, this);
    list_->setObjectName(QStringLiteral("ListeTablolar"));
    list_->setHorizontalHeaderLabels({text(1, QStringLiteral("Tablo")), text(2, QStringLiteral("Sonuç")),
                                      text(3, QStringLiteral("Sunucunun yanıtı"))});
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->setVisible(false);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->addWidget(list_, 1);
    close_ = new QPushButton(text(8, QStringLiteral("Kapat")), this);
    close_->setObjectName(QStringLiteral("Kapat"));
    // Enabled only in runEnded(), once the worker has finished.
    close_->setEnabled(false);
    // This goes through the overridden reject(), so Close waits for a running statement too.
    connect(close_, &QPushButton::clicked, this, &DatabaseFRM::reject);
    v->addWidget(close_, 0, Qt::AlignRight);
    resize(560, 420);
}

DatabaseFRM::~DatabaseFRM()
{
    // The worker reads stop_ only between tables, so wait() may block until the running statement
    // ends.
    if (thread_) {
        stop_ = true;
        thread_->wait();
        delete thread_;
    }
}

QString DatabaseFRM::text(int offset, const QString& builtIn) const
{
    // The built-in text is used when the section is missing, the text is blank, or the lookup
    // throws LanguageError.
    const TextSection s = ctx_.language.section(QStringLiteral("DatabaseFRM"));
    if (!s.found())
        return builtIn;
    try {
        const QString t = s.text(offset);
        return t.trimmed().isEmpty() ? builtIn : t;
    } catch (const LanguageError&) {
        return builtIn;
    }
}

QString DatabaseFRM::outcomeText(TableRepairResult::Outcome o) const
{
    switch (o) {
    case TableRepairResult::Outcome::Repaired:
        return text(4, QStringLiteral("Onarıldı"));
    case TableRepairResult::Outcome::Fine:
        return text(5, QStringLiteral("Sağlam"));
    case TableRepairResult::Outcome::NotSupported:
        return text(6, QStringLiteral("Motoru onarımı desteklemiyor"));
    case TableRepairResult::Outcome::Checked:
        return text(12, QStringLiteral("Sağlam (denetlendi)"));
    case TableRepairResult::Outcome::Corrupt:
        return text(13, QStringLiteral("Bozuk"));
    case TableRepairResult::Outcome::Failed:
        break;
    }
    // Failed ends up here, as does any value the switch does not list.
    return text(7, QStringLiteral("Onarılamadı"));
}

void DatabaseFRM::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A zero-delay timer starts the run after the show has finished, so the window appears first.
    // started_ keeps later shows from starting it again.
    if (!started_)
        QTimer::singleShot(0, this, &DatabaseFRM::start);
}

void DatabaseFRM::start()
{
    if (started_)
        return;
    started_ = true;
    // Without a connection no thread is made; runEnded() reports the reason at once.
    if (!ctx_.data || !ctx_.data->isConnected()) {
        runEnded(QStringLiteral("not connected"));
        return;
    }
    // Only the connection's name crosses to the worker, which clones its own connection from it.
    const QString source = ctx_.data->db().connectionName();
    thread_ = QThread::create([this, source] {
        QString failure;
        try {
            TableRepair::run(
                source,
                [this](int i, int n, const QString& table) {
                    QMetaObject::invokeMethod(this, [this, i, n, table] { tableStarted(i, n, table); }, Qt::QueuedConnection);
                },
                [this](const TableRepairResult& r) {
                    QMetaObject::invokeMethod(this, [this, r] { tableDone(r); }, Qt::QueuedConnection);
                },
                &stop_);
        } catch (const std::exception& ex) {
            // An exception from the run becomes the failure text that runEnded() shows.
            failure = QString::fromUtf8(ex.what());
        }
        // Posted last from the worker, after every table's posts, so runEnded() runs once all
        // results have arrived.
        QMetaObject::invokeMethod(this, [this, failure] { runEnded(failure); }, Qt::QueuedConnection);
    });
    thread_->start();
}

void DatabaseFRM::tableStarted(int index, int count, const QString& table)
{
    // The range ends at count - 1 so the last index fills the bar. For example, 18 tables give a
    // range of 0 to 17, and index 17 is full.
    progress_->setRange(0, qMax(0, count - 1));
    progress_->setValue(index);
    status_->setText(text(9, QStringLiteral("Onarılıyor:")) + QLatin1Char(' ') + table);
}

void DatabaseFRM::tableDone(const TableRepairResult& r)
{
    results_ << r;
    const int row = list_->rowCount();
    list_->insertRow(row);
    list_->setItem(row, 0, new QTableWidgetItem(r.table));
    list_->setItem(row, 1, new QTableWidgetItem(outcomeText(r.outcome)));
    list_->setItem(row, 2, new QTableWidgetItem(r.messages.join(QStringLiteral("; "))));
    // Failed and Corrupt rows turn red; NotSupported, the only other outcome that is not ok, turns
    // dark yellow.
    if (!r.ok())
        for (int c = 0; c < 3; ++c)
            list_->item(row, c)->setForeground(r.outcome == TableRepairResult::Outcome::Failed
                                                       || r.outcome == TableRepairResult::Outcome::Corrupt
                                                   ? Qt::red
                                                   : Qt::darkYellow);
    list_->scrollToBottom();
}

void DatabaseFRM::runEnded(const QString& failure)
{
    // runEnded() was the worker's last post, so the thread is at or near its end and wait()
    // returns promptly.
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    close_->setEnabled(true);
    failure_ = failure;
    if (results_.isEmpty()) {   // no table: the bar stands still instead of showing "busy"
        progress_->setRange(0, 1);
        progress_->setValue(0);
    }
    // Close was pressed during the run: the dialog signals and closes without a summary.
    if (closeWhenStopped_) {
        emit repairFinished();
        QDialog::reject();
        return;
    }
    // A failure alone makes allOk false. For example, every table Checked with a failure text set
    // still takes the error branch.
    bool allOk = failure.isEmpty(), corrupt = false;
    for (const TableRepairResult& r : results_) {
        allOk = allOk && r.ok();
        corrupt = corrupt || r.outcome == TableRepairResult::Outcome::Corrupt;
    }
    if (!failure.isEmpty()) {
        status_->setText(text(10, QStringLiteral("Tablo onarımı yapılamadı:")) + QLatin1Char(' ') + failure);
        if (ctx_.ui)
            ctx_.ui->showError(status_->text());
    } else if (corrupt) {
        status_->setText(text(14, QStringLiteral("Bozuk tablo bulundu. Bu tabloyu yedekten geri yükleyin ya da yeniden "
                                                 "kurun (ALTER TABLE … FORCE); sunucunun yanıtı listede.")));
    } else if (!allOk) {
        status_->setText(text(11, QStringLiteral("Bazı tablolar onarılamadı ya da motorları onarımı desteklemiyor; "
                                                 "ayrıntılar listede.")));
    } else {
        status_->clear();
        // The dialog closes itself only when every table is ok and no failure occurred.
        QTimer::singleShot(100, this, &QDialog::accept);
    }
    // Emitted on every path that reaches the summary, after the status text is set.
    emit repairFinished();
}

void DatabaseFRM::reject()
{
    // A statement that is running is let finish; the window closes after it.
    if (thread_) {
        // runEnded() sees closeWhenStopped_ and closes the dialog once the worker has stopped.
        stop_ = true;
        closeWhenStopped_ = true;
        return;
    }
    QDialog::reject();
}
