/*
 * Builds a bar of tool buttons in the caller's order and keeps them in buttons_, keyed by Button.
 * Each button and its keyboard shortcut run through click. click consults the hooks beforeAction,
 * canInsert and checkPost, calls the dataset, refreshes the button states and emits clicked.
 * updateButtons runs again on the dataset's state, current-row and reset signals. Shortcuts live
 * on scope_ (the parent at first) and are rebuilt by makeShortcuts whenever the scope changes.
 */
#include "store/ui/DatasetNavigator.h"

#include "store/ui/RecordRefusalText.h"

#include "base/UserInterface.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMetaEnum>
#include <QShortcut>
#include <QToolButton>

namespace {
// Per-button caption (passed through the built-in texts), English tooltip and shortcut; an empty
// key means no shortcut.
struct ButtonDesign {
    const char* text;
    const char* hint;
    QKeySequence key;
};

// Keys an edit box does not claim for itself (Ctrl+Ins is copy, Ctrl+Del deletes a word).
ButtonDesign design(DatasetNavigator::Button b)
{
    switch (b) {
    case DatasetNavigator::First: return {"|◀", "First record", QKeySequence(Qt::CTRL | Qt::Key_Home)};
    case DatasetNavigator::Prior: return {"◀", "Prior record", QKeySequence(Qt::CTRL | Qt::Key_PageUp)};
    case DatasetNavigator::Next: return {"▶", "Next record", QKeySequence(Qt::CTRL | Qt::Key_PageDown)};
    case DatasetNavigator::Last: return {"▶|", "Last record", QKeySequence(Qt::CTRL | Qt::Key_End)};
    case DatasetNavigator::Insert: return {"Ekle", "Insert record", QKeySequence(Qt::CTRL | Qt::Key_N)};
    case DatasetNavigator::Delete: return {"Sil", "Delete record", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)};
    case DatasetNavigator::Edit: return {"Düzelt", "Edit record", QKeySequence(Qt::Key_F2)};
    case DatasetNavigator::Post: return {"Kaydet", "Post edit", QKeySequence(Qt::CTRL | Qt::Key_S)};
    // Cancel has no key, so it gets neither a shortcut nor a key suffix in its tooltip.
    case DatasetNavigator::Cancel: return {"İptal", "Cancel edit", QKeySequence()};
    case DatasetNavigator::Refresh: return {"Yenile", "Refresh data", QKeySequence(Qt::Key_F5)};
    }
    // Reached only for a value outside the enum; it yields an empty design with no key.
    return {"", "", QKeySequence()};
}
}

DatasetNavigator::DatasetNavigator(Dataset& ds, QList<Button> buttons, UserInterface* ui, BuiltInTexts texts,
                                   QWidget* parent)
    : QWidget(parent), ds_(&ds), ui_(ui), order_(std::move(buttons))
{
    // Defaults for the delete confirmation; setConfirmDelete can replace them.
    confirmText_ = texts("Kayıt silinsin mi?");
    confirmCaption_ = texts("Onay");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (Button b : order_) {
        const ButtonDesign d = design(b);
        auto* tb = new QToolButton(this);
        // The object name is "Nav" plus the enum key from the Q_ENUM metadata, for example
        // "NavFirst".
        tb->setObjectName(QStringLiteral("Nav%1").arg(QString::fromLatin1(QMetaEnum::fromType<Button>().valueToKey(b))));
        tb->setText(texts(d.text));
        tb->setToolTip(QString::fromUtf8(d.hint));
        tb->setFocusPolicy(Qt::TabFocus);
        tb->setAutoRaise(false);
        // The four movement buttons, First to Last by enum value, are 34 pixels wide at minimum;
        // the others are 60.
        tb->setMinimumWidth(b <= Last ? 34 : 60);
        connect(tb, &QToolButton::clicked, this, [this, b] { click(b); });
        layout->addWidget(tb);
        buttons_.insert(b, tb);
    }
    layout->addStretch(1);
    connect(&ds, &Dataset::stateChanged, this, &DatasetNavigator::updateButtons);
    connect(&ds, &Dataset::currentChanged, this, &DatasetNavigator::updateButtons);
    connect(&ds, &Dataset::reset, this, &DatasetNavigator::updateButtons);
    // A null parent leaves scope_ null, so no shortcuts are made until setShortcutScope is called.
    scope_ = parent;
    makeShortcuts();
    updateButtons();
}

