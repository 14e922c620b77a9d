// master.cpp -- limiter and loudness (libebur128), encoder (libmp3lame) and decoder (libmpg123)
#include "master.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include <ebur128.h>
#include <lame/lame.h>
#include <mpg123.h>

// Turns a rendered stereo mix into a mastered MP3 and reads the file back for measuring.
// master_mix filters the mix, takes one peak envelope, then repeats gain, limiter and meter until
// the loudness fits; the limiter works from the envelope alone, and its curve is applied equally
// to both channels. encode_mp3 returns bytes in memory while decode_mp3 reads a path, so the
// caller has to write the file between them. The code takes l and r to be equally long, and no
// state survives from one call to the next.
static double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }

// Zero has no logarithm, so silence reads as a floor of -200 dB; a gain of 0.5 gives about -6.02.
static double gain_to_db(double g) { return g > 0.0 ? 20.0 * std::log10(g) : -200.0; }

void high_pass(stereo_buffer& mix, double hz) {
    double w0 = 2.0 * pi * hz / sample_rate;
    // This is sin(w0) / (2Q) with Q = 1 / sqrt(2), the Butterworth value that keeps the passband
    // free of a bump.
    double alpha = std::sin(w0) / std::sqrt(2.0);
    double cw = std::cos(w0);
    double a0 = 1.0 + alpha;
    double b0 = (1.0 + cw) / 2.0 / a0, b1 = -(1.0 + cw) / a0, b2 = b0;
    double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
    for (std::vector<float>* ch : {&mix.l, &mix.r}) {
        // The history stays in double, and y is fed back before it is rounded to float: at 25 Hz
        // w0 is only about 0.0036, so the poles sit close to the unit circle and rounding errors
        // would build up.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float& x : *ch) {
            double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            x = static_cast<float>(y);
        }
    }
}

// Largest magnitude at each frame, including the peaks between it and its neighbours
// (windowed-sinc interpolation at quarter-sample offsets).
static std::vector<float> peak_envelope(const stereo_buffer& mix) {
    const int taps = 8;
    float kernel[3][2 * taps];
    for (int ph = 0; ph < 3; ++ph) {
        double frac = 0.25 * (ph + 1);
        for (int k = 0; k < 2 * taps; ++k) {
            // Tap k reads frame i + k - 7, and x is its distance from the point frac past frame i.
            // With frac at 0.25, 0.5 or 0.75, x is never a whole number, so the division below
            // never meets zero.
            double x = static_cast<double>(k - taps + 1) - frac;
            double sinc = std::sin(pi * x) / (pi * x);
            double w = 0.5 + 0.5 * std::cos(pi * x / (taps + 0.5));
            kernel[ph][k] = static_cast<float>(sinc * w);
        }
    }
    size_t n = mix.l.size();
    std::vector<float> peak(n, 0.0f);
    for (const std::vector<float>* ch : {&mix.l, &mix.r}) {
        const std::vector<float>& x = *ch;
        for (size_t i = 0; i < n; ++i) {
            float p = std::fabs(x[i]);
            // The kernel reaches from frame i - 7 to i + 8; close to either end only the sample
            // itself counts.
            if (i >= taps && i + taps < n) {
                for (auto& kern : kernel) {
                    float acc = 0.0f;
                    for (int k = 0; k < 2 * taps; ++k)
                        acc += kern[k] * x[i + 1 + k - taps];
                    p = std::max(p, std::fabs(acc));
                }
            }
            peak[i] = std::max(peak[i], p);
            // The interpolated points lie between i and i + 1, so both frames carry the peak and
            // the gain is down on either side of it.
            if (i + 1 < n)
                peak[i + 1] = std::max(peak[i + 1], p);
        }
    }
    return peak;
}

