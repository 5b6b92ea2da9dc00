#pragma once
#include "base/BuiltInTexts.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

// A small round lamp whose fill and outline colours swap on each blink-timer tick.
class BlinkShape : public QWidget {
    Q_OBJECT
public:
    BlinkShape(QColor fill, QColor outline, QWidget* parent = nullptr);
    void swapColours();
    QColor fill() const { return fill_; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_, outline_;
};

// One group of the navigation bar: a header that folds the group and a body of controls.
class NavGroup : public QWidget {
    Q_OBJECT
public:
    explicit NavGroup(const QString& objectName, const QString& caption, QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    QString caption() const;
    QVBoxLayout* body() const { return bodyLayout_; }
    void setExpanded(bool expanded);
    bool isExpanded() const;

private:
    QToolButton* header_;
    QWidget* bodyWidget_;
    QVBoxLayout* bodyLayout_;
};

// The strip above the status bar for messages too long for it (a port closed to this user, a
// long processing summary): one row per kind of message, each wrapped to the window's width and
// dismissed with its own button. A kind's new message replaces its old one. The strip is hidden
// while it holds nothing.
class MessageArea : public QWidget {
    Q_OBJECT
public:
    // `texts`: the built-in captions (the dismiss button's hint) in the window's language.
    explicit MessageArea(BuiltInTexts texts, QWidget* parent = nullptr);
    // Shows `text` as the message of `kind` (a problem in the warning colour); the row's
    // widgets are named kind + "Text" and kind + "Dismiss".
    void showMessage(const QString& kind, const QString& text, bool problem);
    void removeMessage(const QString& kind);
    // The message of `kind` shown now; empty when there is none.
    QString message(const QString& kind) const;

private:
    BuiltInTexts texts_;
    QVBoxLayout* rows_;
};

// The pictures of the main window, drawn rather than loaded so they scale cleanly.
namespace MainPictures {
enum class Kind { User, BoxFound, BoxMissing, PenFound, PenMissing };
QPixmap indicator(Kind kind, int size = 48);
enum class Panel { Port, Id, Clock, Server };
QPixmap panel(Panel p, int size = 16);
}
