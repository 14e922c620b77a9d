// report.cpp -- spectrogram PNG (libpng) and the per-pattern loudness list
#include "report.h"

#include "song.h"
#include "src/platform/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <png.h>

// Draws the decoded track as a spectrogram and works out the figures for a text list of loudness
// and response to the kicks. show_bands is the base of the drive figures: show_drive reads it on
// every 60th of a second in a range, while drive_readings feeds it to kick_lag around each kick.
// write_loudness_list calls show_drive itself, for the song and for each pattern, but takes the
// sync summary, the kick lags and the whole-track loudness ready-made, so these must be computed
// first. Positions are frames at sample_rate, and steps of a 60th count from the start of the
// track.
static void colour_of(float v, png_byte* px) {
    // Black, deep blue, purple, orange, yellow, white.
    static const float stops[6][3] = {{0, 0, 0},     {20, 12, 90},   {125, 25, 140},
                                      {235, 90, 35}, {255, 215, 70}, {255, 255, 255}};
    float x = std::clamp(v, 0.0f, 1.0f) * 5.0f;
    // Capped at 4 so that v = 1 blends fully into the last stop instead of reading past it. For v
    // = 0.5, x is 2.5, giving halfway between stops 2 and 3: 180, 57, 87.
    int i = std::min(4, static_cast<int>(x));
    float f = x - static_cast<float>(i);
    for (int c = 0; c < 3; ++c)
        px[c] = static_cast<png_byte>(stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f);
}

bool write_spectrogram_png(const std::string& path, const stereo_buffer& audio) {
    const int fft_size = 2048, height = 400;
    const double f_lo = 25.0, f_hi = 18000.0;
    // One column covers 1764 frames, or 40 ms; the 25.0 in the pattern lines below is this same
    // rate and has to change with it.
    const int64_t hop = sample_rate / 25;
    int64_t frames = static_cast<int64_t>(audio.l.size());
    int width = static_cast<int>(frames / hop);
    std::vector<png_byte> image(static_cast<size_t>(width) * height * 3, 0);
    std::vector<std::complex<float>> buf(fft_size);
    std::vector<float> mag(fft_size / 2);
    for (int x = 0; x < width; ++x) {
        int64_t centre = x * hop + hop / 2;
        for (int i = 0; i < fft_size; ++i) {
            // The window is longer than a column and hangs over both ends of the track, where it
            // reads silence.
            int64_t at = centre - fft_size / 2 + i;
            float s = at >= 0 && at < frames
                          ? 0.5f * (audio.l[static_cast<size_t>(at)] + audio.r[static_cast<size_t>(at)])
                          : 0.0f;
            float w = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * i / fft_size));
            buf[static_cast<size_t>(i)] = {s * w, 0.0f};
        }
        fft(buf);
        // A Hann window halves the average level and a real sine splits between two mirrored bins,
        // so a full-scale sine peaks at fft_size / 4; the factor brings that to 1, or 0 dB.
        for (int k = 0; k < fft_size / 2; ++k)
            mag[static_cast<size_t>(k)] = std::abs(buf[static_cast<size_t>(k)]) * (4.0f / fft_size);
        for (int y = 0; y < height; ++y) {
            // Rows are spaced evenly in pitch, from 18000 Hz at the top to 25 Hz at the bottom.
            double f = f_lo * std::pow(f_hi / f_lo, static_cast<double>(height - 1 - y) / (height - 1));
            // Bins are about 21.5 Hz apart, so 25 Hz rounds to bin 1 and several low rows share a
            // bin. The clamp keeps DC out.
            int k = std::clamp(static_cast<int>(std::lround(f * fft_size / sample_rate)), 1, fft_size / 2 - 1);
            float db = 20.0f * std::log10(mag[static_cast<size_t>(k)] + 1e-9f);
            // Maps -85 dB to black and -5 dB to white; the small term in the logarithm above keeps
            // silence finite.
            colour_of((db + 85.0f) / 80.0f, &image[(static_cast<size_t>(y) * width + x) * 3]);
        }
    }
    // Runs one past the last pattern so that its end gets a line too, if the track reaches that
    // far.
    for (int p = 0; p <= song_patterns; ++p) {
        int x = static_cast<int>(p * pattern_seconds() * 25.0);
        if (x >= width)
            continue;
        for (int y = 0; y < height; ++y) {
            png_byte* px = &image[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = px[1] = px[2] = 255;
        }
    }

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here. png, info and f are set before this point and
    // not changed after it, so the cleanup can rely on their values.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, &image[static_cast<size_t>(y) * width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only now, so a full disk can first show in this result.
    return std::fclose(f) == 0;
}

