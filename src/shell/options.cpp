// options.cpp -- command-line parsing
#include "shell/options.h"

#include "timeline/frame_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Smaller pictures leave the letterboxed copies without a single texel; larger ones pass any GL's texture limit.
constexpr int min_width = 64, min_height = 36, max_side = 16384;

// Decimal digits only, in [low, high]: no sign, no spaces, no wrapping of what does not fit. `end`, when given,
// receives where the digits stopped; otherwise they must fill the text.
static bool parse_int(const char* text, long low, long high, int* value, const char** end = nullptr) {
    // Testing the first character keeps out what strtol would take itself: leading spaces, a plus
    // or a minus. It also turns a null text, an option at the end of argv, into a plain refusal,
    // so handlers may pass their value on untested.
    if (!text || *text < '0' || *text > '9')
        return false;
    char* stop = nullptr;
    // strtol sets errno on overflow but leaves it alone on success, so a stale ERANGE from an
    // earlier call would refuse a good number unless it is cleared here.
    errno = 0;
    const long number = std::strtol(text, &stop, 10);
    // On overflow strtol returns the nearest long, which could be mistaken for typed digits, hence
    // the errno test beside the range. With `end` null, leftover text refuses too: "60fps" stops
    // at 'f'. Nothing has been written to the outputs yet, so a refused number leaves them as they
    // were.
    if (errno == ERANGE || number < low || number > high || (!end && *stop))
        return false;
    if (end)
        *end = stop;
    *value = int(number);
    // The cast to int loses nothing as long as callers keep low and high within int; the largest
    // bound in use is max_side, 16384.
    return true;
}
// An hour of steps: a larger stride would time nothing but the first frame of the show.
constexpr int max_benchmark_stride = 3600;
// More segments than this is more processes than frames for any stretch worth splitting.
constexpr int max_segments = 10000;

// Reads WxH with no spaces and a small x: in "1024x576" the first call stops at 'x' and the second
// must use up the rest. The width is stored before the height is looked at, so after a failure
// *width may already hold the new number.
static bool parse_size(const char* text, int* width, int* height) {
    const char* x = nullptr;
    // The && order matters: x is set only when the first parse_int succeeds, and x + 1 is inside
    // the text only because *x was found to be 'x' rather than the terminator.
    return parse_int(text, min_width, max_side, width, &x) && *x == 'x' &&
           parse_int(x + 1, min_height, max_side, height);
}

// A plain decimal such as 0.5 in [low, high]: no sign, exponent, spaces or trailing text.
static bool parse_fraction(const char* text, float low, float high, float* value) {
    // The allowed characters shut out what %lf would accept besides plain decimals: signs,
    // exponents, hex, "inf" and "nan". Digits and points in a wrong arrangement still pass here
    // and are left to the scan below.
    if (!text || !*text || std::strspn(text, "0123456789.") != std::strlen(text))
        return false;
    char tail = 0;
    double number = 0.0;
    // The %c catches leftovers: "0.5" converts one item, "0.5.1" converts two because the second
    // point lands in tail, and a lone "." converts none. Only a count of exactly one is a whole
    // number read to its end.
    if (std::sscanf(text, "%lf%c", &number, &tail) != 1 || !(number >= low && number <= high))
        return false;
    *value = float(number);
    return true;
}

// Matches the text exactly against three names, so an equal ratio written differently, such as 8:5
// for 16:10, is refused. The text must not be null; take_aspect tests that first. On a miss
// *aspect keeps its value.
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

// Each parse_int stops at a colon and the next starts one character later, while the last gets no
// `end` and so must reach the end of the text. 21:30:00 gives 21 * 3600 + 30 * 60 + 0 = 77400.
// Leading zeros are optional, and 24:00:00 is refused because hours end at 23.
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
    // The final test can compare the two only after both are parsed: "5/4" passes both ranges and
    // is refused there, with segment and count already written.
    return parse_int(text, 1, max_segments, segment, &slash) && *slash == '/' &&
           parse_int(slash + 1, 1, max_segments, count) && *segment <= *count;
}

