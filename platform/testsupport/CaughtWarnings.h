#pragma once
// The Qt warnings any thread reports while an object of this lives, kept instead of printed.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <utility>

namespace qv::testsupport {

struct CaughtWarnings {
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        if (type != QtWarningMsg)
            return;
        std::lock_guard lock(mutex());
        lines() << msg;
    }
    QtMessageHandler previous = qInstallMessageHandler(handler);
    ~CaughtWarnings() { qInstallMessageHandler(previous); }
    // The warnings so far, which are then forgotten.
    QStringList taken() const
    {
        std::lock_guard lock(mutex());
        return std::exchange(lines(), {});
    }
};

} // namespace qv::testsupport