sync_summary summarise_sync(const sync_rows& table) {
    sync_summary s{};
    for (int c = 0; c < 4; ++c) {
        double sum = 0.0;
        // Row 0 is left out, so the sum covers exactly sync_last_live_row rows and is divided by
        // that number.
        for (int r = 1; r <= sync_last_live_row; ++r) {
            float v = table[static_cast<size_t>(r)][static_cast<size_t>(c)];
            sum += v;
            s.max[c] = std::max(s.max[c], v);
        }
        s.mean[c] = static_cast<float>(sum / sync_last_live_row);
    }
    static const float levels[4] = {3.0f, 5.0f, 7.0f, 14.0f};
    // Unlike the means, the crossings run over the whole table, with row 0 as the first
    // predecessor. One step may pass several levels: going from 2 to 8 counts for 3, 5 and 7.
    for (size_t r = 1; r < table.size(); ++r) {
        float before = sync_selector_of(table[r - 1]), now = sync_selector_of(table[r]);
        for (int i = 0; i < 4; ++i)
            if (before < levels[i] && now >= levels[i])
                ++s.crossings[i];
    }
    return s;
}

// RMS in dBFS of the mono sum below about 150 Hz (two one-pole lowpasses).
static double low_band_db(const stereo_buffer& audio, int64_t from, int64_t to) {
    // About 0.021 per sample. Each lowpass takes roughly 3 dB off at 150 Hz, so the pair takes 6.
    // Both start from zero on each call, so a range does not inherit the bass before it.
    float k = static_cast<float>(1.0 - std::exp(-2.0 * pi * 150.0 / sample_rate));
    float a = 0.0f, b = 0.0f;
    double sum = 0.0;
    for (int64_t i = from; i < to; ++i) {
        a += k * (0.5f * (audio.l[static_cast<size_t>(i)] + audio.r[static_cast<size_t>(i)]) - a);
        b += k * (a - b);
        sum += static_cast<double>(b) * b;
    }
    // The maximum avoids dividing by zero on an empty range, and the added term puts silence at
    // -200 dB.
    return 10.0 * std::log10(sum / static_cast<double>(std::max<int64_t>(1, to - from)) + 1e-20);
}

// The show's spectrum of the 1024 frames centred on track frame `centre`: mono mix, Hann window, FFT magnitudes times
// the show's one gain, silence outside the track; bands 0..3.
static void show_bands(const stereo_buffer& audio, int64_t centre, double s[4]) {
    const int size = 1024;
    std::vector<std::complex<float>> buf(size);
    const int64_t frames = static_cast<int64_t>(audio.l.size());
    for (int i = 0; i < size; ++i) {
        const int64_t f = centre - size / 2 + i;
        float mono = 0.0f;
        if (f >= 0 && f < frames)
            mono = 0.5f * (audio.l[static_cast<size_t>(f)] + audio.r[static_cast<size_t>(f)]);
        buf[static_cast<size_t>(i)] = {mono * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * i / size)), 0.0f};
    }
    fft(buf);
    // Bins are about 43 Hz apart, so the bands sit near 0, 43, 86 and 129 Hz. The factor 4 / size
    // undoes the window and the split as in the spectrogram, leaving a full-scale sine on bins 1
    // to 3 at sound_spectrum_gain.
    for (int b = 0; b < 4; ++b)
        s[b] = std::abs(buf[static_cast<size_t>(b)]) * sound_spectrum_gain * 2.0 / (size / 2);
}

