#pragma once
// The whole-box checks the every-window tests run: one list of the keyboard's checks, with a box's
// layout and place, the stack of windows a box must stand over, and a grid's row menu.
#include "platform/testsupport/LayoutCheck.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

class QEvent;
class QMenu;
class QWidget;

namespace qv {
class TStringGrid;
}

namespace qv::testsupport {

// The keyboard's problems of a shown box: what Enter does (EnterProblems), the mark of the focus it
// opens with, the focus mark of each Tab stop of a round where it has more than one stop, read-only
// text as a Tab stop, faint focus marks and entry boxes unlike one another.
QStringList KeyboardProblems(QWidget* box);

// A Tab round as a user begins it in a window: the window takes the keyboard, where the focus must
// show at once, and Tab is pressed once; then every stop of the round that shows no focus mark (a
// window's only stop too), and the other focus-mark checks of KeyboardProblems, without Enter's.
QStringList UnmarkedStopsOf(QWidget* window, int limit = 80);

// Every problem of a shown box (a message, a question or a dialog) that the user of owner opened:
// its layout, texts and marks, its keyboard's problems (KeyboardProblems), its place: on the
// owner's monitor and inside that monitor's work area, and, while a stack of windows is watched,
// its owner in front of every other window.
QStringList BoxProblems(QWidget* box, QWidget* owner, const LayoutCheckOptions& opt = {});

// The front-to-back order of the shown top-level windows as a window manager keeps it (the
// offscreen platform keeps none): a window comes to the front when it shows, when it is raised and
// when it takes the keyboard. While one is alive, BoxProblems also checks that the window a box
// belongs to stands in front of every other window, as the user must see what is asked about.
class WindowStack : public QObject {
public:
    WindowStack();
    ~WindowStack() override;
    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;

    static WindowStack*& current();

    // The shown windows, the front one first.
    QList<QWidget*> FrontToBack() const;

    // The shown windows in front of `window` that the user sees over it: neither the box asking
    // nor a window of `window`'s own (a window manager keeps those with it) nor one that stays on
    // top of every window anyway.
    QStringList InFrontOf(QWidget* window, QWidget* box) const;

    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QList<QPointer<QWidget>> order_;
};

// A box shown while the window it belongs to stays behind another window (under the stack of
// windows watched).
QStringList OwnerBehind(QWidget* box, QWidget* owner);

// The window moved onto the second monitor, as a user drags it there: near the corner of that
// monitor's work area and inside it. False when there is no second monitor or it never gets there.
bool MoveToSecondMonitor(QWidget* w);

// A grid's row menu as users open it: a right press on the row at p (in the grid's viewport) opens
// the menu there with every item readable; then, the grid keeping the focus on that row, the menu
// key and Shift+F10 open it by the current cell. One line a problem; the menu is closed again.
QStringList RowMenuProblems(TStringGrid* grid, QMenu* menu, QPoint p);

} // namespace qv::testsupport
