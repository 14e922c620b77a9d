// sanitizer_options.cpp -- the sanitizer build's defaults, linked into tesk and the test programs so a plain run
// (ctest, ./tesk) reports as CI does. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override them.

// Globals are created once at start-up: an initialiser that reads another unit's global before it is made fails.
extern "C" const char* __asan_default_options() { return "check_initialization_order=1:strict_init_order=1"; }

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

// The driver, SDL and the X libraries keep allocations to the end of the process: leaks.supp names them alone.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" TESK_LEAK_SUPPRESSIONS ":print_suppressions=0";
}
