// Start-up side by side in one run: the main program from its start to the login dialog on the
// screen, against a bare Qt program showing one dialog. Each start runs as a new user (fresh
// settings, message and runtime folders) on the offscreen platform; a probe plugin loaded
// through the environment ends the program at the dialog's first paint. Printed: the median of
// the repeats' ratios of processor time (user + system of the whole process, what a shared
// machine does not distort) and of wall time.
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Start {
    bool shown = false;
    double cpu = 0, wall = 0; // seconds
};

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

// One start of program with args in a fresh user's folders, up to its first dialog.
Start startOnce(const std::string& program, const std::vector<std::string>& args)
{
    Start s;
    char folder[] = "/tmp/qvstartXXXXXX";
    if (!mkdtemp(folder))
        return s;
    const std::string home = folder;
    int fds[2];
    if (pipe(fds) != 0)
        return s;
    std::vector<std::string> env;
    const auto replaced = [](const std::string& v) {
        for (const char* name :
             {"HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "QV_SETTINGS_DIR=", "QV_BUS_DIR=", "QT_QPA_PLATFORM=",
              "QT_FONT_DPI=", "QT_QPA_GENERIC_PLUGINS=", "QT_PLUGIN_PATH=", "QV_PROBE_FD="})
            if (v.rfind(name, 0) == 0)
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e))
            env.emplace_back(*e);
    const char* fontDpi = std::getenv("QT_FONT_DPI");
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.push_back("XDG_RUNTIME_DIR=" + home);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back(std::string("QT_FONT_DPI=") + (fontDpi ? fontDpi : "96"));
    env.push_back("QT_QPA_GENERIC_PLUGINS=qvstartupprobe");
    env.push_back(std::string("QT_PLUGIN_PATH=") + QV_PROBE_PLUGIN_DIR);
    env.push_back("QV_PROBE_FD=" + std::to_string(fds[1]));
    std::vector<char*> envp, argv;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        close(fds[0]);
        close(fds[1]);
        return s;
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char line[16] = {};
    if (poll(&p, 1, 60000) > 0 && read(fds[0], line, sizeof line - 1) > 0 && std::strncmp(line, "shown", 5) == 0) {
        s.shown = true;
        s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } else {
        kill(pid, SIGKILL);
    }
    close(fds[0]);
    int status = 0;
    rusage use{};
    while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {}
    s.cpu =
        double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
    nftw(folder, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string dir = binDir();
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