void DatasetNavigator::setHints(const QStringList& hints)
{
    // The hint list runs over every kind of button in order; pick the ones shown.
    for (Button b : order_) {
        // The hint is picked by enum value, not by position in order_. A bar of {Next, Post} uses
        // hints[2] and hints[7].
        const int i = int(b);
        // An empty or missing entry leaves the current tooltip alone; a replaced tooltip adds its
        // own key suffix.
        if (i < hints.size() && !hints[i].isEmpty()) {
            QString hint = hints[i];
            const QKeySequence key = design(b).key;
            if (!key.isEmpty())
                hint += QStringLiteral(" (%1)").arg(key.toString(QKeySequence::NativeText));
            buttons_[b]->setToolTip(hint);
        }
    }
}

void DatasetNavigator::setConfirmDelete(bool on, const QString& text, const QString& caption)
{
    confirmDelete_ = on;
    // An empty text or caption keeps the previous one.
    if (!text.isEmpty())
        confirmText_ = text;
    if (!caption.isEmpty())
        confirmCaption_ = caption;
}

void DatasetNavigator::setShortcutScope(QWidget* scope)
{
    scope_ = scope;
    makeShortcuts();
}

void DatasetNavigator::makeShortcuts()
{
    // The old shortcuts are deleted first, so a key is never registered twice on one bar.
    qDeleteAll(shortcuts_);
    shortcuts_.clear();
    if (!scope_)
        return;
    for (Button b : order_) {
        const QKeySequence key = design(b).key;
        if (key.isEmpty())
            continue;
        auto* sc = new QShortcut(key, scope_);
        // The shortcut fires only while the focus is inside scope_ or one of its children.
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        connect(sc, &QShortcut::activated, this, [this, b] {
            // Unlike a direct click() call, a shortcut respects the button's enabled state.
            if (buttons_[b]->isEnabled())
                click(b);
        });
        shortcuts_ << sc;
        const QString tip = buttons_[b]->toolTip();
        // A tooltip already containing '(' is taken to carry a key suffix, so rebuilding the
        // shortcuts does not append a second one.
        if (!tip.contains(QLatin1Char('(')))
            buttons_[b]->setToolTip(tip + QStringLiteral(" (%1)").arg(key.toString(QKeySequence::NativeText)));
    }
}

void DatasetNavigator::updateButtons()
{
    const bool editing = ds_->isEditing();
    // With 3 rows, last is 2. At row 0, First and Prior are off and Next and Last are on; at row 2
    // it is the reverse. With a single row all four are off.
    const bool hasRows = ds_->recordCount() > 0;
    const int at = ds_->recNo();
    const int last = ds_->recordCount() - 1;
    auto set = [this](Button b, bool on) {
        if (QToolButton* tb = buttons_.value(b))
            tb->setEnabled(on);
    };
    set(First, !editing && hasRows && at > 0);
    set(Prior, !editing && hasRows && at > 0);
    set(Next, !editing && hasRows && at < last);
    set(Last, !editing && hasRows && at < last);
    set(Insert, !editing && (!canInsert || canInsert()));
    set(Delete, !editing && hasRows);
    set(Edit, !editing && (hasRows || !canInsert || canInsert()));
    set(Post, editing);
    set(Cancel, editing);
    set(Refresh, !editing && !ds_->sql().isEmpty());
}

bool DatasetNavigator::click(Button b)
{
    // A veto from beforeAction returns without updating the buttons or emitting clicked.
    if (beforeAction && !beforeAction(b))
        return false;
    try {
        switch (b) {
        case First: ds_->first(); break;
        case Prior: ds_->prior(); break;
        case Next: ds_->next(); break;
        case Last: ds_->last(); break;
        case Insert:
            // canInsert is checked again here because click can be called directly, not only from
            // an enabled button.
            if (canInsert && !canInsert())
                return false;
            ds_->append();
            break;
        case Delete:
            if (ds_->recordCount() == 0)
                return false;
            // With confirmation on but no ui_ to ask through, the delete is refused.
            if (confirmDelete_ && (!ui_ || !ui_->question(confirmText_, confirmCaption_)))
                return false;
            ds_->remove();
            break;
        case Edit: ds_->edit(); break;
        case Post:
            // checkPost runs before the dataset stores anything, for example
            // DatasetBinder::checkComplete.
            if (checkPost && !checkPost())
                return false;
            if (!ds_->post()) {
                // A record rule refused: its editor's text says why (read now, so a language file
                // without the line ends with the general error display).
                if (ds_->refusal.refused() && ui_ && refusalLanguage_)
                    ui_->message(recordRefusalText(*refusalLanguage_, ds_->refusal));
                return false;
            }
            break;
        case Cancel: ds_->cancel(); break;
        case Refresh: ds_->refresh(); break;
        }
    } catch (const std::exception& e) {
        if (ui_)
            ui_->showError(QString::fromUtf8(e.what()));
        updateButtons();
        return false;
    }
    updateButtons();
    emit clicked(b);
    return true;
}
