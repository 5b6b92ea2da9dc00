/*
 * A report parameter window for the horizontal report, with the name list and Excel switch hidden
 * and a table added below the parameters. The columns come from checkpointNames on construction
 * and on each activation. runReport runs HorizontalReport with the range, the pen text and the
 * stored checkpoint list, fills the table, and keeps the grid and range in last_ and lastRange_.
 * The table's menu previews, prints and exports from last_ and lastRange_, not from the widget, so
 * output reflects the last run; before any run it uses a default grid.
 */
#include "reports/ui/DevriyeRaporu2FRM.h"

#include "base/AppContext.h"
#include "base/BuiltInTexts.h"
#include "base/UserInterface.h"
#include "base/ui/WindowTexts.h"
#include "reports/ReportDescriptor.h"
#include "reports/ui/ModalRunner.h"
#include "reports/ui/ReportPreview.h"
#include "store/DataModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
ReportParameterWindow::Kind kindOf()
{
    auto k = ReportParameterWindow::Kind::of(HorizontalReport::descriptor(), ReportParameterWindow::Names::Patrollers,
                                             NameListRefill::Always);
    // The OK and Cancel texts sit at offsets 8 and 9 because this window's section has no Excel
    // line.
    k.okOffset = 8;
    k.cancelOffset = 9;
    k.penStartsAtZero = true;
    return k;
}

// The grid's look: heading row in money green, background in the info colour, every other
// line in a light green, no grid lines.
const QColor kMoneyGreen(0xC0, 0xDC, 0xC0), kInfo(0xFF, 0xFF, 0xE1), kAlternate(0xD6, 0xFD, 0xE6);
}

DevriyeRaporu2FRM::DevriyeRaporu2FRM(AppContext& ctx, QWidget* parent)
    : ReportParameterWindow(ctx, kindOf(), parent)
{
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // No Excel switch and no name list on this window.
    excelBox()->hide();
    // A missing group box is tolerated; nothing is hidden then.
    if (auto* names = findChild<QGroupBox*>(QStringLiteral("cxGroupBox_Devriye")))
        names->hide();

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("osAdvDbGrid1"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setShowGrid(false);
    grid_->setWordWrap(false);
    grid_->setAlternatingRowColors(true);
    grid_->verticalHeader()->setDefaultSectionSize(18);
    grid_->verticalHeader()->hide();
    QFont f(QStringLiteral("Arial"));
    grid_->setFont(f);
    // The style sheet supplies the colours that setAlternatingRowColors alternates.
    grid_->setStyleSheet(QStringLiteral("QTableWidget { background: %1; alternate-background-color: %2; }"
                                        "QHeaderView::section { background: %3; font-weight: bold; }")
                             .arg(kInfo.name(), kAlternate.name(), kMoneyGreen.name()));
    grid_->setMinimumSize(480, 240);
    extraArea()->addWidget(grid_, 1);

    menu_ = new QMenu(this);
    QAction* preview = menu_->addAction(QStringLiteral("Preview..."));
    preview->setObjectName(QStringLiteral("gridPreview"));
    connect(preview, &QAction::triggered, this, &DevriyeRaporu2FRM::previewGrid);
    QAction* print = menu_->addAction(QStringLiteral("Print..."));
    print->setObjectName(QStringLiteral("gridPrint"));
    connect(print, &QAction::triggered, this, &DevriyeRaporu2FRM::printGrid);
    QAction* exportAs = menu_->addAction(QStringLiteral("Export..."));
    exportAs->setObjectName(QStringLiteral("gridExport"));
    connect(exportAs, &QAction::triggered, this, &DevriyeRaporu2FRM::exportGrid);
    // The cells and the header open the same menu. Each maps the click point from its own widget
    // to screen coordinates.
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { menu_->popup(grid_->viewport()->mapToGlobal(p)); });
    grid_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { menu_->popup(grid_->horizontalHeader()->mapToGlobal(p)); });

    // Texts are applied before the first column build, which already reads the checkpoint table.
    applyOwnTexts();
    buildColumns();
}

// This window's section has no "Excel" line: the pen group and its hints come one offset
// earlier than on the other report windows.
void DevriyeRaporu2FRM::applyOwnTexts()
{
    // Offsets 5 to 7 are used here where the other report windows use 6 to 8.
    if (auto* pen = findChild<QGroupBox*>(QStringLiteral("cxGroupBox_Kalem")))
        pen->setTitle(windowText(5, tr("Kalem")));
    if (auto* info = findChild<QLabel*>(QStringLiteral("Label_Info1")))
        info->setText(windowText(6, tr("Tüm Kalemleri Raporlamak")));
    if (auto* info = findChild<QLabel*>(QStringLiteral("Label_Info2")))
        info->setText(windowText(7, tr("İstiyorsanız Kaleme Sıfır Yazılmalıdır")));
}

