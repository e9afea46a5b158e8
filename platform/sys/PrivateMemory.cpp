#include "platform/sys/PrivateMemory.h"

#include <mutex>

#include <sys/prctl.h>

namespace qv {

namespace {

std::mutex g_lock;
bool g_private = false; // asked for by the program
int g_seen = 0;         // ScopedSeenByPeers alive

bool setDumpable(bool on) { return ::prctl(PR_SET_DUMPABLE, on ? 1 : 0, 0, 0, 0) == 0; }

} // namespace

bool KeepMemoryPrivate()
{
    const std::lock_guard<std::mutex> hold(g_lock);
    g_private = true;
    return g_seen > 0 || setDumpable(false);
}

bool MemoryPrivate() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0; }

ScopedSeenByPeers::ScopedSeenByPeers()
{
    const std::lock_guard<std::mutex> hold(g_lock);
    if (g_seen++ == 0 && g_private)
        setDumpable(true);
}

ScopedSeenByPeers::~ScopedSeenByPeers()
{
    const std::lock_guard<std::mutex> hold(g_lock);
    if (--g_seen == 0 && g_private)
        setDumpable(false);
}

} // namespace qv
