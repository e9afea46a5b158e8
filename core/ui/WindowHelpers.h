#pragma once
// The window-bound system helpers: the single-instance guard run first at start-up and the
// desktop work area. (Waiting with messages is qv::WaitWithMessages of platform/forms.)

#include "core/system/SysHelpers.h"

#include <QString>

#include <memory>

namespace qv {

class SingleInstance;

inline constexpr const char* kInstanceLockName = "Quorvel2";
inline constexpr const char* kMainWindowCaption = "Quorvel[Version 4.75]";

enum class TInstanceCheck { OnlyCopy, OtherCopyRuns, BusUnusable };

// OnlyCopy when this is the only running copy; `holder` keeps the lock for the whole run.
// OtherCopyRuns: the running copy's window (found by its exact caption) has been brought to the
// front, restored when minimised; the caller ends the program. BusUnusable: the folder of the
// lock and the message bus cannot be trusted or used; `error` says why, naming the folder, and
// the caller ends the program with an error.
TInstanceCheck CheckSingleInstance(std::unique_ptr<SingleInstance>& holder, QString* error = nullptr,
                                   const QString& lockName = QLatin1String(kInstanceLockName),
                                   const QString& caption = QLatin1String(kMainWindowCaption));

// The primary screen without the desktop's panels.
WorkArea GetWorkArea();

} // namespace qv
