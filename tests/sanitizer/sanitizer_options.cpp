// sanitizer_options.cpp -- the sanitizer build's defaults, linked into tesk and the test programs so a plain run
// (ctest, ./tesk) reports as CI does. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override them.

// Globals are created once at start-up: an initialiser that reads another unit's global before it is made fails.
#define TESK_ASAN_DEFAULTS "check_initialization_order=1:strict_init_order=1"

#ifdef TESK_TEST_PROGRAM
// Tests make textures and meshes as the show does, for the life of the process, and the show has no path that frees
// them, so every test that makes one would report it. Leaks are checked where the whole show runs: tesk itself.
extern "C" const char* __asan_default_options() { return TESK_ASAN_DEFAULTS ":detect_leaks=0"; }
#else
extern "C" const char* __asan_default_options() { return TESK_ASAN_DEFAULTS; }
#endif

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

// The driver, SDL and the X libraries keep allocations to the end of the process: leaks.supp names them alone.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" TESK_LEAK_SUPPRESSIONS ":print_suppressions=0";
}

// Leak reports name a library by the module it was loaded from; SDL and the GL loader unload the driver before
// the process ends, which leaves its frames nameless and past any suppression. Libraries stay loaded here.
extern "C" int dlclose(void*) { return 0; }
