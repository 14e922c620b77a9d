// errors.cpp -- fatal errors and warnings; every text also goes to stderr
#include "core/errors.h"

#include <sys/resource.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Formatting room for fatal_errorf and show_warningf only (main thread); messages are cut at 7999 characters.
static char fatal_text[8000];
static char warning_text[8000];

static void stderr_box(const char*, const char* text, bool is_error) {
    std::fprintf(stderr, "tesk: %s: %s\n", is_error ? "error" : "warning", text);
    std::fflush(stderr);
}

// Starts at stderr_box so that messages have an outlet before another function is installed. It
// must always point to a function, as it is called directly.
void (*error_box)(const char* caption, const char* text, bool is_error) = stderr_box;
// Optional: while null, fatal_error goes straight to the exit.
void (*fatal_shutdown_hook)();

const char* program_being_compiled;
static unsigned long long library_exit_limit_megabytes;
static bool exit_is_ours;   // written by end_run only

static void report_library_exit() {
    // Stays silent when end_run caused the exit, or when there is neither a program being compiled
    // nor a limit to mention.
    if (exit_is_ours || (!program_being_compiled && !library_exit_limit_megabytes))
        return;
    if (!program_being_compiled)
        std::fputs("tesk: error: a library ended the run", stderr);
    else
        std::fprintf(stderr, "tesk: error: the GL driver ended the run while it compiled %s", program_being_compiled);
    if (library_exit_limit_megabytes)
        std::fprintf(stderr, " under an address-space limit of %llu MB (ulimit -v), probably out of memory",
                     library_exit_limit_megabytes);
    std::fputs("; temporary files removed\n", stderr);
    std::fflush(stderr);
}

void report_library_exits(unsigned long long limit_megabytes) {
    library_exit_limit_megabytes = limit_megabytes;
    // The static initialiser registers the handler on the first call; later calls just replace the
    // limit. 0 means no limit to report.
    [[maybe_unused]] static const bool watching = std::atexit(report_library_exit) == 0;
}

void end_run(int status) {
    // Must be set before std::exit, which runs report_library_exit during the call; otherwise our
    // own exit would be blamed on a library.
    exit_is_ours = true;
    std::exit(status);
}

void fatal_error(const char* text) {
    error_box("TESK", text, true);
    if (fatal_shutdown_hook)
        fatal_shutdown_hook();
    // A failure must not look like success to whoever started us.
    end_run(1);
}

void fatal_errorf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(fatal_text, sizeof fatal_text, format, args);
    va_end(args);
    fatal_error(fatal_text);
}

void fatal_out_of_memory() {
    rlimit limit{};
    // The limit is in bytes, and the shift by 20 turns it into megabytes: 2147483648 becomes 2048.
    // The call does not return, so the plain message below serves the case without a known limit.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        fatal_errorf("out of memory, under an address-space limit of %llu MB (ulimit -v)",
                     static_cast<unsigned long long>(limit.rlim_cur >> 20));
    fatal_error("out of memory");
}

void show_warning(const char* text) { error_box("TESK", text, false); }

void show_warningf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(warning_text, sizeof warning_text, format, args);
    va_end(args);
    show_warning(warning_text);
}
