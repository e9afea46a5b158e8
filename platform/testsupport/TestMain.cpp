// The entry point of every test program. Each run gets a home folder of its own (removed at the
// end), so no case, and no program a case starts, can read or write the user's settings store,
// the toolkit's dialog state or anything else under the user's home, whatever the case forgets
// to point elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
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
    std::string pattern = (base / "qv-test-home-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Made by mkdtemp: only this user can open it.
    if (!mkdtemp(name.data())) {
        std::perror("test home");
        return 1;
    }
    const std::string home = name.data();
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

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(home, ec);
    return result;
}
