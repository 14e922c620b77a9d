// voices.cpp -- synthesised instruments of the soundtrack
#include "voices.h"

#include <algorithm>
#include <cmath>

// Frames of a voice that fit in the buffer, counted from the note start.
static int64_t frames_left(const stereo_buffer& out, int64_t start, double seconds) {
    // The clip only guards the end of the buffer, so start must be 0 or later. With 1000 frames
    // and a voice wanting 500, a start at 900 leaves 100 and a start at 1200 gives 0, so the
    // caller's loop never runs.
    int64_t want = static_cast<int64_t>(seconds * sample_rate);
    return std::max<int64_t>(0, std::min<int64_t>(want, static_cast<int64_t>(out.l.size()) - start));
}

// Adds frame i of a voice that starts at start and lasts len frames; the last 5 ms fade out,
// so a tail cut short never clicks.
static void add_frame(stereo_buffer& out, int64_t start, int64_t i, int64_t len, float l, float r) {
    const int64_t fade = sample_rate / 200;
    // Since len is already clipped, the fade also covers a voice cut by the buffer's end. At 44100
    // Hz fade is 220 frames: the gain is still 1 at len - 220 and reaches 1/220 on the last frame.
    // A voice shorter than that starts below full gain.
    float g = i + fade > len ? static_cast<float>(len - i) / static_cast<float>(fade) : 1.0f;
    // Adding instead of assigning lets overlapping voices mix.
    out.l[static_cast<size_t>(start + i)] += l * g;
    out.r[static_cast<size_t>(start + i)] += r * g;
}

// Attack-sustain-release gate envelope in samples.
static float gate_env(int64_t i, int64_t gate, float attack_s, float release_s) {
    float t = static_cast<float>(i) / sample_rate;
    // The attack keeps rising after the gate closes. With the pad's 0.18 s attack and 0.45 s
    // release, a 0.09 s gate closes at 0.5; 45 ms later the attack stands at 0.75 and the release
    // at 0.9, giving 0.675. Both times must be above zero because they are divisors.
    float a = std::min(1.0f, t / attack_s);
    if (i < gate)
        return a;
    float after = static_cast<float>(i - gate) / sample_rate;
    return a * std::max(0.0f, 1.0f - after / release_s);
}

// The show reads its four lowest spectrum bands through a Hann-windowed 1024-point FFT, which reads a tone on a band's
// centre steadily whatever its phase, and the window is centred on what is heard, so what starts with the kick is
// read from half a window before it. The sub sits on the second band (the glow, B) and the knock on the fourth (the
// accents, E): they share only the third band, which E weighs least, so neither flickers against the other. Both are
// there from the first sample, so the picture meets the kick; the pitch drop that makes it a kick is a sweep above
// what the bands hear.
constexpr double band_hz = 44100.0 / 1024.0;

// Like the clap, hat, pluck, crash and impact, the kick runs for a fixed time and does not read
// n.length.
void render_kick(stereo_buffer& out, note_span n) {
    int64_t len = frames_left(out, n.start, 0.42);
    noise_source click{0x1234567u};
    double sweep_phase = 0.0;
    for (int64_t i = 0; i < len; ++i) {
        double t = static_cast<double>(i) / sample_rate;
        // Holds at 1 until 0.34 s, then drops to about 0.02 by 0.42 s, so the slow knock is nearly
        // gone when the voice ends. The sweep and tick have died out long before and are left out
        // of it.
        double cut = t < 0.34 ? 1.0 : std::exp(-(t - 0.34) / 0.02);
        double sub = 0.3 * std::exp(-t / 0.08) * std::sin(2.0 * pi * band_hz * t);
        // Two decays share one sine: after 40 ms the 1.5 part is down to about 0.01 while the 0.26
        // part still stands near 0.22, which leaves a short punch over a longer body.
        double knock =
            (1.5 * std::exp(-t / 0.008) + 0.26 * std::exp(-t / 0.23)) * std::sin(2.0 * pi * 3.0 * band_hz * t);
        // The pitch falls from 600 Hz towards 260 Hz, so the phase has to be summed frame by
        // frame; multiplying the current frequency by t, as the fixed tones above do, would give
        // the wrong pitch.
        sweep_phase += (260.0 + 340.0 * std::exp(-t / 0.006)) / sample_rate;
        double sweep = 0.5 * std::exp(-t / 0.012) * std::sin(2.0 * pi * sweep_phase);
        double tick = next_noise(click) * std::exp(-t / 0.0012) * 0.35;
        // Velocity is applied after tanh, so a softer kick has the same saturation and only less
        // level.
        float s = static_cast<float>(std::tanh(1.7 * ((sub + knock) * cut + sweep + tick)) * 0.95) * n.velocity;
        add_frame(out, n.start, i, len, s, s);
    }
}

