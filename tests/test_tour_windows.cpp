// The tour report windows, headless: the tour combo, the message without a tour, a run to
// the workbook and to the preview.
#include "tests/support/TourFixture.h"

#include "reports/ui/TurRaporuFRM.h"

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <memory>

using namespace TourMatching;

namespace {
struct Fx : TourFixture {
    Fx(const char* tag) : TourFixture(QString::fromUtf8(tag))
    {
        patroller(1, "Ali", "Veli");
        tour(1, "Bina", 10, 15, "", "H", {"08:00", "20:00"}, {"A", "B"});
        tour(2, "Otopark", 10, 15, "", "H", {"09:00"}, {"C"});
        round(1, "Ali", "Veli", QDate(2026, 12, 7), "07:58", {rd("A", "08:01")});
        flush();
        QDir().mkpath(tc.folder.path("Excel"));
    }
};

void setRange(TourReportWindow& w)
{
    w.startMask()->setText("07.12.2026 00:00");
    w.endMask()->setText("07.12.2026 23:59");
    w.penBox()->setCurrentText(QStringLiteral("0"));
}
} // namespace

TEST(TourWindows, TourReportWindowRunsToTheWorkbook)
{
    Fx f("tour_win");
    TurRaporuFRM w(f.tc.ctx);
    EXPECT_EQ(w.objectName(), "TurRaporuFRM");
    EXPECT_EQ(w.findChild<QGroupBox*>("cxGroupBox_Tur")->title(), "Tur");

    if (!qEnvironmentVariableIsEmpty("VELMAROND_TOUR_WINDOW_PNG")) {
        w.tourCombo()->refill();
        w.tourCombo()->setCurrentIndex(0);
        w.adjustSize();
        w.grab().save(qEnvironmentVariable("VELMAROND_TOUR_WINDOW_PNG"));
        w.tourCombo()->clear();
    }
    // The combo is filled on entry with every tour, in table order.
    EXPECT_EQ(w.tourCombo()->count(), 0);
    w.tourCombo()->refill();
    ASSERT_EQ(w.tourCombo()->count(), 2);
    EXPECT_EQ(w.tourCombo()->itemText(0), "Bina");
    EXPECT_EQ(w.tourCombo()->currentIndex(), -1);

    // No tour chosen: the message, nothing written.
    setRange(w);
    w.okClicked();
    ASSERT_EQ(f.tc.ui.messages.size(), 1);
    EXPECT_EQ(f.tc.ui.messages.first(), textsFor(f.tc.ctx, ReportKind::Tour).noTourMessage);
    EXPECT_FALSE(f.tc.ui.messages.first().isEmpty());
    EXPECT_FALSE(QFile::exists(f.tc.folder.path("Excel/Tur Raporu.xlsx")));

    w.tourCombo()->setCurrentIndex(0);
    w.tourCombo()->refill();   // refilling keeps the choice
    EXPECT_EQ(w.tourCombo()->currentText(), "Bina");
    w.excelBox()->setChecked(true);
    w.okClicked();
    EXPECT_TRUE(f.tc.ui.errors.isEmpty()) << f.tc.ui.errors.join('\n').toStdString();
    EXPECT_EQ(w.lastWorkbook(), f.tc.folder.path("Excel/Tur Raporu.xlsx"));
    EXPECT_GT(QFile(w.lastWorkbook()).size(), 1000);
    // 08:00 walked by the 07:58 round without B; 20:00 nobody.
    EXPECT_EQ(w.lastResult().counters.readings, 1);
    EXPECT_EQ(w.lastResult().counters.unchecked, 3);
    EXPECT_EQ(w.lastResult().counters.notPerformed, 1);
    EXPECT_EQ(w.lastResult().table.rowCount(), 4);

    // An unreadable range: the conversion message, the last run's rows stay.
    w.endMask()->setText("07.1");
    w.okClicked();
    EXPECT_EQ(f.tc.ui.errors.size(), 1);
    EXPECT_EQ(f.tc.scalar("select count(*) from turraporu").toInt(), 5);
}

