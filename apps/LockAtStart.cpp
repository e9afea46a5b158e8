// Linked into each of the suite's programs: its memory goes private (PrivateMemory.h) before
// anything of it runs. The executable's pre-initialisation list runs once the loader has mapped
// and bound the libraries, before any of their initialisers (the C++ runtime's, Qt's, a
// sanitizer's) and before main; only the loader's own work comes first.
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The bare system call: nothing here may need an initialised library.
__attribute__((no_sanitize("address", "undefined"))) void lockAtStart(int, char**, char**)
{
    ::syscall(SYS_prctl, PR_SET_DUMPABLE, 0L, 0L, 0L, 0L);
}

__attribute__((section(".preinit_array"), used)) void (*g_lockAtStart)(int, char**, char**) = lockAtStart;

} // namespace
