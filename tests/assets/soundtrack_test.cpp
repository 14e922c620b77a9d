// Checks the generated soundtrack, its review aids and the compiled sync table.
#include "assets/sync_table.h"
#include "core/files.h"
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <ebur128.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Measures the decoded MP3 for length, loudness, section levels and band energy, and holds the
// compiled sync table, its CSV copy and the written loudness list against one another and against
// the audio. The track is decoded with mpg123 on first use and then shared by the tests that call
// track(). Positions in the music are given in patterns and converted through pattern_s, while the
// table is indexed by rows. The last test takes another path: it reads spectra through the sound
// module, which has to be opened, waited on and closed in order.
const std::string data_dir = std::string(TESK_BINARY_DIR) + "/data/";
// About 6.575 seconds. The tests place 16 beats in a pattern, so a beat is 60 / 146 s, and
// fourteen patterns last about 92.05 s.
const double pattern_s = 960.0 / 146.0;

// If the file can't be opened the zeros and the empty vector remain, so tests check "frames"
// before they measure. Two floats make one stereo frame.
struct decoded_track {
    long rate = 0;
    int channels = 0;
    int bitrate = 0;
    std::vector<float> frames;   // interleaved stereo
};

// The static local is filled by the lambda on the first call, so the decoding cost is paid once
// per process.
const decoded_track& track() {
    static decoded_track t = [] {
        decoded_track d;
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        // Forces float output; the read loop below treats the returned bytes as floats.
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0);
        int enc = 0;
        if (mpg123_open(h, (data_dir + "vezudez_edit.mp3").c_str()) == MPG123_OK &&
            mpg123_getformat(h, &d.rate, &d.channels, &enc) == MPG123_OK) {
            mpg123_frameinfo info{};
            mpg123_info(h, &info);
            d.bitrate = info.bitrate;
            std::vector<float> block(8192);
            size_t got = 0;
            int err = MPG123_OK;
            // Any status other than MPG123_OK ends the loop, the normal end of the track included.
            // The data is appended before the status is tested, so samples delivered with the
            // final status are kept.
            while (err == MPG123_OK) {
                err =
                    mpg123_read(h, reinterpret_cast<unsigned char*>(block.data()), block.size() * sizeof(float), &got);
                d.frames.insert(d.frames.end(), block.begin(), block.begin() + static_cast<long>(got / sizeof(float)));
            }
            mpg123_close(h);
        }
        mpg123_delete(h);
        return d;
    }();
    return t;
}

double seconds_of(const decoded_track& t) {
    return static_cast<double>(t.frames.size() / 2) / static_cast<double>(t.rate);
}

// RMS in dBFS of the stretch between two demo times in patterns.
double rms_db(double from_pattern, double to_pattern) {
    const decoded_track& t = track();
    // Truncates to a whole frame before doubling, so the index lands on a left sample: pattern 1
    // is frame 289972 at 44100 Hz, index 579944. The end is clamped to the track, and the range
    // must not be empty, as its length is the divisor.
    size_t from = static_cast<size_t>(from_pattern * pattern_s * t.rate) * 2;
    size_t to = std::min(t.frames.size(), static_cast<size_t>(to_pattern * pattern_s * t.rate) * 2);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(t.frames[i]) * t.frames[i];
    // The tiny addend keeps the logarithm finite: pure silence gives -200 dB.
    return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-20);
}

// Per-row RMS of the decoded track's mono sum below 150 Hz and above 6 kHz (one-pole filters).
void band_envelopes(std::vector<double>& low, std::vector<double>& high) {
    const decoded_track& t = track();
    const size_t per_row = static_cast<size_t>(t.rate) / sync_rows_per_second;
    // Smoothing factors for the two corner frequencies, about 0.021 and 0.43 at 44100 Hz.
    const double k_low = 1.0 - std::exp(-2.0 * M_PI * 150.0 / static_cast<double>(t.rate));
    const double k_high = std::exp(-2.0 * M_PI * 6000.0 / static_cast<double>(t.rate));
    // The filter state lives outside the row loop. Resetting it per row would put a false
    // transient at each row's start.
    double lp1 = 0.0, lp2 = 0.0, hp = 0.0, prev = 0.0;
    low.assign(sync_table_rows, 0.0);
    high.assign(sync_table_rows, 0.0);
    // Stops at the last row the track fills completely; later rows keep the zeros assigned above.
    for (size_t r = 0; r < static_cast<size_t>(sync_table_rows) && (r + 1) * per_row * 2 <= t.frames.size(); ++r) {
        double sum_low = 0.0, sum_high = 0.0;
        for (size_t i = r * per_row; i < (r + 1) * per_row; ++i) {
            double x = 0.5 * (t.frames[2 * i] + t.frames[2 * i + 1]);
            // Two low-pass stages in series fall off more steeply than one. The high-pass works on
            // the change since the last sample, so "prev" is updated after it is used.
            lp1 += k_low * (x - lp1);
            lp2 += k_low * (lp1 - lp2);
            hp = k_high * hp + (x - prev);
            prev = x;
            sum_low += lp2 * lp2;
            sum_high += hp * hp;
        }
        low[r] = std::sqrt(sum_low / static_cast<double>(per_row));
        high[r] = std::sqrt(sum_high / static_cast<double>(per_row));
    }
}

