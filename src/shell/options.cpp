// options.cpp -- command-line parsing
#include "shell/options.h"

#include "timeline/frame_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Smaller pictures leave the letterboxed copies without a single texel; larger ones pass any GL's texture limit.
constexpr int min_width = 64, min_height = 36, max_side = 16384;

// Decimal digits only, in [low, high]: no sign, no spaces, no wrapping of what does not fit. `end`, when given,
// receives where the digits stopped; otherwise they must fill the text.
static bool parse_int(const char* text, long low, long high, int* value, const char** end = nullptr) {
    if (!text || *text < '0' || *text > '9')
        return false;
    char* stop = nullptr;
    errno = 0;
    const long number = std::strtol(text, &stop, 10);
    if (errno == ERANGE || number < low || number > high || (!end && *stop))
        return false;
    if (end)
        *end = stop;
    *value = int(number);
    return true;
}
// An hour of steps: a larger stride would time nothing but the first frame of the show.
constexpr int max_benchmark_stride = 3600;
// More segments than this is more processes than frames for any stretch worth splitting.
constexpr int max_segments = 10000;

static bool parse_size(const char* text, int* width, int* height) {
    const char* x = nullptr;
    return parse_int(text, min_width, max_side, width, &x) && *x == 'x' &&
           parse_int(x + 1, min_height, max_side, height);
}

// A plain decimal such as 0.5 in [low, high]: no sign, exponent, spaces or trailing text.
static bool parse_fraction(const char* text, float low, float high, float* value) {
    if (!text || !*text || std::strspn(text, "0123456789.") != std::strlen(text))
        return false;
    char tail = 0;
    double number = 0.0;
    if (std::sscanf(text, "%lf%c", &number, &tail) != 1 || !(number >= low && number <= high))
        return false;
    *value = float(number);
    return true;
}

static bool parse_aspect(const char* text, float* aspect) {
    static const struct {
        const char* name;
        float value;
    } aspects[] = {{"4:3", 4.0f / 3.0f}, {"16:10", 1.6f}, {"16:9", 16.0f / 9.0f}};
    for (const auto& entry : aspects) {
        if (!std::strcmp(text, entry.name)) {
            *aspect = entry.value;
            return true;
        }
    }
    return false;
}

static bool parse_clock(const char* text, int* seconds) {
    int h = 0, m = 0, s = 0;
    const char* at = nullptr;
    if (!parse_int(text, 0, 23, &h, &at) || *at != ':' || !parse_int(at + 1, 0, 59, &m, &at) || *at != ':' ||
        !parse_int(at + 1, 0, 59, &s))
        return false;
    *seconds = h * 3600 + m * 60 + s;
    return true;
}

// "K/N" with 1 <= K <= N <= max_segments.
static bool parse_segment(const char* text, int* segment, int* count) {
    const char* slash = nullptr;
    return parse_int(text, 1, max_segments, segment, &slash) && *slash == '/' &&
           parse_int(slash + 1, 1, max_segments, count) && *segment <= *count;
}

// Capture options: 1 when argv[*i] was one (and consumed), 0 when it is not ours, -1 on a bad value.
static int parse_capture_option(int argc, char** argv, int* i, launch_options* options, char* error, int error_size) {
    const char* arg = argv[*i];
    const char* value = *i + 1 < argc ? argv[*i + 1] : nullptr;
    char tail = 0;
    if (!std::strcmp(arg, "--capture")) {
        if (!value || !*value) {
            std::snprintf(error, error_size, "--capture needs a file name such as show.mp4");
            return -1;
        }
        options->capture_path = value;
    } else if (!std::strcmp(arg, "--fps")) {
        if (!parse_int(value, 1, 240, &options->capture_fps)) {
            std::snprintf(error, error_size, "--fps takes a whole number of frames per second from 1 to 240");
            return -1;
        }
    } else if (!std::strcmp(arg, "--crf")) {
        if (!parse_int(value, 0, 63, &options->capture_crf)) {
            std::snprintf(error, error_size,
                          "--crf takes a whole number from 0 (best, largest) to 51 (.mp4, .mkv) "
                          "or 63 (.webm)");
            return -1;
        }
    } else if (!std::strcmp(arg, "--segment")) {
        if (!value || !parse_segment(value, &options->segment, &options->segment_count)) {
            std::snprintf(error, error_size, "--segment takes K/N, the Kth of N segments, such as 2/4 (N up to %d)",
                          max_segments);
            return -1;
        }
    } else if (!std::strcmp(arg, "--from") || !std::strcmp(arg, "--to")) {
        double* seconds = !std::strcmp(arg, "--from") ? &options->capture_from : &options->capture_to;
        if (!value || std::sscanf(value, "%lf%c", seconds, &tail) != 1 || !(*seconds >= 0.0 && *seconds < 1e6)) {
            std::snprintf(error, error_size, "%s takes seconds of the track such as 26.5", arg);
            return -1;
        }
    } else {
        return 0;
    }
    (*i)++;
    return 1;
}

