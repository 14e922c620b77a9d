// sync_table.h -- levels of the soundtrack at 25 rows per second, generated from the song by tools/soundtrack
#pragma once

constexpr int sync_table_rows = 2274;    // 90.96 s of music
constexpr int sync_rows_per_second = 25; // one row per 40 ms

// Columns: 0 kick and bass, 1 hi-hats, 2 pads, lead and arpeggio, 3 claps, snare rolls and section hits.
extern const float sync_table[sync_table_rows][4];
