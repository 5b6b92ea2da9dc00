#pragma once
#include "base/UserInterface.h"

class QWidget;

// Message boxes, questions, the input box and file dialogs as Qt dialogs.
class WidgetUserInterface : public UserInterface {
public:
    explicit WidgetUserInterface(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void message(const QString& text, const QString& caption = QString()) override;
    bool question(const QString& text, const QString& caption = QString()) override;
    bool inputText(const QString& caption, const QString& prompt, QString& value, bool password = false) override;
    QString openFileName(const QString& caption, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& suggested, const QString& filter) override;
    void showError(const QString& text) override;
    int runModal(QDialog& dialog) override;

private:
    QWidget* parent_;
};
