#pragma once
// What another process of the user can do to a process: attach to it as a debugger does (and so
// read its memory, or write a core file of it). A test running as root holds the right to trace
// every process; the checks here run without it, as a user who is not root does. Header only.
#include <QtGlobal>

#include <cerrno>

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

// While one lives the calling thread acts as a program of a user who is not root: it cannot look
// into a private process of that user (one started WithoutTraceRight).
class ScopedNoTraceRight {
public:
    ScopedNoTraceRight() { peeraccess::setTraceRight(false); }
    ~ScopedNoTraceRight() { peeraccess::setTraceRight(true); }
    ScopedNoTraceRight(const ScopedNoTraceRight&) = delete;
    ScopedNoTraceRight& operator=(const ScopedNoTraceRight&) = delete;
};

} // namespace qv::testsupport
