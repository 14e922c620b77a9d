// offline.cpp -- headless rendering of chosen moments of the show
#include "shell/offline.h"

#include "core/files.h"
#include "core/screen.h"
#include "measure/benchmark.h"
#include "music/music.h"
#include "platform/image_file.h"
#include "render/arena.h"
#include "render/gl.h"
#include "resources/loader.h"
#include "shell/display.h"
#include "shell/options.h"
#include "shell/progress.h"
#include "shell/show.h"
#include "timeline/timeline.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static constexpr int preroll_frames = 30;   // half a second at 60 frames a second
static constexpr int max_export_times = 4096;

void render_offline_frame(double seconds, frame_plan* plan) {
    run_timeline_frame(offline_director_input(seconds), plan);
}

bool render_offline_preroll(double seconds, progress_line* progress) {
    // Every moment starts from the state loading left, whatever was rendered before it.
    clear_render_targets();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    frame_plan plan;
    for (int k = preroll_frames; k > 0 && quit_signal == 0; k--) {
        if (progress)
            progress_report(progress, preroll_frames - k, preroll_frames + 1, nullptr, false);
        if (seconds - k / 60.0 >= 0.0)
            render_offline_frame(seconds - k / 60.0, &plan);
    }
    if (progress)
        progress_report(progress, preroll_frames, preroll_frames + 1, nullptr, false);
    return quit_signal == 0;
}

// The moment a capture from `from` at fps draws as its frame `frame`; the pre-roll's frames count back from -1.
static double capture_moment(double from, int fps, int frame) {
    return frame >= 0 ? from + double(frame) / fps : from - (-frame) / 60.0;
}

bool render_capture_preroll(double from, int fps, int first_frame) {
    if (first_frame == 0)
        return render_offline_preroll(from);
    const double earliest = capture_moment(from, fps, first_frame) - segment_history_seconds - 1e-9;
    int oldest = first_frame;
    while (oldest > -preroll_frames && capture_moment(from, fps, oldest - 1) >= std::max(0.0, earliest))
        oldest--;
    clear_render_targets();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    frame_plan plan;
    for (int frame = oldest; frame < first_frame && quit_signal == 0; frame++)
        render_offline_frame(capture_moment(from, fps, frame), &plan);
    return quit_signal == 0;
}

// The back buffer read a band of rows at a time, so that no picture size needs it whole in memory.
struct screen_rows {
    int width, height;
    int band_rows;     // rows the band buffer holds
    int band_first;    // picture row (top first) of the band's top row; -1 before the first read
    int band_filled;   // rows read into the band
    uint8_t* band;     // GL order within the band: bottom row first
};

static bool read_screen_row(int y, uint8_t* row, void* user) {
    screen_rows* rows = static_cast<screen_rows*>(user);
    const size_t row_bytes = size_t(rows->width) * 3;
    if (rows->band_first < 0 || y >= rows->band_first + rows->band_filled) {
        const int count = std::min(rows->band_rows, rows->height - y);
        glReadPixels(0, rows->height - y - count, rows->width, count, GL_RGB, GL_UNSIGNED_BYTE, rows->band);
        rows->band_first = y;
        rows->band_filled = count;
    }
    std::memcpy(row, rows->band + size_t(rows->band_filled - 1 - (y - rows->band_first)) * row_bytes, row_bytes);
    return true;
}

static bool write_screen_png(const char* path) {
    void* mark = tempmalloc(0);
    const size_t row_bytes = size_t(screen_width) * 3;
    screen_rows rows{screen_width, screen_height, 0, -1, 0, nullptr};
    rows.band_rows = std::max(1, std::min(screen_height, int((size_t(4) << 20) / row_bytes)));
    rows.band = static_cast<uint8_t*>(tempmalloc(row_bytes * size_t(rows.band_rows)));
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const bool written = write_png_rows(path, screen_width, screen_height, read_screen_row, &rows);
    tmpfree(mark);
    return written;
}

// The file name of a time in a directory export.
static void time_file_name(double seconds, char* name, int size) {
    std::snprintf(name, size_t(size), "t%07.3f.png", seconds);
}

