// capture.h -- the show rendered frame by frame at a fixed step into a video file with the track's own sound
#pragma once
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
};

int capture_frame_count(const capture_request& request);

// Renders each frame with render_frame_at (which leaves the picture in the back buffer and does not present),
// reads it back and encodes it while the next renders; progress on stderr. Returns the exit status: 0, 1 on a
// failure (nothing left at the path), or 128 + quit_signal when a signal stopped it, checked between frames (the
// frames so far are finalised and playable). Needs a current GL context of the request's size.
int run_capture(const capture_request& request, void (*render_frame_at)(double seconds));

// --capture: the headless show from --from to --to into options.capture_path; returns the exit status. A path that
// may not be written or a stretch past the track's end is refused before anything is loaded.
int run_capture_mode(const launch_options& options);
