// master.h -- mastering, loudness measurement and MP3 encoding/decoding of the soundtrack
#pragma once

#include "dsp.h"

#include <cstdint>
#include <string>
#include <vector>

// Second-order Butterworth high-pass at hz, in place.
void high_pass(stereo_buffer& mix, double hz);
// Cuts below 25 Hz, sets the integrated loudness to target_lufs under a true-peak ceiling (dBTP) with a
// look-ahead limiter, and fades the last fade_seconds to silence. Works in place.
void master_mix(stereo_buffer& mix, double target_lufs, double ceiling_db, double fade_seconds);

struct loudness_stats {
    double integrated_lufs;
    double true_peak_db;     // over both channels
    double sample_peak_db;   // over both channels
    double loudness_range;   // LU
};
// EBU R128 measurement of frames [from, to).
loudness_stats measure_loudness(const stereo_buffer& audio, int64_t from, int64_t to);

// Constant bit-rate MP3 with an Info tag, so decoders trim the encoder delay and padding; empty on failure.
std::vector<uint8_t> encode_mp3(const stereo_buffer& audio, int kbps);
// Decodes an MP3 file; sets rate and channels from the stream, returns an empty buffer on failure.
stereo_buffer decode_mp3(const std::string& path, long& rate, int& channels);
