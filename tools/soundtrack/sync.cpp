// sync.cpp -- envelopes of the stem groups turned into the show's sync table
#include "sync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Stems each column follows.
static const std::vector<stem_id> column_stems[4] = {
    {},   // the kick and the bass, each weighed by its own level: kick_and_bass below
    {STEM_HATS},
    {STEM_PAD, STEM_LEAD, STEM_ARP},
    {STEM_CLAP, STEM_FX},
};

static const char* const column_names[4] = {"kick_bass", "hats", "pads_lead_arp", "claps_hits"};

// RMS of the summed stems in each 40 ms row.
static std::vector<double> row_rms(const song_render& song, const std::vector<stem_id>& stems) {
    const int64_t per_row = sample_rate / sync_rows_per_second;
    std::vector<double> out(sync_table_rows, 0.0);
    int64_t frames = static_cast<int64_t>(song.mix.l.size());
    for (int r = 0; r < sync_table_rows; ++r) {
        double sum = 0.0;
        for (int64_t i = r * per_row; i < (r + 1) * per_row && i < frames; ++i) {
            double x = 0.0;
            for (stem_id s : stems)
                x += 0.5 * (song.stems[s].l[static_cast<size_t>(i)] + song.stems[s].r[static_cast<size_t>(i)]);
            sum += x * x;
        }
        out[static_cast<size_t>(r)] = std::sqrt(sum / static_cast<double>(per_row));
    }
    return out;
}

static double live_mean(const std::vector<double>& v, double power) {
    double sum = 0.0;
    for (int r = 1; r <= sync_last_live_row; ++r)
        sum += std::pow(v[static_cast<size_t>(r)], power);
    return sum / sync_last_live_row;
}

// The first column weighs the kick and the bass each by its own average level and sums their energies. The kick is
// shaped to drive the show's spectrum bands, so its dry level says little about how present it is against the line:
// summed as rendered, its onsets alone reached the column's top and took the selector through 3 on nearly every beat.
// The line counts a little less than the kick, because the track's low end is the kick's alone now and the column
// has to keep following it.
struct weighed_stem {
    stem_id stem;
    double weight;
};
static const weighed_stem kick_and_bass[2] = {{STEM_KICK, 1.0}, {STEM_BASS, 0.87}};

static std::vector<double> kick_and_bass_rms(const song_render& song) {
    std::vector<double> energy(sync_table_rows, 0.0);
    for (const weighed_stem& w : kick_and_bass) {
        const std::vector<double> one = row_rms(song, {w.stem});
        const double mean = live_mean(one, 1.0);
        for (size_t r = 0; r < energy.size() && mean > 0.0; ++r)
            energy[r] += w.weight * (one[r] / mean) * (one[r] / mean);
    }
    for (double& x : energy)
        x = std::sqrt(x);
    return energy;
}

static double live_max(const std::vector<double>& v) {
    return *std::max_element(v.begin() + 1, v.begin() + sync_last_live_row + 1);
}

// Raises the envelope to the power that gives the wanted peak-to-mean ratio, then scales it.
static std::vector<double> shape_column(std::vector<double> env, double mean, double peak) {
    double top = live_max(env);
    for (double& x : env)
        x = top > 0.0 ? x / top : 0.0;
    double want = peak / mean;
    double lo = 0.05, hi = 12.0;
    for (int it = 0; it < 80; ++it) {
        double mid = 0.5 * (lo + hi);
        if (1.0 / live_mean(env, mid) < want)
            lo = mid;
        else
            hi = mid;
    }
    double power = 0.5 * (lo + hi);
    double scale = mean / live_mean(env, power);
    for (double& x : env)
        x = scale * std::pow(x, power);
    return env;
}

sync_rows build_sync_table(const song_render& song) {
    sync_rows table(sync_table_rows, {0.0f, 0.0f, 0.0f, 0.0f});
    for (int c = 0; c < 4; ++c) {
        const std::vector<double> envelope =
            column_stems[c].empty() ? kick_and_bass_rms(song) : row_rms(song, column_stems[c]);
        std::vector<double> v = shape_column(envelope, sync_column_mean, sync_column_max[c]);
        for (int r = 1; r <= sync_last_live_row; ++r)
            table[static_cast<size_t>(r)][static_cast<size_t>(c)] =
                static_cast<float>(std::round(v[static_cast<size_t>(r)] * 10000.0) / 10000.0);
    }
    return table;
}

float sync_selector_of(const std::array<float, 4>& row) { return row[0] - row[1] + row[2] * row[3]; }

bool write_sync_csv(const std::string& path, const sync_rows& table) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "row,seconds,%s,%s,%s,%s,sync_selector\n", column_names[0], column_names[1], column_names[2],
                 column_names[3]);
    for (size_t r = 0; r < table.size(); ++r) {
        const auto& v = table[r];
        std::fprintf(f, "%zu,%.2f,%.4f,%.4f,%.4f,%.4f,%.4f\n", r, static_cast<double>(r) / sync_rows_per_second, v[0],
                     v[1], v[2], v[3], sync_selector_of(v));
    }
    return std::fclose(f) == 0;
}

bool write_sync_source(const std::string& path, const sync_rows& table) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "// Generated by tools/soundtrack from the song's stems; do not edit.\n"
                    "#include \"assets/sync_table.h\"\n\n"
                    "const float sync_table[sync_table_rows][4] = {\n");
    for (const auto& v : table)
        std::fprintf(f, "    {%.4ff, %.4ff, %.4ff, %.4ff},\n", v[0], v[1], v[2], v[3]);
    std::fprintf(f, "};\n");
    return std::fclose(f) == 0;
}
