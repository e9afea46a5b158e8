#pragma once
// A program whose memory holds the session's login (its password included) keeps that memory
// out of core dumps and out of other processes' reach, as the desktop's key agents do: no core
// file is written, and no process of the same user attaches a debugger or reads its memory.
//
// Such a process also hides its program file from its peers, and the message bus names an asking
// process by that file: while a question of this process is under way, it lets its peers see it.

namespace qv {

// Marks this process private (from now until it ends). False when the system refused.
bool KeepMemoryPrivate();
// Whether the process is private now.
bool MemoryPrivate();

// While one lives the process is not private, if it was; the last one to end makes it private
// again. Any thread.
class ScopedSeenByPeers {
public:
    ScopedSeenByPeers();
    ~ScopedSeenByPeers();
    ScopedSeenByPeers(const ScopedSeenByPeers&) = delete;
    ScopedSeenByPeers& operator=(const ScopedSeenByPeers&) = delete;
};

} // namespace qv
