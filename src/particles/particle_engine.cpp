// particle_engine.cpp -- depth keys, the radix sort, selection and batched quad draws
#include "particles/particle_engine.h"

#include "core/numbers.h"
#include "core/profile.h"
#include "render/arena.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "core/errors.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Turns arrays of particles into screen-facing textured quads, drawn in depth order.
// select_particles writes a depth key per particle into the shared pair buffer, sorts it on
// request and copies the surviving indices and keys into arena memory; draw_particles then cuts
// that list into batches, and emit_particle_quads builds and draws each one. The pair buffer is
// global, so every selection overwrites the last, and selections must not overlap. The atlas
// engine runs through the same selection, corner and drawing helpers with its own tables.
const profile_scope sort_keys_scope = {"keys"}, radix_sort_scope = {"teskRadixsort"}, vertex_build_scope = {"wtf"},
                    particle_draw_scope = {"glDrawRangeElements"};

// Both input and output of the sort: pairs are filled from index 0 and come back in ascending key
// order in the same place.
depth_pair depth_pair_buffer[depth_pair_capacity];
// The sort's own, written by radix_sort_depth_pairs only.
static depth_pair depth_pair_scratch[depth_pair_capacity];
// One histogram per key byte. Each pass that is not skipped turns its row into write positions, so
// the counts are cleared and rebuilt for every sort.
static uint32_t radix_counters[4][256];

// This engine's tables and indices, grown by its batches only; the atlas engine keeps its own.
static particle_rotation_tables rotation_tables;
static quad_index_buffer quad_indices;

// Each entry is the left edge, top edge and side of a square cell, indexed by whole focus level.
// The side halves as the level rises: 0.5 for levels 0 to 2, 0.25 for 3 to 5, 0.125 for 6 to 9.
const float focus_atlas_cells[10][3] = {
    {0.0f, 0.0f, 0.5f},      {0.5f, 0.0f, 0.5f},       {0.0f, 0.5f, 0.5f},     {0.5f, 0.5f, 0.25f},
    {0.75f, 0.5f, 0.25f},    {0.5f, 0.75f, 0.25f},     {0.75f, 0.75f, 0.125f}, {0.875f, 0.75f, 0.125f},
    {0.75f, 0.875f, 0.125f}, {0.875f, 0.875f, 0.125f},
};

// ---- Sort ----

// Unsigned order equals float order. Every NaN takes the one place below -infinity, so NaNs neither
// scatter to both ends by their sign bit nor disturb the order of the others.
static inline uint32_t radix_key(float key) {
    uint32_t u;
    std::memcpy(&u, &key, sizeof u);
    if ((u & 0x7fffffffu) > 0x7f800000u)
        return 0;
    // Positive values get their sign bit flipped, negative ones get every bit flipped, which
    // reverses their order. So -2.0 becomes 3fffffff, -1.0 becomes 407fffff and 1.0 becomes
    // bf800000, rising as the floats do. -infinity becomes 007fffff, still above the 0 given to
    // NaN.
    return u ^ (uint32_t(int32_t(u) >> 31) | 0x80000000u);
}

