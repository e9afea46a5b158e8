// The entry point of every test program. Each case gets a home folder of its own (removed at its
// end), so no case, and no program a case starts, can read or write the user's settings store,
// the toolkit's dialog state or anything else under the user's home, whatever the case forgets
// to point elsewhere, nor see what an earlier case of the same run left there. A process that ends
// before its run has finished (a case calling exit(0)) fails, naming the case. A skipped case,
// which passes its entry, is written with its reason to the file QV_TEST_SKIPS names (the test
// command lists them).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A test program a case starts (the same program, as a second process on the case's files) keeps
// the home and the settings its parent gave it.
bool startedByATest()
{
    const char* own = std::getenv("QV_TEST_HOME");
    const char* home = std::getenv("HOME");
    std::error_code ec;
    return own && home && *own && std::string(own) == home && std::filesystem::is_directory(own, ec);
}

void pointHomeAt(const std::string& home)
{
    const struct {
        const char* variable;
        const char* under;
    } folders[] = {{"HOME", ""},
                   {"XDG_CONFIG_HOME", "/.config"},
                   {"XDG_DATA_HOME", "/.local/share"},
                   {"XDG_CACHE_HOME", "/.cache"},
                   {"XDG_STATE_HOME", "/.local/state"},
                   {"QV_SETTINGS_DIR", "/.config/quorvel"},
                   {"QV_TEST_HOME", ""}};
    for (const auto& f : folders)
        setenv(f.variable, (home + f.under).c_str(), 1);
}

// A fresh folder from mkdtemp (only this user can open it); empty when none could be made.
std::string makeHome(const std::filesystem::path& base)
{
    std::string pattern = (base / "qv-test-home-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::perror("test home");
        return {};
    }
    return name.data();
}

// Several cases share one process: each gets its own home, as if it had been started alone.
class HomePerCase : public testing::EmptyTestEventListener {
public:
    explicit HomePerCase(std::string runHome) : runHome_(std::move(runHome)) {}
    void OnTestStart(const testing::TestInfo&) override
    {
        home_ = makeHome(runHome_);
        if (home_.empty())
            std::abort(); // a case must never run in an earlier case's home
        pointHomeAt(home_);
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        pointHomeAt(runHome_);
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
        home_.clear();
    }

private:
    std::string runHome_;
    std::string home_;
};

// The run under way: exit() from a case (or from anything it calls) would end the process with
// the status it was given, 0 passing the entry with the cases after it unrun.
std::atomic<bool> g_running{false};
pid_t g_runner = 0; // a child forked by a case ends as it likes
std::string g_case; // the case running, or the last one that ran
bool g_inCase = false;

void endedBeforeTheRun()
{
    if (!g_running || getpid() != g_runner)
        return;
    std::fflush(stdout);
    if (g_inCase)
        std::printf("\n[  FAILED  ] %s ended the process before it finished; the cases after it did not run\n",
                    g_case.c_str());
    else if (!g_case.empty())
        std::printf("\n[  FAILED  ] The process ended after %s, before its run finished\n", g_case.c_str());
    else
        std::printf("\n[  FAILED  ] The process ended before its first case\n");
    std::fflush(nullptr);
    std::_Exit(1);
}

std::string g_program; // the program's file name, for the list of skipped cases

// One line "<suite>.<case> (<program>): <reason>" appended in one write, so the entries ctest runs
// at once can share the file.
void noteSkipped(const testing::TestInfo& info)
{
    const char* list = std::getenv("QV_TEST_SKIPS");
    if (!list || !*list)
        return;
    std::string reason;
    const testing::TestResult& result = *info.result();
    for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult& part = result.GetTestPartResult(i);
        if (part.skipped() && *part.message())
            reason += (reason.empty() ? "" : "; ") + std::string(part.message());
    }
    for (char& c : reason)
        if (c == '\n' || c == '\r')
            c = ' ';
    const std::string line = std::string(info.test_suite_name()) + '.' + info.name() + " (" + g_program +
                             "): " + (reason.empty() ? "no reason given" : reason) + '\n';
    const int fd = ::open(list, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size()))
        std::fprintf(stderr, "the list of skipped cases %s: not written\n", list);
    if (fd >= 0)
        ::close(fd);
}

class CaseWatch : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& info) override
    {
        g_case = std::string(info.test_suite_name()) + '.' + info.name();
        g_inCase = true;
    }
    void OnTestEnd(const testing::TestInfo& info) override
    {
        g_inCase = false;
        if (info.result()->Skipped())
            noteSkipped(info);
    }
};

int runAll()
{
    testing::UnitTest::GetInstance()->listeners().Append(new CaseWatch);
    g_runner = getpid();
    std::atexit(endedBeforeTheRun);
    std::at_quick_exit(endedBeforeTheRun);
    g_running = true;
    const int result = RUN_ALL_TESTS();
    g_running = false;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    g_program = std::filesystem::path(argc > 0 ? argv[0] : "").filename().string();
    if (startedByATest()) {
        testing::InitGoogleTest(&argc, argv);
        return runAll();
    }
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    // The run's own home, for what runs outside a case (suite set-up, global environments).
    const std::string home = makeHome(base);
    if (home.empty())
        return 1;
    pointHomeAt(home);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new HomePerCase(home));
    const int result = runAll();
    std::filesystem::remove_all(home, ec);
    return result;
}