drive_figures show_drive(const stereo_buffer& audio, int64_t from, int64_t to) {
    drive_figures d{};
    std::vector<double> energy;
    int ring2_frames = 0, ring2_passes = 0;
    // The start is rounded up to the next 60th and the end is exclusive, so adjoining ranges
    // neither share nor skip a step. From frame 1000 the first step is 2, at frame 1470, since a
    // step is 735 frames.
    for (int64_t step = (from * 60 + sample_rate - 1) / sample_rate; step * sample_rate / 60 < to; ++step) {
        double s[4];
        show_bands(audio, step * sample_rate / 60, s);
        // Levels of 4, 4, 4 and 1 give 0.5 + 0.5 + 1 + 2 = 4, which counts for uv_share but not
        // for line_share.
        const double e = 0.125 * s[0] + 0.125 * s[1] + 0.25 * s[2] + 2.0 * s[3];
        const double g = (0.5 * s[0] + s[1]) * 0.25;
        energy.push_back(e);
        // The shares collect counts here and become fractions once the number of steps is known.
        d.uv_share += e >= 3.1;
        d.line_share += e >= 5.0;
        d.glow_cap_share += g * g >= 0.15;
        // Position is measured in patterns from the start of the track, not from `from`, so a
        // range that ends before 11.5 has no such frames and its ring2_share stays 0.
        if (static_cast<double>(step) / 60.0 / pattern_seconds() >= 11.5) {
            ++ring2_frames;
            ring2_passes += 2.0 * (s[0] + s[1]) > 0.5;
        }
    }
    d.frames = static_cast<int>(energy.size());
    // With no steps every figure stays zero, and the divisions and the indexing into energy below
    // are not reached.
    if (energy.empty())
        return d;
    for (double v : energy)
        d.energy_mean += v;
    d.energy_mean /= static_cast<double>(energy.size());
    d.uv_share /= static_cast<double>(energy.size());
    d.line_share /= static_cast<double>(energy.size());
    d.glow_cap_share /= static_cast<double>(energy.size());
    d.ring2_share = ring2_frames ? static_cast<double>(ring2_passes) / ring2_frames : 0.0;
    std::sort(energy.begin(), energy.end());
    // Percentiles pick an existing value at a rounded-down index: of 10 values the median is the
    // fifth, the lower of the middle two.
    d.energy_median = energy[(energy.size() - 1) / 2];
    d.energy_p90 = energy[static_cast<size_t>(0.9 * static_cast<double>(energy.size() - 1))];
    d.energy_p95 = energy[static_cast<size_t>(0.95 * static_cast<double>(energy.size() - 1))];
    return d;
}

