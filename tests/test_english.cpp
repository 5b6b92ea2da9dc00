// The English language file: the same sections and offsets as the Turkish one, and every
// window opened with it shows no text taken from the Turkish file.
#include "app/ui/AnaMenuFRM.h"
#include "app/ui/MainWidgets.h"
#include "app/ui/MainWindows.h"
#include "base/BuiltInTexts.h"
#include "base/Version.h"
#include "definitions/ui/MasterEditorFRM.h"
#include "store/ui/DatasetGrid.h"
#include "app/Poll.h"
#include "reports/TourMatching.h"
#include "reports/ReportOutput.h"
#include "reports/ui/RaporlarFRM.h"
#include "reports/ui/ReportPreview.h"
#include "base/ui/WidgetUserInterface.h"
#include "reports/ui/TemplateEditor.h"
#include "tests/support/MainWindowSim.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

LanguageTable load(const char* name)
{
    return LanguageTable::load(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Language/") + QLatin1String(name));
}

QString plain(QString s)
{
    s.remove(QLatin1Char('&'));
    return s.trimmed();
}

// Every text a person sees in a window: titles, captions, labels, buttons, menus, column
// headers, list items, placeholders.
QStringList visibleTexts(QWidget* top, bool toolTips = false)
{
    QStringList out{top->windowTitle()};
    QList<QWidget*> all = top->findChildren<QWidget*>();
    all.prepend(top);
    for (QWidget* w : all) {
        if (toolTips)
            out << w->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            out << b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w))
            out << g->title();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            out << e->placeholderText();
        if (auto* n = qobject_cast<NavGroup*>(w))
            out << n->caption();
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                out << t->tabText(i);
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                out << c->itemText(i);
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
            for (int i = 0; i < v->model()->columnCount(); ++i)
                out << v->model()->headerData(i, Qt::Horizontal).toString();
        for (QAction* a : w->actions()) {
            out << a->text();
            if (toolTips)
                out << a->toolTip();
            if (a->menu())
                for (QAction* s : a->menu()->actions())
                    out << s->text() << (toolTips ? s->toolTip() : QString());
        }
    }
    return out;
}

} // namespace

// Same markers on the same lines, a text on every line, and nothing left in Turkish letters.
TEST(EnglishLanguageFile, SameSectionsAndOffsetsAsTheTurkishFile)
{
    const LanguageTable tr = load("Vemar.ini");
    const LanguageTable en = load("English.ini");
    ASSERT_EQ(en.size(), tr.size());
    int markers = 0;
    for (int i = 0; i < tr.size(); ++i) {
        const QString t = tr.lines().at(i), e = en.lines().at(i);
        const bool marker = t.trimmed().startsWith(QLatin1String("***"));
        markers += marker;
        if (marker)
            EXPECT_EQ(e, t) << "line " << i;
        EXPECT_EQ(e.trimmed().isEmpty(), t.trimmed().isEmpty()) << "line " << i;
        // Texts joined with a number or a name keep their leading and trailing blanks.
        EXPECT_EQ(e.startsWith(QLatin1Char(' ')), t.startsWith(QLatin1Char(' '))) << "line " << i;
        EXPECT_EQ(e.endsWith(QLatin1Char(' ')), t.endsWith(QLatin1Char(' '))) << "line " << i;
        // (A percentage such as "%20" is no placeholder: a digit follows.)
        for (const char* placeholder : {"%s", "%1", "%2", "%3", "%4"}) {
            const QRegularExpression p(QRegularExpression::escape(QLatin1String(placeholder)) + QStringLiteral("(?!\\d)"));
            EXPECT_EQ(e.contains(p), t.contains(p)) << "line " << i;
        }
        for (QChar c : e)
            EXPECT_LT(c.unicode(), 0x80) << "line " << i << ": " << e.toStdString();
    }
    EXPECT_GT(markers, 20);
    // The impact label is stored with impact records and the reports find them by it: a site that
    // changes its language must keep finding its older impact records.
    EXPECT_EQ(en.section(QStringLiteral("AnaMenuFRM")).text(119), tr.section(QStringLiteral("AnaMenuFRM")).text(119));
}

class EnglishWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.open();
        t.exec(QStringLiteral("insert into sirket (Kod, SMS, Aciklama) values (?, ?, ?)"),
               {QStringLiteral("Güvenlik A.Ş."), QString(), QString()});
        t.exec(QStringLiteral("insert into terminal (Kayitno,Terminal) values (1,'7')"));
        t.ctx.settings.setExtraPorts({link});
        sim = std::make_unique<ReaderSimulator>(link, QStringList{});
        t.ctx.language = load("English.ini");
        t.ctx.languageFile = QStringLiteral("Language/English.ini");
        t.ctx.builtInTexts = BuiltInTexts(true);
        // The texts of the Turkish file that the English file says otherwise.
        const LanguageTable tr = load("Vemar.ini");
        const LanguageTable en = load("English.ini");
        QSet<QString> english;
        for (const QString& e : en.lines())
            english.insert(plain(e));
        for (const QString& line : tr.lines()) {
            const QString s = plain(line);
            if (s.size() >= 2 && !english.contains(s) && !s.startsWith(QLatin1String("***")))
                turkish.insert(s);
        }
    }
    // The texts that came from the Turkish file: equal to one of its lines, or starting with a
    // longer one (a caption joined with a value).
    QStringList fromTurkishFile(const QStringList& texts) const
    {
        QStringList found;
        for (const QString& raw : texts) {
            const QString s = plain(raw);
            if (s.isEmpty())
                continue;
            if (turkish.contains(s)) {
                found << s;
                continue;
            }
            for (const QString& tr : turkish)
                if (tr.size() >= 8 && s.startsWith(tr))
                    found << s;
        }
        return found;
    }
    bool withToolTips = false;   // openEveryWindow also collects tool tips
    QMap<QString, QStringList> openEveryWindow();
    TestContext t{QStringLiteral("english")};
    QTemporaryDir simDir;
    QString link = simDir.path() + QStringLiteral("/reader");
    std::unique_ptr<ReaderSimulator> sim;
    QSet<QString> turkish;
};

// Opens every window (the main window, its links and administrator windows, the report windows
// behind the reports window's buttons) with the language table in the context and returns what
// each shows, by window class.
QMap<QString, QStringList> EnglishWindows::openEveryWindow()
{
    QMap<QString, QStringList> seen;
    auto collect = [&](QWidget* w) {
        seen[QString::fromLatin1(w->metaObject()->className())] += visibleTexts(w, withToolTips);
    };
    t.ctx.impactLabel = t.ctx.language.section(QStringLiteral("AnaMenuFRM")).text(119);
    AnaMenuFRM main(t.ctx);
    main.show();
    main.AcClick();
    collect(&main);
    collect(main.PopupMenu1());
    t.folder.writeFile(QStringLiteral("Backups/Bilgi.txt"), "");
    for (int item = 0; item < AnaMenuFRM::NavItemCount; ++item) {
        ModalWatcher watcher(collect);
        main.nbMainLinkClick(item);
    }
    {
        ModalWatcher watcher(collect);
        MainWindows::open(MainWindows::Window::EkleConnectionFRM, t.ctx, &main);
    }
    {
        RaporlarFRM reports(t.ctx);
        reports.show();
        collect(&reports);
        t.ui.modal = [&](QDialog& d) {
            collect(&d);
            return int(QDialog::Rejected);
        };
        for (QPushButton* b : reports.findChildren<QPushButton*>())
            if (b->objectName().startsWith(QLatin1String("AdvGlowButton_")) && b->isVisibleTo(&reports)) {
                ModalWatcher watcher(collect);
                b->click();
            }
        t.ui.modal = nullptr;
    }
    return seen;
}

