// music_spectrum.cpp -- cost of one spectrum, and how the show's track drives bass_energy through the thresholds
#include "core/files.h"
#include "platform/sound.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

static const char* const track_path = "data/vezudez_edit.mp3";

// A paused stream of the show's track, fully decoded.
static sound_stream* open_track(char** bytes) {
    long size = 0;
    *bytes = load_file(track_path, &size);
    sound_open_output(true);
    sound_stream* stream = sound_stream_open(*bytes, size, false);
    while (!sound_stream_decoded(stream)) {
    }
    sound_stream_play(stream, true);
    return stream;
}

static void close_track(sound_stream* stream, char* bytes) {
    sound_stream_close(stream);
    sound_close_output();
    std::free(bytes);
}

static void BM_spectrum(benchmark::State& state) {
    char* bytes;
    sound_stream* stream = open_track(&bytes);
    int ms = 0;
    for (auto _ : state) {
        sound_stream_set_time(stream, ms = (ms + 17) % 90000);
        benchmark::DoNotOptimize(sound_spectrum(stream));
    }
    close_track(stream, bytes);
}
BENCHMARK(BM_spectrum)->Unit(benchmark::kMicrosecond);

// bass_energy E = 0.125 s0 + 0.125 s1 + 0.25 s2 + 2 s3 at every 60th of a second of the track, exactly where
// offline rendering places the spectrum, with the glow level B = ((0.5 s0 + s1) / 4)^2 (capped at 0.15), the
// lowest band s0 that the rings breathe with, and how often the second ring's bass test 2 (s0 + s1) > 0.5 passes
// after t = 11.5 patterns. scripts/spectrum_check prints these.
static void BM_bass_energy_over_track(benchmark::State& state) {
    char* bytes;
    sound_stream* stream = open_track(&bytes);
    std::vector<double> energy, glow, lowest, bands[4];
    int ring2_frames = 0, ring2_passes = 0;
    for (auto _ : state) {
        energy.clear();
        glow.clear();
        lowest.clear();
        for (auto& band : bands)
            band.clear();
        ring2_frames = ring2_passes = 0;
        int64_t frames = 0;
        sound_stream_pcm(stream, &frames);
        for (int64_t step = 0; step * sound_rate / 60 < frames; step++) {
            const float* s = sound_spectrum_at(stream, step * sound_rate / 60);
            energy.push_back(0.125 * s[0] + 0.125 * s[1] + 0.25 * s[2] + 2.0 * s[3]);
            double g = (0.5 * s[0] + s[1]) * 0.25;
            glow.push_back(g * g);
            lowest.push_back(s[0]);
            for (int b = 0; b < 4; b++)
                bands[b].push_back(s[b]);
            const double t = double(step) / 60.0 / 60.0 * 146.0 / 16.0;
            if (t >= 11.5) {
                ring2_frames++;
                ring2_passes += 2.0 * (s[0] + s[1]) > 0.5;
            }
        }
    }
    for (auto* values : {&energy, &glow, &lowest, &bands[0], &bands[1], &bands[2], &bands[3]})
        std::sort(values->begin(), values->end());
    auto percentile = [](const std::vector<double>& v, double p) { return v[size_t(p * double(v.size() - 1))]; };
    auto share_at_least = [](const std::vector<double>& v, double x) {
        return double(v.end() - std::lower_bound(v.begin(), v.end(), x)) / double(v.size());
    };
    state.counters["frames"] = double(energy.size());
    state.counters["median"] = percentile(energy, 0.5);
    state.counters["p90"] = percentile(energy, 0.9);
    state.counters["p99"] = percentile(energy, 0.99);
    state.counters["above_1.5"] = share_at_least(energy, 1.5);
    state.counters["above_3.1"] = share_at_least(energy, 3.1);
    state.counters["above_5"] = share_at_least(energy, 5.0);
    state.counters["B_median"] = percentile(glow, 0.5);
    state.counters["B_p90"] = percentile(glow, 0.9);
    state.counters["B_at_cap"] = share_at_least(glow, 0.15);
    state.counters["s0_median"] = percentile(lowest, 0.5);
    state.counters["s0_p90"] = percentile(lowest, 0.9);
    const char* const band_medians[] = {"s1_median", "s2_median", "s3_median"};
    for (int b = 1; b < 4; b++)
        state.counters[band_medians[b - 1]] = percentile(bands[b], 0.5);
    state.counters["ring2_after_11.5"] = ring2_frames ? double(ring2_passes) / double(ring2_frames) : 0.0;
    close_track(stream, bytes);
}
BENCHMARK(BM_bass_energy_over_track)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