TEST(TourWindows, UncheckedWindowPreviewsItsListing)
{
    Fx f("tour_win2");
    KontrolEdilmeyenNoktaFRM w(f.tc.ctx);
    EXPECT_EQ(w.objectName(), "KontrolEdilmeyenNoktaFRM");
    QStringList opened;
    f.tc.ui.modal = [&](QDialog& d) {
        opened << d.objectName();
        return int(QDialog::Rejected);
    };
    setRange(w);
    w.tourCombo()->refill();
    w.tourCombo()->setCurrentIndex(1);   // Otopark: 09:00 nobody walked
    w.okClicked();
    f.tc.ui.modal = nullptr;
    EXPECT_TRUE(f.tc.ui.errors.isEmpty()) << f.tc.ui.errors.join('\n').toStdString();
    EXPECT_EQ(opened.size(), 1);   // the preview
    ASSERT_EQ(w.lastResult().table.rowCount(), 1);
    f.lastTable = w.lastResult().table;
    EXPECT_EQ(f.listing(ReportKind::Unchecked),
              QStringList{textsFor(f.tc.ctx, ReportKind::Unchecked).notPerformed + "|C|07.12|09:00|09:00"});
}

// The tour is chosen with the mouse, in both tour windows: a click opens the combo (which
// refills it on entry), a click on the item chooses it, and the focus coming back from the
// list keeps that choice, so OK runs the report instead of asking for a tour.
TEST(TourWindows, TourIsChosenWithTheMouse)
{
    Fx f("tour_win3");
    for (const ReportKind kind : {ReportKind::Tour, ReportKind::Unchecked}) {
        SCOPED_TRACE(int(kind));
        f.tc.ui.messages.clear();
        std::unique_ptr<TourReportWindow> w;
        if (kind == ReportKind::Tour)
            w = std::make_unique<TurRaporuFRM>(f.tc.ctx);
        else
            w = std::make_unique<KontrolEdilmeyenNoktaFRM>(f.tc.ctx);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        setRange(*w);
        w->excelBox()->setChecked(false);
        TourComboBox* combo = w->tourCombo();
        EXPECT_EQ(combo->count(), 0);

        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible());
        ASSERT_EQ(combo->count(), 2);
        // The list ignores a release that comes right after it opened.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        const QRect item = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_VERIFY(!list->isVisible());
        QApplication::processEvents();
        EXPECT_TRUE(combo->hasFocus());
        EXPECT_EQ(combo->currentText(), "Otopark");

        // Opening the list again refills it and keeps the choice.
        QTest::mouseClick(combo, Qt::LeftButton);
        ASSERT_TRUE(list->isVisible());
        EXPECT_EQ(combo->currentText(), "Otopark");
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!list->isVisible());
        EXPECT_EQ(combo->currentText(), "Otopark");

        f.tc.ui.modal = [](QDialog&) { return int(QDialog::Rejected); };
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        f.tc.ui.modal = nullptr;
        EXPECT_FALSE(f.tc.ui.messages.contains(textsFor(f.tc.ctx, kind).noTourMessage));
        EXPECT_TRUE(f.tc.ui.errors.isEmpty()) << f.tc.ui.errors.join('\n').toStdString();
        EXPECT_GT(w->lastResult().table.rowCount(), 0);
    }
}

