/*
 * Shows the movement list with its filters, its outputs and the buttons that open the other report
 * windows. Every change to a name, surname, card or checkpoint filter or to either date queries
 * MovementList again and rebuilds the tree model over the AralikQ rows, either flat or grouped as
 * fast_ decides. The report buttons come from one static table that gives each button its caption,
 * its text offset, an optional design template and a factory; each button opens its window
 * modally, and a right-click opens the designer. The list's context menu runs the first-point
 * scan, which needs an access code, or the horizontal patrol report. open() builds the window,
 * runs the impact warning, fills the screen and then runs it modally.
 */
#include "reports/ui/RaporlarFRM.h"
#include "base/BuiltInTexts.h"


#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
#include "base/ui/WindowTexts.h"
#include "reports/ReportDescriptor.h"
#include "reports/ReportParameters.h"
#include "reports/ui/DarbeMesajFRM.h"
#include "reports/ui/DevriyeRaporuFRM.h"
#include "reports/ui/DevriyeRaporu2FRM.h"
#include "reports/ui/HaritaRaporuFRM.h"
#include "reports/ui/ModalRunner.h"
#include "reports/ui/MovementListModel.h"
#include "reports/ui/NoktaRaporuFRM.h"
#include "reports/ui/OlayRaporuFRM.h"
#include "reports/ui/ReportPreview.h"
#include "reports/ui/TemplateEditor.h"
#include "reports/ui/TurRaporuFRM.h"
#include "store/DataModule.h"
#include "store/Dataset.h"

#include <QApplication>
#include <QDateEdit>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// List columns, in their design order.
enum Col { cAdSoyad, cTerminal, cKartno, cNokta, cTarih, cSaat, cSure, cOlay, cDevriyeTarih, cCount };
// Fallback captions for the list columns, read at text offsets 17 to 25.
const char* const kColumnCaptions[cCount] = {"Adı Soyadı", "Kalem", "Kartno", "Nokta", "Tarih",
                                             "Saat",       "Süre",  "Olay",   "Devriye Kartı Okutma Tarihi"};

// The report buttons of Panel7, left to right.
const QList<RaporlarFRM::ReportButton>& reportButtons()
{
    // Built once on first use; the button index into this list is also the index into
    // reportButtons_. Entries with a descriptor take their title and template from it, while the
    // map button at offset 40 gives its own caption, template base and dataset.
    static const QList<RaporlarFRM::ReportButton> buttons = {
        {"AdvGlowButton_Turraporu", 9, &Reports::tour(), nullptr, nullptr, nullptr,
         [](AppContext& ctx, QWidget* parent) -> QDialog* { return new TurRaporuFRM(ctx, parent); }},
        {"AdvGlowButton_KontrolNokta", 10, &Reports::unchecked(), nullptr, nullptr, nullptr,
         [](AppContext& ctx, QWidget* parent) -> QDialog* { return new KontrolEdilmeyenNoktaFRM(ctx, parent); }},
        {"AdvGlowButton_DevriyeRaporu", 11, &Reports::patrol(), nullptr, nullptr, nullptr,
         [](AppContext& ctx, QWidget* parent) -> QDialog* { return new DevriyeRaporuFRM(ctx, parent); }},
        {"AdvGlowButton_Noktaraporu", 12, &Reports::checkpoint(), nullptr, nullptr, nullptr,
         [](AppContext& ctx, QWidget* parent) -> QDialog* { return new NoktaRaporuFRM(ctx, parent); }},
        {"AdvGlowButton_OlayRaporu", 13, &Reports::events(), nullptr, nullptr, nullptr,
         [](AppContext& ctx, QWidget* parent) -> QDialog* { return new OlayRaporuFRM(ctx, parent); }},
        {"AdvGlowButton1", 40, nullptr, "Harita Raporu", "OlayRaporu", "OlayRaporuQF",
         [](AppContext& ctx, QWidget* parent) -> QDialog* {
             // The map window is created here and is owned by whoever runs it.
             auto* w = new HaritaRaporuFRM(ctx, parent);
             // Opened to fill the screen, as the map needs the room.
             if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
                 w->setGeometry(screen->availableGeometry());
             // The geometry is set before maximising, as in open().
             w->setWindowState(w->windowState() | Qt::WindowMaximized);
             return w;
         }},
        {"AdvGlowButton_DarbeRaporu", 14, &Reports::impacts(), nullptr, nullptr, nullptr,
         [](AppContext& ctx, QWidget* parent) -> QDialog* { return new DarbeRaporuFRM(ctx, parent); }},
    };
    return buttons;
}

