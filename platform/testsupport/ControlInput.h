#pragma once
// Real input at a control's position: presses, clicks, drags, wheel turns and typing reach the
// control as the window system's events do (spontaneous, through the application's filters and
// focus handling). Before each input the layouts that wait are done, as the event loop does before
// it delivers a user's next input. A press on a hidden control or beside it fails the test instead
// of going nowhere.
#include "platform/testsupport/Mouse.h"
#include "platform/testsupport/OffscreenApp.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace qv::testsupport {

// The layouts whose requests are posted take effect.
inline void SettleLayouts() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

// Whether a user could point at p on w: w shows and covers p.
inline bool Reachable(QWidget* w, QPoint p)
{
    SettleLayouts();
    if (!w || !w->isVisible()) {
        ADD_FAILURE() << "input on a hidden control " << (w ? w->objectName().toStdString() : std::string("(none)"));
        return false;
    }
    if (!w->rect().contains(p)) {
        ADD_FAILURE() << "input at (" << p.x() << ", " << p.y() << ") beside " << w->objectName().toStdString() << " ("
                      << w->width() << " x " << w->height() << ")";
        return false;
    }
    return true;
}

inline void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
{
    if (Reachable(w, p))
        QTest::mousePress(w, b, mods, p);
}

// Releases at p; p may lie outside the control (a drag that ends beside it).
inline void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseRelease(w, b, mods, p);
}

// Moves the pointer over w to p; with a button down the control gets the move.
inline void MoveTo(QWidget* w, QPoint p) { QTest::mouseMove(w, p); }

// Press and release as one click, then the events it caused run.
inline void ClickAt(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
{
    if (!Reachable(w, p))
        return;
    QTest::mousePress(w, b, mods, p);
    QTest::mouseRelease(w, b, mods, p);
    QApplication::processEvents();
}

// A right click as the window system delivers it: press, release, then the context-menu event
// (which QTest's synthesized clicks do not bring).
inline void ContextClickAt(QWidget* w, QPoint p)
{
    if (!Reachable(w, p))
        return;
    QTest::mouseClick(w, Qt::RightButton, {}, p);
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::instance()->notify(w, &e);
    QApplication::processEvents();
}

// Input as the window system hands it over: through the control's window, so the toolkit routes
// it as it routes a user's (a right press brings the context request after it, an open pop-up
// menu takes the mouse and the keys, keys go to the focused control).
inline void SystemMouse(QWidget* w, QPoint p, Qt::MouseButton b, bool press)
{
    if (!Reachable(w, p))
        return;
    QWidget* top = w->window();
    const QPoint at = w->mapTo(top, p);
    if (press)
        QTest::mousePress(top->windowHandle(), b, {}, at);
    else
        QTest::mouseRelease(top->windowHandle(), b, {}, at);
    QApplication::processEvents();
}

inline void SystemKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    if (!w || !w->window()->windowHandle())
        return;
    QTest::keyClick(w->window()->windowHandle(), key, mods);
    QApplication::processEvents();
}

// A key as the user types it: to the window that has the keyboard now.
inline void KeyToFocusWindow(Qt::Key key)
{
    QWindow* w = QGuiApplication::focusWindow();
    if (!w) {
        ADD_FAILURE() << "no window has the keyboard";
        return;
    }
    QTest::keyClick(w, key);
    QApplication::processEvents();
}

// Types key at the keyboard that should close the modal box w, and leaves the rest to the box's
// own event loop: events pumped here could delete a box that frees itself on closing before its
// call has read the answer. A box that stays fails and is closed, so its call returns.
inline void KeyClosingBox(QWidget* box, Qt::Key key)
{
    QWindow* w = QGuiApplication::focusWindow();
    if (!w) {
        ADD_FAILURE() << "no window has the keyboard";
        box->close();
        return;
    }
    // As the window system hands a key over, without QTest's event pumping.
    const QString text = key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r")
                         : key == Qt::Key_Escape                       ? QStringLiteral("\x1b")
                                                                       : QString();
    for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(t, key, Qt::NoModifier, text);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QApplication::instance()->notify(w, &e);
    }
    QTimer::singleShot(0, [b = QPointer<QWidget>(box), key] {
        if (b && b->isVisible()) {
            ADD_FAILURE() << "the box stayed after key " << key;
            b->close();
        }
    });
}

// Types key at the keyboard once box() is up (for a modal box: before its call returns) and
// expects the box to close; a box that stays is closed after the failure, so the call returns.
inline void KeyWhenShown(std::function<QWidget*()> box, Qt::Key key)
{
    QTimer::singleShot(0, [box, key] {
        QPointer<QWidget> w;
        pumpUntil(
            [&] {
                w = box();
                return w && w->isVisible() && w->isActiveWindow();
            },
            5000);
        if (!w) {
            ADD_FAILURE() << "the box did not show";
            return;
        }
        EXPECT_TRUE(w->isActiveWindow()) << "the box does not have the keyboard";
        KeyClosingBox(w, key);
    });
}

