// The run command's first seconds side by side in one run: scripts/run-suite.sh (the test server,
// the file server, the programs' settings, then the main program) from its start to the login
// dialog on the screen, against the main program alone from its start to the same dialog. Each
// start has fresh state, settings and user folders on the offscreen platform; the start-up probe
// ends the main program at the dialog's first paint, and the run then stops its servers. The run
// goes into a network namespace of its own when the machine allows one, so that a server already
// on the service's ports does not meet it. Printed: the median of the repeats' wall-time ratios.
#include "bench/ResultLine.h"

#include "ProbeStart.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <vector>

namespace {

using qvstartup::median;

// Waits for a child, killing its process group after a while.
void reap(pid_t pid)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            return;
        }
        const timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
}

// Seconds from the start of argv (in a new process group, with a fresh user's folders) to the
// probe's report of a dialog on the screen; negative when none came.
double untilDialog(std::vector<std::string> argv)
{
    qvstartup::FreshUser user("/tmp/qvrunloginXXXXXX");
    if (!user.ok())
        return -1;
    for (std::string& a : argv)
        if (a == "@STATE@")
            a = user.home() + "/state";
    std::vector<std::string> env = user.environment(true);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    double seconds = -1;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = user.start(std::move(argv), std::move(env), &attr);
    posix_spawnattr_destroy(&attr);
    if (pid > 0) {
        if (user.shown(120000))
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        else
            kill(-pid, SIGTERM);
        reap(pid);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string dir = qvstartup::binDir();
    const std::string script = QV_SOURCE_DIR "/scripts/run-suite.sh";
    std::vector<std::string> run = {"/bin/bash", script, dir, "@STATE@"};
    const bool ownNetwork = std::system("unshare -rn sh -c 'ip link set lo up' >/dev/null 2>&1") == 0;
    if (ownNetwork)
        run = {"/usr/bin/unshare",
               "-rn",
               "/bin/sh",
               "-c",
               "ip link set lo up && exec /bin/bash \"$0\" \"$1\" \"$2\"",
               script,
               dir,
               "@STATE@"};
    std::vector<double> ratios, runs, alone;
    for (int r = 0; r < repeats; ++r) {
        const double a = untilDialog({dir + "/quorvel"});
        const double s = untilDialog(run);
        if (a <= 0 || s <= 0) {
            std::fprintf(stderr, "no login dialog shown by %s\n", a <= 0 ? "the main program" : "the run command");
            return 1;
        }
        ratios.push_back(s / a);
        runs.push_back(s);
        alone.push_back(a);
    }
    std::printf("run command to the login dialog / the main program alone, wall time: %.2fx  (%.0f ms / %.0f ms)%s\n",
                median(ratios), median(runs) * 1e3, median(alone) * 1e3,
                ownNetwork ? "" : "  (on the machine's own ports)");
    qvbench::ResultLine("runlogin")
        .add("median", median(ratios))
        .add("ours_ms", median(runs) * 1e3)
        .add("ref_ms", median(alone) * 1e3)
        .print();
    return 0;
}
