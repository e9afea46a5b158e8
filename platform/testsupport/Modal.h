#pragma once
// Acting on a modal window that a click is about to open: the action is armed before the click and
// runs from the modal window's own event loop once the window shows (polled, no fixed wait).
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace qv::testsupport {

// Runs act on the next shown modal window of type T other than `besides` (a dialog that opens
// another one in turn); fails the test, naming the modal window there is, when none shows within
// 20 seconds.
template <class T>
void onModal(std::function<void(T*)> act, QWidget* besides = nullptr)
{
    QPointer<QWidget> other = besides;
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act, other] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool found = w && w->isVisible() && w != other.data();
        if (!found && waited->elapsed() < 20000)
            return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (!found) {
            QWidget* m = QApplication::activeModalWidget();
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " but "
                          << (m ? m->metaObject()->className() : "none");
            return;
        }
        act(w);
    });
    timer->start(10);
}

} // namespace qv::testsupport
