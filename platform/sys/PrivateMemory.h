#pragma once
// A program whose memory holds the session's login (its password included) keeps that memory
// out of core dumps and out of other processes' reach, as the desktop's key agents do: no core
// file is written, and no process of the same user attaches a debugger or reads its memory.
//
// The lock is for good: nothing the program does later lifts it. The kernel checks access when
// /proc/<pid>/mem is opened, so a moment without it would let a peer in for the rest of the run.
// The programs take it before anything else of theirs runs (apps/LockAtStart.cpp, linked into each).

namespace qv {

// Marks this process private (from now until it ends). False when the system refused.
bool KeepMemoryPrivate();
// Whether the process is private now.
bool MemoryPrivate();

} // namespace qv
