// show.cpp -- the fixed start-up order every mode goes through, and shutdown
#include "shell/show.h"

#include "core/errors.h"
#include "core/screen.h"
#include "music/music.h"
#include "platform/window.h"
#include "render/cg_registry.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/procedural.h"
#include "resources/texture.h"
#include "scenes/field.h"
#include "shell/display.h"
#include "shell/launcher.h"
#include "shell/options.h"
#include "shell/window_proc.h"
#include "timeline/timeline.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

static constexpr double title_hold_seconds = 2.0;
// The options' choices for every frame's director input, written by open_show only.
static struct {
    int clock_override_seconds = -1;      // --clock; negative: the local time
    bool headless_fast = false;           // --quality fast for --frame, --capture and --benchmark
    float headless_render_scale = 1.0f;   // --render-scale for the same
} chosen;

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

// "1024x768, 800x600": the distinct sizes of the display's 32-bit modes, in the system's order.
static void list_full_screen_sizes(char* text, size_t size) {
    size_t used = 0;
    text[0] = 0;
    display_mode mode, earlier;
    for (int index = 0; platform_get_display_mode(index, &mode); index++) {
        bool seen = mode.bits_per_pixel < 32;
        for (int k = 0; k < index && !seen; k++)
            seen = platform_get_display_mode(k, &earlier) && earlier.bits_per_pixel >= 32 &&
                   earlier.width == mode.width && earlier.height == mode.height;
        if (seen)
            continue;
        const int wrote = std::snprintf(text + used, size - used, "%s%dx%d", used ? ", " : "", mode.width, mode.height);
        if (wrote < 0 || size_t(wrote) >= size - used)
            break;
        used += size_t(wrote);
    }
}

void apply_launch_options(const launch_options& options) {
    fullscreen = options.fullscreen ? 1 : 0;
    loop_music = options.loop ? 1 : 0;
    fsaa_enabled = options.fsaa ? 1 : 0;
    set_monitor_aspect(options.monitor_aspect);
    if (options.fullscreen) {
        display_mode_index = find_display_mode(options.width, options.height);
        if (display_mode_index < 0) {
            char sizes[1024];
            list_full_screen_sizes(sizes, sizeof sizes);
            if (*sizes)
                fatal_errorf("No %d x %d display mode with 32 bits per pixel is available for full screen\n"
                             "--fullscreen takes one of: %s; --window WxH takes any size",
                             options.width, options.height, sizes);
            fatal_errorf("No %d x %d display mode with 32 bits per pixel is available for full screen\n"
                         "This display lists no such mode at all; --window WxH takes any size",
                         options.width, options.height);
        }
    } else {
        display_mode_index = custom_mode_index;
        custom_mode_width = options.width;
        custom_mode_height = options.height;
    }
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

// The picture and its power-of-two copies must fit what the context can draw into and hold as a texture.
static void check_picture_size() {
    GLint viewport[2] = {0, 0}, texture = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    if ((viewport[0] > 0 && (screen_width > viewport[0] || screen_height > viewport[1])) ||
        (texture > 0 && (copy_width > texture || copy_height > texture)))
        fatal_errorf("A %d x %d picture is more than this GL can draw: at most %d x %d, with its copies (%d x %d "
                     "here) at most %d x %d texels",
                     screen_width, screen_height, int(viewport[0]), int(viewport[1]), copy_width, copy_height,
                     int(texture), int(texture));
}

// Bytes of memory a picture of one pixel costs the headless show at most: the back buffer, the power-of-two
// copies and glow levels (up to four times the picture each), a capture's frame queue and read-back buffers.
// Measured: 75 bytes a pixel for a frame export at 1920 x 1080.
constexpr double bytes_per_pixel = 110.0;
constexpr double base_bytes = 400e6;   // the show's data and code at any size

static double available_memory_bytes() {
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file)
        return 0.0;
    char line[256];
    double kilobytes = 0.0;
    while (std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "MemAvailable: %lf kB", &kilobytes) == 1)
            break;
    }
    std::fclose(file);
    return kilobytes * 1024.0;
}

// Refused before anything is made, with the largest picture of the same shape that fits; hours of swapping or the
// out-of-memory killer are worse than a clear no.
static void check_picture_memory(int width, int height) {
    const double available = available_memory_bytes();
    const double needed = base_bytes + bytes_per_pixel * double(width) * double(height);
    if (available <= 0.0 || needed <= available)
        return;
    const double scale = available > base_bytes ? std::sqrt((available - base_bytes) / (needed - base_bytes)) : 0.0;
    fatal_errorf("A %d x %d picture needs about %.1f GB of memory and %.1f GB is available: at most about %d x %d "
                 "fits",
                 width, height, needed / 1e9, available / 1e9, int(width * scale) & ~1, int(height * scale) & ~1);
}