// Pearson correlation of a sync column with an envelope over rows 1-2256.
double correlation(int column, const std::vector<double>& env) {
    double mx = 0.0, my = 0.0;
    // Leaves out row 0 and the rows from 2257 on, which
    // EdgesAreZeroAndValuesAreNonNegativeFourDecimals requires to be zero.
    const int n = 2256;
    for (int r = 1; r <= n; ++r) {
        mx += sync_table[r][column];
        my += env[static_cast<size_t>(r)];
    }
    mx /= n;
    my /= n;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int r = 1; r <= n; ++r) {
        double dx = sync_table[r][column] - mx, dy = env[static_cast<size_t>(r)] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // A constant column or envelope gives 0 / 0, and the resulting NaN fails the comparisons in
    // the tests.
    return sxy / std::sqrt(sxx * syy);
}

// Columns 2 and 3 multiply, so both must be above zero to add anything, and column 1 pulls the
// result down, below zero if large. The row (1, 2, 3, 2) gives 1 - 2 + 6 = 5.
float selector(int row) {
    const float* v = sync_table[row];
    return v[0] - v[1] + v[2] * v[3];
}

}   // namespace

TEST(Soundtrack, DecodesToStereo44100OfTheShowsLength) {
    const decoded_track& t = track();
    ASSERT_FALSE(t.frames.empty());
    EXPECT_EQ(t.rate, 44100);
    EXPECT_EQ(t.channels, 2);
    EXPECT_GE(t.bitrate, 192);
    // Fourteen patterns and a tail of at most half a second.
    EXPECT_GE(seconds_of(t), 14.0 * pattern_s);
    EXPECT_LE(seconds_of(t), 14.0 * pattern_s + 0.5);
    // Together with the two checks above, this leaves about 92.1 to 92.55 seconds.
    EXPECT_GE(seconds_of(t), 92.1);
    EXPECT_LE(seconds_of(t), 92.6);
}

