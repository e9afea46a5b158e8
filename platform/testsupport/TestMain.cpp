// The entry point of every test program. Each case gets a home folder of its own (removed at its
// end), so no case, and no program a case starts, can read or write the user's settings store,
// the toolkit's dialog state or anything else under the user's home, whatever the case forgets
// to point elsewhere, nor see what an earlier case of the same run left there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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

} // namespace

int main(int argc, char** argv)
{
    if (startedByATest()) {
        testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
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
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(home, ec);
    return result;
}
