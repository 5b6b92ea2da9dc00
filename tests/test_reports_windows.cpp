// The report windows, headless: the common parameter window, the patrol report window, the
// reports window with its movement list, the impact warning and the designer.
#include "reports/ReportParameters.h"
#include "reports/ui/CheckComboBox.h"
#include "reports/ui/DarbeMesajFRM.h"
#include "reports/ui/DevriyeRaporuFRM.h"
#include "reports/ui/MovementListModel.h"
#include "reports/ui/RaporlarFRM.h"
#include "reports/ui/ReportPreview.h"
#include "reports/ui/TemplateEditor.h"
#include "store/DataModule.h"
#include "store/Dataset.h"
#include "tests/ReportsFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QAction>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {
// Records the modal windows the test's user interface is asked to run instead of running them.
struct ModalLog {
    QStringList opened;
    std::function<void(QDialog&)> inspect;
    ScriptedUi& ui;
    explicit ModalLog(ScriptedUi& ui) : ui(ui)
    {
        ui.modal = [this](QDialog& d) {
            opened << d.objectName();
            if (inspect)
                inspect(d);
            return int(QDialog::Rejected);
        };
    }
    ~ModalLog() { ui.modal = nullptr; }
};

void seed(TestContext& t, const QDate& d)
{
    t.exec(QStringLiteral("insert into terminal (Kayitno,Terminal) values (1,'7')"));
    addPatroller(t, 1, QStringLiteral("Ali"), QStringLiteral("Kaya"));
    addPatroller(t, 2, QStringLiteral("Ece"), QStringLiteral("Su"));
    addMove(t, {"Ali", "Kaya", "Giriş", d, "08:10", 1, d, "08:00", "7"});
    addMove(t, {"Ali", "Kaya", "Depo", d, "08:25", 1, d, "08:00", "7"});
    addMove(t, {"Ece", "Su", "Çatı", d, "09:05", 2, d, "09:00", "7"});
}
}

TEST(ReportParameterWindow, DefaultsMasksNameListAndConversionError)
{
    TestContext t(QStringLiteral("wpar"));
    t.open();
    const QDate d(2026, 12, 10);
    seed(t, d);
    ModalLog modals(t.ui);
    DevriyeRaporuFRM w(t.ctx);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Devriye Raporu"));
    EXPECT_EQ(w.penBox()->currentText(), QStringLiteral("7"));   // the first terminal's number
    // The pen offers "0" and the terminals' texts, and takes any typed text: "00" and "" are
    // pens of their own.
    EXPECT_TRUE(w.penBox()->isEditable());
    QStringList offered;
    for (int i = 0; i < w.penBox()->count(); ++i)
        offered << w.penBox()->itemText(i);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("0"), QStringLiteral("7")}));
    EXPECT_FALSE(w.excelBox()->isChecked());
    EXPECT_FALSE(w.progressBar()->isVisibleTo(&w));
    w.startMask()->clear();
    EXPECT_EQ(w.startMask()->displayText(), QString::fromLatin1(kEmptyRangeMask));

    // Entering the list fills it unchecked; a click checks and makes a current item; the
    // patrol list is refilled (check marks lost) on the next entry.
    w.nameListEntered();
    ASSERT_EQ(w.nameList().size(), 2);
    EXPECT_EQ(w.nameCombo()->summaryText(), QStringLiteral(" "));
    emit w.nameCombo()->itemToggled(1, true);
    w.nameCombo()->setChecked(1, true);
    EXPECT_EQ(w.nameList().checkedTexts(), QStringList{QStringLiteral("Ece Su")});
    EXPECT_EQ(w.nameCombo()->summaryText(), QStringLiteral("Ece Su"));
    w.nameListEntered();
    EXPECT_TRUE(w.nameList().checkedTexts().isEmpty());
    EXPECT_EQ(w.nameList().current(), -1);

    // An incomplete mask: the conversion error is shown and nothing is written.
    w.penBox()->setCurrentText(QStringLiteral("0"));
    w.endMask()->setText(QStringLiteral("11.12.2026 00:00"));
    w.startMask()->setText(QStringLiteral("10.12.2026 00:00"));
    w.okClicked();   // the list never opened again: every patroller
    ASSERT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w.lastRowCount(), 3);
    EXPECT_EQ(modals.opened, QStringList{QString()});   // the preview
    w.startMask()->setText(QStringLiteral("10.1"));
    w.okClicked();
    ASSERT_EQ(t.ui.errors.size(), 1);
    // In Turkish, from the language file (the command line keeps the English text).
    const QString turkish = t.ctx.language.text(t.ctx.language.findSection(QStringLiteral("RaporlarFRM")), 39);
    EXPECT_TRUE(t.ui.errors[0].startsWith(QStringLiteral("'10.1")) && t.ui.errors[0].endsWith(QStringLiteral("' ") + turkish))
        << t.ui.errors[0].toStdString();
    EXPECT_FALSE(t.ui.errors[0].contains(QStringLiteral("not a valid")));
    EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from devriyeraporu")).toInt(), 3);   // the last run's rows
}