// The tour report's legend names the not-performed and unchecked marks with the texts the rows
// carry, both taken from the window's section of the language file.
TEST(TourWindows, LegendAndRowsShareTheirTexts)
{
    Fx f("tour_win4");
    QStringList lines = f.tc.ctx.language.lines();
    const int section = f.tc.ctx.language.findSection(QStringLiteral("TurRaporuFRM"));
    ASSERT_GT(section, 0);
    lines[section + 14] = QStringLiteral("Yürünmedi");
    f.tc.ctx.language = LanguageTable(lines);
    TurRaporuFRM w(f.tc.ctx);
    setRange(w);
    w.excelBox()->setChecked(false);
    w.tourCombo()->refill();
    w.tourCombo()->setCurrentIndex(1);   // Otopark: 09:00 nobody walked
    f.tc.ui.modal = [](QDialog&) { return int(QDialog::Rejected); };
    w.okClicked();
    f.tc.ui.modal = nullptr;
    ASSERT_TRUE(f.tc.ui.errors.isEmpty()) << f.tc.ui.errors.join('\n').toStdString();
    QMap<QString, QString> memos;
    for (const auto& m : w.lastResult().memos)
        memos.insert(m.first, m.second);
    EXPECT_EQ(memos.value("TurYapilmadi"), "Yürünmedi");
    EXPECT_EQ(memos.value("KontrolEdilmemis"), textsFor(f.tc.ctx, ReportKind::Tour).uncheckedLabel);
    bool rowCarriesIt = false;
    const ReportTable& listed = w.lastResult().table;
    for (int i = 0; i < listed.rowCount(); ++i)
        for (const QVariant& v : listed.rowValues(i))
            rowCarriesIt = rowCarriesIt || v.toString() == "Yürünmedi";
    EXPECT_TRUE(rowCarriesIt);
}

// "Yalnız bu turun turları": off when the window opens; checked, the rounds that walked no
// occurrence of the chosen tour (here the 09:01 round of another tour) leave the listing
// and the reading count. The unchecked-checkpoint window has no such box.
TEST(TourWindows, OnlyThisToursRoundsBox)
{
    TourFixture f(QStringLiteral("tour_win_only"));
    f.patroller(1, "Ali", "Veli");
    f.tour(1, "Bina", 10, 15, "", "H", {"08:00", "20:00"}, {"A", "B"});
    f.tour(2, "Otopark", 10, 15, "", "H", {"09:00"}, {"C"});
    f.round(1, "Ali", "Veli", QDate(2026, 12, 7), "07:58", {rd("A", "08:01")});
    f.round(1, "Ali", "Veli", QDate(2026, 12, 7), "09:01", {rd("C", "09:02")});
    f.flush();
    QDir().mkpath(f.tc.folder.path("Excel"));
    TurRaporuFRM w(f.tc.ctx);
    QCheckBox* box = w.onlyThisTourBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->objectName(), "cxCheckBox_BuTur");
    EXPECT_EQ(box->text(), "Yalnız bu turun turları");
    EXPECT_FALSE(box->isChecked());
    KontrolEdilmeyenNoktaFRM unchecked(f.tc.ctx);
    EXPECT_EQ(unchecked.onlyThisTourBox(), nullptr);

    setRange(w);
    w.tourCombo()->refill();
    w.tourCombo()->setCurrentIndex(0);
    w.excelBox()->setChecked(true);   // to the workbook: no preview to close
    auto points = [&] {
        QStringList out;
        const ReportTable& t = w.lastResult().table;
        for (int i = 0; i < t.rowCount(); ++i)
            out << t.value(i, "Nokta").toString();
        return out;
    };
    w.okClicked();
    EXPECT_TRUE(f.tc.ui.errors.isEmpty()) << f.tc.ui.errors.join('\n').toStdString();
    EXPECT_EQ(w.lastResult().counters.readings, 2);
    EXPECT_EQ(points(), (QStringList{"B", "A", "C", "A", "B"}));   // B unread at 08:00, then A at 08:01
    box->setChecked(true);
    w.okClicked();
    EXPECT_EQ(w.lastResult().counters.readings, 1);
    EXPECT_EQ(w.lastResult().counters.notPerformed, 1);
    EXPECT_EQ(points(), (QStringList{"B", "A", "A", "B"}));
    EXPECT_EQ(f.tc.scalar("select count(*) from turraporu where Nokta='C'").toInt(), 0);
}
