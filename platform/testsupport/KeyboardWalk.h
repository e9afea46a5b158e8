#pragma once
// A user's walk through a window with the keyboard alone: Tab from control to control as the
// window system hands the keys over (to the window that has the keyboard), and whether the
// control reached shows that it has the focus.
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"

#include <QApplication>
#include <QImage>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qv::testsupport {

// The window is brought up and takes the keyboard, as a user's click on its title bar does.
inline bool TakeKeyboard(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A key as the user types it at the window that has the keyboard, then the events it caused run.
inline void TypeKey(Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QWindow* w = QGuiApplication::focusWindow();
    if (!w) {
        ADD_FAILURE() << "no window has the keyboard";
        return;
    }
    QTest::keyClick(w, key, mods);
    QApplication::processEvents();
}

// Tab (Shift+Tab when back) until target has the focus; false when it never comes within limit
// presses (the round of the window's controls passes it by).
inline bool TabTo(QWidget* target, bool back = false, int limit = 80)
{
    for (int i = 0; i < limit; ++i) {
        if (QApplication::focusWidget() == target)
            return true;
        TypeKey(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return QApplication::focusWidget() == target;
}

// Where focus given to w lands: w, or the end of its chain of focus proxies.
inline QWidget* FocusLandsOn(QWidget* w)
{
    while (w->focusProxy())
        w = w->focusProxy();
    return w;
}

// Whether the focused control shows it: its picture with the focus differs from its picture once
// the focus has moved on to the next control of its window (not to a part of its own, such as a
// spin box's edit, whose focus it takes itself). The focus comes back to it as Tab brings it.
inline bool ShowsFocusMark(QWidget* w)
{
    if (!w || !w->hasFocus())
        return false;
    QWidget* other = w->nextInFocusChain();
    while (other != w && !(other->window() == w->window() && other->isVisible() && other->isEnabled() &&
                           (other->focusPolicy() & Qt::TabFocus) && FocusLandsOn(other) != w))
        other = other->nextInFocusChain();
    if (other == w)
        return false;
    const QImage with = w->grab().toImage();
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage without = w->grab().toImage();
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    return with != without;
}

inline QString StopName(const QWidget* w)
{
    return !w                          ? QStringLiteral("nothing")
           : w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                       : QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
}

// One round of Tab through the window that has the keyboard, from the control with the focus
// until it comes back (at most limit presses): every stop that shows no focus mark, by class, name
// and caption.
inline QStringList UnmarkedTabStops(int limit = 80)
{
    QStringList out;
    QList<QWidget*> seen;
    for (int i = 0; i < limit; ++i) {
        QWidget* at = QApplication::focusWidget();
        if (!at) {
            out << QStringLiteral("the focus is lost");
            break;
        }
        if (!seen.isEmpty() && at == seen.constFirst())
            break;
        if (!seen.contains(at)) {
            seen << at;
            if (!ShowsFocusMark(at))
                out << layoutdetail::describe(at);
        }
        TypeKey(Qt::Key_Tab);
    }
    return out;
}

// A Tab round as a user begins it: the window takes the keyboard and Tab is pressed once; then
// every stop of the round that shows no focus mark, by name.
inline QStringList UnmarkedStopsOf(QWidget* window, int limit = 80)
{
    if (!TakeKeyboard(window))
        return {StopName(window) + QStringLiteral(": does not take the keyboard")};
    TypeKey(Qt::Key_Tab);
    return UnmarkedTabStops(limit);
}

// The window moved onto the second monitor, as a user drags it there: near the corner of that
// monitor's work area and inside it. False when there is no second monitor or it never gets there.
inline bool MoveToSecondMonitor(QWidget* w)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        return false;
    const QRect work = screens[1]->availableGeometry();
    const QSize size = w->size().boundedTo(work.size());
    const QPoint in(std::min(40, (work.width() - size.width()) / 2), std::min(40, (work.height() - size.height()) / 2));
    w->setGeometry(QRect(work.topLeft() + in, size));
    return QTest::qWaitFor([&] { return QGuiApplication::screenAt(w->frameGeometry().center()) == screens[1]; }, 5000);
}

// Every problem of a shown box (a message, a question or a dialog) that the user of owner opened:
// its layout, texts and marks, the focus mark of each Tab stop where it has more than one, and its
// place: on the owner's monitor and inside that monitor's work area.
inline QStringList BoxProblems(QWidget* box, QWidget* owner, const LayoutCheckOptions& opt = {})
{
    QStringList out = FitAndReadProblems(box, opt) + OffOwnerScreen(box, owner);
    int stops = 0;
    for (QWidget* c : box->findChildren<QWidget*>())
        if (c->isVisible() && c->isEnabled() && !c->focusProxy() && (c->focusPolicy() & Qt::TabFocus))
            ++stops;
    if (stops > 1)
        out << UnmarkedStopsOf(box);
    return out;
}

// Tab to the control, which must then show its focus mark.
inline void ExpectTabReaches(QWidget* target, const char* what, bool back = false)
{
    ASSERT_TRUE(target) << what;
    const bool reached = TabTo(target, back);
    const std::string there = StopName(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(reached) << what << ": Tab never reaches it (the focus ends on " << there << ")";
    EXPECT_TRUE(ShowsFocusMark(target)) << what << ": no focus mark shows";
}

// A grid's row menu as users open it: a right press on the row at p (in the grid's viewport) opens
// the menu there with every item readable; then, the grid keeping the focus on that row, the menu
// key and Shift+F10 open it by the current cell. One line a problem; the menu is closed again.
inline QStringList RowMenuProblems(TStringGrid* grid, QMenu* menu, QPoint p)
{
    QStringList out;
    const QString what = StopName(grid);
    // Some menus open at the press, some at the release: both come before the menu is looked for.
    SystemMouse(grid->viewport(), p, Qt::RightButton, true);
    SystemMouse(grid->viewport(), p, Qt::RightButton, false);
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) {
        out << what + QStringLiteral(": a right press opens no menu");
    } else {
        out << PopupPlaceProblems(menu, grid->viewport()->mapToGlobal(p));
        const QStringList unreadable = UnreadableMenuItems(menu);
        if (!unreadable.isEmpty())
            out << what + QStringLiteral(": menu items that cannot be read: ") + unreadable.join(u'|');
        SystemKey(menu, Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000))
            out << what + QStringLiteral(": Escape leaves the menu open");
    }
    if (!TakeKeyboard(grid->window()))
        out << what + QStringLiteral(": its window does not take the keyboard back");
    return out + RowMenuKeyProblems(grid, menu);
}

} // namespace qv::testsupport
