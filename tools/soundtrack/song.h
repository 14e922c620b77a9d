// song.h -- the arrangement of the soundtrack and the sequencer that renders it
#pragma once

#include "dsp.h"

#include <cstdint>

constexpr double song_bpm = 146.0;
constexpr int song_patterns = 14;
constexpr int steps_per_pattern = 64;        // sixteenth notes
constexpr double song_tail_seconds = 0.35;   // after the last pattern, then silence

// Samples of one sixteenth note (not a whole number).
double samples_per_step();
// Seconds of one pattern of 16 beats.
double pattern_seconds();
// Frames of the whole rendered song, tail included.
int64_t song_frames();

// Separately kept groups of voices; the sync table follows them.
enum stem_id { STEM_KICK, STEM_BASS, STEM_HATS, STEM_CLAP, STEM_PAD, STEM_LEAD, STEM_ARP, STEM_FX, STEM_COUNT };

struct song_render {
    stereo_buffer stems[STEM_COUNT];   // dry, after side-chain ducking, before stem gains
    stereo_buffer mix;                 // stems at their gains plus reverb and delay returns
    std::vector<int64_t> kicks;        // the frame each kick starts on, in time order
};

// Renders every voice of the arrangement and mixes them; deterministic.
void render_song(song_render& out);
