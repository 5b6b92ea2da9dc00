/*
 * Builds one master-data editor window from a Design. The constructor opens the named dataset
 * afresh. build() lays out the edit boxes bound to the current row, an optional check box, picker
 * and map buttons, a navigator and a grid over that same dataset, then calls Yukle(). Yukle swaps
 * the designed texts for the language section's texts by offset, and it runs again after the card
 * list and the map window close. Escape and done() give up a pending edit. The four subclasses
 * only supply a Design, and TerminalFRM also hides widgets for its delete-policy mode.
 */
#include "definitions/ui/MasterEditorFRM.h"
#include "base/BuiltInTexts.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "base/ui/WindowTexts.h"
#include "definitions/ui/TanimsizKartlarFRM.h"
#include "definitions/ui/HelpPage.h"
#include "definitions/ui/KordinatTanimFRM.h"
#include "store/DataModule.h"
#include "store/ui/DatasetBinder.h"
#include "store/ui/DatasetGrid.h"
#include "store/ui/DatasetNavigator.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
// Thirteen hints in the navigator's button order. Yukle replaces only indexes 4 to 8 (insert,
// delete, edit, store, cancel) from the language file; the other eight stay in English.
const QStringList kNavigatorHints = {
    QStringLiteral("First record"), QStringLiteral("Prior record"), QStringLiteral("Next record"),
    QStringLiteral("Last record"),  QStringLiteral("Yeni kayıt"),    QStringLiteral("Kaydı sil"),
    QStringLiteral("Kaydı düzelt"), QStringLiteral("Kaydet"),        QStringLiteral("Vazgeç"),
    QStringLiteral("Refresh data"), QStringLiteral("Find record"),   QStringLiteral("Set bookmark"),
    QStringLiteral("Goto bookmark")};
}

