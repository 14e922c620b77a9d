// offline.cpp -- headless rendering of chosen moments of the show
#include "shell/offline.h"

#include "core/screen.h"
#include "music/music.h"
#include "platform/image_file.h"
#include "render/arena.h"
#include "render/gl.h"
#include "shell/display.h"
#include "shell/options.h"
#include "shell/show.h"
#include "timeline/timeline.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static constexpr int preroll_frames = 30;   // half a second at 60 frames a second
static constexpr int max_export_times = 4096;

void render_offline_frame(double seconds) {
    music_set_offline_time(seconds);
    run_timeline_frame();
}

void render_offline_preroll(double seconds) {
    for (int k = preroll_frames; k > 0; k--) {
        if (seconds - k / 60.0 >= 0.0)
            render_offline_frame(seconds - k / 60.0);
    }
}

unsigned char* read_offline_frame(int* width, int* height) {
    *width = screen_width;
    *height = screen_height;
    const size_t row = size_t(screen_width) * 3;
    unsigned char* pixels = static_cast<unsigned char*>(tempmalloc(row * size_t(screen_height) * 2));
    unsigned char* flipped = pixels + row * size_t(screen_height);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, screen_width, screen_height, GL_RGB, GL_UNSIGNED_BYTE, flipped);
    // GL rows run bottom-up; the file wants the top row first.
    for (int y = 0; y < screen_height; y++)
        std::memcpy(pixels + size_t(y) * row, flipped + size_t(screen_height - 1 - y) * row, row);
    return pixels;
}

// Times as given, in order; false with the offending text when one is no finite number.
static int parse_times(const char* list, double* times, const char** bad, char* bad_text, int bad_size) {
    int count = 0;
    const char* at = list;
    while (true) {
        const char* end = std::strchr(at, ',');
        const size_t length = end ? size_t(end - at) : std::strlen(at);
        char text[64];
        std::snprintf(text, sizeof text, "%.*s", int(length < sizeof text - 1 ? length : sizeof text - 1), at);
        char* tail = nullptr;
        const double value = std::strtod(text, &tail);
        if (length == 0 || length >= sizeof text || *tail || !std::isfinite(value) || count == max_export_times) {
            std::snprintf(bad_text, bad_size, "%.*s", int(length), at);
            *bad = bad_text;
            return -1;
        }
        times[count++] = value;
        if (!end)
            return count;
        at = end + 1;
    }
}

static void print_description(double seconds) {
    const frame_record& f = last_frame;
    std::printf("frame %.3f t=%.6f S=%.6f E=%.6f A=%.6f W=%.6f B=%.6f s0=%.6f s1=%.6f s2=%.6f s3=%.6f\n", seconds,
                double(f.t), double(f.selector), double(f.energy), double(f.intensity), double(f.flash_weight),
                double(f.glow), double(f.bands[0]), double(f.bands[1]), double(f.bands[2]), double(f.bands[3]));
    std::printf("scene %s\n", scene_names[f.scene]);
    for (int i = 0; i < f.pass_count; i++)
        std::printf("%s%s\n", timeline_pass_names[f.passes[i]], f.skipped[i] ? " skipped" : "");
    std::fflush(stdout);
}

// Asked before the long render, so a wrong path fails at once; the files themselves still go through a
// temporary name.
static bool output_writable(const char* path, bool directory) {
    if (directory)
        return (mkdir(path, 0777) == 0 || errno == EEXIST) && access(path, W_OK | X_OK) == 0;
    char probe[4096];
    std::snprintf(probe, sizeof probe, "%s.part", path);
    FILE* file = std::fopen(probe, "wb");
    if (!file)
        return false;
    std::fclose(file);
    std::remove(probe);
    return true;
}

int run_frame_export(const launch_options& options) {
    static double times[max_export_times];
    char bad_text[256];
    const char* bad = nullptr;
    const int count = parse_times(options.frame_times, times, &bad, bad_text, sizeof bad_text);
    open_offline_track();
    const double length = music_track_seconds();
    for (int i = 0; i < count && !bad; i++) {
        if (times[i] < 0.0 || times[i] > length) {
            std::snprintf(bad_text, sizeof bad_text, "%.3f", times[i]);
            bad = bad_text;
        }
    }
    if (count < 0 || bad) {
        std::fprintf(stderr, "tesk: --frame %s: not a time in the soundtrack, which is %.3f s long\n", bad, length);
        return 2;
    }
    if (!output_writable(options.out_path, count > 1)) {
        std::fprintf(stderr, "tesk: cannot write %s: %s\n", options.out_path, std::strerror(errno));
        return 1;
    }
    open_show(options, show_mode::headless);
    for (int i = 0; i < count; i++) {
        if (quit_signal != 0)
            break;
        render_offline_preroll(times[i]);
        render_offline_frame(times[i]);
        check_gl_error();
        if (options.describe)
            print_description(times[i]);
        char path[4096];
        if (count > 1)
            std::snprintf(path, sizeof path, "%s/t%07.3f.png", options.out_path, times[i]);
        else
            std::snprintf(path, sizeof path, "%s", options.out_path);
        void* mark = tempmalloc(0);
        int width, height;
        const unsigned char* pixels = read_offline_frame(&width, &height);
        const bool written = write_png_rgb(path, pixels, width, height);
        tmpfree(mark);
        if (!written) {
            std::fprintf(stderr, "tesk: cannot write %s\n", image_file_error());
            close_show();
            return 1;
        }
    }
    close_show();
    // An interrupted export is not a success, even with every frame written.
    if (quit_signal != 0) {
        std::fprintf(stderr, "tesk: --frame interrupted by signal %d\n", int(quit_signal));
        return quit_status();
    }
    return 0;
}