// What the parse carries from one option to the next and to the checks after the last.
struct parse_state {
    // Handlers write straight into the caller's options as they go, so a parse that fails halfway
    // leaves the earlier options applied.
    launch_options* options;
    int argc;
    char** argv;
    int* at;   // argv index of the option being handled; an option with a value leaves it on the value
    // These record that an option was typed, which its value alone cannot tell: --from 0 and
    // --stride 1 equal the defaults, yet still need --capture and --benchmark beside them.
    bool capture_timing, stride_given;
    // The caller's buffer of error_size bytes. It is written only by refuse, so after a successful
    // parse it holds whatever it held before.
    char* error;
    int error_size;
};

// Each option's handler gets its own name and the argument after it (null at the end of argv); false with a
// message in state->error on a bad value.
using option_handler = bool (*)(const char* arg, const char* value, parse_state* state);

// Always returns false, so a handler can write `parsed || refuse(...)` and fail with its message
// in one expression. The attribute lets the compiler check the arguments against the format; the
// numbers count the parameters from 1, state being the first.
[[gnu::format(printf, 2, 3)]] static bool refuse(parse_state* state, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a long message to the buffer and still terminates it, which matters because
    // messages can quote arguments of any length.
    std::vsnprintf(state->error, size_t(state->error_size), format, args);
    va_end(args);
    return false;
}

static bool take_capture(const char*, const char* value, parse_state* s) {
    if (!value || !*value)
        return refuse(s, "--capture needs a file name such as show.mp4");
    // Only the pointer is kept, as with the other texts taken from argv, so argv must outlive the
    // options.
    s->options->capture_path = value;
    return true;
}

static bool take_fps(const char*, const char* value, parse_state* s) {
    // Kept apart from capture_timing because --fps also has a meaning in live play;
    // check_combinations uses this flag to refuse it with --frame or --benchmark.
    s->options->fps_given = true;
    return parse_int(value, 1, 240, &s->options->capture_fps) ||
           refuse(s, "--fps takes a whole number of frames per second from 1 to 240");
}

static bool take_crf(const char*, const char* value, parse_state* s) {
    s->capture_timing = true;
    // The wider of the two ranges is accepted whatever the file's ending, since --capture may come
    // later in argv than --crf and the container is then not known yet.
    return parse_int(value, 0, 63, &s->options->capture_crf) ||
           refuse(s, "--crf takes a whole number from 0 (best, largest) to 51 (.mp4, .mkv) or 63 (.webm)");
}

static bool take_segment(const char*, const char* value, parse_state* s) {
    s->capture_timing = true;
    // The null test comes before parse_segment, and refuse runs only when either fails. A good
    // value makes segment_count at least 1, which is how check_capture_options knows that a
    // segment was asked for.
    return (value && parse_segment(value, &s->options->segment, &s->options->segment_count)) ||
           refuse(s, "--segment takes K/N, the Kth of N segments, such as 2/4 (N up to %d)", max_segments);
}

static bool take_stretch_end(const char* arg, const char* value, parse_state* s) {
    s->capture_timing = true;
    // The table sends only --from and --to here, so whatever is not --from is --to. Another option
    // routed to this handler would silently overwrite the end of the stretch.
    double* seconds = !std::strcmp(arg, "--from") ? &s->options->capture_from : &s->options->capture_to;
    char tail = 0;
    // As in parse_fraction, %c exposes trailing text: "26.5s" converts two items and is refused.
    // Unlike there, %lf alone decides what a number looks like, so 1e2 is read as 100. Infinity
    // fails the upper limit, and NaN fails both comparisons.
    return (value && std::sscanf(value, "%lf%c", seconds, &tail) == 1 && *seconds >= 0.0 && *seconds < 1e6) ||
           refuse(s, "%s takes seconds of the track such as 26.5", arg);
}

static bool take_size(const char* arg, const char* value, parse_state* s) {
    if (!value || !parse_size(value, &s->options->width, &s->options->height))
        return refuse(s, "%s needs a size such as 1024x576, at least %dx%d and at most %dx%d", arg, min_width,
                      min_height, max_side, max_side);
    // Naming a size is what skips the launcher dialog. This comes after the parse, so a bad size
    // leaves the launcher setting alone.
    s->options->show_launcher = false;
    // Assigned both ways rather than only set, so that the last of several --window and
    // --fullscreen options decides the mode as well as the size.
    s->options->fullscreen = !std::strcmp(arg, "--fullscreen");
    return true;
}

