// demo.cpp -- the program's spine: the options pick the mode; the live show's message and render loop
#include "shell/demo.h"

#include "core/files.h"
#include "core/screen.h"
#include "measure/frame_log.h"
#include "music/music.h"
#include "platform/window.h"
#include "render/arena.h"
#include "render/frame.h"
#include "render/gl.h"
#include "shell/capture.h"
#include "shell/display.h"
#include "shell/join.h"
#include "shell/offline.h"
#include "shell/options.h"
#include "shell/pacing.h"
#include "shell/show.h"
#include "shell/window_proc.h"
#include "timeline/timeline.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

// Everything queued is handled before the next frame; a quit among it stops the handling at once.
static void handle_events() {
    platform_event event;
    while (quit_requested == 0 && platform_poll_event(&event)) {
        if (event.kind == EVENT_QUIT)
            quit_requested += 1;
        else if (event.kind == EVENT_WINDOW_CLOSE)
            deliver_window_message(MSG_DESTROY, 0);
        else
            deliver_window_message(MSG_KEYDOWN, event.key);
    }
}

void run_main_loop(show_quality quality) {
    frame_pacer pacer;
    pacer_start(&pacer, platform_refresh_hz());
    quality_governor governor;
    governor_start(&governor, platform_refresh_hz());
    scale_governor scaler;
    scale_governor_start(&scaler, platform_refresh_hz(), screen_picture_rect().height);
    bool fast = quality == show_quality::fast;
    float scale = 1.0f;
    double last_start = 0.0;
    while (true) {
        handle_events();
        if (quit_requested != 0)
            break;
        const double start = platform_seconds();
        frame_plan plan;
        run_timeline_frame(live_director_input(fast, scale), &plan);
        // The drawing's own time, without the present's wait for the refresh: with that wait in it, a machine
        // that keeps the refresh would look just too slow half the time and be turned fast, and never calm.
        double drawn = 0.0;
        if (quality == show_quality::adaptive) {
            glFinish();
            drawn = platform_seconds();
        }
        present_frame();
        frame_log_frame(plan.t, fast, plan.render_scale, drawn > 0.0 ? drawn - start : 0.0);
        const double presented = platform_seconds();
        if (quality == show_quality::adaptive) {
            // Two levers on one measure: the particle layer turns on a long window, the scale on a short one; each
            // sees what the other saves in the times it is given.
            fast = governor_update(&governor, drawn - start);
            scale = float(scale_governor_update(&scaler, drawn - start, last_start > 0.0 ? start - last_start : 0.0));
        }
        last_start = start;
        const double wait = pacer_wait(&pacer, presented);
        if (wait > 0.0)
            platform_sleep_ms(int(wait * 1000.0));
        check_gl_error();
    }
}

// Every mode ends within about a frame on these, with 128 + the signal; a capture finalises its file first. The
// handler only records the signal. A closed stdout (`tesk --frame ... --describe | head -1`) stops the run the
// same way instead of killing it mid-write. A file-size limit becomes a write error naming the file instead of a
// silent death.
static void install_quit_signals() {
    struct sigaction action {};
    action.sa_handler = request_quit_on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaction(signal, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

// Paths the user typed stay relative to where the show was started, wherever data/ is found. Where the starting
// directory cannot be named (a path longer than PATH_MAX), a relative path works only if we stay there.
static bool resolve_output_paths(launch_options* options) {
    static char resolved[2][PATH_MAX];
    const char** paths[2] = {&options->out_path, &options->capture_path};
    for (int i = 0; i < 2; i++) {
        if (!*paths[i])
            continue;
        const char* absolute = absolute_path(*paths[i], resolved[i], PATH_MAX);
        if (absolute) {
            *paths[i] = absolute;
        } else if (access(show_track_path, F_OK) != 0) {
            std::fprintf(stderr,
                         "tesk: cannot tell where %s is from here (the working directory's path is too long "
                         "or gone); give it as an absolute path\n",
                         *paths[i]);
            return false;
        }
    }
    return true;
}

int win_main(int argc, char** argv) {
    launch_options options;
    char error[1024];
    if (!parse_options(argc, argv, &options, error, sizeof error)) {
        std::fprintf(stderr, "tesk: %s\n", error);
        return 2;
    }
    if (options.help) {
        std::fputs(options_usage(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("tesk 1.0");
        return 0;
    }
    if (!check_fast_path_setting(std::getenv("TESK_NO_FAST_PATHS"), error, sizeof error)) {
        std::fprintf(stderr, "tesk: %s\n", error);
        return 2;
    }
    install_quit_signals();
    if (!resolve_output_paths(&options) || (options.join_path && !resolve_join_paths(&options)))
        return 2;
    frame_log_choose();
    enter_data_directory(show_track_path);
    // Opened once now, so that a track that is missing, unreadable or no regular file fails before any loading.
    std::fclose(open_file(show_track_path));
    if (options.gl_info && options.show_launcher && !options.frame_times && !options.capture_path && !options.benchmark)
        return report_gl_info_headless(options);
    if (options.frame_times)
        return run_frame_export(options);
    if (options.capture_path)
        return run_capture_mode(options);
    if (options.join_path)
        return run_join_mode(options);
    if (options.benchmark)
        return run_benchmark_mode(options);
    music_silent = options.no_sound;

    if (open_show(options, show_mode::live)) {
        report_resources("start");
        frame_log_open();
        run_main_loop(chosen_quality(options, true));
        frame_log_close();
        report_resources("exit");
    }
    close_show();
    // Escape, a closed window and the end of the track are a normal end; a signal is reported as shells do.
    return quit_status();
}
