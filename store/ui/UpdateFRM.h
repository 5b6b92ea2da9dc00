#pragma once
#include "store/LegacyImport.h"

#include <QDialog>
#include <QList>

struct AppContext;
class QCheckBox;
class QLabel;
class QPushButton;

// "Update Velmarond": imports the older edition's tables, one stage after the other, each
// stage's check box ticked as it completes. A stage that fails keeps its box unticked and
// shows its reason beside it; the next stage still runs. The stages run through the event
// loop once the window is shown, so it repaints between them. The window closes itself
// 100 ms after the last stage when every stage was done; otherwise it stays open so the
// reasons can be read.
class UpdateFRM : public QDialog {
    Q_OBJECT
public:
    // `dataDir`: the folder with the old tables and Vemar.txt.
    UpdateFRM(AppContext& ctx, const QString& dataDir, QWidget* parent = nullptr);

    // Runs every stage at once (what showing the window does step by step).
    void runAll();
    bool finished() const { return results_.size() == LegacyImport::kStageCount; }
    const QList<ImportStageResult>& results() const { return results_; }
    QCheckBox* stageBox(int stage) const { return boxes_.value(stage - 1); }
    QLabel* stageLabel(int stage) const { return labels_.value(stage - 1); }

signals:
    void importFinished();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void runNext();
    void showStage(const ImportStageResult& r);
    QString text(int offset, const QString& builtIn) const;

    AppContext& ctx_;
    QString dataDir_;
    QList<QCheckBox*> boxes_;
    QList<QLabel*> labels_;
    QLabel* status_ = nullptr;
    QPushButton* close_ = nullptr;
    QList<ImportStageResult> results_;
    bool started_ = false;
};