static bool take_aspect(const char*, const char* value, parse_state* s) {
    // This flag keeps parse_options from replacing the given shape with the one worked out from
    // the width and height.
    s->options->aspect_given = true;
    return (value && parse_aspect(value, &s->options->monitor_aspect)) ||
           refuse(s, "--aspect takes 4:3, 16:10 or 16:9");
}

static bool take_frame_or_out(const char* arg, const char* value, parse_state* s) {
    // A list of times is not looked into here; this only makes sure that there is some text, so a
    // malformed --frame list still gets past the parse.
    if (!value || !*value)
        return refuse(s, "%s needs a value (see --help)", arg);
    (!std::strcmp(arg, "--frame") ? s->options->frame_times : s->options->out_path) = value;
    return true;
}

static bool take_clock(const char*, const char* value, parse_state* s) {
    // Midnight, 00:00:00, is stored as 0 and is a real setting; only the negative default stands
    // for the local time. Tests for a given clock must therefore compare with 0, not test for
    // non-zero.
    return (value && parse_clock(value, &s->options->clock_seconds)) ||
           refuse(s, "--clock needs a time of day such as 21:30:00");
}

static bool take_stride(const char*, const char* value, parse_state* s) {
    // check_combinations needs this to refuse --stride without --benchmark even when the number
    // typed is the default 1.
    s->stride_given = true;
    return parse_int(value, 1, max_benchmark_stride, &s->options->benchmark_stride) ||
           refuse(s, "--stride takes a whole number of steps from 1 to %d", max_benchmark_stride);
}

static bool take_quality(const char*, const char* value, parse_state* s) {
    // Without this flag chosen_quality would ignore the value, since exact is also the field's
    // default. There is no word for adaptive: it is reached only by leaving --quality out.
    s->options->quality_given = true;
    if (value && !std::strcmp(value, "fast"))
        s->options->quality = show_quality::fast;
    else if (value && !std::strcmp(value, "exact"))
        s->options->quality = show_quality::exact;
    else
        return refuse(s, "--quality takes fast or exact");
    return true;
}

static bool take_render_scale(const char*, const char* value, parse_state* s) {
    s->options->render_scale_given = true;
    // parse_fraction accepts a null value as a failure, so no test is needed first. Both ends are
    // included: 0.25 and 1 are valid scales.
    return parse_fraction(value, min_render_scale, 1.0f, &s->options->render_scale) ||
           refuse(s, "--render-scale takes a fraction of the output from %.2f to 1", double(min_render_scale));
}

// The segments are every argument up to the next option.
static bool take_join(const char*, const char* value, parse_state* s) {
    if (!value || !*value || !std::strncmp(value, "--", 2))
        return refuse(s, "--join needs the file to write, then the segments: --join OUT SEG...");
    // A reference to the loop index in parse_options: moving it here is what makes that loop skip
    // the file names instead of reading them as options.
    int& i = *s->at;
    s->options->join_path = value;
    // The list is a slice of argv, not a copy. With `--join out.mp4 a.mp4 b.mp4 --overwrite` at
    // index 1, OUT is at 2 and the slice starts at 3. When no segments follow, it points past OUT
    // and must not be read; check_combinations refuses that case.
    s->options->join_segments = s->argv + i + 2;
    i++;
    // Stops on the last segment, not after it, because the caller's loop adds one more. In the
    // example above i ends at 4 and the next round reads --overwrite at 5. Only two dashes end the
    // list, so a name starting with a single dash counts as a segment.
    while (i + 1 < s->argc && std::strncmp(s->argv[i + 1], "--", 2) != 0) {
        s->options->join_segment_count++;
        i++;
    }
    return true;
}

// Each row has either a handler or a flag, never both and never neither: parse_options sets the
// flag when there is one and otherwise calls the handler without testing it for null.
struct option_entry {
    const char* name;
    // When true, parse_options steps over the value after the handler succeeds. Such a handler
    // must refuse a null value, or the index would run past argc. --join has it false because
    // take_join moves the index itself.
    bool takes_value;   // the next argument is its value (--join takes its own run of them)
    option_handler handle;
    // A pointer to member, so one line in parse_options serves every switch. A switch can only
    // turn its flag on; nothing on the command line turns it off again.
    bool launch_options::*flag;   // a switch: the flag it sets, with no handler
};