TEST(Soundtrack, LoudnessAndPeaksAreWithinTheMasteringLimits) {
    const decoded_track& t = track();
    ASSERT_FALSE(t.frames.empty());
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(t.rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    // The library counts stereo frames, not single samples, hence the halving.
    ebur128_add_frames_float(st, t.frames.data(), t.frames.size() / 2);
    double lufs = 0.0, tp_l = 0.0, tp_r = 0.0;
    ebur128_loudness_global(st, &lufs);
    ebur128_true_peak(st, 0, &tp_l);
    ebur128_true_peak(st, 1, &tp_r);
    ebur128_destroy(&st);
    EXPECT_NEAR(lufs, -14.0, 1.0);
    // True peak comes back as a linear amplitude; -1 dB is about 0.891. It estimates peaks between
    // samples, so the plain sample peak is tested separately below.
    EXPECT_LE(20.0 * std::log10(std::max(tp_l, tp_r)), -1.0);
    float sample_peak = 0.0f;
    for (float s : t.frames)
        sample_peak = std::max(sample_peak, std::fabs(s));
    EXPECT_LT(sample_peak, 1.0f);
}

TEST(Soundtrack, SectionsFollowTheSchedule) {
    // The level just after the drop is the reference for the other sections, so these checks don't
    // depend on the overall gain.
    const double drop = rms_db(3.0, 3.5);
    // Quiet opening under the title, the break falling to near silence at 2.75, the drop at 3.
    EXPECT_LT(rms_db(0.0, 0.9), drop - 10.0);
    EXPECT_LT(rms_db(2.72, 2.78), drop - 30.0);
    EXPECT_LT(rms_db(2.25, 2.75), drop - 6.0);
    // The kick on every beat from pattern 1: the first 40 ms of every beat is louder than the 40 ms before it.
    for (int beat = 17; beat < 36; ++beat) {
        // Beats 17 to 35 lie at 1.0625 to 2.1875 patterns, ending before the break measured from
        // 2.25. Dividing 0.04 by pattern_s turns 40 ms into patterns.
        double b = beat / 16.0;
        EXPECT_GT(rms_db(b, b + 0.04 / pattern_s), rms_db(b - 0.04 / pattern_s, b)) << "beat " << beat;
    }
    // The track has resolved by the end.
    EXPECT_LT(rms_db(14.0, 14.0 + 0.3 / pattern_s), drop - 20.0);
}

TEST(SyncTable, EdgesAreZeroAndValuesAreNonNegativeFourDecimals) {
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(sync_table[0][c], 0.0f);
        for (int r = 2257; r < sync_table_rows; ++r)
            EXPECT_EQ(sync_table[r][c], 0.0f) << "row " << r;
    }
    for (int r = 0; r < sync_table_rows; ++r) {
        for (int c = 0; c < 4; ++c) {
            float v = sync_table[r][c];
            EXPECT_GE(v, 0.0f);
            double units = static_cast<double>(v) * 10000.0;
            // The tolerance grows with the value because a float's rounding error does: 0.001
            // units up to v = 0.1, but 0.04 units at v = 4.
            EXPECT_NEAR(units, std::round(units), 1e-3 * std::max(1.0, units / 1000.0)) << "row " << r << " col " << c;
        }
    }
}

TEST(SyncTable, ColumnMeansAndMaximaMatchTheShowsScale) {
    const float target_max[4] = {4.76f, 7.22f, 9.83f, 40.78f};
    for (int c = 0; c < 4; ++c) {
        double sum = 0.0;
        float top = 0.0f;
        for (int r = 1; r <= 2256; ++r) {
            sum += sync_table[r][c];
            top = std::max(top, sync_table[r][c]);
        }
        EXPECT_NEAR(sum / 2256.0, 0.977, 0.01) << "column " << c;
        // The peak may differ by 15 percent, so column 3 passes between about 34.7 and 46.9; the
        // mean is held far more tightly.
        EXPECT_NEAR(top, target_max[c], 0.15 * target_max[c]) << "column " << c;
    }
}

TEST(SyncTable, SelectorCrossesTheSceneThresholds) {
    for (float level : {3.0f, 5.0f, 7.0f}) {
        int crossings = 0;
        // Counts upward crossings, from below the level in one row to at or above it in the next.
        // Staying above adds nothing.
        for (int r = 1; r < sync_table_rows; ++r)
            crossings += selector(r - 1) < level && selector(r) >= level;
        EXPECT_GT(crossings, 0) << "level " << level;
    }
}

TEST(SyncTable, ColumnsFollowTheTrack) {
    // Without a track the rate is 0, each row would hold no samples and the envelopes would be
    // NaN.
    ASSERT_FALSE(track().frames.empty());
    std::vector<double> low, high;
    band_envelopes(low, high);
    // Kick and bass move with the low end; the hats with the top, more than with the low end.
    EXPECT_GT(correlation(0, low), 0.6);
    EXPECT_GT(correlation(1, high), 0.35);
    EXPECT_GT(correlation(1, high), correlation(1, low));
}

TEST(SyncTable, CsvBesideTheDataHoldsTheCompiledTable) {
    std::ifstream csv(data_dir + "vezudez_edit_sync.csv");
    ASSERT_TRUE(csv.good());
    std::string line;
    // Skips the heading line, so that "rows" matches the row number in the first field.
    std::getline(csv, line);
    int rows = 0;
    while (std::getline(csv, line)) {
        std::stringstream fields(line);
        std::string cell;
        std::vector<double> v;
        while (std::getline(fields, cell, ','))
            v.push_back(std::stod(cell));
        ASSERT_EQ(v.size(), 7u);
        ASSERT_EQ(static_cast<int>(v[0]), rows);
        // The sync values are fields 2 to 5. The tolerance is half a unit of the fourth decimal.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(v[2 + c], sync_table[rows][c], 5e-5) << "row " << rows;
        ++rows;
    }
    EXPECT_EQ(rows, sync_table_rows);
}

