#pragma once
#include "base/ConnectionList.h"

#include <QDialog>

struct AppContext;
class QTableWidget;

// Fills a four-column grid (name, server, user, password) from entries, one row per entry
// and one empty row after the last. The password cell shows a mask; the real value is kept
// in the cell's user data.
void fillConnectionGrid(QTableWidget* grid, const QList<ConnectionEntry>& entries);
ConnectionEntry connectionGridRow(const QTableWidget* grid, int row);

// The connection chooser shown at start-up when the list is empty or has two lines or more.
// However it is closed, the selected row becomes the chosen entry.
class ConnectionFRM : public QDialog {
    Q_OBJECT
public:
    ConnectionFRM(AppContext& ctx, const QList<ConnectionEntry>& entries, QWidget* parent = nullptr);
    ConnectionEntry chosen() const;
    QTableWidget* AdvStringGrid1() const { return grid_; }

private:
    void cellDoubleClicked(int row);
    QTableWidget* grid_;
};
