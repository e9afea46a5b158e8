#pragma once
// What the start-up side-by-side programs share: one start as a new user (fresh folders, the
// offscreen platform, the start-up probe reporting on a pipe), the programs' folder and the median
// of the repeats.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qvstartup {

// The folder of this program, where the measured programs are built beside it.
inline std::string binDir()
{
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return ".";
    std::string path(buf.data(), static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// A new user for one start: a fresh home folder (removed with it) and the pipe the probe reports
// the first dialog's paint on.
class FreshUser {
public:
    explicit FreshUser(std::string folderTemplate) : home_(std::move(folderTemplate))
    {
        if (!mkdtemp(home_.data()))
            home_.clear();
        else if (pipe(fds_) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~FreshUser()
    {
        closeFd(fds_[0]);
        closeFd(fds_[1]);
        if (!home_.empty())
            nftw(home_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    FreshUser(const FreshUser&) = delete;
    FreshUser& operator=(const FreshUser&) = delete;

    bool ok() const { return !home_.empty() && fds_[0] >= 0; }
    const std::string& home() const { return home_; }

    // This process's environment with the user's folders, the offscreen platform and the probe in
    // place of its own; with `settingsInHome`, the programs' settings store in the home folder too.
    std::vector<std::string> environment(bool settingsInHome) const
    {
        std::vector<std::string> env;
        const auto replaced = [](const char* v) {
            for (const char* name :
                 {"HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "QV_SETTINGS_DIR=", "QV_BUS_DIR=",
                  "QT_QPA_PLATFORM=", "QT_FONT_DPI=", "QT_QPA_GENERIC_PLUGINS=", "QT_PLUGIN_PATH=", "QV_PROBE_FD="})
                if (std::strncmp(v, name, std::strlen(name)) == 0)
                    return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!replaced(*e))
                env.emplace_back(*e);
        const char* fontDpi = std::getenv("QT_FONT_DPI");
        env.push_back("HOME=" + home_);
        env.push_back("XDG_CONFIG_HOME=" + home_ + "/.config");
        env.push_back("XDG_RUNTIME_DIR=" + home_);
        if (settingsInHome)
            env.push_back("QV_SETTINGS_DIR=" + home_ + "/settings");
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back(std::string("QT_FONT_DPI=") + (fontDpi ? fontDpi : "96"));
        env.push_back("QT_QPA_GENERIC_PLUGINS=qvstartupprobe");
        env.push_back(std::string("QT_PLUGIN_PATH=") + QV_PROBE_PLUGIN_DIR);
        env.push_back("QV_PROBE_FD=" + std::to_string(fds_[1]));
        return env;
    }

    // The program's start with the environment: argv[0] is the program; its pid, or -1. The pipe's
    // writing end is the program's alone from here on.
    pid_t start(std::vector<std::string> argv, std::vector<std::string> env, const posix_spawnattr_t* attr = nullptr)
    {
        std::vector<char*> envp, args;
        for (std::string& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = 0;
        const bool started = posix_spawn(&pid, args[0], nullptr, attr, args.data(), envp.data()) == 0;
        closeFd(fds_[1]);
        return started ? pid : -1;
    }

    // Whether the probe reported a dialog on the screen within ms.
    bool shown(int ms)
    {
        pollfd p{fds_[0], POLLIN, 0};
        char line[16] = {};
        return poll(&p, 1, ms) > 0 && read(fds_[0], line, sizeof line - 1) > 0 && std::strncmp(line, "shown", 5) == 0;
    }

private:
    static void closeFd(int& fd)
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    std::string home_;
    int fds_[2] = {-1, -1};
};

} // namespace qvstartup
