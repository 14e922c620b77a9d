// dsp.cpp -- oscillators, filters, reverb, delay and FFT for the soundtrack synthesiser
#include "dsp.h"

#include <algorithm>
#include <cmath>

// Generates and filters audio at the fixed sample rate, one sample at a time or over whole
// buffers. Noise and filter state lives in structs the caller owns and carries from call to call,
// so samples must be fed in order, while the oscillators keep no state and rely on the caller to
// advance the phase. Reverb and delay build their own lines on each call, so they start from
// silence and need the whole signal in one buffer.
stereo_buffer make_buffer(int64_t n) {
    stereo_buffer b;
    b.l.assign(static_cast<size_t>(n), 0.0f);
    b.r.assign(static_cast<size_t>(n), 0.0f);
    return b;
}

void mix_into(stereo_buffer& dst, const stereo_buffer& src, float gain) {
    // Frames past the shorter buffer are dropped; dst never grows. Only the left lengths are
    // compared, so both channels must be equally long.
    size_t n = std::min(dst.l.size(), src.l.size());
    for (size_t i = 0; i < n; ++i) {
        dst.l[i] += gain * src.l[i];
        dst.r[i] += gain * src.r[i];
    }
}

float next_noise(noise_source& n) {
    // The state must be seeded non-zero, because the shifts and xors turn 0 into 0 again.
    uint32_t x = n.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    n.state = x;
    return static_cast<float>(static_cast<int32_t>(x)) * (1.0f / 2147483648.0f);
}

// Correction for a step at phase 0, non-zero only within one sample either side of it. With dt
// 0.01, phase 0.005 gives -0.25 and phase 0.995 gives 0.25, which rounds the jump off.
static double blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

float saw_blep(double phase, double dt) { return static_cast<float>(2.0 * phase - 1.0 - blep(phase, dt)); }

float square_blep(double phase, double dt, double pw) {
    double v = phase < pw ? 1.0 : -1.0;
    // Moves the falling edge at pw to phase 0 so blep can serve it too: with pw 0.25, phase 0.30
    // becomes 0.05.
    double shifted = phase + 1.0 - pw;
    if (shifted >= 1.0)
        shifted -= 1.0;
    return static_cast<float>(v + blep(phase, dt) - blep(shifted, dt));
}

svf_out run_svf(svf& f, float x, float cutoff, float q_damp) {
    // The tangent is only recomputed when a setting changes; the initial cutoff of -1 forces it
    // for the first real one.
    if (cutoff != f.cutoff || q_damp != f.q_damp) {
        // The upper bound stays below half the sample rate, where the tangent would run to
        // infinity.
        float fc = std::clamp(cutoff, 10.0f, 0.45f * sample_rate);
        float g = static_cast<float>(std::tan(pi * fc / sample_rate));
        // Keeps the requested cutoff, not the clamped one, or an out-of-range request would miss
        // the cache on each sample.
        f.cutoff = cutoff;
        f.q_damp = q_damp;
        f.a1 = 1.0f / (1.0f + g * (g + q_damp));
        f.a2 = g * f.a1;
        f.a3 = g * f.a2;
    }
    float v3 = x - f.ic2;
    float v1 = f.a1 * f.ic1 + f.a2 * v3;
    float v2 = f.ic2 + f.a2 * f.ic1 + f.a3 * v3;
    f.ic1 = 2.0f * v1 - f.ic1;
    f.ic2 = 2.0f * v2 - f.ic2;
    return {v2, v1, x - q_damp * v1 - v2};
}

// After the given time a smoother using this factor has covered about 63% of a step.
float one_pole_coef(float seconds) { return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * sample_rate))); }

double note_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

struct comb {
    std::vector<float> buf;
    size_t pos = 0;
    float store = 0;
};

struct allpass {
    std::vector<float> buf;
    size_t pos = 0;
};

