// options.h -- command-line options; without any the show starts with the launcher dialog
#pragma once

// exact draws every moment as the show is; fast lets the rules that soften the picture for speed apply; adaptive
// (live play only) is exact until the frames stop keeping up with the display, then fast until they do again.
enum class show_quality { exact, fast, adaptive };

struct launch_options {
    bool show_launcher = true;   // false once --window or --fullscreen names a mode
    bool fullscreen = false;
    int width = 0, height = 0;
    float monitor_aspect = 4.0f / 3.0f;   // --aspect; else the output's own shape for a window or a file
    bool aspect_given = false;
    bool loop = false;
    bool fsaa = false;
    bool gl_info = false;                // print the context's renderer and buffer sizes to stdout
    bool no_sound = false;               // play the track silently on the system clock
    const char* frame_times = nullptr;   // --frame: seconds of the soundtrack, comma-separated, checked later
    const char* out_path = nullptr;      // --out: the PNG for one time, a directory for several
    bool overwrite = false;              // --overwrite: an existing file at --out or --capture may be replaced
    bool describe = false;               // print drive values and passes of each exported frame
    int clock_seconds = -1;              // --clock: seconds since midnight the wall clock shows; -1 the local time
    bool help = false;
    bool version = false;

    // Capture: the show rendered headless at a fixed step into a video file with its soundtrack.
    const char* capture_path = nullptr;   // --capture FILE; null for the live show
    int capture_fps = 60;                 // --fps N; in live play the most frames a second it aims at
    bool fps_given = false;
    double capture_from = 0.0;            // --from S, seconds of the track
    double capture_to = -1.0;             // --to S; negative means the end of the track
    int capture_crf = -1;                 // --crf N, constant quality; -1 the codec's default
    int segment = 0, segment_count = 0;   // --segment K/N: the Kth of N equal runs of frames; 0 the whole stretch

    // --join OUT SEGMENT...: segments of one capture made whole, their video copied, the sound encoded once.
    const char* join_path = nullptr;
    const char* const* join_segments = nullptr;   // the file names after OUT, in argv
    int join_segment_count = 0;

    bool quality_given = false;   // --quality; else live play is adaptive and every headless mode exact
    show_quality quality = show_quality::exact;

    bool benchmark = false;     // --benchmark: the whole show timed headless, a table on stdout
    int benchmark_stride = 1;   // --stride N: time every Nth 1/60 s step

    // --render-scale S: the headless modes draw the picture at S x the output and scale it up, as live play does
    // when it cannot keep the refresh. 1 draws at the output's own size.
    float render_scale = 1.0f;
    bool render_scale_given = false;
};

// The quality a run plays at: --quality where given, else adaptive for live play and exact for the headless modes.
show_quality chosen_quality(const launch_options& options, bool live);
// TESK_NO_FAST_PATHS: unset, empty, 0, 1 or a comma-separated list of rule names. False with a message listing
// the names when it holds anything else, which would otherwise turn every rule off unnoticed.
bool check_fast_path_setting(const char* setting, char* error, int error_size);

constexpr float min_render_scale = 0.25f;

// Fills options from argv; on a bad argument returns false with a message in error.
bool parse_options(int argc, char** argv, launch_options* options, char* error, int error_size);
const char* options_usage();