TEST_F(EnglishWindows, NoWindowShowsTextFromTheTurkishFile)
{
    const QMap<QString, QStringList> english = openEveryWindow();
    EXPECT_TRUE(english.value(QStringLiteral("AnaMenuFRM")).contains(QStringLiteral("Terminal Definitions")));
    // The help menu names the version of this build.
    EXPECT_TRUE(english.value(QStringLiteral("AnaMenuFRM")).contains(QStringLiteral("Velmarond ") + velmarondVersion()));

    // The same windows over a table whose every line is a token, with the program folder's
    // Turkish file made of tokens too: a text they still show is built into the program, not
    // taken from a language file (the data and a few fixed captions).
    QStringList probe;
    const LanguageTable turkishFile = load("Vemar.ini");
    for (const QString& line : turkishFile.lines())
        probe << (line.trimmed().startsWith(QLatin1String("***")) ? line : QStringLiteral("L%1").arg(probe.size()));
    // (Start-up in the main window loads the chosen file again, so the tokens are a file too.)
    for (const char* file : {"Language/Vemar.ini", "Language/Probe.ini"})
        t.folder.writeFile(QLatin1String(file), probe.join(QStringLiteral("\r\n")).toLatin1());
    t.ctx.languageFile = QStringLiteral("Language/Probe.ini");
    t.ctx.language = LanguageTable(probe);
    QSet<QString> builtIn;
    const QMap<QString, QStringList> probed = openEveryWindow();
    for (const QStringList& texts : probed)
        for (const QString& s : texts)
            builtIn.insert(plain(s));

    for (const char* expected : {"AnaMenuFRM", "TerminalFRM", "DevriyeFRM", "NoktaFRM", "OlayFRM", "RaporlarFRM",
                                 "TurTanimFRM", "SirketFRM", "EkleConnectionFRM", "DevriyeRaporuFRM", "TurRaporuFRM",
                                 "KontrolEdilmeyenNoktaFRM"})
        EXPECT_TRUE(english.contains(QLatin1String(expected)))
            << expected << " was not opened; opened: " << english.keys().join(QLatin1Char(',')).toStdString();
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        QStringList found;
        for (const QString& s : fromTurkishFile(it.value()))
            if (!builtIn.contains(s))
                found << s;
        EXPECT_TRUE(found.isEmpty()) << it.key().toStdString() << " shows text of the Turkish file: "
                                     << found.join(QStringLiteral(" | ")).toStdString();
    }
}

// With the English language no window shows a caption in Turkish letters: the captions built
// into the program follow the chosen language too. Only the data the fixture stored stays.
TEST_F(EnglishWindows, NoWindowShowsTurkishBuiltInCaptions)
{
    const QRegularExpression turkishLetters(QStringLiteral("[çğıöşüÇĞİÖŞÜ]"));
    const QStringList data = {QStringLiteral("Güvenlik A.Ş.")};
    withToolTips = true;
    const QMap<QString, QStringList> english = openEveryWindow();
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        QStringList found;
        for (const QString& s : it.value())
            if (s.contains(turkishLetters) && !data.contains(plain(s)) && !found.contains(s))
                found << s;
        EXPECT_TRUE(found.isEmpty()) << it.key().toStdString() << " shows Turkish captions: "
                                     << found.join(QStringLiteral(" | ")).toStdString();
    }
    // The Turkish choice keeps the Turkish captions.
    EXPECT_EQ(BuiltInTexts(false).text("Kaydet"), QStringLiteral("Kaydet"));
    EXPECT_EQ(BuiltInTexts(true).text("Kaydet"), QStringLiteral("Save"));
    EXPECT_EQ(t.ctx.builtIn("Kaydet"), QStringLiteral("Save"));
}

