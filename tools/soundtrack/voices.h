// voices.h -- the instruments: each renders one note additively into a stereo buffer
#pragma once

#include "dsp.h"

#include <cstdint>

// Where and how long a note sounds; samples from the start of the song.
struct note_span {
    int64_t start;
    int64_t length;   // gate length; release tails run past it
    float velocity;   // 0..1
};

void render_kick(stereo_buffer& out, note_span n);
void render_clap(stereo_buffer& out, note_span n, uint32_t seed);
void render_hat(stereo_buffer& out, note_span n, bool open, uint32_t seed);
// drive 0..1: filter envelope depth and saturation of the bass.
void render_bass(stereo_buffer& out, note_span n, double note, float drive);
struct pad_chord {
    const int* notes;
    int count;                // at most 8
    float level0, level1;     // level ramps linearly over the gate
    float cutoff0, cutoff1;   // lowpass in Hz, ramps likewise
    const char* gate;         // sixteen steps, x open, . nearly shut; null for a held chord
    double step_samples;      // length of one gate step
    uint32_t seed;
};
// Supersaw chord.
void render_pad(stereo_buffer& out, note_span n, const pad_chord& c);
void render_lead(stereo_buffer& out, note_span n, double note);
// Short plucked note for arpeggios and stabs; brightness 0..1.
void render_pluck(stereo_buffer& out, note_span n, double note, float brightness, float pan);
// Swept noise rising to its loudest at the end of the gate, or falling from its loudest at the start.
void render_riser(stereo_buffer& out, note_span n, bool falling, uint32_t seed);
void render_crash(stereo_buffer& out, note_span n, uint32_t seed);
// Low boom with a noise thump, for section hits.
void render_impact(stereo_buffer& out, note_span n, uint32_t seed);