// Gain curve that keeps every peak under the ceiling: a moving minimum widened by a box
// filter of the same radius (so the gain is down before the peak arrives), then a slow release.
static std::vector<float> limiter_gain(const std::vector<float>& peak, float ceiling, int radius, float release_s) {
    size_t n = peak.size();
    std::vector<float> need(n), held(n), gain(n);
    for (size_t i = 0; i < n; ++i)
        need[i] = peak[i] > ceiling ? ceiling / peak[i] : 1.0f;
    // Holds frame indices whose needs rise from front to back, so the front is the minimum of the
    // window and the whole pass takes linear time.
    std::deque<size_t> window;
    size_t r = static_cast<size_t>(radius);
    for (size_t i = 0; i < n + r; ++i) {
        if (i < n) {
            // An older frame that needs no less reduction than this one can never be the minimum
            // again, so it is dropped.
            while (!window.empty() && need[window.back()] >= need[i])
                window.pop_back();
            window.push_back(i);
        }
        // The result for a centre is known only r frames later, which is why the loop runs on to n
        // + r. An empty input never gets past this test.
        if (i < r)
            continue;
        size_t centre = i - r;
        // Drops frames before centre - r. The newest frame pushed is always within reach, so the
        // window cannot run empty here.
        while (window.front() + 2 * r < i)
            window.pop_front();
        held[centre] = need[window.front()];
    }
    // Box average of the held curve; outside the song nothing needs limiting.
    std::vector<double> prefix(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + held[i];
    double width = static_cast<double>(2 * r + 1);
    for (size_t c = 0; c < n; ++c) {
        size_t lo = c >= r ? c - r : 0, hi = std::min(n - 1, c + r);
        double inside = static_cast<double>(hi - lo + 1);
        // Places beyond the ends count as gain 1. With r = 63, a need of 0.5 at frame 0 alone
        // gives (64 * 0.5 + 63) / 127, about 0.75, so near the ends the average can stay above
        // what the frame needs.
        gain[c] = static_cast<float>((prefix[hi + 1] - prefix[lo] + (width - inside)) / width);
    }
    float rc = one_pole_coef(release_s);
    float g = 1.0f;
    for (size_t i = 0; i < n; ++i) {
        // Gain falls at once with the averaged curve but climbs back only by the fraction rc of
        // the remaining distance per frame.
        g = std::min(gain[i], g + (1.0f - g) * rc);
        // Restores the ceiling where the average was too high, as in the case at frame 0. g itself
        // keeps the smooth value, so this clamp does not disturb the release.
        gain[i] = std::min(g, need[i]);
    }
    return gain;
}

// Meter fed with frames [from, to); the caller destroys it.
static ebur128_state* metered(const stereo_buffer& audio, int64_t from, int64_t to, int mode) {
    ebur128_state* st = ebur128_init(2, sample_rate, mode);
    std::vector<float> frames;
    const int64_t chunk = 65536;
    for (int64_t at = from; at < to; at += chunk) {
        int64_t count = std::min(chunk, to - at);
        // The meter wants interleaved samples; feeding it in chunks avoids a second copy of the
        // whole song.
        frames.resize(static_cast<size_t>(count) * 2);
        for (int64_t i = 0; i < count; ++i) {
            frames[static_cast<size_t>(2 * i)] = audio.l[static_cast<size_t>(at + i)];
            frames[static_cast<size_t>(2 * i + 1)] = audio.r[static_cast<size_t>(at + i)];
        }
        ebur128_add_frames_float(st, frames.data(), static_cast<size_t>(count));
    }
    return st;
}

static double integrated_lufs(const stereo_buffer& audio) {
    ebur128_state* st = metered(audio, 0, static_cast<int64_t>(audio.l.size()), EBUR128_MODE_I);
    double lufs = 0.0;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

loudness_stats measure_loudness(const stereo_buffer& audio, int64_t from, int64_t to) {
    // libebur128 gathers only what the mode asks for at creation, so each figure queried below
    // needs its flag here.
    ebur128_state* st =
        metered(audio, from, to, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_LRA);
    loudness_stats s{};
    ebur128_loudness_global(st, &s.integrated_lufs);
    ebur128_loudness_range(st, &s.loudness_range);
    double tp = 0.0, sp = 0.0;
    // The library reports peaks per channel as linear amplitude, so the louder channel is picked
    // first and converted to dB afterwards.
    for (unsigned ch = 0; ch < 2; ++ch) {
        double v = 0.0;
        ebur128_true_peak(st, ch, &v);
        tp = std::max(tp, v);
        ebur128_sample_peak(st, ch, &v);
        sp = std::max(sp, v);
    }
    s.true_peak_db = gain_to_db(tp);
    s.sample_peak_db = gain_to_db(sp);
    ebur128_destroy(&st);
    return s;
}

void master_mix(stereo_buffer& mix, double target_lufs, double ceiling_db, double fade_seconds) {
    // Only DC and what no speaker plays: the song has taken the lowest octave out of everything but the kick.
    high_pass(mix, 25.0);
    // The second pass doubles the slope to 24 dB per octave and leaves 25 Hz itself about 6 dB
    // down.
    high_pass(mix, 25.0);
    int64_t n = static_cast<int64_t>(mix.l.size());
    // Peaks scale with the input gain, so one envelope serves every round.
    std::vector<float> peak = peak_envelope(mix);
    float ceiling = static_cast<float>(db_to_gain(ceiling_db));
    double gain_db = target_lufs - integrated_lufs(mix);
    stereo_buffer out = make_buffer(n);
    // Limiting lowers the loudness; a few rounds converge on the target.
    for (int round = 0; round < 4; ++round) {
        float input_gain = static_cast<float>(db_to_gain(gain_db));
        // The envelope was taken before the gain, so the ceiling is divided by it instead. With a
        // gain of 2 and a ceiling of 0.8, a peak of 0.5 is compared with 0.4 and gets 0.8, and 0.5
        // * 2 * 0.8 lands on 0.8. The radius is 63 frames, about 1.4 ms.
        std::vector<float> gain = limiter_gain(peak, ceiling / input_gain, sample_rate / 700, 0.09f);
        for (size_t i = 0; i < out.l.size(); ++i) {
            out.l[i] = mix.l[i] * input_gain * gain[i];
            out.r[i] = mix.r[i] * input_gain * gain[i];
        }
        double error = target_lufs - integrated_lufs(out);
        if (std::fabs(error) < 0.02)
            break;
        // A result of -14.6 against a target of -14 raises the gain by 0.6 dB. mix is still
        // unlimited, so rounds do not stack their limiting.
        gain_db += error;
    }
    int64_t fade = static_cast<int64_t>(fade_seconds * sample_rate);
    for (int64_t i = 0; i < fade && i < n; ++i) {
        // Counts back from the end: the last frame is multiplied by 0, and a fade of zero length
        // never reaches the division.
        float g = static_cast<float>(i) / static_cast<float>(fade);
        out.l[static_cast<size_t>(n - 1 - i)] *= g;
        out.r[static_cast<size_t>(n - 1 - i)] *= g;
    }
    mix = std::move(out);
}

std::vector<uint8_t> encode_mp3(const stereo_buffer& audio, int kbps) {
    std::vector<uint8_t> mp3;
    lame_global_flags* gf = lame_init();
    if (!gf)
        return mp3;
    lame_set_in_samplerate(gf, sample_rate);
    lame_set_out_samplerate(gf, sample_rate);
    lame_set_num_channels(gf, 2);
    lame_set_mode(gf, JOINT_STEREO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, kbps);
    lame_set_quality(gf, 2);
    lame_set_bWriteVbrTag(gf, 1);
    // Without an ID3 tag in front, the Info frame is the first thing in the stream, which the copy
    // to mp3.begin() at the end relies on.
    lame_set_write_id3tag_automatic(gf, 0);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        return mp3;
    }
    const int chunk = 8192;
    // LAME's worst case for one call is 1.25 bytes per sample plus 7200.
    std::vector<unsigned char> buf(static_cast<size_t>(chunk) * 5 / 4 + 7200);
    size_t n = audio.l.size();
    for (size_t at = 0; at < n; at += chunk) {
        int count = static_cast<int>(std::min<size_t>(chunk, n - at));
        int got = lame_encode_buffer_ieee_float(gf, audio.l.data() + at, audio.r.data() + at, count, buf.data(),
                                                static_cast<int>(buf.size()));
        if (got < 0) {
            lame_close(gf);
            return {};
        }
        mp3.insert(mp3.end(), buf.begin(), buf.begin() + got);
    }
    int got = lame_encode_flush(gf, buf.data(), static_cast<int>(buf.size()));
    mp3.insert(mp3.end(), buf.begin(), buf.begin() + std::max(got, 0));
    // The Info frame was written blank at the start; fill it in now that the totals are known.
    size_t tag = lame_get_lametag_frame(gf, buf.data(), buf.size());
    if (tag > 0 && tag <= mp3.size())
        std::copy(buf.begin(), buf.begin() + static_cast<long>(tag), mp3.begin());
    lame_close(gf);
    return mp3;
}

stereo_buffer decode_mp3(const std::string& path, long& rate, int& channels) {
    stereo_buffer out;
    rate = 0;
    channels = 0;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h)
        return out;
    // Gapless decoding uses the Info tag to cut the encoder's delay and padding, so frame
    // positions line up with the mix that was encoded.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
    int encoding = 0;
    if (mpg123_open(h, path.c_str()) != MPG123_OK || mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK ||
        channels != 2) {
        mpg123_delete(h);
        return out;
    }
    // Clears the accepted formats and allows just the stream's own rate as stereo float, which the
    // cast of block below depends on.
    mpg123_format_none(h);
    mpg123_format(h, rate, MPG123_STEREO, MPG123_ENC_FLOAT_32);
    std::vector<float> block(16384);
    out.l.reserve(static_cast<size_t>(rate) * 100);
    out.r.reserve(static_cast<size_t>(rate) * 100);
    size_t done = 0;
    int err = MPG123_OK;
    while (err == MPG123_OK || err == MPG123_NEW_FORMAT) {
        // The final call may deliver samples together with its end code, so they are copied before
        // err is tested again.
        err = mpg123_read(h, reinterpret_cast<unsigned char*>(block.data()), block.size() * sizeof(float), &done);
        for (size_t i = 0; i + 1 < done / sizeof(float); i += 2) {
            out.l.push_back(block[i]);
            out.r.push_back(block[i + 1]);
        }
    }
    mpg123_close(h);
    mpg123_delete(h);
    return out;
}