// The English language leaves no Turkish behind in what the main window, the reports window
// and the checkpoint editor show, nor in the tour reports' printed rules line: the memory and
// battery indicators write percentages the English way, the map report's button, the yes/no
// column of the checkpoints and the rules come from the language file. The stored data stays
// as stored.
TEST_F(EnglishWindows, IndicatorsButtonsGridAndRulesLineSpeakEnglish)
{
    const QRegularExpression turkishLetters(QStringLiteral("[çğıöşüÇĞİÖŞÜ]"));
    // Every window: no Turkish letter, and no percentage written the Turkish way ("%85").
    const QRegularExpression turkishPercent(QStringLiteral("%\\d"));
    const QMap<QString, QStringList> english = openEveryWindow();
    for (auto it = english.cbegin(); it != english.cend(); ++it)
        for (const QString& s : it.value())
            EXPECT_FALSE(s.contains(turkishPercent) || (s.contains(turkishLetters) && plain(s) != QStringLiteral("Güvenlik A.Ş.")))
                << it.key().toStdString() << ": " << s.toStdString();

    AnaMenuFRM main(t.ctx);
    main.show();
    main.AcClick();
    auto* memory = main.findChild<QLabel*>(QStringLiteral("HafizaText"));
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->text(), QStringLiteral("0.0% full"));
    main.findChild<QProgressBar*>(QStringLiteral("cxProgressBar1"))->setValue(980);
    EXPECT_EQ(memory->text(), QStringLiteral("9.8% full"));
    const QStringList battery = {"Empty (0%)", "Weak (20%)", "Medium (50%)", "Good (65%)", "Good (85%)", "Full (100%)"};
    for (int level = 0; level < battery.size(); ++level) {
        BatteryResult r;
        r.good = r.known = true;
        r.textOffset = 125 + level;
        EXPECT_EQ(Poll::batteryText(t.ctx, r), battery[level]);
    }

    RaporlarFRM reports(t.ctx);
    reports.show();
    EXPECT_EQ(reports.findChild<QPushButton*>(QStringLiteral("AdvGlowButton1"))->text(), QStringLiteral("Map Report"));

    // The print preview of a report: its own "save as PDF" action and Qt's texts, with Qt's
    // translation of the chosen language loaded as the window program loads it.
    ASSERT_TRUE(WidgetUserInterface::installQtTranslation(true));
    {
        ReportTable none;
        none.fields = {QStringLiteral("Devriye")};
        ReportPreview preview(t.ctx, ReportOutput::prepare(t.ctx, QStringLiteral("DevriyeRaporu"), {}, QStringLiteral("DevriyeRaporuQF"), none));
        const QStringList texts = visibleTexts(&preview, true);
        EXPECT_TRUE(texts.contains(QStringLiteral("Save as PDF"))) << texts.join('|').toStdString();
        for (const QString& s : texts)
            EXPECT_FALSE(s.contains(turkishLetters) || s.contains(QStringLiteral("kaydet"))) << s.toStdString();
    }
    WidgetUserInterface::installQtTranslation(false);

    t.exec(QStringLiteral("insert into nokta (Kayitno, Kartno, Adi, IlkNokta) values (1, 'C000000001', 'Ana Kapı', 'E'), "
                          "(2, 'C000000002', 'Depo', 'H')"));
    NoktaFRM points(t.ctx);
    points.show();
    QStringList shown;
    const QAbstractItemModel* model = points.grid()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            shown << model->index(r, c).data().toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Yes")) && shown.contains(QStringLiteral("No"))) << shown.join('|').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("E")) || shown.contains(QStringLiteral("H"))) << shown.join('|').toStdString();

    // The rules line of both tour reports, and the tour report's printed page around it.
    TourDefinition tour;
    tour.kayitno = 1;
    tour.adi = QStringLiteral("Gece Turu");
    tour.baslaTol = 10;
    tour.bitTol = 15;
    tour.sirali = QStringLiteral("E");
    tour.starts.resize(4);
    for (TourMatching::ReportKind kind : {TourMatching::ReportKind::Tour, TourMatching::ReportKind::Unchecked}) {
        const QString rules = TourMatching::rulesText(tour, TourMatching::textsFor(t.ctx, kind));
        EXPECT_EQ(rules, QStringLiteral("Tolerance: early 10 min, late 15 min · No time limit · Checkpoints in order · "
                                        "0 checkpoints, 4 start times"));
    }
    tour.enFazla = QStringLiteral("01:00");
    tour.sirali = QStringLiteral("H");
    EXPECT_EQ(TourMatching::rulesText(tour, TourMatching::textsFor(t.ctx, TourMatching::ReportKind::Unchecked)),
              QStringLiteral("Tolerance: early 10 min, late 15 min · At most 01:00 · Any order · 0 checkpoints, 4 start times"));
    ReportTable rows;
    rows.fields = {QStringLiteral("Devriye"), QStringLiteral("Aciklama")};
    rows.rows = {{QStringLiteral("Şükrü Işık"), QStringLiteral("Sıra Hata")}};
    const QString html =
        ReportOutput::prepare(t.ctx, QStringLiteral("TurRaporu"),
                              {{QStringLiteral("TurKural"), TourMatching::rulesText(tour, TourMatching::textsFor(t.ctx, TourMatching::ReportKind::Tour))},
                               {QStringLiteral("Memo39"), QStringLiteral("Gece Turu")}},
                              QStringLiteral("TurRaporuQF"), rows)
            .toHtml();
    QString rest = html;
    for (const char* data : {"Şükrü Işık", "Sıra Hata"})
        rest.remove(QString::fromUtf8(data));
    EXPECT_TRUE(html.contains(QStringLiteral("Tolerance: early 10 min")));
    EXPECT_FALSE(rest.contains(turkishLetters)) << rest.toStdString();
}

