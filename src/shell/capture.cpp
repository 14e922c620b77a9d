// capture.cpp -- --capture: the headless show, and the capture loop: render, read back, hand to the encoder thread,
// report progress, stop on signals
#include "shell/capture.h"

#include "core/files.h"
#include "core/screen.h"
#include "music/music.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "platform/window.h"
#include "render/gl.h"
#include "render/readback.h"
#include "shell/offline.h"
#include "shell/options.h"
#include "shell/progress.h"
#include "shell/show.h"
#include "timeline/frame_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>

int capture_frame_count(const capture_request& request) {
    // Small tolerance so that 2.0 s at 60 fps is 120 frames despite rounding in from and to.
    return std::max(0, int(std::ceil((request.to - request.from) * request.fps - 1e-6)));
}

// The bit rate is measured over a few seconds of output, so that one large key frame does not swing it.
struct bit_rate_state {
    int fps;
    int64_t bytes;
    int frames;
    double since;
    double bits_per_second;
};

// The last report gives the whole file's average.
static void update_bit_rate(bit_rate_state* rate, int64_t bytes, int frames, bool last) {
    const double now = platform_seconds();
    if (last) {
        rate->bits_per_second = frames > 0 ? double(bytes) * 8.0 * rate->fps / frames : 0.0;
        return;
    }
    const int frames_since = frames - rate->frames;
    if (frames_since <= 0 || now - rate->since < 2.0)
        return;
    rate->bits_per_second = double(bytes - rate->bytes) * 8.0 * rate->fps / frames_since;
    rate->bytes = bytes;
    rate->frames = frames;
    rate->since = now;
}

static void report_progress(progress_line* progress, bit_rate_state* rate, int done, int total, int64_t bytes,
                            bool last) {
    update_bit_rate(rate, bytes, done, last);
    char size[64];
    std::snprintf(size, sizeof size, "%.1f MB  %.1f Mbit/s", double(bytes) / 1e6, rate->bits_per_second / 1e6);
    progress_report(progress, done, total, size, last);
}

static bool push_pixels(video_encoder* encoder, const uint8_t* pixels) {
    return !pixels || video_push_frame(encoder, pixels);
}

int run_capture(const capture_request& request, void (*render_frame_at)(double seconds)) {
    const int total = capture_frame_count(request);
    char error[512];
    // The program's handlers only record a signal (see install_quit_signals), so none ends the process with the
    // temporary file in place; one that came before the first frame stops the capture all the same.
    const int64_t start_frame = std::llround(request.from * sound_rate);
    video_encoder* encoder = video_open(request.path, request.width, request.height, request.fps, request.pcm,
                                        request.pcm_frames, start_frame, error, sizeof error, request.crf);
    if (!encoder) {
        std::fprintf(stderr, "tesk: %s\n", error);
        return 1;
    }
    readback_init(request.width, request.height);
    progress_line progress;
    progress_start(&progress, "capture", "frames");
    bit_rate_state rate{request.fps, 0, 0, platform_seconds(), 0.0};

    bool pushed_all = true;
    int rendered = 0;
    for (; rendered < total && quit_signal == 0 && pushed_all; rendered++) {
        render_frame_at(request.from + double(rendered) / request.fps);
        pushed_all = push_pixels(encoder, readback_frame());
        report_progress(&progress, &rate, int(video_frames_pushed(encoder)), total, video_bytes_written(encoder),
                        false);
    }
    pushed_all = pushed_all && push_pixels(encoder, readback_finish());
    readback_release();
    const int frames = int(video_frames_pushed(encoder));
    const int stopped_by = quit_signal;

    const int64_t bytes = video_bytes_written(encoder);
    if (!video_close(encoder, error, sizeof error)) {
        report_progress(&progress, &rate, frames, total, bytes, true);
        std::fprintf(stderr, "tesk: capture failed, nothing written: %s\n", error);
        return 1;
    }
    // The whole size is known only once the encoders have flushed what they held back.
    struct stat written {};
    report_progress(&progress, &rate, frames, total,
                    stat(request.path, &written) == 0 ? int64_t(written.st_size) : bytes, true);
    if (stopped_by != 0) {
        std::fprintf(stderr,
                     "tesk: capture stopped by signal %d at %.3f s (frame %d of %d); %s holds the %d frames "
                     "before it\n",
                     stopped_by, request.from + double(frames) / request.fps, frames, total, request.path, frames);
        return 128 + stopped_by;
    }
    std::fprintf(stderr, "tesk: wrote %d frames (%.3f s to %.3f s) to %s\n", frames, request.from,
                 request.from + double(frames) / request.fps, request.path);
    return 0;
}

// The path, the size and the stretch are checked before anything is loaded; the track is decoded for its length.
static int check_capture_request(const launch_options& options, capture_request* request, char* resolved,
                                 int resolved_size) {
    char error[512];
    if (!check_output_file(options.capture_path, options.overwrite, resolved, resolved_size, error, sizeof error)) {
        std::fprintf(stderr, "tesk: %s\n", error);
        return 1;
    }
    // With the place to write checked, what is left is a container, size or quality we cannot make: a wrong
    // option value, as any other.
    if (!video_check_request(options.capture_path, request->width, request->height, error, sizeof error,
                             options.capture_crf)) {
        std::fprintf(stderr, "tesk: %s\n", error);
        return 2;
    }
    request->path = resolved;
    open_offline_track();
    request->pcm = sound_stream_pcm(music_stream, &request->pcm_frames);
    const double track_seconds = double(request->pcm_frames) / sound_rate;
    if (request->from >= track_seconds) {
        std::fprintf(stderr, "tesk: --from %.3f is past the end of the track (%.3f s)\n", request->from, track_seconds);
        return 2;
    }
    // A thousandth of a second over is rounding in what the user read off the track's length.
    if (request->to > track_seconds + 0.001) {
        std::fprintf(stderr,
                     "tesk: --to %.3f is past the end of the track (%.3f s); leave --to out to capture to the "
                     "end\n",
                     request->to, track_seconds);
        return 2;
    }
    if (request->to < 0.0 || request->to > track_seconds)
        request->to = track_seconds;
    return 0;
}

int run_capture_mode(const launch_options& options) {
    capture_request request{options.capture_path,
                            headless_width(options),
                            headless_height(options),
                            options.capture_fps,
                            options.capture_from,
                            options.capture_to,
                            nullptr,
                            0,
                            options.capture_crf};
    static char resolved[PATH_MAX];
    if (const int refused = check_capture_request(options, &request, resolved, sizeof resolved))
        return refused;
    open_show(options, show_mode::headless);
    int status = 0;
    std::fprintf(stderr, "tesk: capture: rendering the half second before %.3f s\n", request.from);
    if (render_offline_preroll(request.from)) {
        status = run_capture(request, [](double seconds) {
            frame_plan plan;
            render_offline_frame(seconds, &plan);
        });
    } else {
        std::fprintf(stderr, "tesk: capture stopped by signal %d before its first frame; nothing written\n",
                     int(quit_signal));
        status = quit_status();
    }
    close_show();
    return status;
}