void DevriyeRaporu2FRM::changeEvent(QEvent* e)
{
    ReportParameterWindow::changeEvent(e);
    // ActivationChange fires on both gaining and losing activation; isActiveWindow keeps only the
    // gain. Rebuilding then picks up checkpoint changes made while the window was inactive.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        buildColumns();
}

void DevriyeRaporu2FRM::buildColumns()
{
    try {
        checkpoints_ = checkpointNames(*ctx().data);
    } catch (const DbError& e) {
        ctx().ui->showError(QString::fromStdString(e.what()));
        return;
    }
    const QVector<HorizontalReport::Column> cols = HorizontalReport::columns(checkpoints_);
    grid_->setColumnCount(int(cols.size()));
    for (int c = 0; c < cols.size(); ++c) {
        auto* head = new QTableWidgetItem(cols[c].heading);
        grid_->setHorizontalHeaderItem(c, head);
        // Columns are at least 24 pixels wide.
        grid_->setColumnWidth(c, qMax(cols[c].width, 24));
    }
}

void DevriyeRaporu2FRM::runReport()
{
    // The texts are converted before the grid is touched.
    const ReportRange range = convertRange();
    // The run uses the same checkpoints_ that built the columns, so its lines line up with the
    // header. If convertRange or run throws, the table has not been touched yet.
    HorizontalReport::Grid g = HorizontalReport::run(ctx(), range, penBox()->currentText(), checkpoints_);
    grid_->setUpdatesEnabled(false);
    // Clearing to zero rows first deletes every old item, so cells the new fill skips are empty
    // rather than stale.
    grid_->setRowCount(0);
    grid_->setRowCount(int(g.lines.size()));
    const QColor difference(QString::fromLatin1(HorizontalReport::kDifferenceFill));
    for (int l = 0; l < g.lines.size(); ++l)
        for (int c = 0; c < g.columns.size() && c < grid_->columnCount(); ++c) {
            const QString& s = g.lines[l][c];
            // A null text creates no item, except in difference columns, which always get one so
            // that their fill shows. An empty but non-null text does create an item.
            if (s.isNull() && !g.columns[c].difference)
                continue;
            auto* item = new QTableWidgetItem(s);
            if (g.columns[c].difference)
                item->setBackground(difference);
            // Columns 0 and 1 keep the default alignment; every later column is centred.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignCenter);
            grid_->setItem(l, c, item);
        }
    grid_->setUpdatesEnabled(true);
    // The result is kept only after a successful fill, for the menu actions.
    last_ = std::move(g);
    lastRange_ = range;
}

ReportDocument DevriyeRaporu2FRM::gridDocument()
{
    return HorizontalReport::document(ctx(), *ctx().data, last_, lastRange_);
}

void DevriyeRaporu2FRM::previewGrid()
{
    try {
        ReportPreview::show(ctx(), gridDocument(), this);
    } catch (const DbError& e) {
        ctx().ui->showError(QString::fromStdString(e.what()));
    }
}

void DevriyeRaporu2FRM::printGrid()
{
    try {
        const ReportDocument doc = gridDocument();
        QPrinter printer(QPrinter::HighResolution);
        // The page orientation follows the report template.
        printer.setPageOrientation(doc.reportTemplate().landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
        QPrintDialog dialog(&printer, this);
        if (ModalRunner::exec(ctx(), dialog) == QDialog::Accepted)
            doc.print(&printer);
    } catch (const DbError& e) {
        ctx().ui->showError(QString::fromStdString(e.what()));
    }
}

void DevriyeRaporu2FRM::exportGrid()
{
    // The proposed file name is the descriptor's workbook name with .xlsx.
    const QString path = ctx().ui->saveFileName(
        ctx().builtIn("Dışa aktar"), QString::fromUtf8(HorizontalReport::descriptor().workbook) + QStringLiteral(".xlsx"),
        ctx().builtIn("Excel çalışma kitabı (*.xlsx);;PDF dosyası (*.pdf);;CSV dosyası (*.csv)"));
    if (path.isEmpty())
        return;
    // The suffix chooses the output, ignoring case; for example, "Rapor.PDF" is written as PDF.
    const QString suffix = QFileInfo(path).suffix().toLower();
    QString error;
    bool ok = false;
    try {
        // CSV is written from last_ directly, without building a document, so it needs no database
        // access.
        if (suffix == QLatin1String("pdf"))
            ok = gridDocument().writePdf(path, &error);
        else if (suffix == QLatin1String("csv"))
            ok = ReportDocument::writeCsv(HorizontalReport::csvTable(last_), path, &error);
        else if (suffix == QLatin1String("xlsx"))
            ok = gridDocument().writeXlsx(path, &error);
        else
            error = ctx().builtIn("Dosya uzantısı .xlsx, .pdf ya da .csv olmalıdır.");
    } catch (const DbError& e) {
        error = QString::fromStdString(e.what());
    }
    // Unknown suffixes, writer failures and database errors all reach this single message, which
    // shows the path first and then the error.
    if (!ok)
        ctx().ui->showError(ctx().builtIn("Rapor dosyaya yazılamadı: %1\n%2").arg(path, error));
}