// B, E and E again: the readings that kick_lag compares with its three thresholds.
static void drive_readings(const stereo_buffer& audio, int64_t centre, double out[3]) {
    double s[4];
    show_bands(audio, centre, s);
    // The same formulas as in show_drive; they have to change together, or the lags and the shares
    // in the list would describe different signals.
    const double g = (0.5 * s[0] + s[1]) * 0.25;
    out[0] = g * g;
    out[1] = out[2] = 0.125 * s[0] + 0.125 * s[1] + 0.25 * s[2] + 2.0 * s[3];
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values, and an empty list gives 0.
static double median_of(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

kick_lag_figures kick_lag(const stereo_buffer& audio, const std::vector<int64_t>& kicks) {
    static const double thresholds[3] = {0.02, 3.1, 5.0};
    // The 1024-frame window reaches about 11.6 ms past its centre, so a lead of 25 ms keeps the
    // first reading clear of the kick. For the same reason a lag can be negative.
    const int64_t lead = sample_rate * 25 / 1000, reach = sample_rate * 150 / 1000, ms = sample_rate / 1000;
    kick_lag_figures lag{};
    lag.kicks = static_cast<int>(kicks.size());
    std::vector<double> fine[3], framed[3];
    for (int64_t k : kicks) {
        double before[3];
        drive_readings(audio, k - lead, before);
        bool open[3], open_framed[3];
        // A threshold already reached before the kick is closed from the start, so bass left over
        // from earlier sound is not counted as this kick's response.
        for (int c = 0; c < 3; ++c)
            open[c] = open_framed[c] = before[c] < thresholds[c];
        for (int64_t at = k - lead; at <= k + reach; at += ms) {
            double now[3];
            drive_readings(audio, at, now);
            for (int c = 0; c < 3; ++c)
                if (open[c] && now[c] >= thresholds[c]) {
                    // ms is 44 frames, slightly under a millisecond, so the lag is worked out from
                    // the frame position and not from the number of steps.
                    fine[c].push_back(1000.0 * static_cast<double>(at - k) / sample_rate);
                    open[c] = false;
                }
        }
        // Repeats the search at the 60ths of a second that show_drive uses. A kick at frame 10000
        // is read at frames 9555 and 10290 among others, giving lags of about -10.1 and +6.6 ms.
        for (int64_t step = ((k - lead) * 60 + sample_rate - 1) / sample_rate; step * sample_rate / 60 <= k + reach;
             ++step) {
            double now[3];
            drive_readings(audio, step * sample_rate / 60, now);
            for (int c = 0; c < 3; ++c)
                if (open_framed[c] && now[c] >= thresholds[c]) {
                    framed[c].push_back(1000.0 *
                                        (static_cast<double>(step) / 60.0 - static_cast<double>(k) / sample_rate));
                    // Separate flags keep the two searches apart, and closing one at its first
                    // crossing lets a kick add at most one lag per threshold.
                    open_framed[c] = false;
                }
        }
    }
    for (int c = 0; c < 3; ++c) {
        // Counts come from the millisecond search; the coarser grid can step over a short rise and
        // so hold fewer values.
        lag.counted[c] = static_cast<int>(fine[c].size());
        lag.fine_ms[c] = median_of(fine[c]);
        lag.frame_ms[c] = median_of(framed[c]);
    }
    return lag;
}

bool write_loudness_list(const std::string& path, const stereo_buffer& audio, const loudness_stats& whole, int kbps,
                         const sync_summary& sync, const kick_lag_figures& lag) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    int64_t frames = static_cast<int64_t>(audio.l.size());
    std::fprintf(f, "vezudez_edit.mp3 as decoded: %.3f s, %d Hz stereo, %d kbit/s CBR\n",
                 static_cast<double>(frames) / sample_rate, sample_rate, kbps);
    std::fprintf(f, "integrated %.2f LUFS, true peak %.2f dBTP, sample peak %.2f dBFS, loudness range %.1f LU\n",
                 whole.integrated_lufs, whole.true_peak_db, whole.sample_peak_db, whole.loudness_range);
    std::fprintf(f, "sync_table rows 1-%d: mean %.4f %.4f %.4f %.4f, max %.4f %.4f %.4f %.4f\n", sync_last_live_row,
                 sync.mean[0], sync.mean[1], sync.mean[2], sync.mean[3], sync.max[0], sync.max[1], sync.max[2],
                 sync.max[3]);
    std::fprintf(f, "sync_selector rising through 3: %d, 5: %d, 7: %d, 14: %d times\n\n", sync.crossings[0],
                 sync.crossings[1], sync.crossings[2], sync.crossings[3]);
    const drive_figures song = show_drive(audio, 0, frames);
    std::fprintf(f,
                 "bass_energy E = 0.125 s0 + 0.125 s1 + 0.25 s2 + 2 s3 and glow level B = ((0.5 s0 + s1) / 4)^2 as "
                 "the show computes them (1024-point Hann FFT centred on each 60th of a second, gain %.0f):\n",
                 static_cast<double>(sound_spectrum_gain));
    std::fprintf(f,
                 "whole song: %d frames, E median %.3f, p90 %.3f, E >= 3.1 %.1f %%, E >= 5 %.1f %%, B at cap %.1f %%, "
                 "ring 2 bass after 11.5 %.1f %%\n\n",
                 song.frames, song.energy_median, song.energy_p90, 100.0 * song.uv_share, 100.0 * song.line_share,
                 100.0 * song.glow_cap_share, 100.0 * song.ring2_share);
    std::fprintf(
        f,
        "after each of the %d kicks, median over those starting below the threshold and reaching it (every ms / first "
        "60th):\n"
        "B > 0.02: %+.1f / %+.1f ms (%d kicks), E >= 3.1: %+.1f / %+.1f ms (%d), E >= 5: %+.1f / %+.1f ms (%d)\n\n",
        lag.kicks, lag.fine_ms[0], lag.frame_ms[0], lag.counted[0], lag.fine_ms[1], lag.frame_ms[1], lag.counted[1],
        lag.fine_ms[2], lag.frame_ms[2], lag.counted[2]);
    std::fprintf(f, "pattern  start_s  LUFS    true_peak_dBTP  below_150Hz_dBFS  bass_energy_mean  bass_energy_p95\n");
    // The extra round after the last pattern is the tail, at most one pattern long.
    for (int p = 0; p <= song_patterns; ++p) {
        int64_t from = std::llround(p * pattern_seconds() * sample_rate);
        // Both ends are rounded from the pattern number rather than added up, so each range starts
        // exactly where the previous one ended and no drift builds up.
        int64_t to = std::min<int64_t>(frames, std::llround((p + 1) * pattern_seconds() * sample_rate));
        // The track has ended before this pattern, and later ones would start later still.
        if (from >= to)
            break;
        loudness_stats s = measure_loudness(audio, from, to);
        const drive_figures drive = show_drive(audio, from, to);
        const double drive_mean = drive.energy_mean, drive_p95 = drive.energy_p95;
        // The string made by to_string lives until the end of this whole statement, so its pointer
        // is still valid while fprintf runs.
        std::fprintf(f, "%-8s %7.2f  %6.2f  %14.2f  %16.2f  %16.3f  %15.3f\n",
                     p < song_patterns ? std::to_string(p).c_str() : "tail", static_cast<double>(from) / sample_rate,
                     s.integrated_lufs, s.true_peak_db, low_band_db(audio, from, to), drive_mean, drive_p95);
    }
    return std::fclose(f) == 0;
}