// Sorts from the lowest key byte to the highest, one stable pass per byte, so pairs with equal
// keys keep their input order.
void radix_sort_depth_pairs(int count) {
    if (count > depth_pair_capacity)
        fatal_error("dumbass");
    if (count <= 1)
        return;
    std::memset(radix_counters, 0, sizeof radix_counters);
    // One scan can fill all four histograms because the passes only move pairs and never change a
    // key.
    for (int i = 0; i < count; i++) {
        const uint32_t k = radix_key(depth_pair_buffer[i].key);
        radix_counters[0][k & 255]++;
        radix_counters[1][(k >> 8) & 255]++;
        radix_counters[2][(k >> 16) & 255]++;
        radix_counters[3][k >> 24]++;
    }
    depth_pair* from = depth_pair_buffer;
    depth_pair* to = depth_pair_scratch;
    for (int pass = 0; pass < 4; pass++) {
        uint32_t* table = radix_counters[pass];
        const int shift = 8 * pass;
        // A byte that is the same in every key would move every pair to where it already is.
        if (table[(radix_key(from[0].key) >> shift) & 255] == uint32_t(count))
            continue;
        // Counts become start positions: counts of 3, 0, 2 turn into 0, 3, 3.
        uint32_t sum = 0;
        for (int b = 0; b < 256; b++) {
            const uint32_t n = table[b];
            table[b] = sum;
            sum += n;
        }
        // Going forwards and advancing each position after use keeps pairs with equal bytes in
        // order. The later passes rely on this to preserve what the earlier ones sorted.
        for (int i = 0; i < count; i++)
            to[table[(radix_key(from[i].key) >> shift) & 255]++] = from[i];
        depth_pair* swap = from;
        from = to;
        to = swap;
    }
    // After an odd number of passes that were not skipped, the result lies in the scratch buffer,
    // but callers read depth_pair_buffer.
    if (from != depth_pair_buffer)
        std::memcpy(depth_pair_buffer, from, size_t(count) * sizeof(depth_pair));
}

// ---- Shared pieces ----

void build_rotation_tables(particle_rotation_tables& tables) {
    for (int k = 0; k < rotation_steps; k++) {
        tables.random[k] = random_int15();
        // The table starts at -45 degrees so that entry 0, used for sprites without rotation,
        // gives an upright square.
        const double angle = 2.0 * pi * k / rotation_steps - pi / 4.0;
        tables.sine[k] = float(std::sin(angle));
        tables.cosine[k] = float(std::cos(angle));
    }
    tables.built = true;
}

int particle_rotation_index(const float* rotations, int index, const particle_rotation_tables& tables) {
    // Without given rotations the angle comes from the particle's index, so a particle keeps it
    // from frame to frame while its index stays the same. The mask relies on rotation_steps being
    // a power of two; it also wraps negative values into the table, -1 becoming the last step.
    const int r = rotations ? int(rotations[index] * 1023.0f) : tables.random[index & (rotation_steps - 1)];
    return r & (rotation_steps - 1);
}

// size is the distance from centre to corner, so with unit axes the side is about 1.41 * size. At
// r = 0 the corners run upper left, upper right, lower right, lower left; other steps turn that
// square in its plane.
void particle_quad_corners(const float p[3], const float right[3], const float up[3], float size, int r,
                           const particle_rotation_tables& tables, float corners[12]) {
    const float sn = size * tables.sine[r];
    const float cs = size * tables.cosine[r];
    for (int k = 0; k < 3; k++) {
        const float a = sn * right[k] + cs * up[k];
        const float b = cs * right[k] - sn * up[k];
        corners[k] = p[k] + a;
        corners[3 + k] = p[k] + b;
        corners[6 + k] = p[k] - a;
        corners[9 + k] = p[k] - b;
    }
}

void grow_quad_indices(quad_index_buffer& buffer, int quads) {
    // capacity counts indices, four per quad, not quads.
    if (buffer.capacity >= 4 * quads)
        return;
    // The old contents need no copying, because the entries are just 0, 1, 2 and so on and are
    // written afresh below.
    std::free(buffer.entries);
    buffer.capacity = 4 * quads;
    buffer.entries = static_cast<uint32_t*>(std::malloc(size_t(buffer.capacity) * sizeof(uint32_t)));
    for (int e = 0; e < buffer.capacity; e++)
        buffer.entries[e] = uint32_t(e);
}

// Dividing by the squared length makes depth_key 0 at the eye and 1 on the plane through the
// centre. With the centre 10 units ahead, a point 5 units ahead gets 0.5. Eye and centre must
// differ.
void depth_gradient(const camera& view, float gradient[3]) {
    const float d[3] = {view.centre[0] - view.eye[0], view.centre[1] - view.eye[1], view.centre[2] - view.eye[2]};
    const float length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (int k = 0; k < 3; k++)
        gradient[k] = d[k] / length2;
}