// Times as given, in order; -1 with the reason in `problem` when there are too many, -2 with the text of the first
// that is no finite number.
static int parse_times(const char* list, double* times, char* problem, int problem_size) {
    int count = 0;
    const char* at = list;
    while (true) {
        const char* end = std::strchr(at, ',');
        const size_t length = end ? size_t(end - at) : std::strlen(at);
        if (count == max_export_times) {
            std::snprintf(problem, size_t(problem_size), "takes at most %d times", max_export_times);
            return -1;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.*s", int(length < sizeof text - 1 ? length : sizeof text - 1), at);
        char* tail = nullptr;
        const double value = std::strtod(text, &tail);
        if (length == 0 || length >= sizeof text || *tail || !std::isfinite(value)) {
            std::snprintf(problem, size_t(problem_size), "%.*s", int(std::min<size_t>(length, 200)), at);
            return -2;
        }
        times[count++] = value;
        if (!end)
            return count;
        at = end + 1;
    }
}

// A time listed again is written once; two different times that would share a file name are refused, since one
// picture would silently replace the other. Returns the count left, or -1 with the reason in `problem`.
static int drop_repeated_times(double* times, int count, bool directory, char* problem, int problem_size) {
    static int order[max_export_times];
    for (int i = 0; i < count; i++)
        order[i] = i;
    std::stable_sort(order, order + count, [&](int a, int b) { return times[a] < times[b]; });
    static bool repeated[max_export_times];
    for (int k = 1; k < count; k++) {
        const double earlier = times[order[k - 1]], later = times[order[k]];
        repeated[order[k]] = earlier == later;
        if (earlier == later) {
            std::fprintf(stderr, "tesk: --frame %.10g is listed more than once; its picture is written once\n", later);
            continue;
        }
        char first[32], second[32];
        time_file_name(earlier, first, sizeof first);
        time_file_name(later, second, sizeof second);
        if (directory && !std::strcmp(first, second)) {
            std::snprintf(problem, size_t(problem_size),
                          "%.10g and %.10g would both be written to %s: give times at least a millisecond apart",
                          earlier, later, first);
            return -1;
        }
    }
    if (count > 0)
        repeated[order[0]] = false;
    int kept = 0;
    for (int i = 0; i < count; i++) {
        if (!repeated[i])
            times[kept++] = times[i];
    }
    return kept;
}

// The steps of one pass, or the scene's, each on its own indented line.
static void print_steps(const frame_plan& f, int pass) {
    char line[256];
    for (int k = 0; k < f.step_count; k++) {
        if (f.steps[k].pass == pass) {
            describe_step(f.steps[k], line, sizeof line);
            std::printf("%s\n", line);
        }
    }
}

static void print_description(double seconds, const frame_plan& f) {
    const float* bands = f.input.bands;
    std::printf("frame %.3f t=%.6f S=%.6f E=%.6f A=%.6f W=%.6f B=%.6f s0=%.6f s1=%.6f s2=%.6f s3=%.6f\n", seconds,
                double(f.t), double(f.selector), double(f.energy), double(f.intensity), double(f.flash_weight),
                double(f.glow), double(bands[0]), double(bands[1]), double(bands[2]), double(bands[3]));
    if (f.render_scale < 1.0f)
        std::printf("scale %.4f\n", double(f.render_scale));
    char line[256];
    describe_scene(f, line, sizeof line);
    std::printf("scene %s\n", line);
    print_steps(f, plan_step_scene);
    for (int i = 0; i < f.pass_count; i++) {
        describe_pass(f.passes[i], line, sizeof line);
        std::printf("%s\n", line);
        print_steps(f, i);
    }
    std::fflush(stdout);
}

// The file for times[i]: --out itself for one time, a file in it for several; checked as any output path.
static bool frame_output_path(const launch_options& options, bool directory, double seconds, char* resolved,
                              int resolved_size, char* error, int error_size) {
    char path[PATH_MAX + 64];
    if (directory) {
        char name[32];
        time_file_name(seconds, name, sizeof name);
        std::snprintf(path, sizeof path, "%s/%s", options.out_path, name);
    } else {
        std::snprintf(path, sizeof path, "%s", options.out_path);
    }
    return check_output_file(path, options.overwrite, resolved, resolved_size, error, error_size);
}

// Everything that can be known before the long render is checked first: the list, the paths, the track's length.
static int check_frame_export(const launch_options& options, double* times, int* count, bool* directory) {
    char problem[PATH_MAX + 512];
    *count = parse_times(options.frame_times, times, problem, sizeof problem);
    *directory = *count > 1;
    if (*count > 0)
        *count = drop_repeated_times(times, *count, *directory, problem, sizeof problem);
    // A wrong number is told with the track's length, which needs the track.
    if (*count == -2) {
        open_offline_track();
        std::fprintf(stderr, "tesk: --frame %s: not a time in the soundtrack, which is %.3f s long\n", problem,
                     music_track_seconds());
        return 2;
    }
    if (*count < 0) {
        std::fprintf(stderr, "tesk: --frame %s\n", problem);
        return 2;
    }
    struct stat info;
    const bool directory_exists = *directory && stat(options.out_path, &info) == 0;
    if (*directory && !check_output_directory(options.out_path, problem, sizeof problem)) {
        std::fprintf(stderr, "tesk: --out %s\n", problem);
        return 1;
    }
    for (int i = 0; i < *count && (!*directory || directory_exists); i++) {
        char resolved[PATH_MAX];
        if (!frame_output_path(options, *directory, times[i], resolved, sizeof resolved, problem, sizeof problem)) {
            std::fprintf(stderr, "tesk: --out %s\n", problem);
            return 1;
        }
    }
    open_offline_track();
    const double length = music_track_seconds();
    for (int i = 0; i < *count; i++) {
        // The time as given and the length to the sample: rounded alike, a time just past the end would read as
        // equal to it.
        if (times[i] < 0.0 || times[i] > length) {
            std::fprintf(stderr, "tesk: --frame %.10g: not a time in the soundtrack, which is %.6f s long\n", times[i],
                         length);
            return 2;
        }
    }
    // Several times go into a directory; one still to be made but named like a picture is a mistake.
    const size_t out_length = std::strlen(options.out_path);
    if (*directory && !directory_exists && out_length > 4 && !strcasecmp(options.out_path + out_length - 4, ".png")) {
        std::fprintf(stderr,
                     "tesk: --out %s names one picture, but --frame gives %d times: give a directory for them "
                     "(such as --out frames), or one time\n",
                     options.out_path, *count);
        return 2;
    }
    if (*directory && !directory_exists && mkdir(options.out_path, 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "tesk: --out cannot make the directory %s: %s\n", options.out_path, std::strerror(errno));
        return 1;
    }
    return 0;
}

int run_frame_export(const launch_options& options) {
    static double times[max_export_times];
    int count = 0;
    bool directory = false;
    if (const int refused = check_frame_export(options, times, &count, &directory))
        return refused;
    open_show(options, show_mode::headless);
    // A list shows how far it has come in moments; one moment, which at a large size takes a while, in the frames
    // of its pre-roll.
    progress_line progress;
    const bool one_moment = count == 1;
    progress_start(&progress, "frames", one_moment ? "pre-roll frames" : "moments");
    char resolved[PATH_MAX] = "";
    for (int i = 0; i < count && quit_signal == 0; i++) {
        if (!one_moment)
            progress_report(&progress, i, count, nullptr, false);
        if (!render_offline_preroll(times[i], one_moment ? &progress : nullptr))
            break;
        frame_plan plan;
        render_offline_frame(times[i], &plan);
        check_gl_error();
        // A frame finished after the signal is not written: the run ends now.
        if (quit_signal != 0)
            break;
        if (options.describe)
            print_description(times[i], plan);
        char problem[512] = "";
        const bool written =
            frame_output_path(options, directory, times[i], resolved, sizeof resolved, problem, sizeof problem) &&
            write_screen_png(resolved);
        if (!written) {
            std::fprintf(stderr, "tesk: cannot write %s\n", *problem ? problem : image_file_error());
            close_show();
            return 1;
        }
    }
    if (quit_signal == 0)
        progress_report(&progress, one_moment ? preroll_frames + 1 : count, one_moment ? preroll_frames + 1 : count,
                        nullptr, true);
    close_show();
    // An interrupted export is not a success, even with every frame written.
    if (quit_signal != 0) {
        std::fprintf(stderr, "tesk: --frame interrupted by signal %d\n", int(quit_signal));
        return quit_status();
    }
    if (directory)
        std::fprintf(stderr, "tesk: wrote %d pictures of %d x %d to %s\n", count, headless_width(options),
                     headless_height(options), options.out_path);
    else
        std::fprintf(stderr, "tesk: wrote a picture of %d x %d to %s\n", headless_width(options),
                     headless_height(options), resolved);
    return 0;
}

static void report_benchmark_progress(int done, int total, bool last) {
    static progress_line progress;
    if (done == 0 && !last)
        progress_start(&progress, "benchmark", "frames");
    else
        progress_report(&progress, done, total, nullptr, last);
}

int run_benchmark_mode(const launch_options& options) {
    open_show(options, show_mode::headless);
    const benchmark_setup setup = {
        .stride = options.benchmark_stride,
        .length = music_track_seconds(),
        .quality_fast = headless_quality_fast(),
        .moment = offline_director_input,
        .progress = report_benchmark_progress,
        .check_errors = check_gl_error,
    };
    const int status = run_benchmark(setup);
    close_show();
    return status;
}
