// demo.cpp -- the program's spine: the options pick the mode; the live show's message and render loop
#include "shell/demo.h"

#include "core/errors.h"
#include "core/files.h"
#include "core/screen.h"
#include "measure/frame_log.h"
#include "music/music.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "render/arena.h"
#include "render/frame.h"
#include "render/gl.h"
#include "shell/capture.h"
#include "shell/display.h"
#include "shell/join.h"
#include "shell/launcher.h"
#include "shell/offline.h"
#include "shell/options.h"
#include "shell/pacing.h"
#include "shell/show.h"
#include "shell/window_proc.h"
#include "timeline/timeline.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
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

// Once a run, the first time live play lowers its scale: what it draws now, why, and how to keep the picture sharp.
static void report_first_softening(const scale_governor& scaler) {
    static bool reported;
    if (reported || scaler.scale >= 1.0)
        return;
    reported = true;
    const int hz = int(std::lround(1.0 / scale_frame_seconds(scaler)));
    std::fprintf(stderr,
                 "tesk: drawing the %d x %d picture takes %.1f ms here, more than %d frames a second allow: live "
                 "play now draws %d frames a second at %.3f of its size and scales them up, a softer picture "
                 "(--quality exact keeps it sharp, at whatever rate this machine manages; a smaller --window is "
                 "faster)\n",
                 screen_picture_rect().width, screen_picture_rect().height, scaler.previous_median * 1000.0,
                 int(std::lround(1.0 / (scaler.refresh * scaler.previous_refreshes))), hz, scaler.scale);
}

// The swap waits for as many refreshes as a frame lasts, where the driver lets it; the pacer spaces the rest.
static void follow_rate(const scale_governor& scaler, frame_pacer* pacer, quality_governor* governor) {
    const double frame = scale_frame_seconds(scaler);
    if (pacer->period != frame)
        platform_swap_every(scaler.refreshes);
    pacer->period = frame;
    governor->period = frame;
}

void run_main_loop(show_quality quality, float fixed_scale, int max_hz) {
    const int hz = platform_refresh_hz();
    frame_pacer pacer;
    pacer_start(&pacer, hz, max_hz);
    quality_governor governor;
    governor_start(&governor, hz, max_hz);
    scale_governor scaler;
    scale_governor_start(&scaler, hz, screen_picture_rect().height, max_hz);
    platform_swap_every(scaler.refreshes);
    const bool adaptive = quality == show_quality::adaptive, adaptive_scale = adaptive && fixed_scale <= 0.0f;
    bool fast = quality == show_quality::fast;
    float scale = fixed_scale > 0.0f ? fixed_scale : 1.0f;
    double last_start = 0.0;
    while (true) {
        handle_events();
        if (quit_requested != 0)
            break;
        const double start = platform_seconds();
        frame_plan plan;
        run_timeline_frame(live_director_input(fast, scale), &plan);
        // The drawing's own time, without the present's wait for the refresh: with that wait in it, a machine
        // that keeps the refresh would look just too slow half the time and be turned fast, and never calm. Where
        // the pacer sleeps before the present, the drawing is finished first, so that the present is not late.
        double drawn = 0.0;
        if (adaptive || pacer.sleeping) {
            glFinish();
            drawn = platform_seconds();
        }
        const double wait = pacer_wait(&pacer, drawn > 0.0 ? drawn : platform_seconds());
        if (wait > 0.0)
            platform_sleep_seconds(wait);
        present_frame();
        frame_log_frame(plan.t, fast, plan.render_scale, adaptive ? drawn - start : 0.0);
        pacer_presented(&pacer, platform_seconds());
        if (adaptive) {
            // Two levers on one measure: the particle layer turns on a long window, the scale on a short one; each
            // sees what the other saves in the times it is given. The particle layer goes first and comes back
            // last, once the scale is back at 1.
            fast = governor_update(&governor, drawn - start, adaptive_scale ? double(scale) : 1.0);
        }
        if (adaptive_scale) {
            scale = float(scale_governor_update(&scaler, drawn - start, last_start > 0.0 ? start - last_start : 0.0));
            follow_rate(scaler, &pacer, &governor);
            report_first_softening(scaler);
        }
        last_start = start;
        check_gl_error();
    }
}

// Every mode ends within about a frame on these, with 128 + the signal; a capture finalises its file first. The
// handler only records the signal. A closed stdout (`tesk --frame ... --describe | head -1`) stops the run the
// same way instead of killing it mid-write. A file-size limit becomes a write error naming the file instead of a
// silent death. A quit signal ignored when we started (`nohup`, a script's background job) stays ignored; SIGPIPE
// is not one a user sends, so a closed stdout stops the run whatever the parent left.
static void install_quit_signals() {
    struct sigaction action {};
    action.sa_handler = request_quit_on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction inherited {};
        if (signal != SIGPIPE && sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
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
    uint32_t rules_off = 0;
    if (!read_fast_path_setting(&rules_off, error, sizeof error)) {
        std::fprintf(stderr, "tesk: %s\n", error);
        return 2;
    }
    set_shortcuts_turned_off(rules_off);
    install_quit_signals();
    std::set_new_handler(fatal_out_of_memory);
    report_crashes_under_memory_limit();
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
    if (!options.no_sound)
        launcher_sound_missing = [] { return !sound_output_available(); };

    if (open_show(options, show_mode::live)) {
        report_resources("start");
        frame_log_open();
        run_main_loop(chosen_quality(options, true), options.render_scale_given ? options.render_scale : 0.0f,
                      options.fps_given ? options.capture_fps : max_live_hz);
        frame_log_close();
        report_resources("exit");
    }
    close_show();
    // Escape, a closed window and the end of the track are a normal end; a signal is reported as shells do.
    return quit_status();
}