float depth_key(const float p[3], const camera& view, const float gradient[3]) {
    return (p[0] - view.eye[0]) * gradient[0] + (p[1] - view.eye[1]) * gradient[1] + (p[2] - view.eye[2]) * gradient[2];
}

// For a positive key this equals |1 - key| / focus_range: key 1.5 with range 0.25 gives 2. A
// negative key gives a negative result and key 0 gives NaN, so both callers clamp with a negated
// comparison.
float focus_distance(float key, float focus_range) { return key * std::fabs(1.0f / key - 1.0f) / focus_range; }

float focus_atlas_level(float key, float focus_range) {
    const float level = focus_distance(key, focus_range);
    if (!(level > 0.0f))
        return 0.0f;
    return level > 9.0f ? 9.0f : level;
}

static void normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; k++)
        v[k] /= length;
}

// out must not be the same array as a or b, since its components are written while the inputs are
// still being read.
static void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// gluLookAt's own steps in its own precision: the forward difference taken in double, then single-precision
// normalising and cross products; a zero vector stays as it is.
static void normalise_nonzero(float v[3]) {
    const float length = float(std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
    if (length == 0.0f)
        return;
    for (int k = 0; k < 3; k++)
        v[k] /= length;
}

void camera_screen_axes(const camera& view, const float* scale, float right[3], float up[3]) {
    float forward[3], upward[3];
    for (int k = 0; k < 3; k++) {
        forward[k] = float(double(view.centre[k]) - double(view.eye[k]));
        upward[k] = view.up[k];
    }
    normalise_nonzero(forward);
    cross(forward, upward, right);
    normalise_nonzero(right);
    // up is rebuilt from the other two axes, so view.up need not be perpendicular to the line of
    // sight, but it must not be parallel to it.
    cross(right, forward, up);
    // A scale under the view multiplies the columns of the view matrix, so each component of its
    // right and up rows takes its own factor. A null scale skips the loop.
    for (int k = 0; k < 3 && scale; k++) {
        right[k] *= scale[k];
        up[k] *= scale[k];
    }
    // Unit length is restored here so that the scale changes the direction of the axes but not the
    // sprite size.
    normalise(right);
    normalise(up);
}

// The two result arrays come from the arena and are not released here. The caller must take its
// mark before the call and free it once the batches are drawn.
int select_particles(const float* positions, const float* normals, const float* colours, int colour_stride, int count,
                     const camera& view, uint32_t flags, int32_t** indices, float** keys) {
    float gradient[3];
    depth_gradient(view, gradient);

    // The pair buffer is never written past its end, whether or not the pairs get sorted.
    if (count > depth_pair_capacity)
        fatal_error("dumbass");
    // A negative count would turn into a huge size in the allocations below.
    if (count < 0)
        count = 0;

    const bool facing = flags & PARTICLE_CULL_FACING;
    const bool sort = flags & (PARTICLE_SORT | PARTICLE_FRONT_TO_BACK);
    // Negated keys reverse the order: depths 0.5 and 2 become -0.5 and -2, and the walk from the
    // end meets 0.5 first. The facing cull keeps the sign positive because its test needs key > 0
    // to mean in front of the eye.
    const float sign = (!facing && (flags & PARTICLE_FRONT_TO_BACK)) ? -1.0f : 1.0f;
    float* towards = nullptr;

    profile_node* scope = profile_begin(sort_keys_scope);
    // Indexed by particle number rather than by slot, because the sort rearranges the pairs but
    // not this array.
    if (facing)
        towards = static_cast<float*>(tempmalloc(size_t(count) * 3 * sizeof(float)));
    for (int i = 0; i < count; i++) {
        const float* p = positions + 3 * i;
        depth_pair_buffer[i].key = sign * depth_key(p, view, gradient);
        depth_pair_buffer[i].index = i;
        if (facing) {
            float* v = towards + 3 * i;
            v[0] = p[0] - view.eye[0], v[1] = p[1] - view.eye[1], v[2] = p[2] - view.eye[2];
            // A particle exactly at the eye becomes NaN here, and the facing test below then
            // rejects it.
            normalise(v);
        }
    }
    profile_end(scope);

    if (sort) {
        scope = profile_begin(radix_sort_scope);
        radix_sort_depth_pairs(count);
        profile_end(scope);
    }

    *indices = static_cast<int32_t*>(tempmalloc(size_t(count) * sizeof(int32_t)));
    *keys = static_cast<float*>(tempmalloc(size_t(count) * sizeof(float)));
    // Front-to-back has to keep everything, since its negated keys would fail the key > 0 test for
    // particles in front of the eye.
    const bool keep_all = flags & (PARTICLE_KEEP_ALL | PARTICLE_FRONT_TO_BACK);
    const bool dim = (flags & PARTICLE_CULL_DIM) && colours;
    int kept = 0;
    // Keys ascend after the sort, so walking from the end yields the farthest particle first, as
    // blending needs. Without a sort this gives reverse input order.
    for (int j = count - 1; j >= 0; j--) {
        const depth_pair pair = depth_pair_buffer[j];
        const int i = pair.index;
        bool keep;
        if (facing) {
            const float* v = towards + 3 * i;
            const float* n = normals + 3 * i;
            // With unit normals, 0.25 lets through sprites turned up to about 14 degrees past
            // edge-on, and drops those facing further away.
            keep = v[0] * n[0] + v[1] * n[1] + v[2] * n[2] <= 0.25f && pair.key > 0.0f;
        } else if (keep_all) {
            keep = true;
        } else if (dim) {
            keep = pair.key > 0.0f && colours[size_t(colour_stride) * i] > 0.01f;
        } else {
            keep = pair.key > 0.0f;
        }
        if (keep) {
            (*indices)[kept] = i;
            (*keys)[kept] = pair.key;
            kept++;
        }
    }
    return kept;
}

void draw_quad_arrays(const float* vertices, const float* colours, const float* texcoords0, const float* texcoords1,
                      int n, const quad_index_buffer& indices) {
    // The matching pop restores the caller's array pointers, so none is left aimed at arena memory
    // that is about to be released.
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    reset_client_arrays();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, colours);
    if (texcoords1) {
        ext::glClientActiveTextureARB(GL_TEXTURE1_ARB);
        select_texture_unit(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords1);
    }
    // Unit 0 is set up last so that it is the selected unit when the quads are drawn.
    ext::glClientActiveTextureARB(GL_TEXTURE0_ARB);
    select_texture_unit(GL_TEXTURE0_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords0);

    profile_node* scope = profile_begin(particle_draw_scope);
    // n must be at least 1, or the upper bound 4 * n - 1 would wrap, and indices must already hold
    // 4 * n entries.
    ext::glDrawRangeElements(GL_QUADS, 0, GLuint(4 * n - 1), 4 * n, GL_UNSIGNED_INT, indices.entries);
    profile_end(scope);
    glPopClientAttrib();
}

