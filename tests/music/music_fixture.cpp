// music_fixture.cpp -- MP3 fixtures encoded with libmp3lame
#include "music/music_fixture.h"

#include "core/screen.h"
#include "music/music.h"
#include "temp_dir.h"

#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Each test process has its own, so tests running side by side never rewrite one another's fixtures.
static const std::string& fixture_dir() {
    // Made on the first call and kept until the process exits, so the returned reference stays
    // valid throughout.
    static const temp_dir dir("tesk_music_test");
    return dir.path;
}

std::string write_test_file(const char* name, const std::string& bytes) {
    std::string path = fixture_dir() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

std::string make_tone_mp3(const char* name, double seconds, double frequency, double amplitude, bool info_tag) {
    const int rate = 44100;
    int frames = int(seconds * rate);
    // Left and right samples alternate, two per frame. The frame count above is truncated: 0.5 s
    // gives 22050.
    std::vector<short> pcm(size_t(frames) * 2);
    for (int i = 0; i < frames; i++) {
        double v = amplitude * std::sin(2.0 * M_PI * frequency * i / rate);
        // An amplitude of 1.0 peaks at 32767, the largest short; more would not fit.
        pcm[size_t(2 * i)] = pcm[size_t(2 * i + 1)] = short(std::lround(v * 32767.0));
    }
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, info_tag ? 1 : 0);
    // Takes effect on the settings above, so it comes after them and before any encoding.
    lame_init_params(lame);
    // LAME's stated worst case: 1.25 bytes per sample plus 7200.
    std::vector<unsigned char> mp3(size_t(frames) + 7200 + size_t(frames) / 4);
    int size = lame_encode_buffer_interleaved(lame, pcm.data(), frames, mp3.data(), int(mp3.size()));
    // The encoder holds back its last samples; flushing appends them after the bytes already
    // written.
    size += lame_encode_flush(lame, mp3.data() + size, int(mp3.size()) - size);
    // The header frame carries the encoder delay and padding, so the decoder returns exactly `frames`.
    if (info_tag)
        lame_get_lametag_frame(lame, mp3.data(), mp3.size());
    // Closing frees the encoder, from which the header frame is read, so it comes after that.
    lame_close(lame);
    // Writes the encoded size, not the larger buffer.
    return write_test_file(name, std::string(reinterpret_cast<char*>(mp3.data()), size_t(size)));
}

void reset_music() {
    music_close();
    hold_position = 0.0f;
    quit_requested = 0;
    music_silent = false;
}