QString captionOf(const RaporlarFRM::ReportButton& b)
{
    // A descriptor's title, when there is one, takes precedence over the entry's own caption.
    return QString::fromUtf8(b.report ? b.report->title : b.caption);
}

const char* designTemplateOf(const RaporlarFRM::ReportButton& b)
{
    return b.report ? b.report->templateBase : b.designTemplate;
}

QString designDatasetOf(const RaporlarFRM::ReportButton& b)
{
    return QString::fromLatin1(b.report ? b.report->templateDataset : b.designDataset);
}

// The report datasets the templates read ("DevriyeRaporuQF" is DevriyeRaporuQ's rows), for the
// designer's preview rows: those of the report buttons.
bool isScratchDataset(const QString& name)
{
    // True only when a button that has a design template reads that dataset.
    for (const RaporlarFRM::ReportButton& b : reportButtons())
        if (designTemplateOf(b) && designDatasetOf(b) == name)
            return true;
    return false;
}
}

RaporlarFRM::RaporlarFRM(AppContext& ctx, QWidget* parent, bool impactReportOffered) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("RaporlarFRM"));
    setWindowTitle(tr("Raporlar Formu"));
    // Read once, so the layout stays flat or grouped for the whole life of the window.
    fast_ = MovementList::isFastLayout(ctx_);

    // Filters and the two output buttons.
    panel_ = new QGroupBox(this);
    panel_->setObjectName(QStringLiteral("AdvToolPanel_rapor"));
    auto* grid = new QGridLayout(panel_);
    const char* labelNames[] = {"Label_Adi", "Label_Soyadi", "Label_Kartno", "Label_Nokta", "Label_BaslangicTarih",
                                "Label_BitisTarih"};
    for (int i = 0; i < 6; ++i) {
        filterLabels_[i] = new QLabel(this);
        filterLabels_[i]->setObjectName(QString::fromLatin1(labelNames[i]));
    }
    for (int i = 0; i < 4; ++i) {
        filters_[i] = new QLineEdit(this);
        filters_[i]->setObjectName(QStringLiteral("cxTextEdit%1").arg(i + 1));
        // The length limit of 20 matches the 20 characters the fixed width below is measured for.
        filters_[i]->setMaxLength(20);
        filters_[i]->setClearButtonEnabled(true);
        // One fixed width, room for the 20 characters and the clear button: the button appears
        // with the first character typed and would otherwise widen the box and shift the row.
        const QFontMetrics fm = filters_[i]->fontMetrics();
        // 20 zero-digit advances, two line heights for the clear button and 12 more for the frame.
        filters_[i]->setFixedWidth(fm.horizontalAdvance(QString(20, QLatin1Char('0'))) + 2 * fm.height() + 12);
        // The four filters fill two rows: filter 0 at row 0 and filter 1 at row 1 of column 1,
        // filters 2 and 3 in column 3, each with its label in the column to its left.
        grid->addWidget(filterLabels_[i], i % 2, (i / 2) * 2);
        grid->addWidget(filters_[i], i % 2, (i / 2) * 2 + 1);
    }
    from_ = new QDateEdit(this);
    from_->setObjectName(QStringLiteral("cxDateEdit1"));
    to_ = new QDateEdit(this);
    to_->setObjectName(QStringLiteral("cxDateEdit2"));
    for (QDateEdit* d : {from_, to_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    grid->addWidget(filterLabels_[4], 0, 4);
    grid->addWidget(from_, 0, 5);
    grid->addWidget(filterLabels_[5], 1, 4);
    grid->addWidget(to_, 1, 5);
    excel_ = new QPushButton(this);
    excel_->setObjectName(QStringLiteral("AdvGlassButton_Excel"));
    yaz_ = new QPushButton(this);
    yaz_->setObjectName(QStringLiteral("AdvGlassButton_Yaz"));
    grid->addWidget(excel_, 0, 6);
    grid->addWidget(yaz_, 1, 6);
    // Column 7 takes all the spare width, which pushes the help button in column 8 to the right
    // edge.
    grid->setColumnStretch(7, 1);
    connect(excel_, &QPushButton::clicked, this, &RaporlarFRM::excelClicked);
    connect(yaz_, &QPushButton::clicked, this, &RaporlarFRM::printClicked);
    // Gives a button a right-click menu with a single "Dizayn" action that opens the designer on
    // the given template and dataset; the menu is a child of the button.
    auto addDesignMenu = [this](QPushButton* b, const QString& menuName, const QString& tpl, const QString& dataset) {
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        auto* menu = new QMenu(b);
        QAction* a = menu->addAction(tr("Dizayn"));
        a->setObjectName(menuName);
        connect(a, &QAction::triggered, this, [this, tpl, dataset] { openDesigner(tpl, dataset); });
        connect(b, &QWidget::customContextMenuRequested, menu, [b, menu](const QPoint& p) { menu->popup(b->mapToGlobal(p)); });
    };
    // The print button designs the movement list's own template.
    addDesignMenu(yaz_, QStringLiteral("Dizayn1"), QString::fromLatin1(MovementList::descriptor().templateBase),
                  QString::fromLatin1(MovementList::descriptor().templateDataset));

    // The report buttons.
    auto* panel7 = new QWidget(this);
    panel7->setObjectName(QStringLiteral("Panel7"));
    auto* strip = new QHBoxLayout(panel7);
    strip->setContentsMargins(0, 0, 0, 0);
    // Maps a template base to the object name of its design action; a template without an entry
    // gets an action with an empty name.
    const QMap<QString, QString> menuNames = {{"DevriyeRaporu", "MenuItem1"}, {"TurRaporu", "MenuItem2"},
                                              {"NoktaRaporu", "MenuItem3"},   {"OlayRaporu", "MenuItem4"},
                                              {"KontrolNoktaRaporu", "MenuItem5"}};
    for (int i = 0; i < reportButtons().size(); ++i) {
        const ReportButton& rb = reportButtons()[i];
        auto* b = new QPushButton(captionOf(rb), this);
        b->setObjectName(QString::fromLatin1(rb.objectName));
        b->setMinimumHeight(40);
        strip->addWidget(b);
        reportButtons_ << b;
        // The index is captured by value so that each button opens its own entry.
        connect(b, &QPushButton::clicked, this, [this, i] { openReport(i); });
        if (const char* tpl = designTemplateOf(rb))
            addDesignMenu(b, menuNames.value(QString::fromLatin1(tpl)), QString::fromLatin1(tpl), designDatasetOf(rb));
    }

    // The list.
    model_ = new MovementListModel(this);
    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("cxGrid1"));
    view_->setModel(model_);
    // The delegate draws the group bands across the row.
    view_->setItemDelegate(new MovementBandDelegate(view_));
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setAlternatingRowColors(true);
    // Every row has the same height, so the view can lay out a long expanded list without
    // measuring each row.
    view_->setUniformRowHeights(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    listMenu_ = new QMenu(this);
    QAction* scan = listMenu_->addAction(tr("İlk Noktayı Tara"));
    scan->setObjectName(QStringLiteral("System1"));
    connect(scan, &QAction::triggered, this, &RaporlarFRM::firstPointScanClicked);
    QAction* yatay = listMenu_->addAction(tr("Yatay Devriye Raporu"));
    yatay->setObjectName(QStringLiteral("YatayDevriyeRaporu1"));
    connect(yatay, &QAction::triggered, this, [this] {
        // The report window is deleted when the modal run returns, even though this dialog is its
        // parent.
        std::unique_ptr<QDialog> window(new DevriyeRaporu2FRM(ctx_, this));
        ModalRunner::exec(ctx_, *window);
    });
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { listMenu_->popup(view_->viewport()->mapToGlobal(p)); });

    // The scan's progress panel.
    panel3_ = new QWidget(this);
    panel3_->setObjectName(QStringLiteral("Panel3"));
    auto* p3 = new QHBoxLayout(panel3_);
    auto* slogan = new QLabel(ctx_.builtIn("Devriye başlangıçları ilk noktalara göre yeniden hesaplanıyor..."), panel3_);
    scanProgress_ = new QProgressBar(panel3_);
    scanProgress_->setObjectName(QStringLiteral("ProgressBar1"));
    p3->addWidget(slogan);
    p3->addWidget(scanProgress_, 1);
    // Hidden until a scan runs.
    panel3_->setVisible(false);

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &RaporlarFRM::helpClicked);
    auto* helpButton = new QPushButton(ctx_.builtIn("Yardım"), this);
    helpButton->setObjectName(QStringLiteral("Yardim"));
    connect(helpButton, &QPushButton::clicked, this, &RaporlarFRM::helpClicked);
    grid->addWidget(helpButton, 0, 8);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(panel_);
    lay->addWidget(panel7);
    lay->addWidget(view_, 1);
    lay->addWidget(panel3_);

    // Opening: dates, first refresh; the impact check runs in open().
    const QDate today = CalendarTime::localNow().date();
    from_->setDate(today.addDays(-1));
    to_->setDate(today);
    for (QLineEdit* f : filters_)
        connect(f, &QLineEdit::textChanged, this, &RaporlarFRM::refresh);
    connect(from_, &QDateEdit::dateChanged, this, &RaporlarFRM::refresh);
    connect(to_, &QDateEdit::dateChanged, this, &RaporlarFRM::refresh);
    // The texts come before the first refresh, because the model builds its band labels from the
    // header captions.
    applyTexts();
    // When grouped, the name column only holds the expanders, so it is narrow; in the flat list it
    // is a full-width column.
    const int widths[cCount] = {fast_ ? 170 : 36, 70, 120, 190, 100, 70, 70, 170, 150};
    for (int c = 0; c < cCount; ++c)
        view_->setColumnWidth(c, widths[c]);
    refresh();
    // The shock report goes with the main window's shock group.
    button(QStringLiteral("AdvGlowButton_DarbeRaporu"))->setVisible(impactReportOffered);
}