// Both lookup and spelling suggestions read this table, so a new switch needs only a row here and
// a bool in launch_options. Handlers shared by two rows tell them apart by the name's text, so
// renaming --from, --frame or --fullscreen means changing the handler too.
static const option_entry option_table[] = {
    {"--window", true, take_size, nullptr},
    {"--fullscreen", true, take_size, nullptr},
    {"--aspect", true, take_aspect, nullptr},
    {"--loop", false, nullptr, &launch_options::loop},
    {"--fsaa", false, nullptr, &launch_options::fsaa},
    {"--no-sound", false, nullptr, &launch_options::no_sound},
    {"--gl-info", false, nullptr, &launch_options::gl_info},
    {"--frame", true, take_frame_or_out, nullptr},
    {"--out", true, take_frame_or_out, nullptr},
    {"--describe", false, nullptr, &launch_options::describe},
    {"--clock", true, take_clock, nullptr},
    {"--capture", true, take_capture, nullptr},
    {"--fps", true, take_fps, nullptr},
    {"--crf", true, take_crf, nullptr},
    {"--from", true, take_stretch_end, nullptr},
    {"--to", true, take_stretch_end, nullptr},
    {"--segment", true, take_segment, nullptr},
    {"--join", false, take_join, nullptr},
    {"--overwrite", false, nullptr, &launch_options::overwrite},
    {"--benchmark", false, nullptr, &launch_options::benchmark},
    {"--stride", true, take_stride, nullptr},
    {"--quality", true, take_quality, nullptr},
    {"--render-scale", true, take_render_scale, nullptr},
    {"--help", false, nullptr, &launch_options::help},
    {"-h", false, nullptr, &launch_options::help},
    {"--version", false, nullptr, &launch_options::version},
};

// The whole argument must match: --fps=30 and abbreviations such as --bench are not found, and
// neither is a stray file name, which is then refused as an unknown option.
static const option_entry* find_option(const char* arg) {
    for (const option_entry& entry : option_table) {
        if (!std::strcmp(arg, entry.name))
            return &entry;
    }
    return nullptr;
}

// Letters inserted, deleted, replaced or two neighbours swapped to turn one word into the other.
static int edit_distance(const char* a, const char* b) {
    const int la = int(std::strlen(a)), lb = int(std::strlen(b));
    // The rows have room for 64 letters and the empty prefix. Longer words get a distance far
    // above the limit of a third of the length that nearest_option sets, so they are never
    // suggested.
    if (la > 64 || lb > 64)
        return 1 << 20;
    // Row i lives at index (i + 1) % 3, so three rows are reused in turn. The third is needed
    // because a swap of neighbours looks back two rows.
    int rows[3][65];   // the rows for i - 2, i - 1 and i
    // Row 0, at index 1: making j letters out of an empty word takes j insertions.
    for (int j = 0; j <= lb; j++)
        rows[1][j] = j;
    for (int i = 1; i <= la; i++) {
        int* row = rows[(i + 1) % 3];
        const int* up = rows[i % 3];
        const int* up2 = rows[(i + 2) % 3];
        row[0] = i;
        for (int j = 1; j <= lb; j++) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three ways to get here are dropping a letter of a, adding one of b, and keeping
            // or replacing the pair, which is free when the letters match.
            row[j] = std::min({up[j] + 1, row[j - 1] + 1, up[j - 1] + cost});
            // The last two letters are the same pair in reverse order, so one swap replaces two
            // edits: --lopo is at distance 1 from --loop, not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], up2[j - 2] + 1);
        }
    }
    return rows[(la + 1) % 3][lb];
}

