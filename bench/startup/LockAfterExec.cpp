// How long each program is open to its peers after its start: from just before its exec to the
// first moment another process of the user (without the right to trace every process, as a user
// who is not root) can no longer open its memory. Only the loader's work should lie in between:
// the programs make themselves private before any library initialiser runs (apps/LockAtStart.cpp).
// Each start has fresh user folders on the offscreen platform and is killed once it is private. On
// a busy machine the window grows with the wait for a processor (the loader's own work is shown
// by LD_DEBUG=statistics).
// Printed: the median and the largest window of the repeats, in milliseconds, per program.
#include "bench/ResultLine.h"

#include "ProbeStart.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool setTraceRight(bool on)
{
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &head, data) != 0)
        return false;
    const unsigned bit = 1u << CAP_SYS_PTRACE;
    data[0].effective = on ? (data[0].effective | (data[0].permitted & bit)) : (data[0].effective & ~bit);
    return syscall(SYS_capset, &head, data) == 0;
}

// Milliseconds from just before the exec to the first refused open of the program's memory;
// negative when it did not start or stayed open for 10 s.
double openWindow(const std::string& program)
{
    qvstartup::FreshUser user("/tmp/qvlockXXXXXX");
    if (!user.ok())
        return -1;
    std::vector<std::string> env = user.environment(true);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    void* shared =
        mmap(nullptr, sizeof(std::atomic<double>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return -1;
    auto* execAt = new (shared) std::atomic<double>(0);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // As a user's program: without the right to trace every process, which would keep the
        // poller out whatever the program does.
        prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0);
        execAt->store(nowMs());
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    double window = -1;
    if (pid > 0) {
        const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
        setTraceRight(false);
        // Refused before the exec too (the child still holds the right this process gave up):
        // the window opens with the first open that succeeds.
        bool opened = false;
        for (;;) {
            const int fd = open(mem.c_str(), O_RDONLY | O_CLOEXEC);
            const double t = nowMs();
            if (fd >= 0) {
                close(fd);
                opened = true;
            } else if (opened) {
                window = t - execAt->load();
                break;
            }
            if (execAt->load() > 0 && t - execAt->load() > 10000)
                break;
            sched_yield(); // the program starting needs the processor more
        }
        setTraceRight(true);
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    munmap(shared, sizeof(std::atomic<double>));
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string bin = QV_BIN_DIR;
    std::printf("From exec to private (ms), %d starts each, without the right to trace every process:\n", repeats);
    for (const char* name : {"quorvel", "qvsmlton", "qvscreen", "xkviewer", "qvadviser", "qvreader"}) {
        std::vector<double> windows;
        for (int i = 0; i < repeats; ++i)
            if (const double w = openWindow(bin + "/" + name); w >= 0)
                windows.push_back(w);
        if (windows.empty()) {
            std::printf("  %-10s did not start\n", name);
            continue;
        }
        const double largest = *std::max_element(windows.begin(), windows.end());
        const double middle = qvstartup::median(windows);
        std::printf("  %-10s median %.2f  largest %.2f\n", name, middle, largest);
        qvbench::ResultLine("lock after exec " + std::string(name))
            .add("median_ms", middle)
            .add("max_ms", largest)
            .print();
    }
    return 0;
}
