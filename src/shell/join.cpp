// join.cpp -- --join: checking that segments make one capture, then joining them
#include "shell/join.h"

#include "core/files.h"
#include "core/screen.h"
#include "music/music.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "platform/video_segments.h"
#include "shell/capture.h"
#include "shell/options.h"
#include "shell/show.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Joins the segments of a capture into one video with the track's sound, after checking that they
// belong together. resolve_join_paths has to run while the starting directory is still the current
// one. run_join_mode then reads each file's tags into a segment_entry, check_segments compares and
// sorts the entries, and video_join gets their paths in that order. The checks come before the
// join, so a refused set leaves nothing written. Frame ranges are half-open throughout: one
// segment's end is the next one's first.
struct segment_entry {
    const char* path;
    video_segment_file file;
    int index, count;        // K of K/N
    int first, end, total;   // its frames [first, end) of the capture's total
};

}   // namespace

// Pass -1 handles the output and the passes from 0 the segments. The options keep bare pointers to
// the results, so the storage is static and outlives this call.
bool resolve_join_paths(launch_options* options) {
    static std::vector<std::unique_ptr<char[]>> names;
    static std::vector<const char*> segments;
    const int count = options->join_segment_count;
    for (int i = -1; i < count; i++) {
        const char* path = i < 0 ? options->join_path : options->join_segments[i];
        // Each name has a heap block of its own: when the vector grows it moves only the owning
        // pointers, and the addresses already handed out stay valid.
        names.emplace_back(new char[PATH_MAX]);
        const char* absolute = absolute_path(path, names.back().get(), PATH_MAX);
        if (!absolute) {
            std::fprintf(stderr, "tesk: cannot tell where %s is from here; give it as an absolute path\n", path);
            return false;
        }
        if (i < 0)
            options->join_path = absolute;
        else
            segments.push_back(absolute);
    }
    // Set only after the loop, which still reads the old list and whose push_back may move the new
    // one.
    options->join_segments = segments.data();
    return true;
}

// The first word ("key=value") of two capture tags that differs, for saying how two captures differ.
static void first_difference(const char* a, const char* b, char* word_a, char* word_b, int size) {
    // Equal words are stepped over in both texts. For "from=0 to=5 fps=30" against "from=0 to=5
    // fps=60" the first two match and the third pass returns "fps=30" and "fps=60". The test for a
    // terminator keeps the step of length + 1 from running past the end of either text.
    for (;;) {
        const size_t length_a = std::strcspn(a, " "), length_b = std::strcspn(b, " ");
        if (length_a != length_b || std::strncmp(a, b, length_a) != 0 || !a[length_a] || !b[length_b]) {
            std::snprintf(word_a, size_t(size), "%.*s", int(length_a), a);
            std::snprintf(word_b, size_t(size), "%.*s", int(length_b), b);
            return;
        }
        a += length_a + 1;
        b += length_b + 1;
    }
}

// The segment the output would overwrite, whichever name or link leads to it; null when none.
static const char* output_is_input(const char* output, const char* const* segments, int count) {
    // stat follows symbolic links, and device and inode together identify a file, so a hard link
    // or another spelling of the path is found too. An output that does not exist yet matches
    // nothing.
    struct stat written {};
    if (stat(output, &written) != 0)
        return nullptr;
    for (int i = 0; i < count; i++) {
        struct stat input {};
        if (stat(segments[i], &input) == 0 && input.st_dev == written.st_dev && input.st_ino == written.st_ino)
            return segments[i];
    }
    return nullptr;
}

// Reads one segment and its tags; the problem in `problem` when it is damaged or no segment.
static bool read_entry(const char* path, segment_entry* entry, char* problem, int problem_size) {
    entry->path = path;
    if (!video_read_segment(path, &entry->file, problem, problem_size))
        return false;
    const video_segment_file& f = entry->file;
    char tail = 0;
    // The extra %c catches trailing characters: "2/5" converts two values and passes, "2/5x"
    // converts three and is refused. The frame range is held to exactly three values in the same
    // way.
    if (std::sscanf(f.segment, "%d/%d%c", &entry->index, &entry->count, &tail) != 2 ||
        std::sscanf(f.frame_range, "%d %d %d%c", &entry->first, &entry->end, &entry->total, &tail) != 3 ||
        !*f.capture) {
        std::snprintf(problem, size_t(problem_size), "%s is no segment of a capture (one made with --segment K/N)",
                      path);
        return false;
    }
    if (!f.has_checksums) {
        std::snprintf(problem, size_t(problem_size),
                      "%s has no checksums of its frames to prove them whole (an older tesk made it); capture it "
                      "again",
                      path);
        return false;
    }
    // With first 100 and end 200 the file must hold exactly 100 frames.
    if (f.frames != entry->end - entry->first) {
        std::snprintf(problem, size_t(problem_size), "%s is damaged: it holds %d of its %d frames", path, f.frames,
                      entry->end - entry->first);
        return false;
    }
    return true;
}