// The option a mistyped one was most likely meant to be: the nearest name within about a third of its length; null
// when none is that near, two are equally near, or it does not look like an option.
static const char* nearest_option(const char* arg) {
    if (arg[0] != '-')
        return nullptr;
    const char* best = nullptr;
    // Starting one above the allowed distance makes the strict comparison below admit a third of
    // the length, rounded down. --frme has 6 characters, so the start is 3 and up to 2 edits
    // count; --frame at 1 beats --from at 2.
    int best_distance = int(std::strlen(arg)) / 3 + 1, ties = 0;
    for (const option_entry& entry : option_table) {
        // Leaves out -h, which is so short that nearly any other short option would be within
        // reach of it.
        if (std::strlen(entry.name) < 3)
            continue;
        const int distance = edit_distance(arg, entry.name);
        // A strictly nearer name also clears the ties, since those were among names that are now
        // beaten. The test of best in the other branch keeps a name exactly at the starting limit
        // from counting as a tie.
        if (distance < best_distance) {
            best = entry.name;
            best_distance = distance;
            ties = 0;
        } else if (distance == best_distance && best) {
            ties++;
        }
    }
    return ties ? nullptr : best;
}

static bool refuse_unknown(const char* arg, parse_state* s) {
    // refuse copies the text into the error buffer at once; the suggestion itself points into
    // option_table and needs no release.
    if (const char* meant = nearest_option(arg))
        return refuse(s, "unknown option '%s' (see --help). Did you mean %s?", arg, meant);
    return refuse(s, "unknown option '%s' (see --help)", arg);
}

// The capture options only mean something together with --capture.
static bool check_capture_options(parse_state* s) {
    const launch_options& options = *s->options;
    // Comes first, so the tests below can take a capture for granted when a segment is asked for.
    if (!options.capture_path && s->capture_timing)
        return refuse(s, "--crf, --from, --to and --segment need --capture FILE");
    // Each segment draws the clock at its own time of rendering otherwise, and the joined show would jump.
    if (options.segment_count > 0 && options.clock_seconds < 0)
        return refuse(s, "--segment needs --clock HH:MM:SS, so that every segment's clock shows the same time");
    // A negative end means the end of the track and is not compared. Equal times are refused as an
    // empty stretch, so --to 0 fails even without --from, whose default is 0.
    if (options.capture_to >= 0.0 && options.capture_to <= options.capture_from)
        return refuse(s, "--to must come after --from");
    return true;
}

// Options that each parse but do not go together.
static bool check_combinations(parse_state* s, const char* not_for_join) {
    // The order of the tests decides which message is shown when several apply, and later ones
    // lean on earlier ones. All of them wait until argv is used up, so options may be given in any
    // order.
    const launch_options& o = *s->options;
    if (o.frame_times && o.capture_path)
        return refuse(s, "--frame and --capture are two different runs: give one of them");
    // --help and --version are let through beside --join, although they too end up in
    // not_for_join.
    if (o.join_path && not_for_join && !o.help && !o.version)
        return refuse(s, "--join goes only with --overwrite, not with %s: the segments say the rest", not_for_join);
    if (o.join_path && o.join_segment_count == 0)
        return refuse(s, "--join %s needs the segment files after it", o.join_path);
    // Full screen is named here because --window and --fullscreen fill the same width and height;
    // only the flag shows that a display mode was asked for.
    if (o.benchmark && (o.frame_times || o.capture_path || o.fullscreen))
        return refuse(s, "--benchmark goes only with --window and --aspect");
    if (s->stride_given && !o.benchmark)
        return refuse(s, "--stride goes with --benchmark");
    if (o.fps_given && !o.capture_path && (o.frame_times || o.benchmark))
        return refuse(s, "--fps goes with --capture, or with live play as the most frames a second it aims at");
    if (o.frame_times && !o.out_path)
        return refuse(s, "--frame needs --out PATH");
    // With both given, the message names --describe. An --out beside --capture is also refused
    // here, since --capture already names its own file.
    if ((o.out_path || o.describe) && !o.frame_times)
        return refuse(s, "%s goes with --frame", o.describe ? "--describe" : "--out");
    return check_capture_options(s);
}

