#pragma once
// A process of the user after a secret handed to a program at its start, as an attacker of the
// same user would be: without the right to trace every process, it watches /proc from its own
// start for each new process of the test (every program the test starts inherits a mark in its
// environment) and, from that process's first moment until it is gone or private, reopens every
// /proc/<pid>/fd/<n> and takes what it can: a file read, a pipe copied with tee() (a read would
// take the bytes as well; the copy leaves the program nothing amiss), a socket peeked. Also bytes
// handed to this process itself, as a starter hands them. Header only.
#include "platform/sys/Process.h"
#include "platform/testsupport/PeerAccess.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::testsupport {

// Hands bytes to this process as a starter hands them to a program it starts (HandOverSocket):
// the variable names this process's copy of the program's end, and the ask of process `asker`
// is answered. Returns the handing (its Result()); invalid when the bytes cannot be handed.
inline std::unique_ptr<HandOverSocket> HandToThisProcess(const QByteArray& bytes, qint64 asker = ::getpid(),
                                                         int askBoundMs = HandOverSocket::kAskBoundMs)
{
    auto socket = std::make_unique<HandOverSocket>(bytes, askBoundMs);
    if (!socket->IsValid())
        return socket;
    const int mine = ::fcntl(socket->Variable().second.toInt(), F_DUPFD_CLOEXEC, 0);
    qputenv(HandOverSocket::kVariable, QByteArray::number(mine));
    socket->AnswerAskOf(asker);
    return socket;
}

class HandOffIntruder {
public:
    static constexpr const char* kMark = "QV_WATCHED_BY";

    explicit HandOffIntruder(QByteArray secret) : secret_(std::move(secret))
    {
        const QByteArray value =
            QByteArray::number(::getpid()) + '-' + QByteArray::number(QRandomGenerator::global()->generate());
        mark_ = std::string(kMark) + '=' + value.toStdString();
        qputenv(kMark, value);
        forEachPid([this](int pid) { before_.insert(pid); });
        thread_ = std::thread([this] { run(); });
    }
    ~HandOffIntruder()
    {
        Stop();
        qunsetenv(kMark);
    }
    HandOffIntruder(const HandOffIntruder&) = delete;
    HandOffIntruder& operator=(const HandOffIntruder&) = delete;

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // The programs of which it reopened a descriptor before they were gone or private.
    QList<qint64> Reached() const
    {
        std::lock_guard lock(mutex_);
        QList<qint64> out;
        for (const auto& [pid, t] : targets_)
            if (t.reached)
                out << pid;
        return out;
    }
    bool HasReached(qint64 pid) const { return Reached().contains(pid); }
    // Descriptors of those programs it reopened.
    long Reopened() const { return reopened_.load(); }
    // What it took from the descriptor the program's variable names as its handing.
    QByteArray TakenFromHanding(qint64 pid) const
    {
        std::lock_guard lock(mutex_);
        const auto it = targets_.find(int(pid));
        return it == targets_.end() ? QByteArray() : it->second.handing;
    }
    // Whether anything it took from any descriptor held the secret.
    bool GotSecret() const { return gotSecret_.load(); }

private:
    struct Target {
        int handedFd = -1;
        bool reached = false, done = false;
        QByteArray handing;
    };

    template <class F>
    static void forEachPid(F f)
    {
        DIR* d = ::opendir("/proc");
        if (!d)
            return;
        while (const dirent* e = ::readdir(d)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            if (pid > 0 && end && *end == '\0')
                f(int(pid));
        }
        ::closedir(d);
    }
    // The whole of a /proc file; false when it cannot be opened (gone, or private).
    static bool readProcFile(const std::string& path, std::string& out)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        out.clear();
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        ::close(fd);
        return n == 0;
    }

    void run()
    {
        peeraccess::setTraceRight(false); // this thread only: a process of a user who is not root
        int copy[2];
        if (::pipe2(copy, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        std::set<int> others; // new processes that are not the test's, or were private when found
        while (!stop_) {
            forEachPid([&](int pid) {
                int handedFd = -1;
                if (!before_.count(pid) && !others.count(pid) && isTarget(pid, others, handedFd))
                    intrude(pid, handedFd, copy);
            });
            std::this_thread::yield();
        }
        ::close(copy[0]);
        ::close(copy[1]);
    }
    // Whether the process is one of the test's still to try (its environment holds the mark). One
    // between its fork and its exec shows the environment it started with, so an unmarked one
    // that can be read is asked again later.
    bool isTarget(int pid, std::set<int>& others, int& handedFd)
    {
        {
            std::lock_guard lock(mutex_);
            if (const auto it = targets_.find(pid); it != targets_.end()) {
                handedFd = it->second.handedFd;
                return !it->second.done;
            }
        }
        std::string env;
        if (!readProcFile("/proc/" + std::to_string(pid) + "/environ", env)) {
            others.insert(pid);
            return false;
        }
        const std::string all = '\0' + env;
        if (all.find('\0' + mark_ + '\0') == std::string::npos)
            return false;
        const std::string handed = std::string(1, '\0') + HandOverSocket::kVariable + '=';
        if (const size_t at = all.find(handed); at != std::string::npos)
            handedFd = std::atoi(all.c_str() + at + handed.size());
        std::lock_guard lock(mutex_);
        targets_[pid].handedFd = handedFd;
        return true;
    }
    void intrude(int pid, int handedFd, const int (&copy)[2])
    {
        const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
        DIR* d = ::opendir(dir.c_str());
        if (!d) {
            std::lock_guard lock(mutex_);
            targets_[pid].done = true; // gone
            return;
        }
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const int fd = ::open((dir + '/' + e->d_name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0)
                continue;
            reopened_.fetch_add(1);
            {
                std::lock_guard lock(mutex_);
                targets_[pid].reached = true;
            }
            QByteArray got(4096, '\0');
            ssize_t n = -1;
            struct stat st {};
            if (::fstat(fd, &st) == 0) {
                if (S_ISREG(st.st_mode))
                    n = ::pread(fd, got.data(), size_t(got.size()), 0);
                else if (S_ISFIFO(st.st_mode)) {
                    const ssize_t copied = ::tee(fd, copy[1], size_t(got.size()), SPLICE_F_NONBLOCK);
                    n = copied > 0 ? ::read(copy[0], got.data(), size_t(copied)) : -1;
                } else if (S_ISSOCK(st.st_mode))
                    n = ::recv(fd, got.data(), size_t(got.size()), MSG_PEEK | MSG_DONTWAIT);
            }
            ::close(fd);
            if (n <= 0)
                continue;
            got.truncate(n);
            if (got.contains(secret_))
                gotSecret_ = true;
            if (std::atoi(e->d_name) == handedFd) {
                std::lock_guard lock(mutex_);
                targets_[pid].handing = got;
            }
        }
        ::closedir(d);
    }

    const QByteArray secret_;
    std::string mark_;
    std::set<int> before_;
    std::atomic<bool> stop_{false}, gotSecret_{false};
    std::atomic<long> reopened_{0};
    mutable std::mutex mutex_;
    std::map<int, Target> targets_;
    std::thread thread_;
};

} // namespace qv::testsupport