// The capture options only mean something together with --capture.
static bool check_capture_options(const launch_options& options, bool timing_given, char* error, int error_size) {
    if (!options.capture_path && timing_given) {
        std::snprintf(error, error_size, "--fps, --crf, --from, --to and --segment need --capture FILE");
        return false;
    }
    // Each segment draws the clock at its own time of rendering otherwise, and the joined show would jump.
    if (options.segment_count > 0 && options.clock_seconds < 0) {
        std::snprintf(error, error_size,
                      "--segment needs --clock HH:MM:SS, so that every segment's clock shows the same time");
        return false;
    }
    if (options.capture_to >= 0.0 && options.capture_to <= options.capture_from) {
        std::snprintf(error, error_size, "--to must come after --from");
        return false;
    }
    return true;
}

bool parse_options(int argc, char** argv, launch_options* options, char* error, int error_size) {
    bool capture_timing = false, stride_given = false;
    const char* not_for_join = nullptr;   // the first option a join has no use for
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!not_for_join && std::strcmp(arg, "--join") != 0 && std::strcmp(arg, "--overwrite") != 0)
            not_for_join = arg;
        if (const int capture = parse_capture_option(argc, argv, &i, options, error, error_size)) {
            if (capture < 0)
                return false;
            capture_timing = capture_timing || std::strcmp(arg, "--capture") != 0;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!std::strcmp(arg, "--window") || !std::strcmp(arg, "--fullscreen")) {
            if (!value || !parse_size(value, &options->width, &options->height)) {
                std::snprintf(error, error_size, "%s needs a size such as 1024x576, at least %dx%d and at most %dx%d",
                              arg, min_width, min_height, max_side, max_side);
                return false;
            }
            options->show_launcher = false;
            options->fullscreen = !std::strcmp(arg, "--fullscreen");
            i++;
        } else if (!std::strcmp(arg, "--aspect")) {
            if (!value || !parse_aspect(value, &options->monitor_aspect)) {
                std::snprintf(error, error_size, "--aspect takes 4:3, 16:10 or 16:9");
                return false;
            }
            options->aspect_given = true;
            i++;
        } else if (!std::strcmp(arg, "--frame") || !std::strcmp(arg, "--out")) {
            if (!value || !*value) {
                std::snprintf(error, error_size, "%s needs a value (see --help)", arg);
                return false;
            }
            (!std::strcmp(arg, "--frame") ? options->frame_times : options->out_path) = value;
            i++;
        } else if (!std::strcmp(arg, "--clock")) {
            if (!value || !parse_clock(value, &options->clock_seconds)) {
                std::snprintf(error, error_size, "--clock needs a time of day such as 21:30:00");
                return false;
            }
            i++;
        } else if (!std::strcmp(arg, "--benchmark")) {
            options->benchmark = true;
        } else if (!std::strcmp(arg, "--overwrite")) {
            options->overwrite = true;
        } else if (!std::strcmp(arg, "--stride")) {
            if (!parse_int(value, 1, max_benchmark_stride, &options->benchmark_stride)) {
                std::snprintf(error, error_size, "--stride takes a whole number of steps from 1 to %d",
                              max_benchmark_stride);
                return false;
            }
            stride_given = true;
            i++;
        } else if (!std::strcmp(arg, "--quality")) {
            if (value && !std::strcmp(value, "fast")) {
                options->quality = show_quality::fast;
            } else if (value && !std::strcmp(value, "exact")) {
                options->quality = show_quality::exact;
            } else {
                std::snprintf(error, error_size, "--quality takes fast or exact");
                return false;
            }
            options->quality_given = true;
            i++;
        } else if (!std::strcmp(arg, "--render-scale")) {
            if (!parse_fraction(value, min_render_scale, 1.0f, &options->render_scale)) {
                std::snprintf(error, error_size, "--render-scale takes a fraction of the output from %.2f to 1",
                              double(min_render_scale));
                return false;
            }
            options->render_scale_given = true;
            i++;
        } else if (!std::strcmp(arg, "--join")) {
            if (!value || !*value || !std::strncmp(value, "--", 2)) {
                std::snprintf(error, error_size,
                              "--join needs the file to write, then the segments: --join OUT SEG...");
                return false;
            }
            options->join_path = value;
            options->join_segments = argv + i + 2;
            // The segments are every argument up to the next option.
            i++;
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
                options->join_segment_count++;
                i++;
            }
        } else if (!std::strcmp(arg, "--describe")) {
            options->describe = true;
        } else if (!std::strcmp(arg, "--loop")) {
            options->loop = true;
        } else if (!std::strcmp(arg, "--fsaa")) {
            options->fsaa = true;
        } else if (!std::strcmp(arg, "--gl-info")) {
            options->gl_info = true;
        } else if (!std::strcmp(arg, "--no-sound")) {
            options->no_sound = true;
        } else if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            options->help = true;
        } else if (!std::strcmp(arg, "--version")) {
            options->version = true;
        } else {
            std::snprintf(error, error_size, "unknown option '%s' (see --help)", arg);
            return false;
        }
    }
    if (options->frame_times && options->capture_path) {
        std::snprintf(error, error_size, "--frame and --capture are two different runs: give one of them");
        return false;
    }
    if (options->join_path) {
        if (not_for_join && !options->help && !options->version) {
            std::snprintf(error, error_size,
                          "--join goes only with --overwrite, not with %s: the segments say the rest", not_for_join);
            return false;
        }
        if (options->join_segment_count == 0) {
            std::snprintf(error, error_size, "--join %s needs the segment files after it", options->join_path);
            return false;
        }
    }
    if (options->benchmark && (options->frame_times || options->capture_path || options->fullscreen)) {
        std::snprintf(error, error_size, "--benchmark goes only with --window and --aspect");
        return false;
    }
    if (options->render_scale_given && !options->frame_times && !options->capture_path && !options->benchmark) {
        std::snprintf(error, error_size, "--render-scale goes with --frame, --capture or --benchmark");
        return false;
    }
    if (stride_given && !options->benchmark) {
        std::snprintf(error, error_size, "--stride goes with --benchmark");
        return false;
    }
    if (options->frame_times && !options->out_path) {
        std::snprintf(error, error_size, "--frame needs --out PATH");
        return false;
    }
    if ((options->out_path || options->describe) && !options->frame_times) {
        std::snprintf(error, error_size, "%s goes with --frame", options->describe ? "--describe" : "--out");
        return false;
    }
    if (!check_capture_options(*options, capture_timing, error, error_size))
        return false;
    // Windows, PNGs and videos have square pixels; only a full-screen mode may sit on a differently shaped monitor.
    if (!options->aspect_given && !options->fullscreen && options->width > 0)
        options->monitor_aspect = float(options->width) / float(options->height);
    return true;
}

