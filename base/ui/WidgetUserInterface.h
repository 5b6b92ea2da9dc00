#pragma once
#include "base/Settings.h"
#include "base/UserInterface.h"

class QWidget;

// Message boxes, questions, the input box and file dialogs as Qt dialogs.
class WidgetUserInterface : public UserInterface {
public:
    explicit WidgetUserInterface(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    // Where the folder of the last save is remembered (Settings.ini of the program folder).
    void setSettings(const Settings& settings) { settings_ = settings; }

    // Loads Qt's own texts (Yes/No/Cancel, file and print-preview dialogs) in the chosen
    // language into the application (qtbase_en or qtbase_tr of Debian's qt6-translations-l10n),
    // in place of the ones loaded before; false when the translation file is not installed
    // (Qt's built-in English then stays).
    static bool installQtTranslation(bool english);
    static bool installQtTurkish() { return installQtTranslation(false); }

    void message(const QString& text, const QString& caption = QString()) override;
    bool question(const QString& text, const QString& caption = QString()) override;
    int choice(const QString& text, const QStringList& buttons, const QString& caption = QString()) override;
    bool inputText(const QString& caption, const QString& prompt, QString& value, bool password = false) override;
    QString openFileName(const QString& caption, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& suggested, const QString& filter) override;
    void showError(const QString& text) override;
    int runModal(QDialog& dialog) override;

    // The folder a save dialog opens in: the one last saved to while it exists, otherwise the
    // user's documents folder.
    QString saveFolder() const;

private:
    QWidget* parent_;
    Settings settings_;
};
