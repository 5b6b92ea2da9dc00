/*
 * Implements the UserInterface calls with Qt's static dialogs and message boxes, each parented
 * through owner() so it opens over whichever modal window is active. The save dialog starts in a
 * folder taken from the Settings copy and writes the chosen folder back to it. A separate static
 * function swaps which Qt translation is installed in the application.
 */
#include "base/ui/WidgetUserInterface.h"

#include <QDialog>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

static QWidget* owner(QWidget* p)
{
    // A box raised while a dialog is open is parented to that dialog, so it stays above it rather
    // than above the main window.
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return p;
}

void WidgetUserInterface::message(const QString& text, const QString& caption)
{
    QMessageBox::information(owner(parent_), caption.isEmpty() ? QStringLiteral("Velmarond") : caption, text);
}

bool WidgetUserInterface::question(const QString& text, const QString& caption)
{
    // No is the default button, so Enter answers no; closing the box returns neither Yes nor the
    // answer true.
    return QMessageBox::question(owner(parent_), caption.isEmpty() ? QStringLiteral("Velmarond") : caption, text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

int WidgetUserInterface::choice(const QString& text, const QStringList& buttons, const QString& caption)
{
    QMessageBox box(QMessageBox::Warning, caption.isEmpty() ? QStringLiteral("Velmarond") : caption, text,
                    QMessageBox::NoButton, owner(parent_));
    QList<QAbstractButton*> added;
    for (int i = 0; i < buttons.size(); ++i) {
        const bool wayOut = i == buttons.size() - 1;
        // Only the last button gets RejectRole; all others accept.
        added << box.addButton(buttons[i], wayOut ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    }
    if (!added.isEmpty()) {
        // addButton returns a QAbstractButton, while setDefaultButton needs a QPushButton, hence
        // the cast; Enter picks the first button and Escape the last.
        box.setDefaultButton(qobject_cast<QPushButton*>(added.first()));
        box.setEscapeButton(added.last());
    }
    box.exec();
    const int chosen = int(added.indexOf(box.clickedButton()));
    // A box closed without a listed button gives -1 from indexOf and so the last index; with no
    // buttons the result is -1.
    return chosen >= 0 ? chosen : int(buttons.size()) - 1;
}

bool WidgetUserInterface::inputText(const QString& caption, const QString& prompt, QString& value, bool password)
{
    bool ok = false;
    const QString v = QInputDialog::getText(owner(parent_), caption, prompt,
                                            password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    // On cancel the caller's value is left as it was, so a preset text survives.
    if (ok)
        value = v;
    return ok;
}

QString WidgetUserInterface::openFileName(const QString& caption, const QString& filter)
{
    // An empty start folder leaves the choice to Qt's default.
    return QFileDialog::getOpenFileName(owner(parent_), caption, QString(), filter);
}

QString WidgetUserInterface::saveFolder() const
{
    const QString last = settings_.lastSaveFolder();
    // A remembered folder deleted since is skipped, then documents, then the home folder.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString WidgetUserInterface::saveFileName(const QString& caption, const QString& suggested, const QString& filter)
{
    // A bare file name is offered in the remembered folder, never in the process's working
    // folder (which is wherever the program happened to be started).
    const QString start = QFileInfo(suggested).isAbsolute() ? suggested : QDir(saveFolder()).filePath(suggested);
    // With suggested "Report.pdf" and a last folder "/data/out", the dialog opens on
    // "/data/out/Report.pdf"; an absolute suggestion is used as given.
    const QString chosen = QFileDialog::getSaveFileName(owner(parent_), caption, start, filter);
    if (!chosen.isEmpty())
        settings_.setLastSaveFolder(QFileInfo(chosen).absolutePath());
    return chosen;
}

bool WidgetUserInterface::installQtTranslation(bool english)
{
    // Shared by every call and every instance: at most one Qt translator is installed at a time,
    // and the application instance owns it.
    static QTranslator* installed = nullptr;
    static bool installedEnglish = false;
    // Asking again for the language already installed does no work.
    if (installed && installedEnglish == english)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    const QString name = english ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_tr");
    // Looks for the named .qm file in Qt's own translations folder.
    if (!t->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        // Without the chosen language's file, the other language's texts must not stay.
        if (installed) {
            QCoreApplication::removeTranslator(installed);
            delete installed;
            installed = nullptr;
        }
        return false;
    }
    // The old translator is removed only once the new one has loaded, so there is never a moment
    // with neither when the load succeeds.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    installedEnglish = english;
    return true;
}

void WidgetUserInterface::showError(const QString& text)
{
    QMessageBox::critical(owner(parent_), QStringLiteral("Velmarond"), text);
}

// Blocks until the dialog closes.
int WidgetUserInterface::runModal(QDialog& dialog) { return dialog.exec(); }
