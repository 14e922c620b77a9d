// music_clock.cpp -- decoding the show's track, the delay music_play adds before the first frame, and how
// closely the demo clock follows real time on the dummy audio device and on the silent clock
#include "core/files.h"
#include "music/music.h"
#include "platform/sound.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

static const char* const track_path = "data/vezudez_edit.mp3";

static double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// music_play as start-up calls it, once in a fresh process: the time it keeps the first frame waiting.
static void BM_music_play_first(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (auto _ : state)
        music_play(track_path, 146.0f, 0);
    music_close();
}
BENCHMARK(BM_music_play_first)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the bytes in memory to the last frame decoded; the counter says how long opening alone took.
static void BM_decode_track(benchmark::State& state) {
    long size = 0;
    char* bytes = load_file(track_path, &size);
    double open_seconds = 0.0;
    for (auto _ : state) {
        double start = seconds_now();
        sound_stream* stream = sound_stream_open(bytes, size, false);
        open_seconds += seconds_now() - start;
        while (!sound_stream_decoded(stream))
            std::this_thread::yield();
        state.counters["track_s"] = sound_stream_length(stream) / 1000.0;
        sound_stream_close(stream);
    }
    state.counters["open_ms"] = 1000.0 * open_seconds / double(state.iterations());
    std::free(bytes);
}
BENCHMARK(BM_decode_track)->Unit(benchmark::kMillisecond)->UseRealTime();

// music_play again and again, with the file in the page cache and the allocator warm. Arg 1: silent.
static void BM_music_play(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    music_silent = state.range(0) != 0;
    for (auto _ : state) {
        music_play(track_path, 146.0f, 0);
        state.PauseTiming();
        music_close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_music_play)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads the clock every `frame_ms` for 10 s. rate_error_pct: clock advance against real time, minus 1;
// ahead_ms / behind_ms: the largest amount by which one frame's clock step exceeded / fell short of its real
// step; jitter_ms: the RMS of that difference. Args: silent, frame interval in ms.
static void BM_clock_against_real_time(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    music_silent = state.range(0) != 0;
    const double patterns_per_second = 146.0 / 16.0 / 60.0;
    for (auto _ : state) {
        music_play(track_path, 146.0f, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        double wall0 = seconds_now(), clock0 = get_demo_time() / patterns_per_second;
        double wall = wall0, clock = clock0, ahead = 0.0, behind = 0.0, squares = 0.0;
        int frames = 0;
        while (wall - wall0 < 10.0) {
            std::this_thread::sleep_for(std::chrono::microseconds(state.range(1) * 1000));
            double w = seconds_now(), c = get_demo_time() / patterns_per_second;
            double error = (c - clock) - (w - wall);
            ahead = std::max(ahead, error);
            behind = std::max(behind, -error);
            squares += error * error;
            frames++;
            wall = w;
            clock = c;
        }
        music_close();
        state.counters["rate_error_pct"] = 100.0 * ((clock - clock0) / (wall - wall0) - 1.0);
        state.counters["ahead_ms"] = 1000.0 * ahead;
        state.counters["behind_ms"] = 1000.0 * behind;
        state.counters["jitter_ms"] = 1000.0 * std::sqrt(squares / frames);
        state.counters["frames"] = frames;
    }
}
BENCHMARK(BM_clock_against_real_time)
    ->ArgsProduct({{0, 1}, {1, 16}})
    ->ArgNames({"silent", "frame_ms"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
