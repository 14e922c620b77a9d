// report.h -- review aids written beside the soundtrack: spectrogram and loudness list
#pragma once

#include "dsp.h"
#include "master.h"
#include "sync.h"

#include <string>

// Log-frequency spectrogram of the whole song, one column per 40 ms, with a line at every pattern.
bool write_spectrogram_png(const std::string& path, const stereo_buffer& audio);

struct sync_summary {
    float mean[4], max[4];
    int crossings[4];   // upward crossings of sync_selector through 3, 5, 7 and 14
};
sync_summary summarise_sync(const sync_rows& table);

// How the show's formulas read the song from frame `from` to `to`, at 60 frames a second.
struct drive_figures {
    int frames;
    double energy_mean, energy_median, energy_p90, energy_p95;   // bass_energy E
    double uv_share, line_share;                                 // of frames with E >= 3.1 and E >= 5
    double glow_cap_share;                                       // of frames with the glow level B at its 0.15 cap
    double ring2_share;   // of frames after t = 11.5 patterns passing the second ring's bass test
};
drive_figures show_drive(const stereo_buffer& audio, int64_t from, int64_t to);

// How long after each kick the show's formulas cross their thresholds: the glow level B above 0.02, E at 3.1 and
// at 5. Medians in ms over the kicks that start below the threshold and reach it, read every millisecond and at the
// first of the show's 60ths of a second at or after the reading 25 ms before the kick.
struct kick_lag_figures {
    int kicks;
    int counted[3];   // B, E 3.1, E 5
    double fine_ms[3], frame_ms[3];
};
kick_lag_figures kick_lag(const stereo_buffer& audio, const std::vector<int64_t>& kicks);

// Whole-song figures, the sync-table statistics and one line of loudness per pattern.
bool write_loudness_list(const std::string& path, const stereo_buffer& audio, const loudness_stats& whole, int kbps,
                         const sync_summary& sync, const kick_lag_figures& lag);
