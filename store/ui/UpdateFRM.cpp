/*
 * Builds one check box and one label per LegacyImport stage, then runs the stages one at a time.
 * Each run appends a result to results_ and paints it into that stage's row. The count of results
 * is the only progress state: it picks the next stage number and decides finished(), so runNext
 * and runAll share it. When the window is shown, the first stage is queued through a zero-delay
 * timer, and each later stage is queued the same way while the window stays visible; runAll loops
 * without the event loop. Texts come from the UpdateFRM language section, falling back to built-in
 * texts.
 */
#include "store/ui/UpdateFRM.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A stage's progress as "records read / records" in its label, repainted at once: the stage
// runs without returning to the event loop. Redrawn at each whole percent only.
class LabelProgress : public ProgressSink {
public:
    // The label may be null, because stageLabel returns null for a stage outside the rows; step
    // then paints nothing.
    explicit LabelProgress(QLabel* label) : label_(label) {}
    void start(int maximum, const QString&) override
    {
        max_ = maximum;
        // Resetting to -1 makes the step(0) below always paint, so the label shows "0 / max" even
        // when the last stage ended at 0 percent.
        percent_ = -1;
        step(0);
    }
    void step(int position) override
    {
        if (!label_)
            return;
        // The product is taken in 64 bits so a large position times 100 cannot overflow int. With
        // max 250, positions 5 and 6 both give 2 percent (500/250, 600/250), so 6 is not painted.
        // A zero maximum counts as 100.
        const int percent = max_ > 0 ? int(qint64(qBound(0, position, max_)) * 100 / max_) : 100;
        if (percent == percent_)
            return;
        percent_ = percent;
        label_->setText(QStringLiteral("%1 / %2").arg(position).arg(max_));
        // repaint() rather than update(): the stage holds the thread, so a queued paint would only
        // appear after it ends.
        label_->repaint();
    }
    void finish() override {}

private:
    QLabel* label_;
    int max_ = 0;
    int percent_ = -1;
};
}

UpdateFRM::UpdateFRM(AppContext& ctx, const QString& dataDir, QWidget* parent)
    : QDialog(parent), ctx_(ctx), dataDir_(dataDir)
{
    setObjectName(QStringLiteral("UpdateFRM"));
    setWindowTitle(QStringLiteral("Update Velmarond"));
    auto* v = new QVBoxLayout(this);
    auto* panel = new QGroupBox(QStringLiteral("Update"), this);
    panel->setObjectName(QStringLiteral("AdvPanel1"));
    auto* grid = new QGridLayout(panel);
    // Row i holds stage i + 1; stageBox and stageLabel undo this with stage - 1.
    for (int i = 0; i < LegacyImport::kStageCount; ++i) {
        auto* box = new QCheckBox(LegacyImport::stageTitles().at(i), panel);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        // The boxes show progress; the user does not tick them.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        auto* label = new QLabel(panel);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(box, i, 0);
        grid->addWidget(label, i, 1);
        boxes_ << box;
        labels_ << label;
    }
    grid->setColumnStretch(1, 1);
    v->addWidget(panel, 1);
    status_ = new QLabel(text(5, QStringLiteral("Eski sürümün tabloları aktarılıyor...")), this);
    status_->setObjectName(QStringLiteral("Label_Durum"));
    status_->setWordWrap(true);
    v->addWidget(status_);
    close_ = new QPushButton(text(1, QStringLiteral("Kapat")), this);
    close_->setObjectName(QStringLiteral("Kapat"));
    // Enabled only once every stage has a result, so the window cannot be accepted mid-import.
    close_->setEnabled(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(close_, 0, Qt::AlignRight);
    resize(620, 360);
}

// Falls back to builtIn when the section is absent, when the offset lies past its end
// (LanguageError), or when the text is blank or whitespace only.
QString UpdateFRM::text(int offset, const QString& builtIn) const
{
    const TextSection s = ctx_.language.section(QStringLiteral("UpdateFRM"));
    if (!s.found())
        return builtIn;
    try {
        const QString t = s.text(offset);
        return t.trimmed().isEmpty() ? builtIn : t;
    } catch (const LanguageError&) {
        return builtIn;
    }
}

void UpdateFRM::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // showEvent fires on every show; without the flag a second show would queue a second chain of
    // stages. runAll sets the same flag.
    if (!started_) {
        started_ = true;
        QTimer::singleShot(0, this, &UpdateFRM::runNext);
    }
}

void UpdateFRM::runAll()
{
    started_ = true;
    while (!finished())
        runNext();
}

void UpdateFRM::runNext()
{
    if (finished())
        return;
    // Stages are 1-based and follow the result count: with two results stored, stage 3 runs.
    const int stage = int(results_.size()) + 1;
    // The sink lives only for this call, so it never outlives the stage it reports on.
    LabelProgress progress(stageLabel(stage));
    results_ << LegacyImport::runStage(ctx_, dataDir_, stage, &progress);
    showStage(results_.back());
    if (!finished()) {
        // A hidden window queues nothing further, and a later show does not restart the chain
        // because started_ is already set.
        if (isVisible())
            QTimer::singleShot(0, this, &UpdateFRM::runNext);
        return;
    }
    // Reached exactly once, when the last stage's result has been appended.
    close_->setEnabled(true);
    bool allDone = true;
    for (const ImportStageResult& r : results_)
        allDone = allDone && r.done;
    if (allDone) {
        status_->setText(text(7, QStringLiteral("Aktarım tamamlandı.")));
        // The window closes itself only when visible, so runAll on a hidden window leaves it open
        // for tests to inspect.
        if (isVisible())
            QTimer::singleShot(100, this, &QDialog::accept);
    } else {
        status_->setText(text(6, QStringLiteral("Bazı aşamalar tamamlanamadı; nedenleri yanlarında yazılı.")));
    }
    // Emitted whether or not every stage succeeded; results() tells which did.
    emit importFinished();
}

void UpdateFRM::showStage(const ImportStageResult& r)
{
    QCheckBox* box = stageBox(r.stage);
    QLabel* label = stageLabel(r.stage);
    // A stage number with no row is recorded in results_ but shown nowhere.
    if (!box || !label)
        return;
    box->setChecked(r.done);
    if (r.done) {
        // With 12 added and 3 skipped, and default texts, this reads "12 eklendi, 3 zaten vardı".
        QString t = QStringLiteral("%1 %2, %3 %4")
                        .arg(r.added)
                        .arg(text(2, QStringLiteral("eklendi")))
                        .arg(r.skipped)
                        .arg(text(3, QStringLiteral("zaten vardı")));
        if (!r.note.isEmpty())
            t += QStringLiteral(" (") + r.note + QLatin1Char(')');
        label->setText(t);
        // Clears a red style a failed run may have left on this label.
        label->setStyleSheet(QString());
    } else {
        label->setText(text(4, QStringLiteral("Aşama tamamlanamadı:")) + QLatin1Char(' ') + r.reason);
        label->setStyleSheet(QStringLiteral("color: #b00000"));
    }
    // Painted at once for the same reason as LabelProgress: the next stage may start before the
    // event loop runs.
    label->repaint();
    box->repaint();
}
