// music_spectrum_test.cpp -- the spectrum of what is being heard, and its scale
#include "music/music.h"
#include "music/music_fixture.h"
#include "platform/sound.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct MusicSpectrum : testing::Test {
    void TearDown() override { reset_music(); }
};

// Every band, the lowest ones included, reads the tone's amplitude times the one gain.
TEST_F(MusicSpectrum, PureTonePeaksInItsBandAtTheDocumentedScale) {
    const double band_hz = double(sound_rate) / (2 * sound_spectrum_bands);
    struct {
        int band;
        double amplitude;
        double tolerance;   // the MP3 encoder keeps the lowest tones a little weaker
    } cases[] = {{1, 0.5, 0.08}, {2, 0.5, 0.08}, {3, 0.5, 0.05}, {10, 0.25, 0.05}, {100, 0.5, 0.05}};
    for (const auto& c : cases) {
        std::string name = "test_music_tone_band" + std::to_string(c.band) + ".mp3";
        music_play(make_tone_mp3(name.c_str(), 2.0, c.band * band_hz, c.amplitude).c_str(), 146.0f, 0);
        sound_set_paused(music_channel, true);
        while (!sound_stream_decoded(music_stream))
            platform_sleep_ms(1);
        sound_stream_set_time(music_stream, 1000);
        update_spectrum();
        ASSERT_NE(spectrum, nullptr);
        int peak = int(std::max_element(spectrum, spectrum + sound_spectrum_bands) - spectrum);
        EXPECT_EQ(peak, c.band);
        // One gain for every band: the lowest ones are not weighted.
        const double expected = sound_spectrum_gain * c.amplitude;
        EXPECT_NEAR(spectrum[c.band], expected, c.tolerance * expected) << "band " << c.band;
        // The Hann window keeps a centred tone inside its band and the two beside it.
        EXPECT_LT(spectrum[c.band + 3], 0.01f * spectrum[c.band]) << "band " << c.band;
        reset_music();
    }
}

// The window is centred on what is heard: at the start it holds silence before the track and the track's first
// half window, so a tone reads half its level there; well before the start it reads nothing.
TEST_F(MusicSpectrum, WindowIsCentredOnTheAudibleFrame) {
    music_play(make_tone_mp3("test_music_tone_band10.mp3", 2.0, 430.66, 0.25).c_str(), 146.0f, 0);
    sound_set_paused(music_channel, true);
    while (!sound_stream_decoded(music_stream))
        platform_sleep_ms(1);
    const float* at_start = sound_spectrum_at(music_stream, 0);
    EXPECT_NEAR(at_start[10], 0.5 * sound_spectrum_gain * 0.25, 0.1 * 0.5 * sound_spectrum_gain * 0.25);
    const float* before = sound_spectrum_at(music_stream, -sound_spectrum_bands);
    EXPECT_EQ(*std::max_element(before, before + sound_spectrum_bands), 0.0f);
}

}   // namespace