// Defaults, then the launcher ("Exit" ends the program before any window exists) or the options; the window
// and context, the extension checks and the start-up textures.
static void open_display(const launch_options& options) {
    fullscreen = 1;
    screen_width = 640;
    screen_height = 480;
    if (options.show_launcher) {
        if (!run_launcher_dialog())
            end_run(0);
    } else {
        apply_launch_options(options);
    }
    // The cause goes last, where a reader of the terminal looks first.
    if (!create_gl_window(fullscreen, "TESK", window_proc))
        fatal_errorf("Error occured while creating a window!\n%s", platform_last_error());
    update_copy_size();
    check_picture_size();
    check_gl_extensions();
    fetch_gl_entry_points();
    start_fsaa_window();
    start_gl_state();   // the context drawing goes to
    check_framebuffer_alpha();
    // Nothing reads the two clear textures or this render target; they are the loading bar's first steps.
    hold_undrawn_resource(make_solid_texture(128, 128, 0, 0, 0, 0, 1.0f, 1.0f, 1.0f, 0));
    hold_undrawn_resource(make_solid_texture(128, 128, 0, 0, 0, 0, 1.0f, 1.0f, 1.0f, 0));
    white_texture = make_solid_texture(1, 1, 255, 255, 255, 255, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
    hold_undrawn_resource(make_render_target());
    if (options.gl_info)
        report_gl_info();
}

int report_gl_info_headless(const launch_options& options) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    launch_options opened = options;
    opened.show_launcher = false;
    opened.fullscreen = false;
    opened.width = 640;
    opened.height = 480;
    open_display(opened);
    shutdown_display();
    return 0;
}

// The finished loading screen stays up a moment; a signal ends the wait.
static void hold_title() {
    const double end = platform_seconds() + title_hold_seconds;
    while (quit_requested == 0 && platform_seconds() < end)
        platform_sleep_ms(10);
}

void open_offline_track() {
    if (!music_stream)
        music_open_offline(show_track_path, show_bpm);
}

// PNGs and videos are 16:9 like the picture, so they carry no bars; the benchmark keeps the size its figures have.
int headless_width(const launch_options& options) {
    return options.width > 0 ? options.width : options.benchmark ? 640 : 1280;
}
int headless_height(const launch_options& options) {
    return options.height > 0 ? options.height : options.benchmark ? 480 : 720;
}

bool open_show(const launch_options& options, show_mode mode) {
    chosen.clock_override_seconds = options.clock_seconds;
    chosen.headless_fast = chosen_quality(options, false) == show_quality::fast;
    chosen.headless_render_scale = options.render_scale;
    launch_options opened = options;
    if (mode == show_mode::headless) {
        // stdout carries the answer: describe blocks, the benchmark table.
        cg_profile_report = stderr;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        opened.show_launcher = false;
        opened.fullscreen = false;
        opened.width = headless_width(options);
        opened.height = headless_height(options);
        if (!options.aspect_given)
            opened.monitor_aspect = float(opened.width) / float(opened.height);
    }
    if (mode == show_mode::headless)
        check_picture_memory(opened.width, opened.height);
    open_display(opened);
    if (mode == show_mode::headless)
        platform_sync_to_refresh(false);
    load_resources();
    rest_field_particles();
    prepare_timeline_programs();
    if (mode == show_mode::headless) {
        loading_done = 1;
        open_offline_track();
        return true;
    }
    reset_frame_state(no_fill_colour);
    present_frame();
    if (options.gl_info) {
        std::printf("loaded: the title holds for %.1f s\n", title_hold_seconds);
        std::fflush(stdout);
    }
    hold_title();
    if (quit_requested != 0)
        return false;
    loading_done = 1;
    music_play(show_track_path, show_bpm, loop_music);
    return true;
}

// Nothing made in this context may reach the next one: a later open_show in the process starts clean.
static void forget_context_objects() {
    forget_timeline_programs();
    forget_cg_programs();
    forget_field_scene();
    restart_loading_bar();
    loading_done = 0;
}

void close_show() {
    music_close();
    forget_context_objects();
    shutdown_display();
}

static director_input output_input() {
    director_input input{};
    if (chosen.clock_override_seconds >= 0) {
        input.clock_seconds = chosen.clock_override_seconds;
    } else {
        // localtime_r: the shared record of localtime is not ours to keep.
        const time_t now = std::time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        input.clock_seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    }
    return input;
}

director_input live_director_input(bool fast, float render_scale) {
    director_input input = output_input();
    input.fast = fast;
    input.render_scale = render_scale;
    input.demo_time = get_demo_time();
    update_spectrum();
    for (int i = 0; i < 4; i++)
        input.bands[i] = spectrum ? spectrum[i] : 0.0f;
    return input;
}

director_input offline_director_input(double seconds) {
    director_input input = output_input();
    input.fast = chosen.headless_fast;
    input.render_scale = chosen.headless_render_scale;
    music_offline_moment(seconds, &input.demo_time, input.bands);
    return input;
}

bool headless_quality_fast() { return chosen.headless_fast; }
float headless_scale() { return chosen.headless_render_scale; }
