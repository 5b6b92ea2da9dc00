// The widget user interface of the window program: Qt's own texts in Turkish, and where the
// save dialog opens.
#include "base/ui/WidgetUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(WidgetUi, QuestionsAnswerInTurkishOnceQtsTranslationsAreLoaded)
{
    ASSERT_TRUE(WidgetUserInterface::installQtTurkish()) << "qt6-translations-l10n is not installed";
    WidgetUserInterface ui;
    QStringList buttons;
    onNextModal([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            for (QAbstractButton* b : box->buttons())
                buttons << b->text().remove(QLatin1Char('&'));
        w->close();
    });
    ui.question(QStringLiteral("Kalemin hafızası silinsin mi?"));
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Evet"), QStringLiteral("Hayır")}));

    // The file dialog's own buttons too.
    QStringList dialogButtons;
    onNextModal([&](QWidget* w) {
        if (auto* box = w->findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                dialogButtons << b->text().remove(QLatin1Char('&'));
        w->close();
    });
    ui.saveFileName(QStringLiteral("PDF olarak kaydet"), QStringLiteral("Rapor.pdf"), QStringLiteral("PDF (*.pdf)"));
    EXPECT_TRUE(dialogButtons.contains(QStringLiteral("Kaydet")) && dialogButtons.contains(QStringLiteral("İptal")))
        << dialogButtons.join(QLatin1Char(',')).toStdString();
}

// Qt's own texts follow the chosen language: the file dialog's buttons in English once the
// English language is chosen, in Turkish again after the Turkish choice (the other language's
// translation does not stay behind).
TEST(WidgetUi, QtsOwnTextsFollowTheChosenLanguage)
{
    struct Case {
        bool english;
        QStringList expected;
    } cases[] = {
        {true, {"Save", "Cancel"}},
        {false, {"Kaydet", "İptal"}},
        {true, {"Save", "Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english ? "English" : "Turkish");
        ASSERT_TRUE(WidgetUserInterface::installQtTranslation(c.english)) << "qt6-translations-l10n is not installed";
        WidgetUserInterface ui;
        QStringList dialogButtons;
        onNextModal([&](QWidget* w) {
            if (auto* box = w->findChild<QDialogButtonBox*>())
                for (QAbstractButton* b : box->buttons())
                    dialogButtons << b->text().remove(QLatin1Char('&'));
            w->close();
        });
        ui.saveFileName(QStringLiteral("PDF"), QStringLiteral("Rapor.pdf"), QStringLiteral("PDF (*.pdf)"));
        for (const QString& e : c.expected)
            EXPECT_TRUE(dialogButtons.contains(e)) << dialogButtons.join(QLatin1Char(',')).toStdString();
    }
    WidgetUserInterface::installQtTranslation(false);
}

TEST(WidgetUi, SaveDialogOpensInTheDocumentsFolderThenInTheLastFolderUsed)
{
    // A user of our own, with a documents folder.
    QTemporaryDir home, programFolder, elsewhere;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_EQ(documents, QDir(home.path()).filePath(QStringLiteral("Documents")));

    const QString settingsPath = programFolder.filePath(QStringLiteral("Settings.ini"));
    WidgetUserInterface ui;
    ui.setSettings(Settings(settingsPath));
    // Started from another folder, the dialog must not follow the working folder.
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());

    // Opens the save dialog for a bare name; returns the folder it showed, saving into `into`.
    auto save = [&](const QString& into) {
        QString shown;
        onNextModal([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dialog);
            shown = dialog->directory().absolutePath();
            dialog->setDirectory(into);
            dialog->selectFile(QDir(into).filePath(QStringLiteral("Devriye Raporu.pdf")));
            static_cast<QDialog*>(dialog)->accept();
        });
        const QString chosen = ui.saveFileName(QStringLiteral("PDF olarak kaydet"), QStringLiteral("Devriye Raporu.pdf"),
                                               QStringLiteral("PDF dosyaları (*.pdf)"));
        EXPECT_EQ(QFileInfo(chosen).absolutePath(), QDir(into).absolutePath());
        return shown;
    };
    QTemporaryDir reports;
    EXPECT_EQ(save(reports.path()), QDir(documents).absolutePath());
    // The next time, and after a restart (a new interface over the same Settings.ini), the
    // folder last used.
    EXPECT_EQ(save(reports.path()), QDir(reports.path()).absolutePath());
    WidgetUserInterface again;
    again.setSettings(Settings(settingsPath));
    EXPECT_EQ(again.saveFolder(), QDir(reports.path()).absolutePath());
    // A remembered folder that is gone: the documents folder again.
    const QString gone = reports.path();
    reports.remove();
    EXPECT_EQ(again.saveFolder(), documents);
    EXPECT_FALSE(gone.isEmpty());
    QDir::setCurrent(oldCwd);
    qputenv("HOME", oldHome);
    if (!oldConfig.isEmpty())
        qputenv("XDG_CONFIG_HOME", oldConfig);
}