// The status bar's administrator menu sets a new administrator password or first-point code,
// asked twice after the current administrator password.
TEST_F(EnglishWindows, AdministratorMenuChangesTheSecrets)
{
    AnaMenuFRM main(t.ctx);
    const Settings& s = t.ctx.settings;
    struct Case {
        bool admin;
        QStringList answers;   // current administrator password, new, repeated
        bool changed;
    } cases[] = {
        {true, {"wrong", "x1", "x1"}, false},          // not the administrator
        {true, {"kpzw", "Yeni-1", "Yeni-2"}, false},   // the two entries differ
        {true, {"kpzw", "", ""}, false},               // empty
        {true, {"kpzw", "Yeni-1", "Yeni-1"}, true},
        {false, {"Yeni-1", "kod-9", "kod-9"}, true},   // the new administrator password opens it
    };
    QStringList shown;   // the messages of every case
    for (const Case& c : cases) {
        t.ui.inputAnswers.assign(c.answers.begin(), c.answers.end());
        t.ui.messages.clear();
        main.changeSecret(c.admin);
        const QString fresh = c.answers.value(1);
        EXPECT_EQ(c.admin ? s.checkAdminPassword(fresh) : s.checkFirstPointCode(fresh), c.changed)
            << c.answers.join(' ').toStdString();
        shown << t.ui.messages;
    }
    // With the English language the dialogs ask and answer in English.
    EXPECT_FALSE(shown.isEmpty());
    for (const QString& text : shown + t.ui.inputs)
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[çğıöşüÇĞİÖŞÜ]")))) << text.toStdString();
    EXPECT_TRUE(s.checkAdminPassword("Yeni-1"));
    EXPECT_FALSE(s.checkAdminPassword("kpzw"));
    EXPECT_TRUE(s.checkFirstPointCode("kod-9"));
    EXPECT_FALSE(QString::fromUtf8(t.folder.readFile("Settings.ini")).contains("Yeni-1"));
    EXPECT_EQ(QFile::permissions(t.folder.path("Settings.ini")) & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// Each English report template is its Turkish one with only the printed texts translated: the
// same memos, dataset, columns (field, width, kind, formats), groups, page and classes.
TEST(EnglishReportTemplates, SameStructureAsTheTurkishTemplates)
{
    const QDir english(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Rapor/English"));
    const QStringList files = english.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    EXPECT_GE(files.size(), 7);
    const QRegularExpression classes(QStringLiteral("class=\"([^\"]*)\""));
    const auto classList = [&](const QString& source) {
        QStringList out;
        for (auto it = classes.globalMatch(source); it.hasNext();)
            out << it.next().captured(1);
        return out;
    };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const ReportTemplate tr = ReportTemplate::load(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Rapor/") + file);
        const ReportTemplate en = ReportTemplate::load(english.filePath(file));
        ASSERT_FALSE(tr.isEmpty());
        ASSERT_FALSE(en.isEmpty());
        EXPECT_EQ(en.memoNames().join(',').toStdString(), tr.memoNames().join(',').toStdString());
        for (const QString& memo : tr.memoNames())
            if (memo.startsWith(QLatin1String("Memo")))   // date and counter placeholders stay as they are
                EXPECT_EQ(en.memo(memo), tr.memo(memo)) << memo.toStdString();
        EXPECT_EQ(en.datasetName(), tr.datasetName());
        EXPECT_EQ(en.groupFields().join(',').toStdString(), tr.groupFields().join(',').toStdString());
        for (int level = 0; level < tr.groupFields().size(); ++level)
            EXPECT_EQ(en.groupCaption(level).isEmpty(), tr.groupCaption(level).isEmpty()) << level;
        EXPECT_EQ(en.landscape(), tr.landscape());
        EXPECT_EQ(classList(en.source()).join(' ').toStdString(), classList(tr.source()).join(' ').toStdString());
        ASSERT_EQ(en.columns().size(), tr.columns().size());
        for (int i = 0; i < tr.columns().size(); ++i) {
            const ReportColumn &e = en.columns()[i], &t = tr.columns()[i];
            EXPECT_EQ(e.field, t.field);
            EXPECT_EQ(e.width, t.width) << t.field.toStdString();
            EXPECT_EQ(e.align, t.align) << t.field.toStdString();
            EXPECT_EQ(e.type, t.type) << t.field.toStdString();
            EXPECT_EQ(e.format, t.format) << t.field.toStdString();
            EXPECT_EQ(e.xlsxField, t.xlsxField) << t.field.toStdString();
            EXPECT_EQ(e.xlsxFormat, t.xlsxFormat) << t.field.toStdString();
            EXPECT_EQ(e.fill, t.fill) << t.field.toStdString();
        }
        EXPECT_NE(en.title(), tr.title());
        // Nothing left in Turkish but the row texts the tour matching writes in any language.
        QString rest = en.source();
        rest.remove(QStringLiteral("\"Sıra Hata\""));
        EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("[çğıöşüÇĞİÖŞÜ]"))));
    }
}

