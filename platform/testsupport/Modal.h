#pragma once
// Acting on a modal window that a click is about to open: the action is armed before the click and
// runs from the modal window's own event loop once the window shows (polled, no fixed wait).
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace qv::testsupport {

// Runs act on the next shown modal window of type T that `wanted` accepts (any by default); fails
// the test when none shows within 20 seconds.
template <class T>
void onModal(std::function<void(T*)> act, std::function<bool(T*)> wanted = {})
{
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act, wanted] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool found = w && w->isVisible() && (!wanted || wanted(w));
        if (!found && waited->elapsed() < 20000)
            return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (!found) {
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className();
            return;
        }
        act(w);
    });
    timer->start(10);
}

} // namespace qv::testsupport