// ---- The engine ----

static const float plain_texcoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};

static void put_cell(float* texcoords, const float cell[3]) {
    const float s0 = cell[0], t0 = cell[1], w = cell[2];
    const float corners[8] = {s0, t0, s0 + w, t0, s0 + w, t0 + w, s0, t0 + w};
    std::memcpy(texcoords, corners, sizeof corners);
}

void emit_particle_quads(const particle_batch& batch, const texture_record* texture, float focus_range) {
    void* mark = tempmalloc(0);
    if (!rotation_tables.built)
        build_rotation_tables(rotation_tables);
    const bool focus = batch.flags & PARTICLE_FOCUS_ATLAS;
    const bool rotate = batch.flags & PARTICLE_ROTATE;
    const int n = batch.n;
    const float size_scale = batch.size_scale, colour_scale = batch.colour_scale;

    float* vertices = static_cast<float*>(tempmalloc(size_t(n) * 12 * sizeof(float)));
    float* vertex_colours = static_cast<float*>(tempmalloc(size_t(n) * 16 * sizeof(float)));
    float* texcoords0 = static_cast<float*>(tempmalloc(size_t(n) * 8 * sizeof(float)));
    float* texcoords1 = static_cast<float*>(tempmalloc(size_t(n) * 8 * sizeof(float)));

    profile_node* scope = profile_begin(vertex_build_scope);
    for (int j = 0; j < n; j++) {
        const int idx = batch.indices[j];
        const float s = batch.sizes ? size_scale * batch.sizes[idx] : size_scale;
        float c[4] = {colour_scale, colour_scale, colour_scale, colour_scale};
        if (batch.colours)
            for (int k = 0; k < 4; k++)
                c[k] = colour_scale * batch.colours[4 * idx + k];
        const int r = rotate ? particle_rotation_index(batch.rotations, idx, rotation_tables) : 0;
        particle_quad_corners(batch.positions + 3 * idx, batch.right, batch.up, s, r, rotation_tables,
                              vertices + 12 * j);
        if (focus) {
            // keys is in draw order like the output, so it is read by j, while the particle arrays
            // are read by idx.
            const float level = focus_atlas_level(batch.keys[j], focus_range);
            const int f = int(float(std::floor(double(level))));
            // The blend weight replaces the particle's alpha. Level 2.3 gives f = 2 and alpha of
            // about 0.7, blending cell 2 with cell 3.
            c[3] = 1.0f - (level - float(f));
            put_cell(texcoords0 + 8 * j, focus_atlas_cells[f]);
            // Level 9 has no next cell, so it pairs with itself.
            put_cell(texcoords1 + 8 * j, focus_atlas_cells[f < 9 ? f + 1 : 9]);
        } else {
            std::memcpy(texcoords0 + 8 * j, plain_texcoords, sizeof plain_texcoords);
        }
        for (int v = 0; v < 4; v++)
            std::memcpy(vertex_colours + 16 * j + 4 * v, c, sizeof c);
    }
    profile_end(scope);

    grow_quad_indices(quad_indices, n);

    push_render_state();
    set_particle_state(texture, batch.preset, focus);
    // texcoords1 is filled only in focus mode, so otherwise null keeps the second unit's array
    // off.
    draw_quad_arrays(vertices, vertex_colours, texcoords0, focus ? texcoords1 : nullptr, n, quad_indices);
    pop_render_state();
    tmpfree(mark);
}