// The template a run prints (and the template editor edits) follows the chosen language: the
// English copy with the English language, from the argument or the setting, the Turkish one
// otherwise or where no English copy is delivered.
TEST(EnglishReportTemplates, ReportRunPrintsTheTemplateOfTheChosenLanguage)
{
    struct Case {
        const char* argument;
        const char* setting;
        bool removeEnglishCopy;
        bool english;
    } cases[] = {
        {"English", "", false, true},
        {"", "English", false, true},
        {"", "", false, false},
        {"Turkish", "English", false, false},
        {"English", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.argument) + "/" + c.setting + (c.removeEnglishCopy ? "/no copy" : ""));
        TestContext t(QStringLiteral("entpl"));
        {
            QSettings ini(t.folder.path(QStringLiteral("Settings.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Language"), QString::fromLatin1(c.setting));
        }
        t.ctx.settings = Settings(t.folder.path(QStringLiteral("Settings.ini")));
        if (c.removeEnglishCopy)
            ASSERT_TRUE(QFile::remove(t.folder.path(QStringLiteral("Rapor/English/DevriyeRaporu.html"))));
        t.ctx.chooseLanguage(QString::fromLatin1(c.argument));
        // The built-in captions follow the chosen language (English also where the copy is missing).
        EXPECT_EQ(t.ctx.builtIn("Kaydet"), c.english || c.removeEnglishCopy ? QStringLiteral("Save") : QStringLiteral("Kaydet"));

        ReportTable rows;
        rows.fields = {QStringLiteral("Devriye"), QStringLiteral("Nokta")};
        rows.rows = {{QStringLiteral("Ece"), QStringLiteral("Kapı 1")}};
        const QString html = ReportOutput::prepare(t.ctx, QStringLiteral("DevriyeRaporu"),
                                                   {{QStringLiteral("Sirket"), QStringLiteral("Acme")}},
                                                   QStringLiteral("DevriyeRaporuQF"), rows)
                                 .toHtml();
        EXPECT_TRUE(html.contains(QStringLiteral("Kapı 1")) && html.contains(QStringLiteral("Acme")));
        const QStringList englishTexts = {"Patrol Report", "<th>Checkpoint</th>", "Printed:"};
        const QStringList turkishTexts = {"Devriye Raporu", "<th>Nokta</th>", "Yazdırma tarihi:"};
        for (const QString& s : c.english ? englishTexts : turkishTexts)
            EXPECT_TRUE(html.contains(s)) << s.toStdString();
        for (const QString& s : c.english ? turkishTexts : englishTexts)
            EXPECT_FALSE(html.contains(s)) << s.toStdString();

        TemplateEditor editor(t.ctx, QStringLiteral("DevriyeRaporu"), QStringLiteral("DevriyeRaporuQF"), rows);
        EXPECT_EQ(editor.path(), ReportOutput::templatePath(t.ctx, QStringLiteral("DevriyeRaporu")));
        EXPECT_EQ(editor.path().contains(QLatin1String("/Rapor/English/")), c.english);
    }
}
