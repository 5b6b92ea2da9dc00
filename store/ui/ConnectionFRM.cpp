/*
 * Shows connection entries in a read-only grid and returns the row the user picks.
 * fillConnectionGrid() keeps each cell's real value in its user data, and connectionGridRow()
 * reads that data back, so a masked password survives the round trip. A double-click accepts only
 * a row whose user cell is not empty. chosen() reads whichever row is current, however the dialog
 * closed.
 */
#include "store/ui/ConnectionFRM.h"
#include "base/BuiltInTexts.h"

#include "base/AppContext.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

// Shown in place of a non-empty password; an empty password shows an empty cell.
static const QString kMask = QStringLiteral("••••••");

void fillConnectionGrid(QTableWidget* grid, const QList<ConnectionEntry>& entries)
{
    grid->clearContents();
    grid->setColumnCount(4);
    // The extra row gets no items, so reading it yields empty texts.
    grid->setRowCount(int(entries.size()) + 1);
    for (int r = 0; r < entries.size(); ++r) {
        const ConnectionEntry& e = entries[r];
        const QString cells[4] = {e.name, e.server, e.user, e.password};
        for (int c = 0; c < 4; ++c) {
            // The display text may be the mask, but the user data always holds the real value.
            auto* item = new QTableWidgetItem(c == 3 && !e.password.isEmpty() ? kMask : cells[c]);
            item->setData(Qt::UserRole, cells[c]);
            // No ItemIsEditable flag, so cells cannot be edited in place.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            grid->setItem(r, c, item);
        }
    }
}

ConnectionEntry connectionGridRow(const QTableWidget* grid, int row)
{
    ConnectionEntry e;
    // A cell without an item reads as an empty string, as in the trailing empty row.
    auto cell = [&](int c) {
        const QTableWidgetItem* it = grid->item(row, c);
        return it ? it->data(Qt::UserRole).toString() : QString();
    };
    // A row outside the grid, such as -1 when nothing is current, returns a default entry whose
    // has-flags are left as they are.
    if (row < 0 || row >= grid->rowCount())
        return e;
    e.name = cell(0);
    e.server = cell(1);
    e.user = cell(2);
    e.password = cell(3);
    // Set even for empty cells: the row was read, so each field counts as given.
    e.hasServer = e.hasUser = e.hasPassword = true;
    return e;
}

ConnectionFRM::ConnectionFRM(AppContext& ctx, const QList<ConnectionEntry>& entries, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConnectionFRM"));
    setWindowTitle(QStringLiteral("Connection"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(ctx.builtIn("Bağlanılacak veritabanı sunucusunu seçiniz (çift tıklayın)."), this);
    layout->addWidget(hint);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("AdvStringGrid1"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setHorizontalHeaderLabels({QString(), QString(), QString(), QString()});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->hide();
    fillConnectionGrid(grid_, entries);
    // Applied again now that the fill has set the grid to four columns.
    grid_->setHorizontalHeaderLabels({QString(), QString(), QString(), QString()});
    // Row 0 is current from the start, so closing without a double-click still chooses the first
    // entry, or the empty row when there are no entries.
    grid_->selectRow(0);
    grid_->setCurrentCell(0, 0);
    layout->addWidget(grid_);
    resize(560, 260);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { cellDoubleClicked(row); });
}

void ConnectionFRM::cellDoubleClicked(int row)
{
    // A row with an empty user, like the trailing row, is ignored so that a double-click there
    // does not close the dialog.
    const QTableWidgetItem* user = grid_->item(row, 2);
    if (user && !user->data(Qt::UserRole).toString().isEmpty()) {
        // The clicked row becomes current before accept(), because chosen() reads the current row.
        grid_->setCurrentCell(row, 0);
        accept();
    }
}

ConnectionEntry ConnectionFRM::chosen() const
{
    // Reads the real values from the user data, never the mask.
    return connectionGridRow(grid_, grid_->currentRow());
}