QString RaporlarFRM::text(int offset, const QString& fallback)
{
    // Reads the window's texts again on every call.
    return WindowTexts(ctx_, QStringLiteral("RaporlarFRM")).at(offset, fallback);
}

void RaporlarFRM::applyTexts()
{
    WindowTexts t(ctx_, QStringLiteral("RaporlarFRM"));
    // Offsets: 1 title, 2 to 7 filter labels, 8 panel title, 9 to 14 and 40 report buttons, 15 and
    // 16 the output buttons, 17 to 25 column headers, 34 and 35 the list menu.
    setWindowTitle(t.at(1, tr("Raporlar Formu")));
    const char* labels[] = {"Adı :", "Soyadı :", "Kartno :", "Nokta :", "Başlangıç Tarih :", "Bitiş Tarih :"};
    for (int i = 0; i < 6; ++i)
        filterLabels_[i]->setText(t.at(2 + i, QString::fromUtf8(labels[i])));
    panel_->setTitle(t.at(8, tr("Rapor")));
    for (int i = 0; i < reportButtons().size(); ++i)
        if (reportButtons()[i].captionOffset > 0) {
            // A language file from before the map button's offset has the next section's
            // marker there, or ends before it: the button keeps its built-in caption.
            const ReportButton& b = reportButtons()[i];
            QString caption;
            if (!b.report) {   // the map button, whose offset came later
                try {
                    // A LanguageError leaves the caption empty, which keeps the built-in caption
                    // below.
                    caption = t.section().text(b.captionOffset);
                } catch (const LanguageError&) {
                }
            } else {
                caption = t.at(b.captionOffset, captionOf(b));
            }
            // A caption that is empty or begins with "***" belongs to another section, so the
            // built-in caption is used instead.
            reportButtons_[i]->setText(caption.isEmpty() || caption.startsWith(QLatin1String("***")) ? captionOf(b) : caption);
        }
    excel_->setText(t.at(15, tr("Excel")));
    yaz_->setText(t.at(16, tr("Yaz")));
    QStringList headers;
    for (int c = 0; c < cCount; ++c)
        headers << t.at(17 + c, QString::fromUtf8(kColumnCaptions[c]));
    // The name and round-date headers also become the captions of the patroller and round bands.
    model_->setHeaders(headers, headers[cAdSoyad], headers[cDevriyeTarih]);
    // The list's context menu: "İlk Noktayı Tara" and "Yatay Devriye Raporu".
    listMenu_->findChild<QAction*>(QStringLiteral("System1"))->setText(t.at(34, tr("İlk Noktayı Tara")));
    listMenu_->findChild<QAction*>(QStringLiteral("YatayDevriyeRaporu1"))->setText(t.at(35, tr("Yatay Devriye Raporu")));
}

