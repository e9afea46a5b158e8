#pragma once
// Kills a child process at a chosen write point of the file layer (platform/files: the generation's
// steps, record writes and the checked writer's steps), to see what a kill -9 at that moment
// leaves for the next start.
//
// forkKilledAt(n) forks: the child returns at once (inChild) with its write points counted from
// there, and the n-th one kills it with SIGKILL; a child that gets through must end with _exit.
// The parent waits for the child and learns how it ended and at which point it stopped. The
// child must not use the test framework's assertions: only the parent's checks count.

#include "platform/files/CheckedWriter.h"
#include "platform/files/FileGeneration.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

enum class ChildEnd { Killed, Finished, Failed };

struct KilledChild {
    bool inChild = false;
    ChildEnd end = ChildEnd::Failed;
    int points = 0; // write points the child passed (the last one killed it)
    std::string at; // the name of the last one
};

namespace detail {

struct KillCounter {
    int target;
    int count;
    char last[32];
};

// Shared with the children, so the parent reads where a child stopped.
inline KillCounter* killCounter()
{
    static KillCounter* c = [] {
        void* p = ::mmap(nullptr, sizeof(KillCounter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<KillCounter*>(p);
    }();
    return c;
}

inline void killAtTarget(const char* what)
{
    KillCounter* c = killCounter();
    ++c->count;
    std::strncpy(c->last, what, sizeof c->last - 1);
    c->last[sizeof c->last - 1] = 0;
    if (c->count == c->target)
        ::raise(SIGKILL);
}

} // namespace detail

inline KilledChild forkKilledAt(int n)
{
    KilledChild r;
    detail::KillCounter* c = detail::killCounter();
    if (!c)
        return r;
    c->target = n;
    c->count = 0;
    c->last[0] = 0;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        files::setWritePointHook(&detail::killAtTarget);
        // The checked writer's steps count too.
        setWriteFaultHook([](const QString&, WriteStep) {
            detail::killAtTarget("checked");
            return true;
        });
        r.inChild = true;
        return r;
    }
    if (pid < 0)
        return r;
    int status = 0;
    pid_t w;
    do
        w = ::waitpid(pid, &status, 0);
    while (w < 0 && errno == EINTR);
    if (w != pid)
        return r;
    r.points = c->count;
    r.at = c->last;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        r.end = ChildEnd::Killed;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        r.end = ChildEnd::Finished;
    return r;
}

// Runs `work` in a child killed at its n-th write point; the child's exit status is 0 when work
// returned true.
inline KilledChild runKilledAt(int n, const std::function<bool()>& work)
{
    KilledChild r = forkKilledAt(n);
    if (r.inChild)
        ::_exit(work() ? 0 : 1);
    return r;
}

} // namespace qv::test