// ds_ reads design_.datasetName, not the moved-from parameter. This only works because design_ is
// declared before ds_ in the class, so member order must be kept.
MasterEditorFRM::MasterEditorFRM(AppContext& ctx, Design design, QWidget* parent)
    : QDialog(parent), ctx_(ctx), design_(std::move(design)), ds_(&ctx.data->ds(design_.datasetName))
{
    setObjectName(design_.windowName);
    setWindowTitle(design_.caption);
    setModal(true);
    // On creation: the dataset's own statement, opened afresh.
    try {
        // A failed open is reported rather than thrown, so the window is still built over the
        // dataset in whatever state it was left. Without a UI the error is dropped.
        ctx.data->openInitial(design_.datasetName);
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    build();
}

MasterEditorFRM::~MasterEditorFRM() = default;

void MasterEditorFRM::build()
{
    auto* main = new QVBoxLayout(this);

    panel_ = new QGroupBox(design_.panelCaption, this);
    panel_->setObjectName(design_.panelObject);
    auto* grid = new QGridLayout(panel_);
    grid->setColumnStretch(1, 1);
    binder_ = new DatasetBinder(*ds_, ctx_.ui, this);
    // Each edit box is at least sixteen widths of a 'W' in the window's font.
    const int boxWidth = fontMetrics().horizontalAdvance(QLatin1Char('W')) * 16;
    int row = 0;
    QWidget* lastFocus = nullptr;
    for (const Field& f : design_.fields) {
        auto* label = new QLabel(f.label, panel_);
        auto* e = new QLineEdit(panel_);
        e->setObjectName(f.objectName);
        e->setMinimumWidth(boxWidth);
        label->setBuddy(e);
        // Labels are keyed by their language offset so Yukle can reach them. Edit boxes are keyed
        // by the lower-cased column so edit() finds them whatever the case. A repeated offset or
        // column replaces the earlier entry.
        labels_.insert(f.labelOffset, label);
        edits_.insert(f.field.toLower(), e);
        grid->addWidget(label, row, 0);
        switch (f.kind) {
        case Field::Text:
            binder_->bindText(e, f.field);
            grid->addWidget(e, row, 1);
            break;
        case Field::Number:
            // Number fields accept 0 to 999999999.
            binder_->bindNumber(e, f.field, 0, 999999999);
            grid->addWidget(e, row, 1);
            break;
        case Field::CardNumber: {
            binder_->bindText(e, f.field, true);
            // The card box takes focus only by click, so tabbing skips it; the card normally
            // arrives through TanimsizClick.
            e->setFocusPolicy(Qt::ClickFocus);
            e->setPlaceholderText(QStringLiteral("—"));
            // Shown as read-only: the card comes from the undefined-card list only.
            e->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
            grid->addWidget(e, row, 1);
            // The picker button exists only when pickerOffset is above 0, for example 6 for
            // DevriyeFRM and 0 for TerminalFRM. Otherwise tanimsizButton_ stays null and the later
            // code checks for that.
            if (design_.pickerOffset > 0) {
                tanimsizButton_ = new QPushButton(QStringLiteral("Tanımsız Kartlar"), panel_);
                tanimsizButton_->setObjectName(QStringLiteral("AdvGlassButton_Tanimsiz"));
                tanimsizButton_->setAutoDefault(false);
                connect(tanimsizButton_, &QPushButton::clicked, this, &MasterEditorFRM::TanimsizClick);
                grid->addWidget(tanimsizButton_, row, 2);
            }
            break;
        }
        }
        // Tab order is chained field by field. For a card field that has a picker, the chain
        // passes through the button instead of the box. lastFocus holds the last widget in the
        // chain.
        if (lastFocus)
            setTabOrder(lastFocus, f.kind == Field::CardNumber && tanimsizButton_ ? static_cast<QWidget*>(tanimsizButton_) : e);
        lastFocus = f.kind == Field::CardNumber && tanimsizButton_ ? static_cast<QWidget*>(tanimsizButton_) : e;
        ++row;
    }
    // The check box is made only for a design with a checkField. It takes the next row and spans
    // columns 1 and 2.
    if (!design_.checkField.isEmpty()) {
        check_ = new QCheckBox(design_.checkCaption, panel_);
        check_->setObjectName(design_.checkObject);
        binder_->bindCheck(check_, design_.checkField);
        grid->addWidget(check_, row++, 1, 1, 2);
    }
    if (design_.mapButton) {
        mapButton_ = new QPushButton(ctx_.builtIn("Harita Üzerindeki Yeri"), panel_);
        mapButton_->setObjectName(QStringLiteral("AdvGlassButton_Harita"));
        mapButton_->setAutoDefault(false);
        connect(mapButton_, &QPushButton::clicked, this, &MasterEditorFRM::HaritaClick);
        grid->addWidget(mapButton_, row++, 1, 1, 1, Qt::AlignLeft);
    }
    main->addWidget(panel_);

    auto* navRow = new QHBoxLayout;
    // The navigator gets nine buttons, with no refresh, find or bookmark buttons.
    navigator_ = new DatasetNavigator(*ds_,
                                      {DatasetNavigator::First, DatasetNavigator::Prior, DatasetNavigator::Next,
                                       DatasetNavigator::Last, DatasetNavigator::Insert, DatasetNavigator::Delete,
                                       DatasetNavigator::Edit, DatasetNavigator::Post, DatasetNavigator::Cancel},
                                      ctx_.ui, ctx_.builtInTexts, this);
    navigator_->setObjectName(QStringLiteral("DBAdvNavigator1"));
    navigator_->showRefusalsIn(ctx_.language);
    navRow->addWidget(navigator_, 1);
    // The help button and F1 shortcut exist only with a help page; TerminalFRM passes none.
    if (!design_.helpPage.isEmpty()) {
        helpButton_ = new QPushButton(ctx_.builtIn("Yardım"), this);
        helpButton_->setObjectName(QStringLiteral("HelpButton"));
        helpButton_->setAutoDefault(false);
        helpButton_->setToolTip(ctx_.builtIn("Yardım (F1)"));
        connect(helpButton_, &QPushButton::clicked, this, &MasterEditorFRM::HelpClick);
        auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
        connect(f1, &QShortcut::activated, this, &MasterEditorFRM::HelpClick);
        navRow->addWidget(helpButton_);
    }
    main->addLayout(navRow);

    QList<DatasetTableModel::Column> cols;
    for (const Column& c : design_.columns)
        cols.append({c.field, c.title});
    grid_ = new DatasetGrid(*ds_, cols, this);
    grid_->setObjectName(QStringLiteral("cxGrid1"));
    grid_->setMinimumHeight(220);
    main->addWidget(grid_, 1);

    // This closes the tab chain from the last field to the check box, or else to the navigator.
    // The guard keeps lastFocus from being null when there are no fields.
    if (!design_.fields.isEmpty())
        setTabOrder(lastFocus, check_ ? static_cast<QWidget*>(check_) : navigator_);
    // Yukle runs last because it uses panel_, grid_, navigator_ and every label. Those all exist
    // only at this point.
    resize(qMax(560, sizeHint().width()), 480);
    Yukle();
}

void MasterEditorFRM::Yukle()
{
    // Each text is looked up by offset in the window's language section, with the designed text
    // passed alongside. For DevriyeFRM: title 1, panel 2, labels 3 to 5, picker 6, columns 7 to 9.
    WindowTexts t(ctx_, design_.windowName);
    setWindowTitle(t.at(1, design_.caption));
    panel_->setTitle(t.at(2, design_.panelCaption));
    for (const Field& f : design_.fields)
        if (QLabel* l = labels_.value(f.labelOffset))
            l->setText(t.at(f.labelOffset, f.label) + QLatin1Char(':'));
    if (tanimsizButton_)
        tanimsizButton_->setText(t.at(design_.pickerOffset, QStringLiteral("Tanımsız Kartlar")));
    if (check_)
        check_->setText(t.at(design_.checkOffset, design_.checkCaption));
    for (int i = 0; i < design_.columns.size(); ++i)
        grid_->tableModel()->setTitle(i, t.at(design_.columns[i].offset, design_.columns[i].title));
    QStringList hints = kNavigatorHints;
    // Offset hintOffset+i fills hint 4+i. With NoktaFRM's hintOffset 10, offsets 10 to 14 give
    // "Yeni kayıt" through "Vazgeç".
    for (int i = 0; i < 5; ++i)
        hints[4 + i] = t.at(design_.hintOffset + i, kNavigatorHints[4 + i]);
    navigator_->setHints(hints);
    // The yes/no column shows the language's words for the stored "E" and "H" (a language file
    // from before these offsets has the next section's marker there, or ends before them: the
    // letters stay).
    if (design_.checkTextsOffset > 0 && !t.stopped()) {
        QString yes, no;
        try {
            yes = t.section().text(design_.checkTextsOffset);
            no = t.section().text(design_.checkTextsOffset + 1);
        } catch (const LanguageError&) {
        }
        // A LanguageError leaves both texts empty, which makes usable false. For NoktaFRM,
        // checkTextsOffset 21 gives the yes text at 21 and the no text at 22. They are shown in
        // column 2, IlkNokta, matched without regard to case.
        const bool usable = !yes.trimmed().isEmpty() && !no.trimmed().isEmpty() &&
                            !yes.startsWith(QLatin1String("***")) && !no.startsWith(QLatin1String("***"));
        for (int i = 0; i < design_.columns.size() && usable; ++i)
            if (design_.columns[i].field.compare(design_.checkField, Qt::CaseInsensitive) == 0)
                grid_->tableModel()->setShownTexts(i, {{QStringLiteral("E"), yes}, {QStringLiteral("H"), no}});
    }
    // Column widths are recomputed after the titles change.
    grid_->resizeColumnsToContents();
    grid_->horizontalHeader()->setStretchLastSection(true);
}

void MasterEditorFRM::TanimsizClick()
{
    if (design_.pickerOffset <= 0)
        return;
    {
        // The block destroys the list before the row is changed. exec's result is not checked:
        // whatever row is current in TanimsizQ when the list closes is taken.
        TanimsizKartlarFRM list(ctx_, this, undefinedCardFetch_);
        list.exec();
    }
    // The texts are loaded again after the list, as on showing.
    Yukle();
    // A card already in the box needs a yes to the question before it is replaced. The question is
    // at questionOffset and its caption at the next offset (18 and 19 for DevriyeFRM). Without a
    // UI, nothing is changed.
    QLineEdit* card = edit(QStringLiteral("Kartno"));
    if (card && !card->text().isEmpty()) {
        WindowTexts t(ctx_, design_.windowName);
        if (!ctx_.ui || !ctx_.ui->question(t.at(design_.questionOffset, QStringLiteral("Kart numarası değiştirilsin mi?")),
                                           t.at(design_.questionOffset + 1, QStringLiteral("Dikkat"))))
            return;
    }
    Dataset& list = ctx_.data->TanimsizQ();
    // If TanimsizQ has no Kartno field, the row's card number is set to an empty string.
    const QString chosen = list.hasField(QStringLiteral("Kartno")) ? list.text(QStringLiteral("Kartno")) : QString();
    try {
        ds_->edit();   // an empty table begins a new row, which gets its record number
        ds_->setValue(QStringLiteral("Kartno"), chosen);
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
}

void MasterEditorFRM::HaritaClick()
{
    try {
        // The map position window for NoktaQ's current checkpoint, filling the screen.
        KordinatTanimFRM window(ctx_, this);
        if (const QScreen* screen = this->screen())
            window.setGeometry(screen->availableGeometry());
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
        if (ctx_.ui)
            ctx_.ui->runModal(window);
        else
            window.exec();
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    Yukle();
}

void MasterEditorFRM::HelpClick()
{
    if (!design_.helpPage.isEmpty())
        openHelpPage(ctx_, design_.helpPage);
}

void MasterEditorFRM::keyPressEvent(QKeyEvent* e)
{
    // Escape first gives up the row being edited; a second Escape closes the window.
    if (e->key() == Qt::Key_Escape && ds_->isEditing()) {
        navigator_->click(DatasetNavigator::Cancel);
        e->accept();
        return;
    }
    // With no row in editing, Escape reaches QDialog, which closes the window through done().
    QDialog::keyPressEvent(e);
}

void MasterEditorFRM::done(int r)
{
    // A row left in editing would stay pending in the shared dataset, where the next user of
    // the dataset (the terminal row is read by every device command) would store or lose it
    // unseen; it is given up here, as reopening the window would do anyway.
    if (ds_->isEditing())
        ds_->cancel();
    QDialog::done(r);
}

// --- the members of the family --------------------------------------------------------------

DevriyeFRM::DevriyeFRM(AppContext& ctx, QWidget* parent)
    : MasterEditorFRM(ctx,
                      Design{QStringLiteral("DevriyeFRM"),
                             QStringLiteral("Devriye Tanımları"),
                             QStringLiteral("AdvToolPanel_Devriye"),
                             QStringLiteral("Devriye"),
                             QStringLiteral("DevriyeQ"),
                             QStringLiteral("Devriye.html"),
                             {{QStringLiteral("Adi"), QStringLiteral("cxDBTextEdit2"), 3, QStringLiteral("Adı")},
                              {QStringLiteral("Soyadi"), QStringLiteral("cxDBTextEdit1"), 4, QStringLiteral("Soyadı")},
                              {QStringLiteral("Kartno"), QStringLiteral("cxDBTextEdit3"), 5, QStringLiteral("Kartno"),
                               Field::CardNumber}},
                             {{QStringLiteral("Kartno"), 7, QStringLiteral("Kartno")},
                              {QStringLiteral("Adi"), 8, QStringLiteral("Adı")},
                              {QStringLiteral("Soyadi"), 9, QStringLiteral("Soyadı")}},
                             10,
                             6,
                             18},
                      parent)
{
}

// Design is filled by position in its member order. Here: hints from 10, picker 5, question 18/19,
// the IlkNokta check box at offset 6, the map button, and yes/no texts at 21 and 22.
NoktaFRM::NoktaFRM(AppContext& ctx, QWidget* parent)
    : MasterEditorFRM(ctx,
                      Design{QStringLiteral("NoktaFRM"),
                             QStringLiteral("Nokta Tanımları"),
                             QStringLiteral("AdvToolPanel_Nokta"),
                             QStringLiteral("Nokta"),
                             QStringLiteral("NoktaQ"),
                             QStringLiteral("Nokta.html"),
                             {{QStringLiteral("Adi"), QStringLiteral("cxDBTextEdit1"), 3, QStringLiteral("Adı")},
                              {QStringLiteral("Kartno"), QStringLiteral("cxDBTextEdit3"), 4, QStringLiteral("Kartno"),
                               Field::CardNumber}},
                             {{QStringLiteral("Adi"), 7, QStringLiteral("Adı")},
                              {QStringLiteral("Kartno"), 8, QStringLiteral("Kartno")},
                              {QStringLiteral("IlkNokta"), 9, QStringLiteral("İlk Nokta")}},
                             10,
                             5,
                             18,
                             QStringLiteral("IlkNokta"),
                             QStringLiteral("cxDBCheckBox1"),
                             6,
                             QStringLiteral("İlk Nokta"),
                             true,
                             21},
                      parent)
{
}

// No check box and no map button; hints from 8, picker 5, question at 16 and 17.
OlayFRM::OlayFRM(AppContext& ctx, QWidget* parent)
    : MasterEditorFRM(ctx,
                      Design{QStringLiteral("OlayFRM"),
                             QStringLiteral("Olay Tanımları"),
                             QStringLiteral("AdvToolPanel_Olay"),
                             QStringLiteral("Olay"),
                             QStringLiteral("OlayQ"),
                             QStringLiteral("Olay.html"),
                             {{QStringLiteral("Adi"), QStringLiteral("cxDBTextEdit1"), 3, QStringLiteral("Adı")},
                              {QStringLiteral("Kartno"), QStringLiteral("cxDBTextEdit3"), 4, QStringLiteral("Kartno"),
                               Field::CardNumber}},
                             {{QStringLiteral("Adi"), 6, QStringLiteral("Adı")},
                              {QStringLiteral("Kartno"), 7, QStringLiteral("Kartno")}},
                             8,
                             5,
                             16},
                      parent)
{
}

// No help page, picker or question. The SilmeDurum check box uses offset 14, and with
// checkTextsOffset 0 the grid shows the stored letters.
TerminalFRM::TerminalFRM(AppContext& ctx, QWidget* parent, Mode mode)
    : MasterEditorFRM(ctx,
                      Design{QStringLiteral("TerminalFRM"),
                             QStringLiteral("Terminal Tanımları"),
                             QStringLiteral("AdvToolPanel_Terminal"),
                             QStringLiteral("Terminal"),
                             QStringLiteral("TerminalQ"),
                             QString(),
                             {{QStringLiteral("Terminal"), QStringLiteral("cxDBTextEdit1"), 3, QStringLiteral("Terminal")},
                              {QStringLiteral("ComPort"), QStringLiteral("cxDBTextEdit2"), 4, QStringLiteral("ComPort")},
                              {QStringLiteral("KartAralik"), QStringLiteral("cxDBTextEdit3"), 5,
                               QStringLiteral("Kart Aralık"), Field::Number}},
                             {{QStringLiteral("Terminal"), 6, QStringLiteral("Terminal")},
                              {QStringLiteral("ComPort"), 7, QStringLiteral("ComPort")},
                              {QStringLiteral("KartAralik"), 8, QStringLiteral("Kart Aralık")}},
                             9,
                             0,
                             0,
                             QStringLiteral("SilmeDurum"),
                             QStringLiteral("cxDBCheckBox_SilmeDurum"),
                             14,
                             QStringLiteral("Kayıt Silerken Bana Sor")},
                      parent),
      deleteMode_(mode == Mode::DeletePolicy)
{
    // The check box belongs to the administrator's delete-policy mode only; there the grid
    // gives way and the window is the panel plus room for the navigator.
    checkBox()->setVisible(deleteMode_);
    grid()->setVisible(!deleteMode_);
    if (deleteMode_) {
        // Activating the layout first makes the panel's size hint reflect its laid-out contents.
        // The extra 100 pixels leave room for the navigator row.
        layout()->activate();
        const int h = panel()->sizeHint().height() + 100;
        resize(width(), h);
        setMinimumHeight(h);
    }
}
