// frame_log.cpp -- the live show's frame log and resource report
#include "measure/frame_log.h"

#include "core/files.h"
#include "platform/window.h"
#include "render/arena.h"
#include "render/gl.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Written only here: by frame_log_choose, then the open, the frames and the close.
static struct {
    FILE* file;
    const char* path;   // absolute, or null for no log
    char path_text[PATH_MAX];
    double last_frame_seconds;
} frame_log;

void frame_log_choose() {
    const char* path = std::getenv("TESK_FRAME_LOG");
    // An unset or empty variable gives null, and frame_log_open then leaves the file null as well.
    frame_log.path = path && *path ? absolute_path(path, frame_log.path_text, sizeof frame_log.path_text) : nullptr;
}

void frame_log_open() {
    const char* path = frame_log.path;
    if (!path || !*path)
        return;
    frame_log.file = std::fopen(path, "w");
    if (!frame_log.file)
        std::fprintf(stderr, "tesk: cannot write the frame log %s: %s\n", path, std::strerror(errno));
    // The first frame's interval is measured from this moment, since there is no earlier frame to
    // measure it from.
    frame_log.last_frame_seconds = platform_seconds();
}

// A log that cannot be written (a full disk) is reported once, with the reason, and dropped; play goes on.
static void frame_log_drop(int error) {
    std::fprintf(stderr, "tesk: the frame log %s could not be written: %s; the show goes on without it\n",
                 frame_log.path, std::strerror(error));
    // The message above is printed first because closing may change errno's cause; the null file
    // then makes each later frame_log_frame return at once.
    std::fclose(frame_log.file);
    frame_log.file = nullptr;
}

void frame_log_frame(float demo_time, bool fast, float render_scale, double drawing_seconds) {
    if (!frame_log.file)
        return;
    const double now = platform_seconds();
    // Columns: milliseconds since the previous line, demo time, quality, render scale, drawing
    // milliseconds.
    std::fprintf(frame_log.file, "%.3f %.4f %s %.4f %.3f\n", (now - frame_log.last_frame_seconds) * 1000.0,
                 double(demo_time), fast ? "fast" : "exact", double(render_scale), drawing_seconds * 1000.0);
    frame_log.last_frame_seconds = now;
    // Output is buffered, so a full disk may show only some frames after the line that failed to
    // fit.
    if (std::ferror(frame_log.file))
        frame_log_drop(errno);
}

void frame_log_close() {
    // Flushing first brings out a failure of lines still buffered. frame_log_drop closes the file
    // and nulls it, so the test below does not close it twice.
    if (frame_log.file && (std::fflush(frame_log.file) != 0 || std::ferror(frame_log.file)))
        frame_log_drop(errno);
    if (frame_log.file)
        std::fclose(frame_log.file);
    frame_log.file = nullptr;
}

bool switch_on(const char* variable) {
    const char* text = std::getenv(variable);
    // Only the exact text "0" turns a set switch off; "00" or "off" counts as on.
    return text && *text && std::strcmp(text, "0") != 0;
}

void report_resources(const char* when) {
    if (!switch_on("TESK_REPORT_RESOURCES"))
        return;
    int textures = 0, lists = 0;
    // GL has no call that lists live objects, so names are probed one by one; an object with a
    // name above 65536 is not counted.
    for (GLuint name = 1; name <= 65536; name++) {
        textures += glIsTexture(name) ? 1 : 0;
        lists += glIsList(name) ? 1 : 0;
    }
    std::printf("resources at %s: arena top %zu bytes (high water %zu), %d GL textures, %d display lists\n", when,
                arena_used(), arena_high_water(), textures, lists);
    std::fflush(stdout);
}
