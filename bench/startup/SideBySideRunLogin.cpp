// The run command's first seconds side by side in one run: scripts/run-suite.sh (the test server,
// the file server, the programs' settings, then the main program) from its start to the login
// dialog on the screen, against the main program alone from its start to the same dialog. Each
// start has fresh state, settings and user folders on the offscreen platform; the start-up probe
// ends the main program at the dialog's first paint, and the run then stops its servers. The run
// goes into a network namespace of its own when the machine allows one, so that a server already
// on the service's ports does not meet it. Printed: the median of the repeats' wall-time ratios.
#include "bench/ResultLine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string binDir()
{
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return ".";
    std::string path(buf.data(), static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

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
    char folder[] = "/tmp/qvrunloginXXXXXX";
    if (!mkdtemp(folder))
        return -1;
    const std::string home = folder;
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const char* name :
             {"HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "QV_SETTINGS_DIR=", "QV_BUS_DIR=", "QT_QPA_PLATFORM=",
              "QT_FONT_DPI=", "QT_QPA_GENERIC_PLUGINS=", "QT_PLUGIN_PATH=", "QV_PROBE_FD="})
            replaced = replaced || std::strncmp(*e, name, std::strlen(name)) == 0;
        if (!replaced)
            env.emplace_back(*e);
    }
    const char* fontDpi = std::getenv("QT_FONT_DPI");
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.push_back("XDG_RUNTIME_DIR=" + home);
    env.push_back("QV_SETTINGS_DIR=" + home + "/settings");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back(std::string("QT_FONT_DPI=") + (fontDpi ? fontDpi : "96"));
    env.push_back("QT_QPA_GENERIC_PLUGINS=qvstartupprobe");
    env.push_back(std::string("QT_PLUGIN_PATH=") + QV_PROBE_PLUGIN_DIR);
    env.push_back("QV_PROBE_FD=" + std::to_string(fds[1]));
    for (std::string& a : argv)
        if (a == "@STATE@")
            a = home + "/state";
    std::vector<char*> envp, args;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    double seconds = -1;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, args[0], nullptr, &attr, args.data(), envp.data()) == 0;
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (started) {
        pollfd p{fds[0], POLLIN, 0};
        char line[16] = {};
        if (poll(&p, 1, 120000) > 0 && read(fds[0], line, sizeof line - 1) > 0 && std::strncmp(line, "shown", 5) == 0)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        else
            kill(-pid, SIGTERM);
        reap(pid);
    }
    close(fds[0]);
    nftw(folder, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string dir = binDir();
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
