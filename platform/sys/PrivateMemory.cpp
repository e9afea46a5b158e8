#include "platform/sys/PrivateMemory.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv {

// The system call itself: the program's earliest start runs this before the C++ runtime and the
// libraries (a sanitizer's wrappers included) have set themselves up.
bool KeepMemoryPrivate() { return ::syscall(SYS_prctl, PR_SET_DUMPABLE, 0L, 0L, 0L, 0L) == 0; }

bool MemoryPrivate() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0; }

} // namespace qv
