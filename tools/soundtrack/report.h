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
    int crossings[4]; // upward crossings of sync_selector through 3, 5, 7 and 14
};
sync_summary summarise_sync(const sync_rows& table);

// Whole-song figures, the sync-table statistics and one line of loudness per pattern.
bool write_loudness_list(const std::string& path, const stereo_buffer& audio, const loudness_stats& whole, int kbps,
                         const sync_summary& sync);
