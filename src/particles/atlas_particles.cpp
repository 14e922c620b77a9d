// atlas_particles.cpp -- the atlas engine: the particle engine's selection, two cells cross-faded per sprite
#include "particles/atlas_particles.h"

#include "particles/particle_engine.h"
#include "render/arena.h"
#include "render/gl.h"
#include "render/texture_binder.h"
#include "resources/texture.h"
#include "core/errors.h"

#include <cmath>
#include <cstring>

// This engine's tables and indices, grown by its batches only.
static particle_rotation_tables rotation_tables;
static quad_index_buffer quad_indices;

// This engine's option bits in the particle engine's terms; there is no dim cull.
static uint32_t engine_flags(uint32_t flags) {
    // Each row pairs one ATLAS_ bit with its PARTICLE_ counterpart. Bits with no row here are
    // dropped, so a stray flag cannot reach select_particles.
    static const uint32_t pairs[][2] = {{ATLAS_CULL_FACING, PARTICLE_CULL_FACING},
                                        {ATLAS_SORT, PARTICLE_SORT},
                                        {ATLAS_FRONT_TO_BACK, PARTICLE_FRONT_TO_BACK},
                                        {ATLAS_ROTATE, PARTICLE_ROTATE},
                                        {ATLAS_KEEP_ALL, PARTICLE_KEEP_ALL}};
    uint32_t out = 0;
    for (const auto& pair : pairs)
        if (flags & pair[0])
            out |= pair[1];
    return out;
}

// The whole part of columns * fade picks the column and the fraction sets the blend. With 8
// columns and fade 0.3, f is 2.4: columns 2 and 3 at weights of about 0.6 and 0.4. fade and pnum
// must not be negative, since % keeps the sign and would give a negative cell.
atlas_cell_pair choose_atlas_cells(float fade, int pnum, int columns, int rows) {
    const float f = float(columns) * fade;
    atlas_cell_pair cells;
    cells.column_a = int(f) % columns;
    cells.column_b = (cells.column_a + 1) % columns;
    cells.row = pnum % rows;
    cells.weight = 1.0f - float(std::fmod(double(f), 1.0));
    return cells;
}

static void put_atlas_cell(float* texcoords, int column, int row, int columns, int rows) {
    const float w = 1.0f / float(columns), h = 1.0f / float(rows);
    const float s0 = float(column) / float(columns), t0 = float(row) / float(rows);
    const float corners[8] = {s0, t0, s0 + w, t0, s0 + w, t0 + h, s0, t0 + h};
    std::memcpy(texcoords, corners, sizeof corners);
}