void render_clap(stereo_buffer& out, note_span n, uint32_t seed) {
    int64_t len = frames_left(out, n.start, 0.45);
    // The products wrap modulo 2^32, as unsigned arithmetic does. Different multipliers and
    // offsets start the two sources apart even for seed 0, which gives 1 and 7.
    noise_source ns_l{seed * 2654435761u + 1u}, ns_r{seed * 2246822519u + 7u};
    svf bp_l, bp_r, hp_l, hp_r;
    for (int64_t i = 0; i < len; ++i) {
        float t = static_cast<float>(i) / sample_rate;
        float bursts = 0.0f;
        // Three bursts start at 0, 10.5 and 21 ms, and each falls to about a tenth before the next
        // one begins.
        for (int k = 0; k < 3; ++k) {
            float dt = t - 0.0105f * static_cast<float>(k);
            if (dt >= 0.0f)
                bursts += std::exp(-dt / 0.0045f);
        }
        float tail = t > 0.03f ? std::exp(-(t - 0.03f) / 0.11f) : 0.0f;
        // Just after 30 ms the bursts are down to about 0.15 and the tail lifts the sum to about
        // 0.95, so the tail takes over from the third burst.
        float env = std::min(1.2f, bursts + 0.8f * tail);
        float common = next_noise(ns_l);
        float side = next_noise(ns_r);
        // The side noise enters with opposite signs, so it widens the image and cancels in a mono
        // sum taken before the filters.
        float in_l = common + 0.35f * side, in_r = common - 0.35f * side;
        float body_l = run_svf(bp_l, in_l, 1150.0f, 0.9f).band + 0.4f * run_svf(hp_l, in_l, 5200.0f, 1.4f).high;
        float body_r = run_svf(bp_r, in_r, 1250.0f, 0.9f).band + 0.4f * run_svf(hp_r, in_r, 5200.0f, 1.4f).high;
        // Middle C, above the 215 Hz that the show's four spectrum bands hear: lower, the tone beat against the kick's
        // knock on every clap and held the accents back by half a frame on those beats.
        float tone = static_cast<float>(std::sin(2.0 * pi * 261.6 * t)) * std::exp(-t / 0.045f) * 0.45f;
        add_frame(out, n.start, i, len, (body_l * env + tone) * 0.55f * n.velocity,
                  (body_r * env + tone) * 0.55f * n.velocity);
    }
}

