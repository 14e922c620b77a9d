// capture.cpp -- the capture loop: render, read back, hand to the encoder thread, report progress, stop on signals
#include "shell/capture.h"

#include "platform/sound.h"
#include "platform/video.h"
#include "platform/window.h"
#include "render/gl.h"
#include "render/readback.h"

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>

static volatile std::sig_atomic_t capture_signal;

static void stop_capture_on_signal(int signal) { capture_signal = signal; }

int capture_frame_count(const capture_request& request) {
    // Small tolerance so that 2.0 s at 60 fps is 120 frames despite rounding in from and to.
    return std::max(0, int(std::ceil((request.to - request.from) * request.fps - 1e-6)));
}

struct progress_state {
    bool terminal;
    double started, last_report;
    int width;                  // characters of the last in-place line, to blank a longer one
};

static void report_progress(progress_state* progress, int done, int total, bool last) {
    const double now = platform_seconds();
    const double interval = progress->terminal ? 0.1 : 3.0;
    if (!last && now - progress->last_report < interval)
        return;
    progress->last_report = now;
    const double elapsed = now - progress->started;
    const double rate = elapsed > 0.0 ? done / elapsed : 0.0;
    const int left = rate > 0.0 ? int((total - done) / rate + 0.5) : 0;
    char bar[31];
    const int filled = total > 0 ? int(30LL * done / total) : 30;
    for (int i = 0; i < 30; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[30] = 0;
    char line[160];
    const int length = std::snprintf(line, sizeof line, "capture [%s] %d/%d frames  %.1f fps  %d:%02d left", bar,
                                     done, total, rate, left / 60, left % 60);
    if (progress->terminal) {
        std::fprintf(stderr, "\r%s%*s", line, std::max(0, progress->width - length), "");
        progress->width = length;
        if (last)
            std::fputc('\n', stderr);
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
    std::fflush(stderr);
}

static bool push_pixels(video_encoder* encoder, const uint8_t* pixels) {
    return !pixels || video_push_frame(encoder, pixels);
}

int run_capture(const capture_request& request, void (*render_frame_at)(double seconds)) {
    const int total = capture_frame_count(request);
    char error[512];
    // Handlers first, so that no signal can end the process with the temporary file in place.
    capture_signal = 0;
    auto* previous_int = std::signal(SIGINT, stop_capture_on_signal);
    auto* previous_term = std::signal(SIGTERM, stop_capture_on_signal);
    const int64_t start_frame = std::llround(request.from * sound_rate);
    video_encoder* encoder = video_open(request.path, request.width, request.height, request.fps, request.pcm,
                                        request.pcm_frames, start_frame, error, sizeof error);
    if (!encoder) {
        std::signal(SIGINT, previous_int);
        std::signal(SIGTERM, previous_term);
        std::fprintf(stderr, "tesk: %s\n", error);
        return 1;
    }
    readback_init(request.width, request.height);
    progress_state progress{isatty(STDERR_FILENO) != 0, platform_seconds(), -1e9, 0};

    bool pushed_all = true;
    int rendered = 0;
    for (; rendered < total && !capture_signal && pushed_all; rendered++) {
        render_frame_at(request.from + double(rendered) / request.fps);
        pushed_all = push_pixels(encoder, readback_frame());
        report_progress(&progress, int(video_frames_pushed(encoder)), total, false);
    }
    pushed_all = pushed_all && push_pixels(encoder, readback_finish());
    readback_release();
    const int frames = int(video_frames_pushed(encoder));
    report_progress(&progress, frames, total, true);
    std::signal(SIGINT, previous_int);
    std::signal(SIGTERM, previous_term);

    if (!video_close(encoder, error, sizeof error)) {
        std::fprintf(stderr, "tesk: capture failed, nothing written: %s\n", error);
        return 1;
    }
    if (capture_signal) {
        std::fprintf(stderr, "tesk: capture stopped by signal %d at %.3f s (frame %d of %d); %s holds the %d frames "
                             "before it\n",
                     int(capture_signal), request.from + double(frames) / request.fps, frames, total, request.path,
                     frames);
        return 128 + capture_signal;
    }
    std::fprintf(stderr, "tesk: wrote %d frames (%.3f s to %.3f s) to %s\n", frames, request.from,
                 request.from + double(frames) / request.fps, request.path);
    return 0;
}

static void hue_colour(double turns, float alpha) {
    const double angle = 2.0 * M_PI * turns;
    glColor4f(float(0.5 + 0.5 * std::cos(angle)), float(0.5 + 0.5 * std::cos(angle - 2.0 * M_PI / 3.0)),
              float(0.5 + 0.5 * std::cos(angle + 2.0 * M_PI / 3.0)), alpha);
}

void draw_capture_test_pattern(double seconds) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const double turn = std::fmod(seconds * 0.25, 1.0);
    glBegin(GL_QUADS);
    hue_colour(turn, 1.0f);
    glVertex2f(-1.0f, -1.0f);
    hue_colour(turn + 0.5, 1.0f);
    glVertex2f(1.0f, -1.0f);
    hue_colour(turn + 0.25, 1.0f);
    glVertex2f(1.0f, 1.0f);
    hue_colour(turn + 0.75, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    // The bar sweeps left to right once a second, so a dropped or repeated frame shows.
    const float x = float(std::fmod(seconds, 1.0) * 2.0 - 1.0);
    const float half_width = 4.0f / float(std::max(viewport[2], 8));
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glVertex2f(x - half_width, -1.0f);
    glVertex2f(x + half_width, -1.0f);
    glVertex2f(x + half_width, 1.0f);
    glVertex2f(x - half_width, 1.0f);
    glEnd();
}