bool check_fast_path_setting(const char* setting, char* error, int error_size) {
    if (!setting || !*setting || !std::strcmp(setting, "0") || !std::strcmp(setting, "1"))
        return true;
    for (const char* name = setting;;) {
        const char* end = std::strchr(name, ',');
        const size_t length = end ? size_t(end - name) : std::strlen(name);
        bool known = false;
        for (int k = 0; k < plan_rule_count && !known; k++)
            known = std::strlen(plan_rule_names[k]) == length && !std::strncmp(plan_rule_names[k], name, length);
        if (!known) {
            int used = std::snprintf(error, size_t(error_size),
                                     "TESK_NO_FAST_PATHS: no rule is named '%.*s'; give 1 for all of them or a "
                                     "comma-separated list of:",
                                     int(std::min<size_t>(length, 64)), name);
            for (int k = 0; k < plan_rule_count && used < error_size; k++)
                used +=
                    std::snprintf(error + used, size_t(error_size - used), "%s %s", k ? "," : "", plan_rule_names[k]);
            return false;
        }
        if (!end)
            return true;
        name = end + 1;
    }
}

show_quality chosen_quality(const launch_options& options, bool live) {
    if (options.quality_given)
        return options.quality;
    return live ? show_quality::adaptive : show_quality::exact;
}