QPushButton* RaporlarFRM::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void RaporlarFRM::refresh()
{
    MovementFilter f;
    f.name = filters_[0]->text();
    f.surname = filters_[1]->text();
    f.card = filters_[2]->text();
    f.checkpoint = filters_[3]->text();
    f.from = from_->date();
    f.to = to_->date();
    // A failed query leaves the list as it was, and says why once (not at every keystroke
    // while the server is away).
    QString error;
    // A success clears the flag, so the next failure is reported again.
    if (MovementList::refresh(*ctx_.data, f, &error)) {
        refreshFailed_ = false;
        buildModel();
    } else if (!refreshFailed_) {
        refreshFailed_ = true;
        // No message is shown when the context has no user interface.
        if (ctx_.ui)
            ctx_.ui->showError(error);
    }
}

void RaporlarFRM::buildModel()
{
    // The rows are copied into the model, so the list keeps them until the next refresh.
    model_->setRows(ReportTable::fromDataset(ctx_.data->AralikQ()), fast_);
    if (fast_) {
        view_->setRootIsDecorated(false);
        view_->setColumnHidden(cSure, true);
        view_->setColumnHidden(cDevriyeTarih, true);
        view_->setColumnHidden(cAdSoyad, false);
        // In the flat list the name column is moved to the second visual place.
        if (view_->header()->visualIndex(cAdSoyad) != 1)
            view_->header()->moveSection(view_->header()->visualIndex(cAdSoyad), 1);
        return;
    }
    view_->setRootIsDecorated(true);
    view_->setColumnHidden(cSure, false);
    // The round date is hidden in both layouts; when grouped it appears in the round bands'
    // labels.
    view_->setColumnHidden(cDevriyeTarih, true);
    view_->setColumnHidden(cAdSoyad, false);   // the group column
    // The bands are painted across the row by the list's delegate (no spanning rows: marking
    // them made the view build a persistent index for every row on each refresh).
    view_->expandAll();
}