// Runs each argument through the table, then tests the combinations, then derives the monitor
// shape, which needs the final size and flags: --window 1024x576 gives 1.778, while --fullscreen
// without --aspect keeps 4:3. Nothing is reset, so options must come in with its defaults. With no
// arguments every test passes and the launcher stays on.
bool parse_options(int argc, char** argv, launch_options* options, char* error, int error_size) {
    int i = 1;
    // The state holds the address of i, so i must be declared first and stay the loop's own index
    // for take_join to move it.
    parse_state state{options, argc, argv, &i, false, false, error, error_size};
    const char* not_for_join = nullptr;   // the first option a join has no use for
    for (; i < argc; i++) {
        const char* arg = argv[i];
        // Only the first such option is kept, for the message. The file names after --join never
        // get here, because take_join has already moved past them.
        if (!not_for_join && std::strcmp(arg, "--join") != 0 && std::strcmp(arg, "--overwrite") != 0)
            not_for_join = arg;
        const option_entry* entry = find_option(arg);
        if (!entry)
            return refuse_unknown(arg, &state);
        if (entry->flag)
            options->*entry->flag = true;
        else if (!entry->handle(arg, i + 1 < argc ? argv[i + 1] : nullptr, &state))
            return false;
        // Done after the handler, which must still see the index on the option itself.
        if (entry->takes_value)
            i++;
    }
    if (!check_combinations(&state, not_for_join))
        return false;
    // Windows, PNGs and videos have square pixels; only a full-screen mode may sit on a differently shaped monitor.
    if (!options->aspect_given && !options->fullscreen && options->width > 0)
        options->monitor_aspect = float(options->width) / float(options->height);
    return true;
}

// An explicit choice wins in every mode. Adaptive comes out only for a live run without --quality,
// so callers of headless modes, passing false, never have to handle it.
show_quality chosen_quality(const launch_options& options, bool live) {
    if (options.quality_given)
        return options.quality;
    return live ? show_quality::adaptive : show_quality::exact;
}

// Returns one string literal that lives as long as the program and must not be freed. Its defaults
// and limits are typed out by hand, so a change to min_render_scale, to a range in a handler or to
// a default in launch_options has to be repeated here.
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
           "  --frame S[,S...]    render those seconds of the show headless to PNG (size from --window,\n"
           "                      default 1280x720)\n"
           "  --out PATH          the PNG for one time, a directory of tSSS.sss.png files for several\n"
           "  --describe          with --frame: print each frame's drive values, scene and passes\n"
           "  --clock HH:MM:SS    the time the wall clock shows (default: the local time)\n"
           "  --capture FILE      render the show headless into a video with its soundtrack\n"
           "                      (.mp4, .mkv or .webm; the size comes from --window, default 1280x720)\n"
           "  --fps N             capture frame rate (default 60); in live play the most frames a second\n"
           "                      it aims at (default 60, at most one a refresh)\n"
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
           "                      (default: live play turns fast while frames miss their time and back when\n"
           "                      they keep up, and lowers the render scale where it must; --frame,\n"
           "                      --capture and --benchmark are exact; exact in live play keeps scale 1)\n"
           "  --render-scale S    draw the picture at S x the output (0.25 to 1, default 1) and scale it up,\n"
           "                      as live play does when frames miss their time; in live play a fixed\n"
           "                      scale in place of the adaptive one\n"
           "  --help              print this text\n"
           "  --version           print the version\n"
           "\n"
           "Keys: Escape quits, Pause holds the picture, Page Up / Page Down jump a pattern, Home restarts.\n"
           "\n"
           "Examples:\n"
           "  tesk --window 1280x720 --no-sound\n"
           "                      play in a 1280x720 window, without the launcher or an audio device: the\n"
           "                      line that starts anywhere a display is\n"
           "  tesk --frame 37.5 --out moment.png\n"
           "                      one moment of the show as a 1280x720 PNG, headless\n"
           "  tesk --capture show.mp4\n"
           "                      the whole show as a 1280x720 video at 60 frames a second, headless\n"
           "\n"
           "Environment:\n"
           "  TESK_FRAME_LOG=PATH\n"
           "                      the live show writes one line per presented frame to PATH (relative to\n"
           "                      the directory it was started in), five columns: milliseconds since the\n"
           "                      frame before; the demo time in patterns of 16 beats, 6.575 s each; exact\n"
           "                      or fast, the quality it was drawn at; the render scale it was drawn at;\n"
           "                      milliseconds of drawing before the present where adaptive play measures\n"
           "                      it, else 0\n"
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
