// A backup library for the settings dialog's binding test: ShowBackUp records what it was given
// in the file named by QV_TEST_BACKUP_LOG and returns 1 (as a confirmed backup window would).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int32_t ShowBackUp(const char* loginText, int32_t highIndex,
                                                                     void* appWindow)
{
    const char* path = std::getenv("QV_TEST_BACKUP_LOG");
    if (!path)
        return 0;
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    std::fprintf(f, "%d %d ", static_cast<int>(highIndex), appWindow ? 1 : 0);
    std::fwrite(loginText, 1, static_cast<size_t>(highIndex) + 1, f);
    std::fclose(f);
    return 1;
}
