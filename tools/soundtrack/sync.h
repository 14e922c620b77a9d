// sync.h -- the sync table: per-voice envelopes of the song, 25 rows a second, scaled for the show
#pragma once

#include "song.h"

#include "assets/sync_table.h"

#include <array>
#include <string>
#include <vector>

using sync_rows = std::vector<std::array<float, 4>>;

// Rows that carry levels; row 0 and the rows from sync_last_live_row + 1 on stay zero.
constexpr int sync_last_live_row = 2256;
constexpr float sync_column_mean = 0.977f;
constexpr float sync_column_max[4] = {4.76f, 7.22f, 9.83f, 40.78f};

// Envelopes of the stem groups, shaped and scaled to the column mean and maxima, at four decimals.
sync_rows build_sync_table(const song_render& song);
// c0 - c1 + c2 x c3 of one row.
float sync_selector_of(const std::array<float, 4>& row);
bool write_sync_csv(const std::string& path, const sync_rows& table);
// C++ source defining sync_table. Both writers return false when the file cannot be written.
bool write_sync_source(const std::string& path, const sync_rows& table);