// The pen is typed as text: "00" and "" select their own rows, unlike "0" (every pen).
TEST(ReportParameterWindow, PenTextsAreTypedAsText)
{
    TestContext t(QStringLiteral("wpen"));
    t.open();
    const QDate d(2026, 12, 10);
    seed(t, d);
    addMove(t, {"Ece", "Su", "Kazan", d, "09:10", 2, d, "09:00", "00"});
    addMove(t, {"Ece", "Su", "Kapı", d, "09:20", 2, d, "09:00", ""});
    ModalLog modals(t.ui);
    DevriyeRaporuFRM w(t.ctx);
    w.show();
    w.startMask()->setText(QStringLiteral("10.12.2026 00:00"));
    w.endMask()->setText(QStringLiteral("11.12.2026 00:00"));
    const struct {
        const char* typed;
        int rows;
    } cases[] = {{"00", 1}, {"", 1}, {"0", 5}, {"7", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* edit = w.penBox()->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(w.penBox()->currentText(), QString::fromLatin1(c.typed));
        w.okClicked();
        ASSERT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(w.lastRowCount(), c.rows);
    }
}

TEST(ReportParameterWindow, PreviewAndWorkbookCarryTheRun)
{
    TestContext t(QStringLiteral("wout"));
    t.open();
    const QDate d(2026, 12, 10);
    seed(t, d);
    t.exec(QStringLiteral("insert into sirket (Kod,Aciklama) values ('1','Marmara Lojistik')"));
    t.ctx.data->SirketQ().open();
    ModalLog modals(t.ui);
    QString previewHtml;
    modals.inspect = [&](QDialog& dlg) {
        if (auto* p = qobject_cast<ReportPreview*>(&dlg))
            previewHtml = p->document().toHtml();
    };
    DevriyeRaporuFRM w(t.ctx);
    w.penBox()->setCurrentText(QStringLiteral("0"));
    w.startMask()->setText(QStringLiteral("10.12.2026 08:00"));
    w.endMask()->setText(QStringLiteral("10.12.2026 23:59"));
    w.okClicked();
    ASSERT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(previewHtml.contains(QStringLiteral("10.12.2026 08:00")));
    EXPECT_TRUE(previewHtml.contains(QStringLiteral("10.12.2026 23:59")));
    EXPECT_TRUE(previewHtml.contains(QStringLiteral("Marmara Lojistik")));
    EXPECT_TRUE(previewHtml.contains(QStringLiteral("Çatı")));

    // The Excel switch writes Excel/Devriye Raporu.xlsx instead of previewing.
    QDir().mkpath(t.folder.path(QStringLiteral("Excel")));
    modals.opened.clear();
    w.excelBox()->setChecked(true);
    w.okClicked();
    ASSERT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(modals.opened.isEmpty());
    EXPECT_EQ(w.lastWorkbook(), t.folder.path(QStringLiteral("Excel/Devriye Raporu.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(w.lastWorkbook()));
}

// The grouped list's bands (a patroller, a round) read across the whole row, over the
// columns of the readings below them, as one wide item: painted by the list's delegate, they
// look exactly as rows whose first column spans the row (the view's own way, which costs a
// persistent index per row on every refresh).
TEST(RaporlarFRM, GroupBandsArePaintedAcrossTheRow)
{
    TestContext t(QStringLiteral("wrapband"));
    t.open();
    seed(t, QDate::currentDate());
    RaporlarFRM w(t.ctx);
    w.resize(1000, 600);
    w.show();
    QTreeView* view = w.list();
    MovementListModel* model = w.listModel();
    ASSERT_EQ(model->rowCount(), 2);
    for (int c = 0; c < MovementListModel::ColumnCount; ++c)
        view->setColumnWidth(c, 40);   // narrow: a band's text cannot fit in its first column
    const QModelIndex ali = model->index(0, 0);
    const QModelIndex round = model->index(0, 0, ali);
    view->selectionModel()->select(round, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QImage painted = view->viewport()->grab().toImage();

    // Ink: dark pixels (the text on the light rows) in a cell's rectangle.
    auto ink = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (painted.rect().contains(x, y) && qGray(painted.pixel(x, y)) < 128)
                    ++n;
        return n;
    };
    EXPECT_GT(ink(view->visualRect(ali.siblingAtColumn(2))), 0) << "the band's text goes on over the third column";
    EXPECT_TRUE(model->data(ali.siblingAtColumn(3), MovementListModel::BandTextRole).toString().contains(
        QStringLiteral("Ali Kaya")));
    EXPECT_FALSE(model->data(model->index(0, 0, round), MovementListModel::BandTextRole).isValid());

    // The same list with spanning rows and the plain delegate: the same picture.
    view->setItemDelegate(new QStyledItemDelegate(view));
    for (int i = 0; i < model->groupCount(); ++i) {
        view->setFirstColumnSpanned(i, QModelIndex(), true);
        for (int k = 0; k < model->roundCount(i); ++k)
            view->setFirstColumnSpanned(k, model->index(i, 0), true);
    }
    const QImage spanned = view->viewport()->grab().toImage();
    if (qEnvironmentVariableIsSet("VELMAROND_LIST_SHOTS")) {
        painted.save(qEnvironmentVariable("VELMAROND_LIST_SHOTS") + QStringLiteral("/bands-delegate.png"));
        spanned.save(qEnvironmentVariable("VELMAROND_LIST_SHOTS") + QStringLiteral("/bands-spanned.png"));
    }
    ASSERT_EQ(painted.size(), spanned.size());
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            differing += painted.pixel(x, y) != spanned.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

TEST(RaporlarFRM, GroupedAndFastListsFiltersAndButtons)
{
    TestContext t(QStringLiteral("wrap"));
    t.open();
    const QDate today = QDate::currentDate();
    seed(t, today);
    ModalLog modals(t.ui);
    {
        RaporlarFRM w(t.ctx);
        EXPECT_EQ(w.fromDate()->date(), today.addDays(-1));
        // Grouped: two patrollers, each with one round, holding its readings.
        ASSERT_EQ(w.listModel()->rowCount(), 2);
        const QModelIndex ali = w.listModel()->index(0, 0);
        EXPECT_TRUE(w.listModel()->data(ali).toString().contains(QStringLiteral("Ali Kaya")));
        ASSERT_EQ(w.listModel()->rowCount(ali), 1);
        EXPECT_EQ(w.listModel()->rowCount(w.listModel()->index(0, 0, ali)), 2);
        EXPECT_FALSE(w.list()->isColumnHidden(6));   // Sure
        // Every keystroke filters.
        w.nameFilter()->setText(QStringLiteral("c"));
        ASSERT_EQ(w.listModel()->rowCount(), 1);
        EXPECT_TRUE(w.listModel()->data(w.listModel()->index(0, 0)).toString().contains(QStringLiteral("Ece Su")));
        w.nameFilter()->clear();
        EXPECT_EQ(w.listModel()->rowCount(), 2);

        // Every report button opens its window.
        w.openReport(5);
        EXPECT_EQ(modals.opened.last(), QStringLiteral("HaritaRaporuFRM"));
        const qsizetype mapMessages = t.ui.messages.size();   // the map window may say it has no map
        w.openReport(3);
        EXPECT_EQ(modals.opened.last(), QStringLiteral("NoktaRaporuFRM"));
        w.openReport(4);
        EXPECT_EQ(modals.opened.last(), QStringLiteral("OlayRaporuFRM"));
        w.openReport(6);
        EXPECT_EQ(modals.opened.last(), QStringLiteral("DarbeRaporuFRM"));
        EXPECT_EQ(t.ui.messages.size(), mapMessages);
        w.openReport(0);
        EXPECT_EQ(modals.opened.last(), QStringLiteral("TurRaporuFRM"));
        w.openReport(1);
        EXPECT_EQ(modals.opened.last(), QStringLiteral("KontrolEdilmeyenNoktaFRM"));
        w.button(QStringLiteral("AdvGlowButton_DevriyeRaporu"))->click();
        EXPECT_EQ(modals.opened.last(), QStringLiteral("DevriyeRaporuFRM"));
        EXPECT_TRUE(w.button(QStringLiteral("AdvGlowButton_DarbeRaporu"))->isVisibleTo(&w));

        // A wrong access code: a message, nothing changed, the list refreshed.
        t.ui.inputAnswers.push_back(QStringLiteral("yanlis"));
        w.firstPointScanClicked();
        EXPECT_EQ(t.ui.messages.size(), mapMessages + 1);
        EXPECT_EQ(w.listModel()->rowCount(), 2);
    }
    // Fast: flat, the full name second, no duration.
    t.ctx.gridMode = QStringLiteral("Fast\r\n");
    RaporlarFRM fast(t.ctx, nullptr, /*impactReportOffered=*/false);
    EXPECT_EQ(fast.listModel()->rowCount(), 3);
    EXPECT_EQ(fast.list()->header()->visualIndex(0), 1);
    EXPECT_TRUE(fast.list()->isColumnHidden(6));
    EXPECT_TRUE(fast.list()->isColumnHidden(8));
    EXPECT_EQ(fast.listModel()->data(fast.listModel()->index(0, 0)).toString(), QStringLiteral("Ali Kaya"));
    EXPECT_FALSE(fast.button(QStringLiteral("AdvGlowButton_DarbeRaporu"))->isVisibleTo(&fast));
    EXPECT_TRUE(t.ui.errors.isEmpty()) << t.ui.errors.join(QLatin1Char('\n')).toStdString();
}

// The first-point scan from the list's menu: a failure on the way is shown, changes nothing and
// the list shows the old rows; run again, the rows follow the first point.
TEST(RaporlarFRM, FirstPointScanFailureLeavesTheListAsItWas)
{
    TestContext t(QStringLiteral("wrapfps"));
    t.open();
    const QDate today = QDate::currentDate();
    t.exec(QStringLiteral("insert into nokta (Kayitno,Kartno,Adi,IlkNokta) values (1,'K1','Giriş','E'),(2,'K2','Depo','H')"));
    addMove(t, {"Ali", "Kaya", "Giriş", today, "08:10", 1, today, "08:00", "7", QVariant(), "00A0000001", "99:99"});
    addMove(t, {"Ali", "Kaya", "Depo", today, "08:25", 1, today, "08:00", "7", QVariant(), "00A0000002", "99:99"});
    t.ctx.gridMode = QStringLiteral("Fast\r\n");   // a flat list: one row per reading
    RaporlarFRM w(t.ctx);
    auto sures = [&w]() {
        QStringList out;
        for (int r = 0; r < w.listModel()->rowCount(); ++r)
            out << w.listModel()->data(w.listModel()->index(r, 6)).toString();
        return out;
    };
    ASSERT_EQ(sures(), (QStringList{"99:99", "99:99"}));

    QSqlQuery ddl(t.ctx.data->db());
    ASSERT_TRUE(ddl.exec(QStringLiteral("create trigger refuse_all before update on gcdata for each row "
                                        "signal sqlstate '45000' set message_text = 'refused'")));
    t.ui.inputAnswers.push_back(QStringLiteral("nerfu"));
    w.firstPointScanClicked();
    ASSERT_EQ(t.ui.errors.size(), 1);
    EXPECT_TRUE(t.ui.errors.first().contains(QStringLiteral("refused"))) << t.ui.errors.first().toStdString();
    EXPECT_EQ(sures(), (QStringList{"99:99", "99:99"}));

    ASSERT_TRUE(ddl.exec(QStringLiteral("drop trigger refuse_all")));
    t.ui.inputAnswers.push_back(QStringLiteral("nerfu"));
    w.firstPointScanClicked();
    EXPECT_EQ(t.ui.errors.size(), 1);
    EXPECT_EQ(sures(), (QStringList{"", "00:15"}));
}

// Typing into a filter box neither widens it nor moves the controls beside it: the boxes keep one
// fixed width, wide enough for the 20 characters they take.
TEST(RaporlarFRM, FilterBoxesKeepTheirWidthWhileTyping)
{
    TestContext t(QStringLiteral("filterwidth"));
    t.open();
    ModalLog modals(t.ui);
    RaporlarFRM w(t.ctx);
    w.resize(1400, 800);
    w.show();
    QCoreApplication::processEvents();
    QLineEdit* const boxes[] = {w.nameFilter(), w.surnameFilter(), w.cardFilter(), w.checkpointFilter()};
    const int width = boxes[0]->width();
    const QWidget* dates = w.fromDate();
    const int datesAt = dates->mapTo(&w, QPoint(0, 0)).x();
    for (QLineEdit* box : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_EQ(box->width(), width);
        EXPECT_EQ(box->minimumWidth(), box->maximumWidth());
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(QString(20, QLatin1Char('0'))));
        QTest::keyClicks(box, QStringLiteral("Ahmet Yilmaz"));
        QCoreApplication::processEvents();
        EXPECT_EQ(box->width(), width);
        EXPECT_EQ(dates->mapTo(&w, QPoint(0, 0)).x(), datesAt);
        box->clear();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->width(), width);
    }
}

// The list's context menu takes its two captions from offsets 34 and 35 of the window's section.
TEST(RaporlarFRM, ListMenuCaptionsComeFromTheLanguageFile)
{
    TestContext t(QStringLiteral("listmenu"));
    t.open();
    QStringList lines = t.ctx.language.lines();
    const int section = t.ctx.language.findSection(QStringLiteral("RaporlarFRM"));
    ASSERT_GT(section, 0);
    lines[section + 34] = QStringLiteral("Scan the first point");
    lines[section + 35] = QStringLiteral("Horizontal patrol report");
    t.ctx.language = LanguageTable(lines);
    RaporlarFRM w(t.ctx);
    const auto* scan = w.findChild<QAction*>(QStringLiteral("System1"));
    const auto* horizontal = w.findChild<QAction*>(QStringLiteral("YatayDevriyeRaporu1"));
    ASSERT_TRUE(scan && horizontal);
    EXPECT_EQ(scan->text(), QStringLiteral("Scan the first point"));
    EXPECT_EQ(horizontal->text(), QStringLiteral("Horizontal patrol report"));
}

TEST(RaporlarFRM, ImpactWarningAboveTwenty)
{
    TestContext t(QStringLiteral("wimp"));
    t.open();
    t.ctx.impactLabel = QStringLiteral("Darbe");
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 20; ++i)
        addMove(t, {"Ali", "Kaya", "", today, QStringLiteral("00:%1").arg(i, 2, 10, QLatin1Char('0')), 1,
                    QDate(today.year(), today.month(), 1), "00:00", "1", QStringLiteral("Darbe")});
    ModalLog modals(t.ui);
    QStringList warning;
    modals.inspect = [&](QDialog& d) {
        if (auto* m = qobject_cast<DarbeMesajFRM*>(&d))
            warning = m->lines();
    };
    RaporlarFRM w(t.ctx);
    EXPECT_FALSE(w.impactCheck());
    addMove(t, {"Ali", "Kaya", "", today, "00:30", 1, QDate(today.year(), today.month(), 1), "00:00", "1",
                QStringLiteral("Darbe")});
    EXPECT_TRUE(w.impactCheck());
    EXPECT_EQ(modals.opened, QStringList{QStringLiteral("DarbeMesajFRM")});
    ASSERT_EQ(warning.size(), 6);
    EXPECT_EQ(warning[1], QStringLiteral("Bu Ay Kaleme Yapılan Darbe Sayısı 20 Den Fazla"));
    EXPECT_EQ(warning[5], QStringLiteral("Administrator"));
}

TEST(TemplateEditor, LivePreviewAndSave)
{
    TestContext t(QStringLiteral("wdiz"));
    t.open();
    ReportTable rows;
    rows.fields = {QStringLiteral("Devriye"), QStringLiteral("Nokta")};
    rows.rows.append({QStringLiteral("Ali Kaya"), QStringLiteral("Giriş")});
    TemplateEditor e(t.ctx, QStringLiteral("DevriyeRaporu"), QStringLiteral("DevriyeRaporuQF"), rows);
    EXPECT_TRUE(e.sourceEdit()->toPlainText().contains(QStringLiteral("Memo17")));
    EXPECT_TRUE(e.statusText().contains(QStringLiteral("1 satır"))) << e.statusText().toStdString();

    QString src = e.sourceEdit()->toPlainText();
    e.sourceEdit()->setPlainText(src + QStringLiteral("<broken"));
    e.refreshPreview();
    EXPECT_TRUE(e.statusText().startsWith(QStringLiteral("Şablon hatası"))) << e.statusText().toStdString();

    src.replace(QStringLiteral("Devriye Raporu</p>"), QStringLiteral("Devriye Raporu (gece)</p>"));
    e.sourceEdit()->setPlainText(src);
    e.refreshPreview();
    ASSERT_TRUE(e.save());
    EXPECT_FALSE(e.isModified());
    EXPECT_TRUE(t.folder.readFile(QStringLiteral("Rapor/DevriyeRaporu.html")).contains("Devriye Raporu (gece)"));
}

namespace {
// A report window of the kind whose list keeps its marks once an item was chosen.
class KeepingWindow : public ReportParameterWindow {
public:
    explicit KeepingWindow(AppContext& ctx)
        : ReportParameterWindow(ctx, {QStringLiteral("OlayRaporuFRM"), QStringLiteral("Olay Raporu"), Names::Patrollers,
                                      NameListRefill::WhenNoCurrentItem})
    {
    }
    int runs = 0;

protected:
    void runReport() override { ++runs; }
};

void clickItem(CheckComboBox* combo, int row)
{
    QAbstractItemView* v = combo->view();
    const QPoint at = v->visualRect(v->model()->index(row, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, v->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, v->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(v->viewport(), &press);
    QCoreApplication::sendEvent(v->viewport(), &release);
}

void focusIn(QWidget* w, Qt::FocusReason reason)
{
    QFocusEvent e(QEvent::FocusIn, reason);
    QCoreApplication::sendEvent(w, &e);
}
}

TEST(ReportParameterWindow, NameListClicksAndRefillRules)
{
    TestContext t(QStringLiteral("wcmb"));
    t.open();
    seed(t, QDate(2026, 12, 10));

    // Patrol window: a click checks the item and keeps the list open; coming back from the
    // opened list keeps the marks; entering the list again refills it unchecked.
    DevriyeRaporuFRM w(t.ctx);
    w.show();
    focusIn(w.nameCombo(), Qt::TabFocusReason);
    ASSERT_EQ(w.nameList().size(), 2);
    w.nameCombo()->showPopup();
    clickItem(w.nameCombo(), 1);
    EXPECT_TRUE(w.nameCombo()->view()->isVisible());
    EXPECT_TRUE(w.nameCombo()->isChecked(1));
    EXPECT_EQ(w.nameList().current(), 1);
    w.nameCombo()->hidePopup();
    focusIn(w.nameCombo(), Qt::PopupFocusReason);
    EXPECT_EQ(w.nameList().checkedTexts(), QStringList{QStringLiteral("Ece Su")});
    focusIn(w.nameCombo(), Qt::MouseFocusReason);
    EXPECT_TRUE(w.nameList().checkedTexts().isEmpty());
    EXPECT_FALSE(w.nameCombo()->isChecked(1));

    // Event-kind window: once an item was chosen, entering the list keeps the marks, and the
    // run takes the choice as it is.
    KeepingWindow k(t.ctx);
    k.show();
    focusIn(k.nameCombo(), Qt::TabFocusReason);
    k.nameCombo()->showPopup();
    clickItem(k.nameCombo(), 0);
    k.nameCombo()->hidePopup();
    focusIn(k.nameCombo(), Qt::TabFocusReason);
    EXPECT_EQ(k.nameList().checkedTexts(), QStringList{QStringLiteral("Ali Kaya")});
    k.okClicked();
    EXPECT_EQ(k.runs, 1);
    EXPECT_EQ(k.nameList().checkedTexts(), QStringList{QStringLiteral("Ali Kaya")});
}