static float run_comb(comb& c, float x, float feedback, float damp) {
    float out = c.buf[c.pos];
    // Lowpass inside the loop: a higher damp makes the treble die away faster with each pass.
    c.store = out * (1.0f - damp) + c.store * damp;
    c.buf[c.pos] = x + c.store * feedback;
    if (++c.pos == c.buf.size())
        c.pos = 0;
    return out;
}

static float run_allpass(allpass& a, float x) {
    float held = a.buf[a.pos];
    a.buf[a.pos] = x + held * 0.5f;
    if (++a.pos == a.buf.size())
        a.pos = 0;
    return held - x;
}

void apply_reverb(stereo_buffer& buf, float room, float damp, float width) {
    static const int comb_tuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int allpass_tuning[4] = {556, 441, 341, 225};
    // The right side's lines are 23 samples longer, so the two tails differ although both get the
    // same mono input.
    const int spread = 23;
    comb combs[2][8];
    allpass passes[2][4];
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 8; ++i)
            combs[side][i].buf.assign(static_cast<size_t>(comb_tuning[i] + side * spread), 0.0f);
        for (int i = 0; i < 4; ++i)
            passes[side][i].buf.assign(static_cast<size_t>(allpass_tuning[i] + side * spread), 0.0f);
    }
    // Room 0..1 maps to 0.7..0.98; the gain must stay below 1 for the tail to decay.
    float feedback = room * 0.28f + 0.7f;
    float d = damp * 0.4f;
    // Width 1 keeps the sides apart (gains 1 and 0); width 0 gives both the same even blend.
    float wet1 = width * 0.5f + 0.5f;
    float wet2 = (1.0f - width) * 0.5f;
    for (size_t n = 0; n < buf.l.size(); ++n) {
        float in = (buf.l[n] + buf.r[n]) * 0.015f;
        float out[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            // The combs run in parallel and are summed; the allpasses then run in series on that
            // sum.
            for (auto& c : combs[side])
                out[side] += run_comb(c, in, feedback, d);
            for (auto& a : passes[side])
                out[side] = run_allpass(a, out[side]);
        }
        buf.l[n] = out[0] * wet1 + out[1] * wet2;
        buf.r[n] = out[1] * wet1 + out[0] * wet2;
    }
}

void apply_pingpong(stereo_buffer& buf, int delay_samples, float feedback, float damp_hz) {
    // Must be at least 1, since the lines are read before the position wraps.
    size_t len = static_cast<size_t>(delay_samples);
    std::vector<float> line_l(len, 0.0f), line_r(len, 0.0f);
    float k = static_cast<float>(1.0 - std::exp(-2.0 * pi * damp_hz / sample_rate));
    float lp_l = 0, lp_r = 0;
    size_t pos = 0;
    for (size_t n = 0; n < buf.l.size(); ++n) {
        // Read before the slot is overwritten, which makes the delay the full line length. With
        // 100 samples, an input at frame 0 sounds left at 100, right at 200 and left again at 300.
        float out_l = line_l[pos], out_r = line_r[pos];
        lp_l += k * (out_l - lp_l);
        lp_r += k * (out_r - lp_r);
        // Mono input enters the left line; each echo crosses to the other side.
        line_l[pos] = 0.5f * (buf.l[n] + buf.r[n]) + lp_r * feedback;
        line_r[pos] = lp_l * feedback;
        buf.l[n] = out_l;
        buf.r[n] = out_r;
        if (++pos == len)
            pos = 0;
    }
}

void fft(std::vector<std::complex<float>>& a) {
    size_t n = a.size();
    // Bit-reversal reordering, with j holding i's bits reversed. For n = 8, i = 1 pairs with j =
    // 4, and the i < j test stops i = 4 from swapping them back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Merges transforms of half the length into ones of length len, doubling up to n. The result
    // is not scaled by 1/n.
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -2.0 * pi / static_cast<double>(len);
        std::complex<float> wl(static_cast<float>(std::cos(ang)), static_cast<float>(std::sin(ang)));
        for (size_t i = 0; i < n; i += len) {
            std::complex<float> w(1.0f, 0.0f);
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<float> u = a[i + k];
                std::complex<float> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}
