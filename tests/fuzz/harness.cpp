// harness.cpp -- a memfd for the input, and fatal_error made to jump back to the harness instead of exiting
#include "harness.h"

#include "core/errors.h"

#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// Every input reuses one descriptor, and the load function opens it by its /proc path. The saved
// jump point is valid only while returns_without_fatal is still running, so fatal errors must
// arise inside its load call.
static std::jmp_buf fatal_return;

// Quiet by default; TESK_FUZZ_VERBOSE=1 shows each refusal.
static void quiet_box(const char*, const char* text, bool is_error) {
    if (std::getenv("TESK_FUZZ_VERBOSE"))
        std::fprintf(stderr, "tesk: %s: %s\n", is_error ? "error" : "warning", text);
}

[[noreturn]] static void jump_back() { std::longjmp(fatal_return, 1); }

const char* input_file(const uint8_t* data, size_t size) {
    static int descriptor = -1;
    static char path[64];
    if (descriptor < 0) {
        descriptor = memfd_create("fuzz_input", 0);
        if (descriptor < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
    }
    // Truncating first drops the tail of a longer earlier input: 10 bytes written over 100 leave a
    // file of 10.
    if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, data, size, 0) != ssize_t(size)) {
        std::perror("writing the fuzz input");
        std::abort();
    }
    return path;
}

bool returns_without_fatal(void (*load)(const char* path), const char* path) {
    error_box = quiet_box;
    fatal_shutdown_hook = jump_back;
    // Gives 0 when called directly and 1 when jump_back lands here.
    if (setjmp(fatal_return) != 0)
        return false;
    load(path);
    return true;
}