void render_hat(stereo_buffer& out, note_span n, bool open, uint32_t seed) {
    float decay = open ? 0.13f : 0.022f;
    int64_t len = frames_left(out, n.start, open ? 0.5 : 0.12);
    noise_source ns{seed * 2654435761u + 3u};
    svf hp, bp;
    // Six detuned square partials give the metallic ring of an analogue hat.
    static const double partials[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double phase[6] = {};
    // The open hat leans right and the closed hat leans left.
    float pan_l = open ? 0.8f : 1.0f, pan_r = open ? 1.0f : 0.78f;
    for (int64_t i = 0; i < len; ++i) {
        double t = static_cast<double>(i) / sample_rate;
        float metal = 0.0f;
        for (int k = 0; k < 6; ++k) {
            metal += phase[k] < 0.5 ? 1.0f : -1.0f;
            // The 1.7 scales all six partials together, so 205.3 runs at about 349 Hz and 800 at
            // 1360 Hz, with their ratios unchanged.
            phase[k] += partials[k] * 1.7 / sample_rate;
            phase[k] -= std::floor(phase[k]);
        }
        float x = 0.6f * next_noise(ns) + 0.08f * metal;
        float s = run_svf(hp, x, 7200.0f, 1.2f).high;
        // The band-pass is fed the high-passed signal, not the raw mix, so this has to follow the
        // line above.
        s = 0.7f * s + 0.5f * run_svf(bp, s, 10500.0f, 1.0f).band;
        float env = std::exp(-static_cast<float>(t) / decay) * std::min(1.0f, static_cast<float>(t) / 0.0005f);
        s *= env * 0.5f * n.velocity;
        add_frame(out, n.start, i, len, s * pan_l, s * pan_r);
    }
}

void render_bass(stereo_buffer& out, note_span n, double note, float drive) {
    // The extra 20 ms holds the 12 ms release and then the 5 ms fade of add_frame, which starts
    // only once the release has reached zero.
    int64_t len = frames_left(out, n.start, static_cast<double>(n.length) / sample_rate + 0.02);
    double f = note_hz(note);
    double dt = f / sample_rate;
    double p1 = 0.0, p2 = 0.37, p_sub = 0.0;
    svf lp;
    for (int64_t i = 0; i < len; ++i) {
        float t = static_cast<float>(i) / sample_rate;
        float osc = 0.5f * saw_blep(p1, dt * 1.0035) + 0.5f * saw_blep(p2, dt * 0.9965);
        // The sine runs at the undetuned pitch and joins after the low-pass, so the bottom stays
        // steady while the two saws drift against each other.
        float sub = static_cast<float>(std::sin(2.0 * pi * p_sub));
        p1 += dt * 1.0035;
        p2 += dt * 0.9965;
        p_sub += dt;
        p1 -= std::floor(p1);
        p2 -= std::floor(p2);
        p_sub -= std::floor(p_sub);
        float env = std::exp(-t / (0.035f + 0.03f * drive));
        // For a 55 Hz note the cutoff starts near 3150 Hz at drive 1 and near 550 Hz at drive 0;
        // both settle towards 198 Hz.
        float cutoff = 110.0f + 1.6f * static_cast<float>(f) + (350.0f + 2600.0f * drive) * env;
        float filtered = run_svf(lp, osc, cutoff, 0.75f - 0.35f * drive).low;
        float x = filtered * (1.2f + 2.5f * drive) + (0.7f + 0.6f * drive) * sub;
        // The envelope and velocity come after tanh, so they change the level but not the amount
        // of distortion.
        float s = std::tanh(x) * gate_env(i, n.length, 0.0015f, 0.012f) * (0.35f + 0.45f * drive) * n.velocity;
        add_frame(out, n.start, i, len, s, s);
    }
}

void render_pad(stereo_buffer& out, note_span n, const pad_chord& c) {
    const float attack = 0.18f, release = 0.45f;
    int64_t len = frames_left(out, n.start, static_cast<double>(n.length) / sample_rate + release);
    static const double detune[5] = {-0.0085, -0.004, 0.0, 0.0042, 0.0088};
    // Only the first c.count rows are filled and read, so count must not exceed 8.
    double phase[8][5], step[8][5];
    noise_source ns{c.seed};
    for (int k = 0; k < c.count; ++k) {
        for (int j = 0; j < 5; ++j) {
            // Maps noise from -1..1 to a phase in 0..1. Scattered phases keep the saws from all
            // jumping on the same frame at the note start.
            phase[k][j] = 0.5 * (next_noise(ns) + 1.0f);
            step[k][j] = note_hz(c.notes[k]) * (1.0 + detune[j]) / sample_rate;
        }
    }
    svf lp_l, lp_r;
    // Starts open and stays at 1 when c.gate is null. Otherwise it glides to each step's level,
    // because a sudden jump would click.
    float gate_level = 1.0f;
    const float gate_smooth = one_pole_coef(0.004f);
    for (int64_t i = 0; i < len; ++i) {
        float u = std::min(1.0f, static_cast<float>(i) / static_cast<float>(n.length));
        float l = 0.0f, r = 0.0f;
        for (int k = 0; k < c.count; ++k) {
            for (int j = 0; j < 5; ++j) {
                float s = saw_blep(phase[k][j], step[k][j]);
                phase[k][j] += step[k][j];
                // One subtraction is enough as long as a step stays below 1, that is, while the
                // note is below the sample rate.
                if (phase[k][j] >= 1.0)
                    phase[k][j] -= 1.0;
                // Alternate the detuned copies between the sides for width.
                if ((j + k) % 2 == 0)
                    l += s;
                else
                    r += s;
                // The undetuned copy goes to both sides at half level on top of its own side,
                // giving 1.5 on one and 0.5 on the other; which side is louder alternates with
                // each chord note.
                if (j == 2) {
                    l += 0.5f * s;
                    r += 0.5f * s;
                }
            }
        }
        if (c.gate) {
            // Steps count from the note start and the pattern repeats: with 5000 samples per step,
            // frame 82000 falls in step 16 and reads c.gate[0]. The string therefore needs at
            // least sixteen characters.
            int s = static_cast<int>(static_cast<double>(i) / c.step_samples) % 16;
            gate_level += gate_smooth * ((c.gate[s] == 'x' ? 1.0f : 0.12f) - gate_level);
        }
        float cutoff = c.cutoff0 + (c.cutoff1 - c.cutoff0) * u;
        // Loudness comes from level0 and level1; n.velocity plays no part in the pad.
        float level = (c.level0 + (c.level1 - c.level0) * u) * gate_env(i, n.length, attack, release) * gate_level;
        // Dividing by the number of notes keeps big chords from growing louder with each note, and
        // requires count to be at least 1.
        float gain = level * 0.11f / static_cast<float>(c.count);
        add_frame(out, n.start, i, len, run_svf(lp_l, l, cutoff, 1.1f).low * gain,
                  run_svf(lp_r, r, cutoff, 1.1f).low * gain);
    }
}

void render_lead(stereo_buffer& out, note_span n, double note) {
    const float release = 0.09f;
    int64_t len = frames_left(out, n.start, static_cast<double>(n.length) / sample_rate + release);
    double p[3] = {0.0, 0.31, 0.67};
    svf lp_l, lp_r;
    for (int64_t i = 0; i < len; ++i) {
        float t = static_cast<float>(i) / sample_rate;
        // Vibrato waits 0.22 s, then deepens over 0.3 s to its full 0.12 either way, so short
        // notes stay straight.
        double vib =
            t > 0.22f ? 0.12 * std::sin(2.0 * pi * 5.6 * (t - 0.22f)) * std::min(1.0f, (t - 0.22f) / 0.3f) : 0.0;
        double f = note_hz(note + vib);
        // The steps are worked out anew each frame because the vibrato moves f. The third
        // oscillator runs an octave below and feeds both sides, while the two detuned saws take
        // one side each.
        double dt0 = f * 1.004 / sample_rate, dt1 = f * 0.996 / sample_rate, dt2 = f * 0.5 / sample_rate;
        float a = saw_blep(p[0], dt0), b = saw_blep(p[1], dt1), c = square_blep(p[2], dt2, 0.42);
        p[0] += dt0;
        p[1] += dt1;
        p[2] += dt2;
        for (double& ph : p)
            ph -= std::floor(ph);
        float cutoff = 900.0f + 2.2f * static_cast<float>(f) + 3800.0f * std::exp(-t / 0.18f);
        float env = gate_env(i, n.length, 0.004f, release) * n.velocity * 0.17f;
        float l = run_svf(lp_l, a + 0.5f * c, cutoff, 0.6f).low;
        float r = run_svf(lp_r, b + 0.5f * c, cutoff, 0.6f).low;
        add_frame(out, n.start, i, len, l * env, r * env);
    }
}

void render_pluck(stereo_buffer& out, note_span n, double note, float brightness, float pan) {
    int64_t len = frames_left(out, n.start, 0.4);
    double f = note_hz(note);
    double dt = f / sample_rate;
    double p1 = 0.0, p2 = 0.5;
    svf lp;
    for (int64_t i = 0; i < len; ++i) {
        float t = static_cast<float>(i) / sample_rate;
        float x = 0.6f * square_blep(p1, dt, 0.3) + 0.5f * saw_blep(p2, dt * 1.006);
        p1 += dt;
        p2 += dt * 1.006;
        p1 -= std::floor(p1);
        p2 -= std::floor(p2);
        float cutoff = 350.0f + 1.5f * static_cast<float>(f) + 6500.0f * brightness * std::exp(-t / 0.07f);
        float env = std::exp(-t / 0.13f) * std::min(1.0f, t / 0.002f) * n.velocity * 0.2f;
        float s = run_svf(lp, x, cutoff, 0.5f).low * env;
        // A pan of 0 is the centre and positive values lean right: 0.5 gives gains of 0.5 and 1.5,
        // so the two always sum to 2.
        add_frame(out, n.start, i, len, s * (1.0f - pan), s * (1.0f + pan));
    }
}

void render_riser(stereo_buffer& out, note_span n, bool falling, uint32_t seed) {
    int64_t len = frames_left(out, n.start, static_cast<double>(n.length) / sample_rate);
    noise_source ns_l{seed * 2654435761u + 11u}, ns_r{seed * 2246822519u + 13u};
    svf bp_l, bp_r;
    for (int64_t i = 0; i < len; ++i) {
        // A zero length makes len 0, so this division is not reached.
        float u = static_cast<float>(i) / static_cast<float>(n.length);
        if (falling)
            u = 1.0f - u;
        // The sweep is exponential, covering equal musical intervals in equal times: 350 Hz at u =
        // 0, about 1785 Hz halfway and 9100 Hz at u = 1.
        float cutoff = 350.0f * std::pow(26.0f, u);
        float env = u * u * u * n.velocity * 0.75f;
        float l = run_svf(bp_l, next_noise(ns_l), cutoff, 0.45f).band;
        float r = run_svf(bp_r, next_noise(ns_r), cutoff * 1.07f, 0.45f).band;
        add_frame(out, n.start, i, len, l * env, r * env);
    }
}

void render_crash(stereo_buffer& out, note_span n, uint32_t seed) {
    int64_t len = frames_left(out, n.start, 2.6);
    noise_source ns_l{seed * 2654435761u + 17u}, ns_r{seed * 2246822519u + 19u};
    svf hp_l, hp_r, bp_l, bp_r;
    for (int64_t i = 0; i < len; ++i) {
        float t = static_cast<float>(i) / sample_rate;
        // A fast decay gives the strike and a slow one the wash, which is down to about 0.02 when
        // the voice ends at 2.6 s. The 1 ms ramp softens the onset.
        float env = (0.35f * std::exp(-t / 0.05f) + 0.65f * std::exp(-t / 0.75f)) * std::min(1.0f, t / 0.001f);
        float l = run_svf(hp_l, next_noise(ns_l), 3800.0f, 1.3f).high;
        float r = run_svf(hp_r, next_noise(ns_r), 3800.0f, 1.3f).high;
        l += 0.6f * run_svf(bp_l, l, 7600.0f, 0.7f).band;
        r += 0.6f * run_svf(bp_r, r, 8100.0f, 0.7f).band;
        float g = env * 0.3f * n.velocity;
        add_frame(out, n.start, i, len, l * g, r * g);
    }
}

void render_impact(stereo_buffer& out, note_span n, uint32_t seed) {
    int64_t len = frames_left(out, n.start, 1.4);
    noise_source ns{seed * 2654435761u + 23u};
    svf lp;
    double phase = 0.0;
    for (int64_t i = 0; i < len; ++i) {
        double t = static_cast<double>(i) / sample_rate;
        // The boom drops from 94 Hz towards 34 Hz. The phase is never wrapped, but it only reaches
        // about 55 cycles in 1.4 s.
        phase += (34.0 + 60.0 * std::exp(-t / 0.12)) / sample_rate;
        double boom = std::sin(2.0 * pi * phase) * std::exp(-t / 0.45);
        float thump = run_svf(lp, next_noise(ns), 900.0f, 1.0f).low * std::exp(-static_cast<float>(t) / 0.06f);
        // Only the boom passes through tanh; the thump is added afterwards so that the saturation
        // does not mix the two.
        float s = static_cast<float>(std::tanh(1.4 * boom) * 0.8 + 0.9 * thump) * n.velocity *
                  std::min(1.0f, static_cast<float>(t) / 0.001f);
        add_frame(out, n.start, i, len, s, s);
    }
}
