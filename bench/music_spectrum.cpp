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
    *bytes = load_file(track_path);
    sound_open_output(true);
    sound_stream* stream = sound_stream_open(*bytes, file_size(track_path), false);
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

// bass_energy E = 0.125 s0 + 0.125 s1 + 0.25 s2 + 2 s3 at every 60th of a second of the track.
static void BM_bass_energy_over_track(benchmark::State& state) {
    char* bytes;
    sound_stream* stream = open_track(&bytes);
    std::vector<double> energy;
    for (auto _ : state) {
        energy.clear();
        int length = sound_stream_length(stream);
        for (int step = 0; step * 1000 / 60 < length; step++) {
            sound_stream_set_time(stream, step * 1000 / 60);
            const float* s = sound_spectrum(stream);
            energy.push_back(0.125 * s[0] + 0.125 * s[1] + 0.25 * s[2] + 2.0 * s[3]);
        }
    }
    std::sort(energy.begin(), energy.end());
    auto percentile = [&](double p) { return energy[size_t(p * double(energy.size() - 1))]; };
    auto share_above = [&](double x) {
        return double(energy.end() - std::upper_bound(energy.begin(), energy.end(), x)) / double(energy.size());
    };
    state.counters["frames"] = double(energy.size());
    state.counters["median"] = percentile(0.5);
    state.counters["p90"] = percentile(0.9);
    state.counters["p99"] = percentile(0.99);
    state.counters["above_1.5"] = share_above(1.5);
    state.counters["above_3.1"] = share_above(3.1);
    state.counters["above_5"] = share_above(5.0);
    close_track(stream, bytes);
}
BENCHMARK(BM_bass_energy_over_track)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
