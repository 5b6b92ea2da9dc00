#pragma once
#include "base/BuiltInTexts.h"
#include "store/Dataset.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>

class LanguageTable;
class QToolButton;
class UserInterface;

// The navigator bar of a dataset: move (first, prior, next, last), insert, delete, edit,
// store, cancel, refresh. Buttons follow the dataset's state (movement and insert only
// while browsing, store and cancel only while editing). Every failure goes to the general
// error display; a store refused by a record rule leaves the row in editing, shows the rule's
// message (from the language the window hands over with showRefusalsIn) and reports no click.
class DatasetNavigator : public QWidget {
    Q_OBJECT
public:
    // In the navigator's own button order; hints are given in this order as well.
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    Q_ENUM(Button)

    // `texts`: the built-in captions (button texts, the delete confirmation) in the window's language.
    DatasetNavigator(Dataset& ds, QList<Button> buttons, UserInterface* ui, BuiltInTexts texts,
                     QWidget* parent = nullptr);

    Dataset& dataset() { return *ds_; }
    QToolButton* button(Button b) const { return buttons_.value(b); }

    // Hints in button order: "First record", "Prior record", "Next record", "Last record",
    // then insert, delete, edit, store, cancel, then "Refresh data", ... Missing ones keep
    // the designed hint.
    void setHints(const QStringList& hints);
    // Ask before deleting (the standard confirmation); off leaves asking to beforeAction.
    void setConfirmDelete(bool on, const QString& text = QString(), const QString& caption = QString());
    // Keyboard shortcuts are live while the focus is inside `scope` (the window by default).
    void setShortcutScope(QWidget* scope);

    // The language file whose editor sections hold the record rules' messages; a refused store
    // shows the text of its reason through the user-interface seam. Without it nothing is shown.
    void showRefusalsIn(const LanguageTable& language) { refusalLanguage_ = &language; }

    // Runs a button as a click would (shortcuts and tests use it). Returns true when the
    // action ran to its end.
    bool click(Button b);

    // Runs before an action; returning false cancels it silently.
    std::function<bool(Button)> beforeAction;
    // Runs before a store; returning false keeps the row in editing (the check has said why).
    std::function<bool()> checkPost;
    // Extra condition for insert (e.g. start times need a current tour).
    std::function<bool()> canInsert;

    void updateButtons();

signals:
    // After an action ran to its end (not after a refused store or a cancelled action).
    void clicked(DatasetNavigator::Button b);

private:
    void makeShortcuts();
    Dataset* ds_;
    UserInterface* ui_;
    const LanguageTable* refusalLanguage_ = nullptr;
    QList<Button> order_;
    QHash<Button, QToolButton*> buttons_;
    QWidget* scope_ = nullptr;
    QList<QObject*> shortcuts_;
    bool confirmDelete_ = true;
    QString confirmText_, confirmCaption_;
};
