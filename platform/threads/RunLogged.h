#pragma once
// Runs a piece of work whose caller has nobody to hand an exception to (a thread's body, a job, a
// hand-over to the main thread): one that escapes is logged with where and what failed, never
// lost and never the end of the program.

#include <QtGlobal>

#include <exception>

namespace qv {

// False when fn threw.
template <typename Fn>
bool RunLogged(const char* where, const char* what, Fn&& fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        qWarning("%s: %s failed: %s", where, what, e.what());
    } catch (...) {
        qWarning("%s: %s failed with an exception that is not a std::exception", where, what);
    }
    return false;
}

} // namespace qv