void emit_atlas_particle_quads(const particle_batch& batch, const particle_atlas* atlas, const float* fadebuf,
                               const int* pnumbuf) {
    // The zero-size request marks the arena's level. tmpfree(mark) at the end gives back the four
    // arrays below, so a new early exit must release it too.
    void* mark = tempmalloc(0);
    if (!rotation_tables.built)
        build_rotation_tables(rotation_tables);
    const bool rotate = batch.flags & ATLAS_ROTATE;
    const int n = batch.n;
    const float size_scale = batch.size_scale, colour_scale = batch.colour_scale;
    const int columns = atlas->columns, rows = atlas->rows;

    float* vertices = static_cast<float*>(tempmalloc(size_t(n) * 12 * sizeof(float)));
    float* vertex_colours = static_cast<float*>(tempmalloc(size_t(n) * 16 * sizeof(float)));
    float* texcoords0 = static_cast<float*>(tempmalloc(size_t(n) * 8 * sizeof(float)));
    float* texcoords1 = static_cast<float*>(tempmalloc(size_t(n) * 8 * sizeof(float)));

    for (int j = 0; j < n; j++) {
        // idx is the particle's place in the caller's arrays and j its slot in draw order: inputs
        // are read by idx, outputs written by j.
        const int idx = batch.indices[j];
        const float s = batch.sizes ? size_scale * batch.sizes[idx] : size_scale;
        const int r = rotate ? particle_rotation_index(batch.rotations, idx, rotation_tables) : 0;
        particle_quad_corners(batch.positions + 3 * idx, batch.right, batch.up, s, r, rotation_tables,
                              vertices + 12 * j);

        const atlas_cell_pair cells = choose_atlas_cells(fadebuf[idx], pnumbuf[idx], columns, rows);
        put_atlas_cell(texcoords0 + 8 * j, cells.column_a, cells.row, columns, rows);
        put_atlas_cell(texcoords1 + 8 * j, cells.column_b, cells.row, columns, rows);
        // Alpha carries the first cell's weight for the cross-fade, so colour_scale is not applied
        // to it.
        float c[4] = {colour_scale, colour_scale, colour_scale, cells.weight};
        if (batch.colours)
            for (int k = 0; k < 3; k++)
                c[k] = colour_scale * batch.colours[3 * idx + k];
        for (int v = 0; v < 4; v++)
            std::memcpy(vertex_colours + 16 * j + 4 * v, c, sizeof c);
    }

    grow_quad_indices(quad_indices, n);

    push_render_state();
    set_particle_state(atlas->texture, batch.preset, true);
    draw_quad_arrays(vertices, vertex_colours, texcoords0, texcoords1, n, quad_indices);
    pop_render_state();
    tmpfree(mark);
}

void draw_atlas_particles(const particle_atlas* atlas, const float* positions, const float* normals,
                          const float* rotations, const float* sizes, const float* colours, int count,
                          const camera& view, const float* fadebuf, const int* pnumbuf, float size_scale,
                          float colour_scale, uint32_t flags, uint32_t preset, const float* view_scale) {
    if (!fadebuf || !pnumbuf)
        fatal_error("give me fadebuf and pnumbuf dipshit!");
    void* mark = tempmalloc(0);
    int32_t* indices;
    float* keys;
    // The colour stride of 3 has no effect on the choice, because engine_flags never sets the dim
    // cull that would read the colours.
    const int kept =
        select_particles(positions, normals, colours, 3, count, view, engine_flags(flags), &indices, &keys);
    // The batch keeps the ATLAS_ bits, not the translated ones, because emit_atlas_particle_quads
    // tests ATLAS_ROTATE.
    particle_batch batch{positions, rotations, sizes,      colours,      nullptr, nullptr, 0,
                         {},        {},        size_scale, colour_scale, flags,   preset};
    camera_screen_axes(view, view_scale, batch.right, batch.up);
    // The batches are consecutive slices of one selection, so its order holds across them. The
    // last slice takes the remainder.
    for (int first = 0; first < kept; first += particle_batch_size) {
        batch.n = kept - first < particle_batch_size ? kept - first : particle_batch_size;
        batch.indices = indices + first;
        batch.keys = keys + first;
        emit_atlas_particle_quads(batch, atlas, fadebuf, pnumbuf);
    }
    tmpfree(mark);
}

void compute_focus_levels(const particle_atlas* atlas, const float* positions, float* levels, int count,
                          const camera& view, float focus_range) {
    float gradient[3];
    depth_gradient(view, gradient);
    // This is the start of the last column: 0.875 for 8 columns, which choose_atlas_cells turns
    // into column 7 at weight 1. A larger level would blend the most blurred cell back towards
    // column 0, the sharp one.
    const float deepest = float(atlas->columns - 1) / float(atlas->columns);
    for (int i = 0; i < count; i++) {
        float level = focus_distance(depth_key(positions + 3 * i, view, gradient), focus_range);
        if (level > deepest)
            level = deepest;
        // The negated test also turns NaN into 0: a particle level with the eye has key 0, and
        // focus_distance then multiplies 0 by infinity. Keys behind the eye give negative levels
        // and end here too.
        if (!(level >= 0.0f))
            level = 0.0f;
        levels[i] = level;
    }
}
