/*
 * A dialog that edits the connection list. The constructor builds four labelled edits, add and
 * remove buttons and a grid, and fills the grid from Connection.txt with fillConnectionGrid. Rows
 * are read back with connectionGridRow. Ekle appends the typed entry, Kaldır removes the selected
 * row, and Kapat writes every grid row back and accepts. The grid's last row is treated as a
 * trailing empty row: Ekle drops it before refilling, and Kaldır will not remove it. Translated
 * window texts are applied again on every show.
 */
#include "store/ui/EkleConnectionFRM.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "base/ui/WindowTexts.h"
#include "base/ConnectionList.h"
#include "store/ui/ConnectionFRM.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Message shown when the password holds an "@"; kAtInField covers the other three fields.
const QString kAtInPassword = QStringLiteral(
    "Şifre \"@\" işareti içeremez: Connection.txt dosyası alanları bu işaretle ayırır. "
    "Veritabanı kullanıcısına \"@\" içermeyen bir şifre veriniz.");
const QString kAtInField = QStringLiteral(
    "Ad, sunucu ve kullanıcı adı \"@\" işareti içeremez: Connection.txt dosyası alanları bu işaretle ayırır.");
}

EkleConnectionFRM::EkleConnectionFRM(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("EkleConnectionFRM"));
    setWindowTitle(QStringLiteral("Ekle Connection"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Parallel arrays indexed 0 to 3: object name, default caption, and the address of the public
    // member that receives the edit.
    const char* names[4] = {"cxTextEdit1", "cxTextEdit2", "cxTextEdit3", "cxTextEdit4"};
    const char* captions[4] = {"Ad", "Sunucu", "Username", "Password"};
    QLineEdit** edits[4] = {&cxTextEdit1, &cxTextEdit2, &cxTextEdit3, &cxTextEdit4};
    for (int i = 0; i < 4; ++i) {
        *edits[i] = new QLineEdit(this);
        (*edits[i])->setObjectName(QString::fromLatin1(names[i]));
        // The labels are kept in labels_ so FormShow can retitle them later.
        labels_[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        labels_[i]->setBuddy(*edits[i]);
        form->addRow(labels_[i], *edits[i]);
    }
    cxTextEdit4->setEchoMode(QLineEdit::Password);
    // The placeholder shows the expected host:port form.
    cxTextEdit2->setPlaceholderText(QStringLiteral("127.0.0.1:3306"));
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    AdvGlassButton_Ekle = new QPushButton(QStringLiteral("Ekle"), this);
    AdvGlassButton_Ekle->setObjectName(QStringLiteral("AdvGlassButton_Ekle"));
    AdvGlassButton_Kaldir = new QPushButton(QStringLiteral("Kaldır"), this);
    AdvGlassButton_Kaldir->setObjectName(QStringLiteral("AdvGlassButton_Kaldir"));
    buttons->addWidget(AdvGlassButton_Ekle);
    buttons->addWidget(AdvGlassButton_Kaldir);
    buttons->addStretch();
    layout->addLayout(buttons);

    AdvStringGrid1 = new QTableWidget(this);
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdvStringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(AdvStringGrid1, 1);

    AdvGlassButton_Kapat = new QPushButton(QStringLiteral("Kapat"), this);
    AdvGlassButton_Kapat->setObjectName(QStringLiteral("AdvGlassButton_Kapat"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(AdvGlassButton_Kapat);
    layout->addLayout(bottom);
    resize(620, 420);

    QList<ConnectionEntry> entries;
    // If reading fails, the error is shown and the grid is filled from an empty list.
    try {
        entries = ConnectionList::read(ctx_.path(QStringLiteral("Connection.txt")));
    } catch (const std::exception& e) {
        if (ctx_.ui)
            ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
    fillConnectionGrid(AdvStringGrid1, entries);
    // Default headers; FormShow replaces them with texts 7 to 10.
    AdvStringGrid1->setHorizontalHeaderLabels({QStringLiteral("Ad"), QStringLiteral("Sunucu"),
                                               QStringLiteral("Username"), QStringLiteral("Password")});

    connect(AdvGlassButton_Ekle, &QPushButton::clicked, this, &EkleConnectionFRM::EkleClick);
    connect(AdvGlassButton_Kaldir, &QPushButton::clicked, this, &EkleConnectionFRM::KaldirClick);
    connect(AdvGlassButton_Kapat, &QPushButton::clicked, this, &EkleConnectionFRM::KapatClick);
}

void EkleConnectionFRM::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // FormShow runs on every show, so the window texts are applied each time the dialog opens.
    FormShow();
}

void EkleConnectionFRM::FormShow()
{
    // header(col) builds a setter for one column header, creating the header item when the column
    // has none yet.
    auto header = [this](int col) {
        return [this, col](const QString& t) {
            auto* item = AdvStringGrid1->horizontalHeaderItem(col);
            if (!item)
                AdvStringGrid1->setHorizontalHeaderItem(col, item = new QTableWidgetItem);
            item->setText(t);
        };
    };
    // Each number selects a text in the "EkleConnectionFRM" section of the window texts; text 13
    // is used separately by KaldirClick.
    WindowTexts(ctx_, QStringLiteral("EkleConnectionFRM")).apply({
        {1, [this](const QString& t) { setWindowTitle(t); }},
        {2, [this](const QString& t) { AdvGlassButton_Kapat->setText(t); }},
        {3, [this](const QString& t) { labels_[0]->setText(t); }},
        {4, [this](const QString& t) { labels_[1]->setText(t); }},
        {5, [this](const QString& t) { labels_[2]->setText(t); }},
        {6, [this](const QString& t) { labels_[3]->setText(t); }},
        {7, header(0)},
        {8, header(1)},
        {9, header(2)},
        {10, header(3)},
        {11, [this](const QString& t) { AdvGlassButton_Ekle->setText(t); }},
        {12, [this](const QString& t) { AdvGlassButton_Kaldir->setText(t); }},
    });
}

void EkleConnectionFRM::EkleClick()
{
    // The new entry becomes the last row, before the trailing empty one.
    QList<ConnectionEntry> entries;
    // Every row except the last, trailing one is collected.
    for (int r = 0; r < AdvStringGrid1->rowCount(); ++r) {
        const ConnectionEntry e = connectionGridRow(AdvStringGrid1, r);
        if (r < AdvStringGrid1->rowCount() - 1)
            entries << e;
    }
    ConnectionEntry added;
    added.name = cxTextEdit1->text();
    added.server = cxTextEdit2->text();
    added.user = cxTextEdit3->text();
    added.password = cxTextEdit4->text();
    // Connection.txt separates the fields with "@": an entry holding one cannot be stored.
    // The typed values stay in the edits to be corrected.
    if (!added.fitsLine()) {
        if (ctx_.ui)
            ctx_.ui->message(added.password.contains(QLatin1Char('@')) ? kAtInPassword : kAtInField);
        return;
    }
    entries << added;
    // The grid is rebuilt from the list, so the new entry lands after the old rows.
    fillConnectionGrid(AdvStringGrid1, entries);
    // The edits are cleared only after a successful add.
    for (QLineEdit* e : {cxTextEdit1, cxTextEdit2, cxTextEdit3, cxTextEdit4})
        e->clear();
}

void EkleConnectionFRM::KaldirClick()
{
    const int row = AdvStringGrid1->currentRow();
    // Nothing happens when there is no current row (-1) or when the current row is the trailing
    // one.
    if (row < 0 || row >= AdvStringGrid1->rowCount() - 1)
        return;
    // Entries whose server is exactly "localhost" (a case-sensitive match) are kept, and text 13
    // is shown instead.
    if (connectionGridRow(AdvStringGrid1, row).server == QLatin1String("localhost")) {
        WindowTexts(ctx_, QStringLiteral("EkleConnectionFRM")).set(13, [this](const QString& t) { ctx_.ui->message(t); });
        return;
    }
    AdvStringGrid1->removeRow(row);
}

void EkleConnectionFRM::KapatClick()
{
    QList<ConnectionEntry> entries;
    // Every grid row is collected here, including the last.
    for (int r = 0; r < AdvStringGrid1->rowCount(); ++r)
        entries << connectionGridRow(AdvStringGrid1, r);
    try {
        ConnectionList::write(ctx_.path(QStringLiteral("Connection.txt")), entries);
    } catch (const std::exception& e) {
        ctx_.ui->showError(QString::fromUtf8(e.what()));
        // On a write failure the dialog stays open with its changes intact.
        return;
    }
    accept();
}
