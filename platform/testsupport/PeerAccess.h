#pragma once
// What another process of the user can do to a process: attach to it as a debugger does (and so
// read its memory, or write a core file of it). A test running as root holds the right to trace
// every process; the checks here run without it, as a user who is not root does. Header only.
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <new>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::testsupport {

namespace peeraccess {
// Takes the right to trace every process out of the calling thread's effective set, or gives it
// back (it stays permitted). True when done.
inline bool setTraceRight(bool on)
{
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &head, data) != 0)
        return false;
    const unsigned bit = 1u << CAP_SYS_PTRACE;
    if (on && (data[0].permitted & bit))
        data[0].effective |= bit;
    else if (!on)
        data[0].effective &= ~bit;
    return ::syscall(SYS_capset, &head, data) == 0;
}
} // namespace peeraccess

// Whether a process of the same user without that right may attach to the process.
inline bool ReadableByPeers(qint64 pid)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (!peeraccess::setTraceRight(false))
            ::_exit(2);
        // Seizing does not stop the process; this one's end lets it go again.
        ::_exit(::ptrace(PTRACE_SEIZE, pid_t(pid), nullptr, nullptr) == 0 ? 0 : 1);
    }
    if (child < 0)
        return true;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return true;
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// For a program started from the test (QProcess's child modifier): it runs without the right to
// trace every process, as the user's programs do.
inline void WithoutTraceRight() { ::prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0); }

// While one lives, every program this process starts through fork() (as the suite's own starters
// do, in whichever thread) runs without the right to trace every process, as the user's programs
// do: a process of the user without it can then reach them as it reaches another of the user's.
class ScopedStartsWithoutTraceRight {
public:
    ScopedStartsWithoutTraceRight()
    {
        static const bool registered = ::pthread_atfork(nullptr, nullptr, [] {
                                           if (active().load())
                                               WithoutTraceRight();
                                       }) == 0;
        (void)registered;
        active() = true;
    }
    ~ScopedStartsWithoutTraceRight() { active() = false; }
    ScopedStartsWithoutTraceRight(const ScopedStartsWithoutTraceRight&) = delete;
    ScopedStartsWithoutTraceRight& operator=(const ScopedStartsWithoutTraceRight&) = delete;

private:
    static std::atomic<bool>& active()
    {
        static std::atomic<bool> on{false};
        return on;
    }
};

// While one lives the calling thread acts as a program of a user who is not root: it cannot look
// into a private process of that user (one started WithoutTraceRight).
class ScopedNoTraceRight {
public:
    ScopedNoTraceRight() { peeraccess::setTraceRight(false); }
    ~ScopedNoTraceRight() { peeraccess::setTraceRight(true); }
    ScopedNoTraceRight(const ScopedNoTraceRight&) = delete;
    ScopedNoTraceRight& operator=(const ScopedNoTraceRight&) = delete;
};

// A process of the same user without that right that keeps trying, as fast as it can, to open
// the memory of each process it was given and to attach to it, from the moment it is given until
// the intruder ends. It counts every time it got in.
class MemoryIntruder {
public:
    static constexpr int kMaxTargets = 16;

    MemoryIntruder()
    {
        void* m = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return;
        shared_ = new (m) Shared;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls safe after a fork from here on.
            if (!peeraccess::setTraceRight(false))
                ::_exit(2);
            char path[40];
            while (!shared_->stop.load()) {
                const int n = shared_->count.load();
                for (int i = 0; i < n; ++i) {
                    const pid_t pid = shared_->pids[i].load();
                    if (!procMemPath(path, pid))
                        continue;
                    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
                    if (fd >= 0) {
                        shared_->hits[i].fetch_add(1);
                        ::close(fd);
                    }
                    if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0) {
                        shared_->hits[i].fetch_add(1);
                        // Let it go again: a traced process would stop at its next signal.
                        int status = 0;
                        if (::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0 &&
                            ::waitpid(pid, &status, __WALL) == pid)
                            ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
                    }
                    shared_->tries[i].fetch_add(1);
                }
            }
            ::_exit(0);
        }
    }
    ~MemoryIntruder()
    {
        Stop();
        if (shared_)
            ::munmap(shared_, sizeof(Shared));
    }
    MemoryIntruder(const MemoryIntruder&) = delete;
    MemoryIntruder& operator=(const MemoryIntruder&) = delete;

    bool IsRunning() const { return shared_ && pid_ > 0; }
    // Tries this process from now on; its index.
    int Add(qint64 pid)
    {
        const int i = shared_->count.load();
        if (i >= kMaxTargets)
            return -1;
        shared_->pids[i].store(pid_t(pid));
        shared_->count.store(i + 1);
        return i;
    }
    int Hits(int i) const { return shared_->hits[i].load(); }
    long Tries(int i) const { return shared_->tries[i].load(); }
    void Stop()
    {
        if (!IsRunning())
            return;
        shared_->stop.store(true);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
    }

private:
    struct Shared {
        std::atomic<bool> stop{false};
        std::atomic<int> count{0};
        std::atomic<pid_t> pids[kMaxTargets];
        std::atomic<int> hits[kMaxTargets];
        std::atomic<long> tries[kMaxTargets];
    };
    // "/proc/<pid>/mem" without the library's formatting.
    static bool procMemPath(char (&out)[40], pid_t pid)
    {
        if (pid <= 0)
            return false;
        char digits[16];
        int n = 0;
        for (unsigned v = unsigned(pid); v; v /= 10)
            digits[n++] = char('0' + v % 10);
        int at = 0;
        for (const char c : {'/', 'p', 'r', 'o', 'c', '/'})
            out[at++] = c;
        while (n)
            out[at++] = digits[--n];
        for (const char c : {'/', 'm', 'e', 'm', '\0'})
            out[at++] = c;
        return true;
    }

    Shared* shared_ = nullptr; // shared with the intruder
    pid_t pid_ = -1;
};

} // namespace qv::testsupport
