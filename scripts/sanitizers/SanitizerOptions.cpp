// Built into every program of the sanitizer build: its tests and the programs they start run
// with leak detection on and the system libraries' suppressions, however they are started.
// The environment's ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS still override these.

extern "C" {

const char* __asan_default_options()
{
    // intercept_tls_get_addr=0: this runtime guesses the bounds of a library's dynamic TLS block
    // from a header the C library no longer writes; about one block in 256 gets a wild range and
    // the leak check crashes scanning it. The blocks are heap blocks reachable from the thread's
    // own TLS, so the leak check still sees what they point to.
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0:"
           "suppressions=" QV_ASAN_SUPPRESSIONS;
}

const char* __lsan_default_options() { return "suppressions=" QV_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
}
