#pragma once
// The focus of a window's push buttons as the desktop keeps it: when a step disables or hides the
// push button with the focus, Qt hands the focus down the Tab chain (or drops it), often onto a
// control that shows no focus, or nowhere. The keeper gives it to a shown, enabled push button of
// the window as soon as there is one, framed; also when Qt drops the focus of another control
// (its box disabled) to nothing.
#include <functional>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QColor;
class QPainter;
class QRect;
class QPushButton;
class QStyle;
class QStyleOptionButton;
class QWidget;

namespace qv {

// Replaces the application's style with the focus style (built over the style it had), and every
// window of the application shows the keyboard focus from the moment it opens: the style frames a
// focused control only in a window where a key has moved the focus (Tab), so a window that opens
// with its focus already set would show none until the first Tab. The focus style also shows the
// focus where the style drew it alike with and without the keys: a push button with the focus
// gets a dotted frame inside its bevel (a dialog's default button was drawn as a focused one), a
// list's current row a dotted frame in its text's colour, an empty list its frame in the
// highlight. Installed once per application (every program's desktop set-up); a second call does
// nothing.
void InstallFocusStyle();

// A new style of the application's own kind (the focus style over the same desktop style once it
// is installed), for a control that needs a proxy style of its own built on the real one: a proxy
// style takes its base over, so it can never be given the application's.
QStyle* NewApplicationStyle();

// The focus frame of every control the suite marks itself: the outline just inside r, one pixel
// wide, in the ink (dotted unless told otherwise); the painter is left as it was.
void DrawFocusFrame(QPainter& p, const QRect& r, const QColor& ink, Qt::PenStyle line = Qt::DotLine);

// The dotted frame in the caption's colour inside a push button's bevel, as the system's buttons
// show their focus.
void DrawButtonFocusFrame(QPainter& p, const QStyleOptionButton& button, const QWidget* w);

class ButtonFocusKeeper : public QObject {
public:
    // preferred: the button to take the focus when the one that had it is not back (the dialog's
    // answer); otherwise the first push button of the Tab order takes it.
    explicit ButtonFocusKeeper(QWidget* window, std::function<QPushButton*()> preferred = {});
    ~ButtonFocusKeeper() override;
    ButtonFocusKeeper(const ButtonFocusKeeper&) = delete;
    ButtonFocusKeeper& operator=(const ButtonFocusKeeper&) = delete;

    // Called after the focus moved in the window or one of its push buttons was enabled,
    // disabled, shown or hidden.
    std::function<void()> OnChange;

    // The window's push buttons, shown and enabled, that Tab reaches, in the Tab order.
    QList<QPushButton*> Buttons() const;
    // The first of them in the Tab order.
    QPushButton* FirstButton() const;
    // Starts watching the window's push buttons there are now (the window's showing does it too).
    void WatchButtons();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool takesFocus(const QPushButton* b) const;
    void focusMoved(QWidget* old, QWidget* now);
    void buttonChanged(bool hidden);
    QPushButton* nextButton() const;
    void pay();

    QWidget* window_;
    std::function<QPushButton*()> preferred_;
    QMetaObject::Connection focusWatch_;
    // A step disabled or hid the push button with the focus and no push button has taken it
    // since: the button it was, and where Qt put the focus meanwhile.
    bool owed_ = false;
    QPointer<QPushButton> lost_;
    QPointer<QWidget> parkedOn_;
    // The button whose focus Qt passed on to another push button (parkedOn_), until either moves.
    QPointer<QPushButton> comeBack_;
};

} // namespace qv