// A click in the middle of a button or on a box's indicator.
inline void ClickControl(QWidget* w, Qt::KeyboardModifiers mods = {})
{
    if (w)
        ClickAt(w, ClickPoint(w), Qt::LeftButton, mods);
}

// A click at a control's position, its own events only: for a control of a modal box clicked from
// the box's own event loop (e.g. in an onModal action), where pumping could delete a box that frees
// itself on closing before its call has read the answer; and for a case that looks at what the
// click left before the replies it asked for are handled.
inline void ClickEventsOnly(QWidget* w)
{
    if (!w || !Reachable(w, ClickPoint(w)))
        return;
    QTest::mouseClick(w, Qt::LeftButton, {}, ClickPoint(w));
}

inline void Drag(QWidget* w, QPoint from, QPoint to, Qt::MouseButton b = Qt::LeftButton)
{
    if (!Reachable(w, from))
        return;
    QTest::mousePress(w, b, {}, from);
    QApplication::processEvents();
    QTest::mouseMove(w, to);
    QApplication::processEvents();
    QTest::mouseRelease(w, b, {}, to);
    QApplication::processEvents();
}

// Turns the wheel over p on w: positive notches away from the user (up), negative towards.
inline void Wheel(QWidget* w, QPoint p, int notches, Qt::KeyboardModifiers mods = {})
{
    if (!Reachable(w, p))
        return;
    QWheelEvent e(QPointF(p), QPointF(w->mapToGlobal(p)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::instance()->notify(w, &e);
    QApplication::processEvents();
}

// Points at an item of a menu that shows and clicks it where the menu draws it.
inline void ClickMenuItem(QMenu* menu, QAction* item)
{
    const QPoint p = menu && item ? menu->actionGeometry(item).center() : QPoint();
    if (!Reachable(menu, p))
        return;
    QMouseEvent hover(QEvent::MouseMove, QPointF(p), QPointF(menu->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&hover);
    QApplication::instance()->notify(menu, &hover);
    QTest::mousePress(menu, Qt::LeftButton, {}, p);
    QTest::mouseRelease(menu, Qt::LeftButton, {}, p);
    QApplication::processEvents();
}

// Keys typed into a control that has the focus.
inline void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    if (w && !w->hasFocus())
        w->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w, key, mods);
    QApplication::processEvents();
}

// Types text into a box (replacing what it holds), then Enter unless told otherwise.
inline void TypeInto(QLineEdit* box, const QString& text, bool enter = true)
{
    if (!Reachable(box, box ? box->rect().center() : QPoint()))
        return;
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    QTest::keyClicks(box, text);
    if (enter)
        QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
}

// Puts the text on the clipboard and pastes it over the box's text with Ctrl+V, as a user does.
inline void PasteInto(QLineEdit* box, const QString& text)
{
    if (!Reachable(box, box ? box->rect().center() : QPoint()))
        return;
    QGuiApplication::clipboard()->setText(text);
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
}

// The window system's close of a top-level window (its title bar's button, Alt+F4): the window
// gets its close event and may refuse it. True when the window went within ms.
inline bool CloseLikeUser(QWidget* w, int ms = 20000)
{
    if (!w || !w->windowHandle()) {
        ADD_FAILURE() << "no window to close";
        return false;
    }
    w->windowHandle()->close();
    QPointer<QWidget> guard(w);
    return pumpUntil([guard] { return !guard || !guard->isVisible(); }, ms);
}

// For a program that runs its own event loop: once the loop runs, `user` acts on the shown
// window; then, once `idle` holds (no request running), the window system closes the window.
// The loop is ended in any case (also when the window never shows or refuses to close), so that
// the program returns and a test fails instead of hanging. `closed` tells whether the close went
// through.
inline void ActThenCloseInLoop(QWidget* w, std::function<void()> user, std::function<bool()> idle, bool* closed)
{
    *closed = false;
    QTimer::singleShot(0, w, [w, user = std::move(user), idle = std::move(idle), closed] {
        if (!pumpUntil([w] { return w->isVisible(); }, 10000)) {
            ADD_FAILURE() << "the window never showed";
            QCoreApplication::quit();
            return;
        }
        user();
        if (idle && !pumpUntil(idle, 30000))
            ADD_FAILURE() << "still busy at the close";
        *closed = CloseLikeUser(w);
        QCoreApplication::quit();
    });
}

} // namespace qv::testsupport