// Every segment from the capture the first one is from, each of 1..N once. Sorts them into order.
static bool check_segments(segment_entry* entries, int count, char* problem, int problem_size) {
    // Needs at least one entry. This refers to the slot, not to a fixed segment: after the sort it
    // is whichever entry comes first, which does no harm because count and total have been found
    // equal in all of them by then.
    const segment_entry& model = entries[0];
    for (int i = 1; i < count; i++) {
        const segment_entry& e = entries[i];
        char mine[128] = "", theirs[128] = "";
        if (std::strcmp(e.file.capture, model.file.capture) != 0) {
            first_difference(e.file.capture, model.file.capture, mine, theirs, sizeof mine);
        } else if (e.count != model.count || e.total != model.total) {
            std::snprintf(mine, sizeof mine, "segment %d/%d of %d frames", e.index, e.count, e.total);
            std::snprintf(theirs, sizeof theirs, "%d/%d of %d frames", model.index, model.count, model.total);
        } else {
            continue;
        }
        std::snprintf(problem, size_t(problem_size), "%s is from another capture than %s (%s where %s has %s)", e.path,
                      model.path, mine, model.path, theirs);
        return false;
    }
    // Stable, so two files with the same index keep the order they were given in, and the message
    // about them names them in that order.
    std::stable_sort(entries, entries + count,
                     [](const segment_entry& a, const segment_entry& b) { return a.index < b.index; });
    const int n = model.count;
    // After the sort, duplicates are neighbours, so comparing each entry with the one before it is
    // enough.
    for (int i = 1; i < count; i++) {
        if (entries[i].index == entries[i - 1].index) {
            std::snprintf(problem, size_t(problem_size), "%s and %s are both segment %d/%d", entries[i - 1].path,
                          entries[i].path, entries[i].index, n);
            return false;
        }
    }
    // k runs over the segments expected and i over those present; i moves on only when they match.
    // With 1/3 and 3/3 given, k = 2 meets index 3 and segment 2/3 is reported missing.
    for (int k = 1, i = 0; k <= n; k++) {
        // The limits are computed again from the total instead of being taken from the tags. The
        // start of segment k + 1 serves as the end of k, and for the last one that is the total.
        const int first = segment_first_frame(k, n, model.total), end = segment_first_frame(k + 1, n, model.total);
        if (i < count && entries[i].index == k) {
            if (entries[i].first != first || entries[i].end != end) {
                std::snprintf(problem, size_t(problem_size),
                              "%s says it is segment %d/%d but holds frames %d to %d, not %d to %d", entries[i].path, k,
                              n, entries[i].first, entries[i].end - 1, first, end - 1);
                return false;
            }
            i++;
            continue;
        }
        std::snprintf(problem, size_t(problem_size), "segment %d/%d (frames %d to %d) is missing", k, n, first,
                      end - 1);
        return false;
    }
    return true;
}

int run_join_mode(const launch_options& options) {
    // One message of check_segments names three paths, hence three times PATH_MAX.
    char resolved[PATH_MAX], problem[3 * PATH_MAX];
    const char* out = options.join_path;
    // No picture size is known before the segments are read, so the request is checked with 2 x 2,
    // even in both directions as a capture's size must be.
    if (!check_output_file(out, options.overwrite, resolved, sizeof resolved, problem, sizeof problem) ||
        !video_check_request(out, 2, 2, problem, sizeof problem)) {
        std::fprintf(stderr, "tesk: --join %s\n", problem);
        return 1;
    }
    const int count = options.join_segment_count;
    if (const char* input = output_is_input(resolved, options.join_segments, count)) {
        std::fprintf(stderr,
                     "tesk: --join: the joined file %s would replace the segment %s; name a new file; nothing "
                     "written\n",
                     out, input);
        return 1;
    }
    std::vector<segment_entry> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        if (!read_entry(options.join_segments[i], &entries[size_t(i)], problem, sizeof problem)) {
            std::fprintf(stderr, "tesk: --join: %s; nothing written\n", problem);
            return 1;
        }
    }
    if (!check_segments(entries.data(), count, problem, sizeof problem)) {
        std::fprintf(stderr, "tesk: --join: %s; nothing written\n", problem);
        return 1;
    }
    // The codec follows from the output's ending, so it must be the one the segments already hold.
    const char* codec = video_codec_name(out);
    if (!codec || std::strcmp(codec, entries[0].file.video_codec) != 0) {
        std::fprintf(stderr,
                     "tesk: --join: the segments hold %s video, and %s would be %s; give the joined file the "
                     "segments' own ending; nothing written\n",
                     entries[0].file.video_codec, out, codec ? codec : "no video here");
        return 1;
    }
    double from = 0.0, to = 0.0;
    int fps = 0;
    // The entries share one capture text by now, so the first one's values hold for the whole set.
    std::sscanf(entries[0].file.capture, "from=%lf to=%lf fps=%d", &from, &to, &fps);
    // Has to come before sound_stream_pcm, which reads music_stream below. The track is opened
    // only once the segments have passed.
    open_offline_track();
    video_join_request request{};
    request.path = resolved;
    std::vector<const char*> paths;
    // Taken from the sorted entries; options.join_segments still has the order of the command
    // line.
    for (const segment_entry& e : entries) {
        paths.push_back(e.path);
        // One value serves the whole file, so it is the largest of any segment.
        request.reorder_frames = std::max(request.reorder_frames, e.file.reorder_frames);
    }
    request.segments = paths.data();
    request.segment_count = count;
    request.fps = fps;
    request.pcm = sound_stream_pcm(music_stream, &request.pcm_frames);
    // Where the sound starts, in sample frames: at a rate of 44100, from = 1.5 would give 66150.
    request.start_frame = std::llround(from * sound_rate);
    if (!video_join(request, problem, sizeof problem)) {
        std::fprintf(stderr, "tesk: --join failed, nothing written: %s\n", problem);
        // When a signal has come, the exit status reports it instead of a plain failure.
        return quit_signal != 0 ? quit_status() : 1;
    }
    std::fprintf(stderr, "tesk: joined %d segments, %d frames (%.3f s to %.3f s), into %s\n", count, entries[0].total,
                 from, frames_end_seconds(from, fps, entries[0].total), out);
    return finished_despite_signal(out);
}
