// capture.h -- the show rendered frame by frame at a fixed step into a video file with the track's own sound
#pragma once
#include "platform/video.h"

#include <cstdint>

struct launch_options;

struct capture_request {
    const char* path;    // .mp4, .mkv or .webm
    int width, height;   // the back buffer's size; both even
    int fps;
    double from, to;      // seconds of the track; frame k shows from + k / fps, for every such time before to
    const int16_t* pcm;   // the decoded track, interleaved stereo at sound_rate
    int64_t pcm_frames;
    int crf = -1;   // constant-quality level; -1 the codec's default
    // A segment (segment_count > 0) renders frames [first_frame, end_frame) of the stretch, video only, with tags
    // for the join, and leaves no file when stopped.
    int segment = 0, segment_count = 0;
    int first_frame = 0, end_frame = -1;
    const video_tag* tags = nullptr;
    int tag_count = 0;
};

int capture_frame_count(const capture_request& request);
// Where a video of that many frames from `from` ends: what --capture and --join both report.
double frames_end_seconds(double from, int fps, int frames);
// The first frame of segment k (1-based) of count over a stretch of total frames; k = count + 1 gives total.
int segment_first_frame(int k, int count, int total);

// Renders each frame with render_frame_at (which leaves the picture in the back buffer and does not present),
// reads it back and encodes it while the next renders; progress on stderr. Returns the exit status: 0, 1 on a
// failure (nothing left at the path), or 128 + quit_signal when a signal stopped it, checked between frames (the
// frames so far are finalised and playable; a segment leaves nothing). Needs a current GL context of the request's size.
int run_capture(const capture_request& request, void (*render_frame_at)(double seconds));
// After a file at path was written whole: 0, or when a signal came while it was being finished (too late to stop
// it) 128 + the signal, saying the file is complete.
int finished_despite_signal(const char* path);

// --capture: the headless show from --from to --to into options.capture_path; returns the exit status. A path that
// may not be written or a stretch past the track's end is refused before anything is loaded.
int run_capture_mode(const launch_options& options);