// Returns true only when the warning was shown, which happens when today's impact count is above
// MovementList::kImpactWarningAbove; a database error is shown and counts as no warning.
bool RaporlarFRM::impactCheck()
{
    try {
        if (MovementList::impactCount(ctx_, CalendarTime::localNow().date()) <= MovementList::kImpactWarningAbove)
            return false;
    } catch (const DbError& e) {
        ctx_.ui->showError(QString::fromStdString(e.what()));
        return false;
    }
    DarbeMesajFRM warning(ctx_, this);
    ModalRunner::exec(ctx_, warning);
    return true;
}

void RaporlarFRM::printClicked()
{
    // Previews the movement list's document built from the current data.
    ReportPreview::show(ctx_, MovementList::document(ctx_, *ctx_.data), this);
}

void RaporlarFRM::excelClicked()
{
    try {
        // The headings come from this window's language section; the path is kept in lastWorkbook_
        // only after a successful write.
        const QString path = MovementList::descriptor().workbookPath(ctx_);
        MovementList::writeWorkbook(MovementList::workbookHeadings(ctx_.language.section(QStringLiteral("RaporlarFRM"))),
                                    ctx_.data->AralikQ(), path);
        lastWorkbook_ = path;
        // When the desktop cannot open the workbook, the user is told where it was written.
        if (!ReportOutput::openWithDesktop(path))
            ctx_.ui->message(ctx_.builtIn("Çalışma kitabı yazıldı: %1").arg(path));
    } catch (const ReportError& e) {
        ctx_.ui->showError(e.text());
    } catch (const LanguageError& e) {
        ctx_.ui->showError(QString::fromUtf8(e.what()));
    }
}