TEST(Soundtrack, ReviewAidsAreWritten) {
    std::ifstream png(data_dir + "vezudez_edit_spectrogram.png", std::ios::binary);
    char sig[8] = {};
    png.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    std::ifstream list(data_dir + "vezudez_edit_loudness.txt");
    int pattern_lines = 0;
    std::string line;
    // Counts lines that begin with a digit, one per pattern. The cast matters because isdigit is
    // undefined for negative char values.
    while (std::getline(list, line))
        pattern_lines += !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
    EXPECT_EQ(pattern_lines, 14);
}

// The review list's figures are the show's own: the same spectrum code reading the decoded track gives them.
TEST(Soundtrack, ReviewListReadsTheSpectrumAsTheShowDoes) {
    std::ifstream list(data_dir + "vezudez_edit_loudness.txt");
    std::string line;
    double listed[6] = {};
    int frames = 0;
    while (std::getline(list, line))
        if (std::sscanf(line.c_str(),
                        "whole song: %d frames, E median %lf, p90 %lf, E >= 3.1 %lf %%, E >= 5 %lf %%, B at cap %lf "
                        "%%, ring 2 bass after 11.5 %lf %%",
                        &frames, &listed[0], &listed[1], &listed[2], &listed[3], &listed[4], &listed[5]) == 7)
            break;
    ASSERT_GT(frames, 0) << "no whole-song line in the review list";

    long size = 0;
    char* bytes = load_file((data_dir + "vezudez_edit.mp3").c_str(), &size);
    // The output is opened before the stream and closed after it, and "bytes" is freed once both
    // are closed. Decoding must finish before the length and spectra are read.
    ASSERT_TRUE(sound_open_output(true));
    sound_stream* stream = sound_stream_open(bytes, size, false);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(sound_stream_wait_decoded(stream));
    int64_t length = 0;
    sound_stream_pcm(stream, &length);
    std::vector<double> energy;
    double uv = 0, line_pass = 0, glow_cap = 0, ring2 = 0, after = 0;
    // Samples the spectrum 60 times a second. Multiplying before dividing keeps rounding errors
    // from adding up over the song.
    for (int64_t step = 0; step * sound_rate / 60 < length; step++) {
        const float* s = sound_spectrum_at(stream, step * sound_rate / 60);
        // Weighted sum of the four bands: (4, 4, 4, 1) gives 0.5 + 0.5 + 1 + 2 = 4, which counts
        // towards the 3.1 limit but not towards 5.
        const double e = 0.125 * s[0] + 0.125 * s[1] + 0.25 * s[2] + 2.0 * s[3];
        const double b = (0.5 * s[0] + s[1]) * 0.25;
        energy.push_back(e);
        uv += e >= 3.1;
        line_pass += e >= 5.0;
        // The square reaches 0.15 when b is about 0.387, that is when 0.5 * s[0] + s[1] is about
        // 1.55.
        glow_cap += b * b >= 0.15;
        // Pattern 11.5 is about 75.6 seconds, so step 4537 is the first one counted. "after" is
        // the divisor for this share instead of the full number of steps.
        if (double(step) / 60.0 / pattern_s >= 11.5) {
            after++;
            ring2 += 2.0 * (s[0] + s[1]) > 0.5;
        }
    }
    sound_stream_close(stream);
    sound_close_output();
    std::free(bytes);
    const double n = double(energy.size());
    std::sort(energy.begin(), energy.end());
    // Both ranks round down to an existing entry: with 10 values the median is index 4 and p90 is
    // index 8. This needs the sort above.
    const double show[6] = {energy[(energy.size() - 1) / 2],
                            energy[size_t(0.9 * (n - 1))],
                            100 * uv / n,
                            100 * line_pass / n,
                            100 * glow_cap / n,
                            100 * ring2 / after};
    EXPECT_EQ(frames, int(energy.size()));
    // The list reads the mix before encoding, the show the decoded MP3: a hair apart, no more.
    const char* names[6] = {"E median", "E p90", "E >= 3.1 %", "E >= 5 %", "B at cap %", "ring 2 %"};
    // The first two tolerances are in units of E, the other four in percentage points.
    const double tolerance[6] = {0.02, 0.04, 0.5, 0.3, 0.3, 1.0};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(listed[i], show[i], tolerance[i]) << names[i];
}
