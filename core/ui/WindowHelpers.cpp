/*
 * Takes the single-instance lock or brings the running copy's window forward, and reads the
 * primary screen's usable area.
 */
#include "core/ui/WindowHelpers.h"

#include "platform/ipc/Bus.h"

#include <QGuiApplication>
#include <QScreen>

namespace qv {

TInstanceCheck CheckSingleInstance(std::unique_ptr<SingleInstance>& holder, QString* error, const QString& lockName,
                                   const QString& caption)
{
    auto guard = std::make_unique<SingleInstance>(lockName);
    switch (guard->TryLock(error)) {
    case InstanceLock::Acquired:
        // The holder changes only here; on the other outcomes it keeps its old value and the guard
        // ends with this call.
        holder = std::move(guard);
        return TInstanceCheck::OnlyCopy;
    case InstanceLock::BusUnusable:
        return TInstanceCheck::BusUnusable;
    case InstanceLock::Running:
        break;
    }
    // A copy still starting has no window yet: nothing to bring forward.
    for (const BusWindow& w : FindWindows(QString(), caption)) {
        // Compared again here, so that only a window with exactly this caption is raised.
        if (w.caption == caption) {
            BringWindowToFront(w, true);
            break;
        }
    }
    return TInstanceCheck::OtherCopyRuns;
}

WorkArea GetWorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect r = screen->availableGeometry();
    return WorkArea{r.x(), r.y(), r.width(), r.height()};
}

} // namespace qv