void RaporlarFRM::firstPointScanClicked()
{
    // Updates stay off for the whole scan and are turned on again on both paths, before the list
    // is reloaded.
    view_->setUpdatesEnabled(false);
    QString code = QStringLiteral(" ");
    const bool answered = ctx_.ui->inputText(text(36, tr("İlk Noktayı Tara")), text(37, tr("Erişim kodunu giriniz :")),
                                             code, true);
    // A cancelled dialog or a wrong code gives the same message, and no scan runs.
    if (!answered || !ctx_.settings.checkFirstPointCode(code)) {
        ctx_.ui->message(text(38, tr("Erişim kodu hatalı.")), windowTitle());
    } else {
        // Paints at once, before the progress panel appears and the scan starts.
        repaint();
        panel3_->setVisible(true);
        class ScanProgress : public ProgressSink {
        public:
            explicit ScanProgress(QProgressBar* b) : b_(b) {}
            // A negative maximum is clamped to an empty range.
            void start(int max, const QString& = QString()) override { b_->setRange(0, qMax(0, max)); }
            void step(int pos) override
            {
                b_->setValue(pos);
                // Every 50th step (0, 50, 100, and so on) lets the window repaint the bar without
                // taking clicks or keys in the middle of the scan.
                if (pos % 50 == 0)
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            void finish() override {}

        private:
            QProgressBar* b_;
        } progress(scanProgress_);
        try {
            // The scan covers the dates currently chosen in the filters.
            MovementList::firstPointScan(ctx_, from_->date(), to_->date(), code, progress);
        } catch (const DbError& e) {
            ctx_.ui->showError(QString::fromStdString(e.what()));
        }
        panel3_->setVisible(false);
    }
    view_->setUpdatesEnabled(true);
    // Reloads the list whether the scan ran or the code was refused.
    refresh();
}

void RaporlarFRM::openReport(int index)
{
    const ReportButton& rb = reportButtons().at(index);
    // An entry without a factory only shows a message that names the button's current caption.
    if (!rb.create) {
        ctx_.ui->message(tr("\"%1\" bu sürümde henüz yok.").arg(reportButtons_[index]->text()), windowTitle());
        return;
    }
    std::unique_ptr<QDialog> window(rb.create(ctx_, this));
    ModalRunner::exec(ctx_, *window);
}

void RaporlarFRM::openDesigner(const QString& templateBase, const QString& datasetName)
{
    ReportTable sample;
    // The movement list's own template previews the rows the list shows now.
    if (datasetName == QLatin1String(MovementList::descriptor().templateDataset)) {
        sample = ReportTable::fromDataset(ctx_.data->AralikQ());
    } else if (isScratchDataset(datasetName)) {
        try {
            // The dataset opened is the name without its last character, so "DevriyeRaporuQF"
            // opens "DevriyeRaporuQ".
            sample = ReportTable::fromDataset(ctx_.data->openInitial(datasetName.chopped(1)));
        } catch (const DbError&) {
            // The designer still opens; its preview has no rows.
        }
    }
    TemplateEditor::open(ctx_, templateBase, datasetName, std::move(sample), this);
}

void RaporlarFRM::helpClicked()
{
    // The page path is made absolute so that it can become a file URL.
    const QString page = ctx_.path(QStringLiteral("Help_Turkish/Hareketler.html"));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath())))
        ctx_.ui->message(ctx_.builtIn("Yardım sayfası bir web tarayıcısında açılamadı. Sayfayı bir tarayıcıda "
                                 "kendiniz açabilirsiniz:\n%1").arg(page), ctx_.builtIn("Yardım"));
}

void RaporlarFRM::open(AppContext& ctx, QWidget* parent, bool impactReportOffered)
{
    RaporlarFRM window(ctx, parent, impactReportOffered);
    // The warning is shown before the window itself, with the window as its parent; the result is
    // not used.
    window.impactCheck();
    // The screen's size first: without a window manager maximising alone does nothing.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    // The geometry set just above keeps the window full-screen even where maximising has no
    // effect.
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    ModalRunner::exec(ctx, window);
}
