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
#include <cstdlib>
#include <cstring>

int capture_frame_count(const capture_request& request) {
    // Small tolerance so that 2.0 s at 60 fps is 120 frames despite rounding in from and to.
    return std::max(0, int(std::ceil((request.to - request.from) * request.fps - 1e-6)));
}

double frames_end_seconds(double from, int fps, int frames) { return from + double(frames) / double(fps); }

int segment_first_frame(int k, int count, int total) { return int(int64_t(k - 1) * total / count); }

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
    const int first = request.first_frame;
    const int total = (request.end_frame >= 0 ? request.end_frame : capture_frame_count(request)) - first;
    const bool segment = request.segment_count > 0;
    char error[PATH_MAX + 512];
    // The program's handlers only record a signal (see install_quit_signals), so none ends the process with the
    // temporary file in place; one that came before the first frame stops the capture all the same.
    const int64_t start_frame = std::llround(request.from * sound_rate);
    video_encoder* encoder =
        segment ? video_open_segment(request.path, request.width, request.height, request.fps, request.crf,
                                     request.tags, request.tag_count, total, error, sizeof error)
                : video_open(request.path, request.width, request.height, request.fps, request.pcm, request.pcm_frames,
                             start_frame, error, sizeof error, request.crf);
    if (!encoder) {
        std::fprintf(stderr, "tesk: %s\n", error);
        return 1;
    }
    readback_init(request.width, request.height);
    progress_line progress;
    // Several segments writing to one terminal or log tell their lines apart.
    static char label[48];
    std::snprintf(label, sizeof label, segment ? "capture %d/%d" : "capture", request.segment, request.segment_count);
    progress_start(&progress, label, "frames");
    bit_rate_state rate{request.fps, 0, 0, platform_seconds(), 0.0};

    bool pushed_all = true;
    int rendered = 0;
    for (; rendered < total && quit_signal == 0 && pushed_all; rendered++) {
        render_frame_at(request.from + double(first + rendered) / request.fps);
        pushed_all = push_pixels(encoder, readback_frame());
        report_progress(&progress, &rate, int(video_frames_pushed(encoder)), total, video_bytes_written(encoder),
                        false);
    }
    pushed_all = pushed_all && push_pixels(encoder, readback_finish());
    readback_release();
    const int frames = int(video_frames_pushed(encoder));
    const int stopped_by = quit_signal;
    // A join takes a segment whole or not at all, and a job runner reruns one that left no file.
    if (segment && stopped_by != 0) {
        video_abort(encoder);
        std::fprintf(stderr, "tesk: capture %s stopped by signal %d at frame %d of %d; nothing written\n", label + 8,
                     stopped_by, frames, total);
        return 128 + stopped_by;
    }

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
                     stopped_by, frames_end_seconds(request.from, request.fps, frames), frames, total, request.path,
                     frames);
        return 128 + stopped_by;
    }
    std::fprintf(stderr, "tesk: wrote %d frames (%.3f s to %.3f s) to %s\n", frames,
                 frames_end_seconds(request.from, request.fps, first),
                 frames_end_seconds(request.from, request.fps, first + frames), request.path);
    return finished_despite_signal(request.path);
}

int finished_despite_signal(const char* path) {
    if (quit_signal == 0)
        return 0;
    std::fprintf(stderr, "tesk: signal %d came while %s was being finished; the file is complete\n", int(quit_signal),
                 path);
    return quit_status();
}

// The path, the size and the stretch are checked before anything is loaded; the track is decoded for its length.
static int check_capture_request(const launch_options& options, capture_request* request, char* resolved,
                                 int resolved_size) {
    char error[PATH_MAX + 512];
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
    const int total = capture_frame_count(*request);
    if (options.segment_count > total) {
        std::fprintf(stderr, "tesk: --segment %d/%d: the stretch has %d frames, so at most %d segments\n",
                     options.segment, options.segment_count, total, total);
        return 2;
    }
    return 0;
}

// What the join reads back: which segment this is, its frames, and everything a picture depends on, which every
// segment of one capture shares word for word.
struct segment_tags {
    char segment[32], frames[64], capture[512];
    video_tag tags[3];
};

// A value for one word of the capture tag: what the system reports, its spaces made underscores.
static void tag_word(const char* text, char* word, size_t size) {
    std::snprintf(word, size, "%s", text ? text : "none");
    for (char* c = word; *c; c++)
        if (*c == ' ')
            *c = '_';
}

static void make_segment_tags(const launch_options& options, const capture_request& request, segment_tags* out) {
    const int clock = options.clock_seconds;
    const int crf = request.crf >= 0 ? request.crf : video_default_crf(request.path);
    std::snprintf(out->segment, sizeof out->segment, "%d/%d", request.segment, request.segment_count);
    std::snprintf(out->frames, sizeof out->frames, "%d %d %d", request.first_frame, request.end_frame,
                  capture_frame_count(request));
    // Each of these changes the frames: the drawing's scale and rules, and the driver that rounds them.
    const char* no_fast = std::getenv("TESK_NO_FAST_PATHS");
    char rules[160], renderer[160];
    tag_word(!no_fast || !*no_fast || !std::strcmp(no_fast, "0") ? "none"
             : !std::strcmp(no_fast, "1")                        ? "all"
                                                                 : no_fast,
             rules, sizeof rules);
    tag_word(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), renderer, sizeof renderer);
    std::snprintf(out->capture, sizeof out->capture,
                  "from=%.17g to=%.17g fps=%d size=%dx%d crf=%d quality=%s aspect=%.9g clock=%02d:%02d:%02d "
                  "render-scale=%.9g no-fast-paths=%s renderer=%s",
                  request.from, request.to, request.fps, request.width, request.height, crf,
                  chosen_quality(options, false) == show_quality::fast ? "fast" : "exact",
                  double(options.monitor_aspect), clock / 3600, clock / 60 % 60, clock % 60,
                  double(options.render_scale), rules, renderer);
    out->tags[0] = {"tesk_segment", out->segment};
    out->tags[1] = {"tesk_frames", out->frames};
    out->tags[2] = {"tesk_capture", out->capture};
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
    static segment_tags tags;
    if (options.segment_count > 0) {
        const int total = capture_frame_count(request);
        request.segment = options.segment;
        request.segment_count = options.segment_count;
        request.first_frame = segment_first_frame(options.segment, options.segment_count, total);
        request.end_frame = segment_first_frame(options.segment + 1, options.segment_count, total);
        make_segment_tags(options, request, &tags);
        request.tags = tags.tags;
        request.tag_count = 3;
        char before[32] = "half second";   // the first segment starts as the whole capture does
        if (request.first_frame > 0)
            std::snprintf(before, sizeof before, "%.1f s", segment_history_seconds);
        std::fprintf(stderr, "tesk: capture %d/%d: frames %d to %d of %d from %.3f s, after the %s before them\n",
                     request.segment, request.segment_count, request.first_frame, request.end_frame - 1, total,
                     request.from + double(request.first_frame) / request.fps, before);
    } else {
        std::fprintf(stderr, "tesk: capture: rendering the half second before %.3f s\n", request.from);
    }
    int status = 0;
    if (render_capture_preroll(request.from, request.fps, request.first_frame)) {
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
