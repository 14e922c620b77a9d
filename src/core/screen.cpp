// screen.cpp -- the screen and run globals and the sizes derived from them
#include "core/screen.h"

#include "core/errors.h"
#include "core/files.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int screen_width = 640;
int screen_height = 480;
int fullscreen;
int loop_music;
int fsaa_enabled;
int display_mode_index;
float monitor_aspect = 4.0f / 3.0f;
float letterbox_scale = 0.75f;
int copy_width;
int copy_height;
int has_cube_map;
int has_dot3;
int custom_mode_width, custom_mode_height;

std::atomic<int> quit_requested;
int loading_done;
std::atomic<int> quit_signal;

// A run that has not ended some seconds after a signal is stuck where it cannot look (a driver waiting on a
// thread the system refused): the next signal ends it at once, its temporary files removed.
constexpr int stuck_after_seconds = 2;

static void end_stuck_run(int signal) {
    remove_unfinished_temporaries();
    static const char text[] = "tesk: error: still running after a signal, so stopped at once; nothing written\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    _exit(128 + signal);
}

void request_quit_on_signal(int signal) {
    static timespec first_signal;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (quit_signal != 0 && now.tv_sec - first_signal.tv_sec >= stuck_after_seconds)
        end_stuck_run(signal);
    if (quit_signal == 0)
        first_signal = now;
    quit_signal = signal;
    quit_requested += 1;
}

static char crash_text[160];
static int crash_text_length;

static void report_crash(int signal) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, crash_text, size_t(crash_text_length));
    remove_unfinished_temporaries();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void report_crashes_under_memory_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        report_library_exits(0);
        return;
    }
    crash_text_length = std::snprintf(crash_text, sizeof crash_text,
                                      "tesk: error: crashed under an address-space limit of %llu MB (ulimit -v); "
                                      "temporary files removed\n",
                                      static_cast<unsigned long long>(limit.rlim_cur >> 20));
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT})
        std::signal(signal, report_crash);
    report_library_exits(limit.rlim_cur >> 20);
}

// As shells report a process ended by that signal.
int quit_status() { return quit_signal != 0 ? 128 + quit_signal : 0; }

void set_monitor_aspect(float aspect) {
    monitor_aspect = aspect;
    letterbox_scale = float(double(monitor_aspect) / (16.0 / 9.0));
}

picture_rect screen_picture_rect() {
    const float f = letterbox_scale;
    if (f <= 1.0f) {
        const float h = float(screen_height);
        return {0, int(h * (1.0f - f) * 0.5f), screen_width, int(h * f)};
    }
    // Narrowing the picture keeps it round where stretching it to the width would not.
    const int width = int(float(screen_width) / f);
    return {(screen_width - width) / 2, 0, width, screen_height};
}

void update_copy_size() {
    const picture_rect picture = screen_picture_rect();
    copy_width = next_pow2(picture.width);
    copy_height = next_pow2(picture.height);
}

int next_pow2(int n) {
    if (n < 1 || n > 65536)
        fatal_errorf("Texture size %d is outside 1..65536", n);
    int size = 1;
    while (size < n)
        size *= 2;
    return size;
}

void leave_if_signalled() {
    if (quit_signal == 0)
        return;
    if (fatal_shutdown_hook)
        fatal_shutdown_hook();
    end_run(quit_status());
}
