// The two exports of libQVFile.so, bound by name by the main program's settings dialog.
#include "backuplib/ui/BackupMainForm.h"

#include <cstdint>

extern "C" {

__attribute__((visibility("default"))) int32_t ShowBackUp(const char* loginText, int32_t highIndex, void* appWindow)
{
    return qv::backup::ShowBackUp(loginText, highIndex, appWindow);
}

__attribute__((visibility("default"))) int16_t GetVersion() { return qv::backup::kBackupVersion; }
}
