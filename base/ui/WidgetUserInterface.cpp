#include "base/ui/WidgetUserInterface.h"

#include <QDialog>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

static QWidget* owner(QWidget* p)
{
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
    return QMessageBox::question(owner(parent_), caption.isEmpty() ? QStringLiteral("Velmarond") : caption, text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

bool WidgetUserInterface::inputText(const QString& caption, const QString& prompt, QString& value, bool password)
{
    bool ok = false;
    const QString v = QInputDialog::getText(owner(parent_), caption, prompt,
                                            password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok)
        value = v;
    return ok;
}

QString WidgetUserInterface::openFileName(const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileName(owner(parent_), caption, QString(), filter);
}

QString WidgetUserInterface::saveFileName(const QString& caption, const QString& suggested, const QString& filter)
{
    return QFileDialog::getSaveFileName(owner(parent_), caption, suggested, filter);
}

void WidgetUserInterface::showError(const QString& text)
{
    QMessageBox::critical(owner(parent_), QStringLiteral("Velmarond"), text);
}

int WidgetUserInterface::runModal(QDialog& dialog) { return dialog.exec(); }