void set_particle_state(const texture_record* texture, uint32_t preset, bool crossfade) {
    set_render_state(preset | RS_NO_CULL);
    glDisable(GL_LIGHTING);
    if (crossfade)
        bind_atlas_crossfade(texture, preset);
    else
        bind_texture(texture, preset);
}

void draw_particles(const float* positions, const float* normals, const float* rotations, const float* sizes,
                    const float* colours, int count, const camera& view, const texture_record* texture,
                    float focus_range, float size_scale, float colour_scale, uint32_t flags, uint32_t preset) {
    void* mark = tempmalloc(0);
    int32_t* indices;
    float* keys;
    // Selection gets the masked flags, while the batch below carries them whole for
    // emit_particle_quads to test.
    const int kept =
        select_particles(positions, normals, colours, 4, count, view, flags & particle_flags_mask, &indices, &keys);
    particle_batch batch{positions, rotations, sizes,      colours,      nullptr, nullptr, 0,
                         {},        {},        size_scale, colour_scale, flags,   preset};
    camera_screen_axes(view, nullptr, batch.right, batch.up);
    for (int first = 0; first < kept; first += particle_batch_size) {
        batch.n = kept - first < particle_batch_size ? kept - first : particle_batch_size;
        batch.indices = indices + first;
        batch.keys = keys + first;
        emit_particle_quads(batch, texture, focus_range);
    }
    tmpfree(mark);
}
