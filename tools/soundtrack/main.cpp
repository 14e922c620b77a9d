// main.cpp -- soundtrack generator: renders the song, masters and encodes it, writes the sync table and review aids
//   usage: soundtrack_gen <data dir> <generated sync table source>
#include "master.h"
#include "report.h"
#include "song.h"
#include "sync.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <pmmintrin.h>
#include <xmmintrin.h>

constexpr double target_lufs = -14.0;
constexpr double peak_limit_db = -1.0;
constexpr int mp3_kbps = 256;

static bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

static int fail(const std::string& what) {
    std::fprintf(stderr, "soundtrack_gen: cannot write %s\n", what.c_str());
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: soundtrack_gen <data dir> <sync table source>\n");
        return 2;
    }
    // Reverb and filter tails decay into denormals, which are slow and add nothing audible.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);

    std::string dir = argv[1];
    std::string mp3_path = dir + "/vezudez_edit.mp3";
    song_render song;
    render_song(song);

    sync_rows table = build_sync_table(song);
    if (!write_sync_source(argv[2], table))
        return fail(argv[2]);
    if (!write_sync_csv(dir + "/vezudez_edit_sync.csv", table))
        return fail("the sync CSV");

    // The encoder can push peaks up a little; lower the limiter's ceiling until the decoded file holds the limit.
    const double margin = 0.2;
    double ceiling = peak_limit_db - 0.8;
    stereo_buffer decoded;
    loudness_stats stats{};
    for (int attempt = 0; attempt < 4; ++attempt) {
        stereo_buffer mastered = song.mix;
        master_mix(mastered, target_lufs, ceiling, 0.25);
        std::vector<uint8_t> mp3 = encode_mp3(mastered, mp3_kbps);
        if (mp3.empty() || !write_bytes(mp3_path, mp3))
            return fail(mp3_path);
        long rate = 0;
        int channels = 0;
        decoded = decode_mp3(mp3_path, rate, channels);
        if (decoded.l.empty()) {
            std::fprintf(stderr, "soundtrack_gen: cannot decode %s\n", mp3_path.c_str());
            return 1;
        }
        stats = measure_loudness(decoded, 0, static_cast<int64_t>(decoded.l.size()));
        if (stats.true_peak_db <= peak_limit_db - margin)
            break;
        ceiling -= stats.true_peak_db - (peak_limit_db - margin - 0.1);
    }
    if (!write_spectrogram_png(dir + "/vezudez_edit_spectrogram.png", decoded))
        return fail("the spectrogram");
    if (!write_loudness_list(dir + "/vezudez_edit_loudness.txt", decoded, stats, mp3_kbps, summarise_sync(table),
                             kick_lag(decoded, song.kicks)))
        return fail("the loudness list");
    return 0;
}
