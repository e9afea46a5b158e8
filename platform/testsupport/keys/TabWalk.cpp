/*
 * Drives and inspects keyboard focus through real key events instead of setting the focus
 * directly. TypeKey sends each key to the window that has the keyboard, and TabTo and
 * ForEachTabStop build their walks on it, so a window must be active first (TakeKeyboard).
 * IsTabStop is the shared test behind the functions that look for stops without typing.
 */
#include "platform/testsupport/keys/TabWalk.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace qv::testsupport {

bool TakeKeyboard(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void TypeKey(Qt::Key key, Qt::KeyboardModifiers mods)
{
    // The key goes to the window, not to a widget, so Qt picks the receiver and moves the focus as
    // it does for a user.
    QWindow* w = QGuiApplication::focusWindow();
    if (!w) {
        ADD_FAILURE() << "no window has the keyboard";
        return;
    }
    QTest::keyClick(w, key, mods);
    QApplication::processEvents();
}

bool TabTo(QWidget* target, bool back, int limit)
{
    for (int i = 0; i < limit; ++i) {
        if (QApplication::focusWidget() == target)
            return true;
        TypeKey(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    }
    // The loop looks before each press, so the last press still needs its own look.
    return QApplication::focusWidget() == target;
}

bool IsTabStop(const QWidget* c)
{
    return c->isVisible() && c->isEnabled() && !c->focusProxy() && (c->focusPolicy() & Qt::TabFocus);
}

QList<QWidget*> TabStopsOf(QWidget* window)
{
    window = window->window();
    QList<QWidget*> out;
    // The focus chain is a ring, so the walk ends when it is back at the window itself.
    for (QWidget* c = window->nextInFocusChain(); c && c != window; c = c->nextInFocusChain())
        if (c->window() == window && IsTabStop(c) && !out.contains(c))
            out << c;
    return out;
}

bool TabStopsBesides(QWidget* w)
{
    for (QWidget* c : w->window()->findChildren<QWidget*>())
        if (c != w && IsTabStop(c))
            return true;
    return false;
}

QList<QPushButton*> OwnPushButtons(QWidget* window, bool shownOnly)
{
    QList<QPushButton*> out;
    // findChildren also descends into dialogs parented to this window, hence the window() check.
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->window() == window && (!shownOnly || b->isVisible()))
            out << b;
    return out;
}

bool ForEachTabStop(const std::function<void(QWidget*)>& at, int limit, QWidget* window)
{
    QWidget* first = QApplication::focusWidget();
    if (!first)
        return false;
    if (window && first->window() != window)
        return true;
    QWidget* const home = first->window();
    QList<QWidget*> seen;
    for (int i = 0; i < limit; ++i) {
        QWidget* w = QApplication::focusWidget();
        if (!w)
            return false;
        // The first pass starts on first, so only later passes count as a completed round.
        if (w->window() != home || (i > 0 && w == first))
            break;
        if (!seen.contains(w)) {
            seen << w;
            at(w);
        }
        // Tab leaves from wherever at left the focus, so a callback that moves it changes the
        // round.
        TypeKey(Qt::Key_Tab);
    }
    return true;
}

QString StopName(const QWidget* w)
{
    return !w                          ? QStringLiteral("nothing")
           : w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                       : QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
}

} // namespace qv::testsupport
