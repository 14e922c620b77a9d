// dsp.h -- building blocks of the soundtrack synthesiser: noise, oscillators, filters, effects, FFT
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

constexpr int sample_rate = 44100;
constexpr double pi = 3.14159265358979323846;

struct stereo_buffer {
    std::vector<float> l, r;
};

// Zeroed buffer of n frames.
stereo_buffer make_buffer(int64_t n);
// dst += gain x src, frame by frame.
void mix_into(stereo_buffer& dst, const stereo_buffer& src, float gain);

// Deterministic white noise in -1..1 (xorshift32); every voice seeds its own.
struct noise_source {
    uint32_t state;
};
float next_noise(noise_source& n);

// Band-limited sawtooth (polyBLEP) at phase 0..1 advancing by dt per sample.
float saw_blep(double phase, double dt);
// Band-limited square wave with pulse width pw.
float square_blep(double phase, double dt, double pw);

// State-variable filter in trapezoidal form: stays stable while the cutoff sweeps fast.
struct svf {
    float ic1 = 0, ic2 = 0;
    float cutoff = -1, q_damp = -1;   // the coefficients below are for these
    float a1 = 0, a2 = 0, a3 = 0;
};
struct svf_out {
    float low, band, high;
};
// cutoff in Hz, q_damp = 1/Q (2 = no resonance, 0.1 = strong).
svf_out run_svf(svf& f, float x, float cutoff, float q_damp);

// One-pole lowpass smoothing factor for a time constant in seconds.
float one_pole_coef(float seconds);

// MIDI note number to frequency in Hz.
double note_hz(double note);

// Stereo reverb (eight damped combs and four allpasses a side), applied in place: wet only.
void apply_reverb(stereo_buffer& buf, float room, float damp, float width);
// Ping-pong delay applied in place (wet only); time in samples, feedback 0..1, damp = lowpass Hz.
void apply_pingpong(stereo_buffer& buf, int delay_samples, float feedback, float damp_hz);

// In-place radix-2 FFT; size must be a power of two.
void fft(std::vector<std::complex<float>>& a);
