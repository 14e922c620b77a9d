// demo.cpp -- the program's spine: the fixed start-up order, the message and render loop, shutdown
#include "shell/demo.h"

#include "core/errors.h"
#include "core/files.h"
#include "core/screen.h"
#include "music/music.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "platform/window.h"
#include "render/arena.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/procedural.h"
#include "resources/texture.h"
#include "shell/benchmark.h"
#include "shell/capture.h"
#include "shell/display.h"
#include "shell/launcher.h"
#include "shell/offline.h"
#include "shell/options.h"
#include "shell/pacing.h"
#include "shell/window_proc.h"
#include "timeline/clock_scene.h"
#include "timeline/timeline.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

static bool print_gl_info;
static constexpr double title_hold_seconds = 2.0;

// Picks the last qualifying mode of the requested size, as the launcher would preselect it.
static int find_display_mode(int width, int height) {
    int found = -1;
    display_mode mode;
    for (int index = 0; platform_get_display_mode(index, &mode); index++) {
        if (mode.width == width && mode.height == height && mode.bits_per_pixel >= 32)
            found = index;
    }
    return found;
}

void apply_launch_options(const launch_options& options) {
    fullscreen = options.fullscreen ? 1 : 0;
    loop_music = options.loop ? 1 : 0;
    fsaa_enabled = options.fsaa ? 1 : 0;
    set_monitor_aspect(options.monitor_aspect);
    if (options.fullscreen) {
        display_mode_index = find_display_mode(options.width, options.height);
        if (display_mode_index < 0)
            fatal_errorf("No %d x %d display mode with 32 bits per pixel is available for full screen", options.width,
                         options.height);
    } else {
        display_mode_index = custom_mode_index;
        custom_mode_width = options.width;
        custom_mode_height = options.height;
    }
}

// "Exit" ends the program before any window exists.
static void run_launcher() {
    if (!run_launcher_dialog())
        std::exit(0);
}

static void report_gl_info() {
    GLint alpha = 0, depth = 0, samples = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_SAMPLES_ARB, &samples);
    std::printf("GL renderer: %s\nGL version: %s\nalpha bits: %d\ndepth bits: %d\nsamples: %d\nscreen: %d x %d\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)), alpha, depth, samples, screen_width,
                screen_height);
    std::fflush(stdout);
}

void init_demo(const launch_options& options) {
    fullscreen = 1;
    screen_width = 640;
    screen_height = 480;
    if (options.show_launcher)
        run_launcher();
    else
        apply_launch_options(options);
    // The cause goes last, where a reader of the terminal looks first.
    if (!create_gl_window(fullscreen, "TESK", window_proc))
        fatal_errorf("Error occured while creating a window!\n%s", platform_last_error());
    update_copy_size();
    check_gl_extensions();
    fetch_gl_entry_points();
    start_fsaa_window();
    check_framebuffer_alpha();
    // Nothing reads the two clear textures or this render target; they are the loading bar's first steps.
    make_solid_texture(128, 128, 0, 0, 0, 0, 1.0f, 1.0f, 1.0f, 0);
    make_solid_texture(128, 128, 0, 0, 0, 0, 1.0f, 1.0f, 1.0f, 0);
    white_texture = make_solid_texture(1, 1, 255, 255, 255, 255, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
    make_render_target();
    if (print_gl_info)
        report_gl_info();
}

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

void run_main_loop() {
    frame_pacer pacer;
    pacer_start(&pacer, platform_refresh_hz());
    while (true) {
        handle_events();
        if (quit_requested != 0)
            break;
        run_timeline_frame();
        present_frame();
        frame_log_frame(last_frame.t);
        const double wait = pacer_wait(&pacer, platform_seconds());
        if (wait > 0.0)
            platform_sleep_ms(int(wait * 1000.0));
        check_gl_error();
    }
}

// TESK_REPORT_RESOURCES=1: the arena and the live GL objects, for long runs that look for leaks.
static void report_resources(const char* when) {
    if (!std::getenv("TESK_REPORT_RESOURCES"))
        return;
    int textures = 0, lists = 0;
    for (GLuint name = 1; name <= 65536; name++) {
        textures += glIsTexture(name) ? 1 : 0;
        lists += glIsList(name) ? 1 : 0;
    }
    std::printf("resources at %s: arena top %zu bytes (high water %zu), %d GL textures, %d display lists\n", when,
                arena_used(), arena_high_water(), textures, lists);
    std::fflush(stdout);
}

// The finished loading screen stays up a moment; a signal ends the wait.
static void hold_title() {
    const double end = platform_seconds() + title_hold_seconds;
    while (quit_requested == 0 && platform_seconds() < end)
        platform_sleep_ms(10);
}

static int run_capture_mode(const launch_options& options) {
    const int width = options.width > 0 ? options.width : 640;
    const int height = options.height > 0 ? options.height : 480;
    char error[256];
    if (!video_check_request(options.capture_path, width, height, error, sizeof error)) {
        std::fprintf(stderr, "tesk: %s\n", error);
        return 1;
    }
    open_offline_show(width, height, options.monitor_aspect);
    capture_request request{options.capture_path, width, height, options.capture_fps, options.capture_from,
                            options.capture_to, nullptr, 0};
    request.pcm = sound_stream_pcm(music_stream, &request.pcm_frames);
    const double track_seconds = double(request.pcm_frames) / sound_rate;
    if (request.to < 0.0)
        request.to = track_seconds;
    int status = 1;
    if (request.from >= track_seconds) {
        std::fprintf(stderr, "tesk: --from %.3f is past the end of the track (%.3f s)\n", request.from, track_seconds);
    } else {
        render_offline_preroll(request.from);
        status = run_capture(request, render_offline_frame);
    }
    music_close();
    shutdown_display();
    return status;
}

int win_main(int argc, char** argv) {
    launch_options options;
    char error[256];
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
    clock_override_seconds = options.clock_seconds;
    // Paths the user typed stay relative to where the show was started, wherever data/ is found.
    static char out_path[PATH_MAX], capture_path[PATH_MAX];
    options.out_path = absolute_path(options.out_path, out_path, sizeof out_path);
    options.capture_path = absolute_path(options.capture_path, capture_path, sizeof capture_path);
    enter_data_directory(show_track_path);
    std::signal(SIGINT, request_quit_on_signal);
    std::signal(SIGTERM, request_quit_on_signal);
    if (options.frame_times)
        return run_frame_export(options);
    if (options.capture_path)
        return run_capture_mode(options);
    if (options.benchmark)
        return run_benchmark(options);
    print_gl_info = options.gl_info;
    music_silent = options.no_sound;

    init_demo(options);
    load_resources();
    prepare_timeline_programs();
    reset_frame_state(no_fill_colour);
    present_frame();
    hold_title();
    if (quit_requested == 0) {
        loading_done += 1;
        music_play(show_track_path, 146.0f, loop_music);
        report_resources("start");
        frame_log_open();
        run_main_loop();
        frame_log_close();
        report_resources("exit");
    }
    music_close();
    shutdown_display();
    // Escape, a closed window and the end of the track are a normal end; a signal is reported as shells do.
    return quit_status();
}