const char* options_usage() {
    return "Usage: tesk [OPTION]...\n"
           "A real-time audiovisual show: 3D scenes and screen effects in step with their own soundtrack\n"
           "(92.4 s). The show reads data/ from the working directory, else from beside the executable.\n"
           "Without options the launcher dialog asks for the display mode and settings.\n"
           "\n"
           "Options:\n"
           "  --window WxH        play in a window of that size, without the launcher\n"
           "  --fullscreen WxH    play full screen at that display mode, without the launcher\n"
           "  --aspect A          physical monitor shape: 4:3, 16:10 or 16:9 (default: the window's\n"
           "                      own shape; with --fullscreen 4:3)\n"
           "  --loop              loop the show until Escape\n"
           "  --fsaa              4x multisampling\n"
           "  --no-sound          play silently, timed by the system clock\n"
           "  --gl-info           print the GL renderer and buffer sizes, and when loading is done\n"
           "  --frame S[,S...]    render those seconds of the show headless to PNG (default 640x480)\n"
           "  --out PATH          the PNG for one time, a directory of tSSS.sss.png files for several\n"
           "  --describe          with --frame: print each frame's drive values, scene and passes\n"
           "  --clock HH:MM:SS    the time the wall clock shows (default: the local time)\n"
           "  --capture FILE      render the show headless into a video with its soundtrack\n"
           "                      (.mp4, .mkv or .webm; the size comes from --window, default 640x480)\n"
           "  --fps N             capture frame rate (default 60)\n"
           "  --crf N             capture quality, lower is better and larger: 0-51 for .mp4 and .mkv\n"
           "                      (default 18), 0-63 for .webm (default 26)\n"
           "  --from S, --to S    capture only that stretch of the track, in seconds\n"
           "  --segment K/N       capture only the Kth of N equal runs of the stretch's frames, video only,\n"
           "                      for --join (each segment an ordinary command for a job runner; needs --clock)\n"
           "  --join OUT SEG...   the segments of one capture into OUT: their video copied in order, the\n"
           "                      soundtrack encoded once for the whole stretch; nothing is written unless\n"
           "                      every segment is there once, whole, and from the same capture\n"
           "  --overwrite         replace an existing file at --out, --capture or --join (never anything but\n"
           "                      a file)\n"
           "  --benchmark         play the whole show headless as fast as it goes and print frame times\n"
           "                      per schedule window (size from --window, default 640x480), against the\n"
           "                      fill floor and, where the driver counts them, the fragments shaded\n"
           "  --stride N          with --benchmark: time every Nth 1/60 s step only (default 1)\n"
           "  --quality Q         exact: every frame as the show is drawn; fast: the particle field's sprites\n"
           "                      at half resolution, a softer picture in about half the field's time\n"
           "                      (default: live play turns fast while frames miss the display's refresh and\n"
           "                      back when they keep up, and lowers the render scale as far as it must;\n"
           "                      --frame, --capture and --benchmark are exact)\n"
           "  --render-scale S    with --frame, --capture or --benchmark: draw the picture at S x the output\n"
           "                      (0.25 to 1, default 1) and scale it up, as live play does when frames\n"
           "                      miss the display's refresh\n"
           "  --help              print this text\n"
           "  --version           print the version\n"
           "\n"
           "Keys: Escape quits, Pause holds the picture, Page Up / Page Down jump a pattern, Home restarts.\n"
           "\n"
           "Environment:\n"
           "  TESK_FRAME_LOG=PATH live play writes one line per presented frame to PATH\n"
           "  TESK_NO_FAST_PATHS=1\n"
           "                      no shortcut rule; a comma-separated list of rule names turns off those only\n"
           "  TESK_NO_DIALOGS=1   errors and warnings go to stderr only, never to a message box\n"
           "  TESK_REPORT_RESOURCES=1\n"
           "                      live play prints the arena and the live GL objects at its start and end\n"
           "  TESK_BENCHMARK_NO_QUERIES=1\n"
           "                      --benchmark counts no fragments: the fill floor only\n"
           "  TESK_BENCHMARK_FIELD_PHASES=1\n"
           "                      --benchmark also times the particle field's parts (a sync at each: slower)\n"
           "  TESK_BENCHMARK_PASS_TIMES=1\n"
           "                      --benchmark also times the scene and each kind of pass (a sync at each: slower)\n";
}
