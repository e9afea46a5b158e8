// Start-up side by side in one run: the main program from its start to the login dialog on the
// screen, against a bare Qt program showing one dialog. Each start runs as a new user (fresh
// settings, message and runtime folders) on the offscreen platform; a probe plugin loaded
// through the environment ends the program at the dialog's first paint. Printed: the median of
// the repeats' ratios of processor time (user + system of the whole process, what a shared
// machine does not distort) and of wall time.
#include "ProbeStart.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

using qvstartup::median;

struct Start {
    bool shown = false;
    double cpu = 0, wall = 0; // seconds
};

// One start of program with args in a fresh user's folders, up to its first dialog.
Start startOnce(const std::string& program, const std::vector<std::string>& args)
{
    Start s;
    qvstartup::FreshUser user("/tmp/qvstartXXXXXX");
    if (!user.ok())
        return s;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = user.environment(false);

    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = user.start(std::move(argv), std::move(env));
    if (pid < 0)
        return s;
    if (user.shown(60000)) {
        s.shown = true;
        s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } else {
        kill(pid, SIGKILL);
    }
    int status = 0;
    rusage use{};
    while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {}
    s.cpu =
        double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string dir = qvstartup::binDir();
    const std::string main = dir + "/quorvel", bare = dir + "/qv_bare_dialog";
    std::vector<double> cpuRatio, wallRatio, mainCpu, bareCpu, mainWall, bareWall;
    for (int r = 0; r < repeats; ++r) {
        const Start b = startOnce(bare, {});
        const Start m = startOnce(main, {});
        if (!b.shown || !m.shown) {
            std::fprintf(stderr, "no dialog shown by %s\n", b.shown ? "quorvel" : "qv_bare_dialog");
            return 1;
        }
        cpuRatio.push_back(m.cpu / b.cpu);
        wallRatio.push_back(m.wall / b.wall);
        mainCpu.push_back(m.cpu);
        bareCpu.push_back(b.cpu);
        mainWall.push_back(m.wall);
        bareWall.push_back(b.wall);
    }
    std::printf("start-up to the login dialog / bare Qt dialog, processor time: %.2fx  (%.0f ms / %.0f ms)\n",
                median(cpuRatio), median(mainCpu) * 1e3, median(bareCpu) * 1e3);
    std::printf("start-up to the login dialog / bare Qt dialog, wall time:      %.2fx  (%.0f ms / %.0f ms)\n",
                median(wallRatio), median(mainWall) * 1e3, median(bareWall) * 1e3);
    return 0;
}
