// explosion.cpp -- one burst as a closed-form function of its age: debris meshes and atlas sparks
#include "particles/explosion.h"

#include "particles/atlas_particles.h"
#include "particles/particle_engine.h"
#include "core/profile.h"
#include "render/gl.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/texture.h"

#include <cmath>

// Draws one burst purely from its parameters, so no frame depends on the one before. phase_of
// turns the age into eased factors that both halves share. pose_at places each debris mesh from
// them, while draw_sparks fills the static sprite arrays, has compute_focus_levels derive fadebuf
// from the finished positions, then hands everything to draw_atlas_particles. draw_explosion_burst
// asks explosion_burst_drawn first and picks the halves by mode, debris before sparks.
const profile_scope debris_scope = {"debris"}, sparks_scope = {"sparks"};

// The sprites of the burst being drawn: rewritten by draw_sparks at every call, read by the atlas engine within it.
static struct {
    float positions[burst_sparks * 3];
    float fadebuf[burst_sparks];
    int pnumbuf[burst_sparks];
} sparks;

static float fsin(float x) { return float(std::sin(double(x))); }
static float fcos(float x) { return float(std::cos(double(x))); }

// The burst's clocks, shared by the debris and the sparks.
struct burst_phase {
    float age;
    float life_left;   // 1 - 0.75 u: below 0 once age passes 4/3 of the lifetime
    float K;           // (1 - u)^2
    float G;           // eased progress 0..1 over the lifetime
    // Rises from 0 to 1 by age 1/16, whatever the lifetime, and stays there.
    float flash;
    float kick;   // pulse: 0 at age 0, 1 at 1/8, 0 again from 1/4
};

static burst_phase phase_of(const burst_params& params) {
    burst_phase phase;
    phase.age = params.now - params.start_time;
    // u is not clamped. At half the lifetime life_left is 0.625, K 0.25 and G 0.875; at 4/3 of it,
    // where debris still draws, G is about 1.04. lifetime must not be 0.
    const float u = phase.age / params.lifetime;
    phase.life_left = 1.0f - 0.75f * u;
    phase.K = (1.0f - u) * (1.0f - u);
    phase.G = 1.0f - (1.0f - u) * (1.0f - u) * (1.0f - u);
    const float flash = 16.0f * phase.age;
    phase.flash = flash < 1.0f ? flash : 1.0f;
    const float kick = 1.0f - (1.0f - 8.0f * phase.age) * (1.0f - 8.0f * phase.age);
    phase.kick = kick > 0.0f ? kick : 0.0f;
    return phase;
}

static burst_debris_pose pose_at(const burst_params& params, const burst_phase& phase, int i) {
    const float t0 = params.start_time, G = phase.G, age = phase.age;
    const float* d = params.direction;
    const float fi = float(i);
    // Both vectors depend on start_time and the piece number but not on now, so a piece keeps its
    // course from frame to frame while bursts started at other times scatter differently.
    const float v[3] = {fcos(0.754f * fi + 0.5f * t0), fsin(0.359f * fi + 0.5f * t0), -fcos(0.631f * fi + 0.5f * t0)};
    const float w[3] = {fsin(3.2f * t0 + 1.7731f * fi), fcos(3.2f * t0 + 2.9382f * fi),
                        -fsin(3.2f * t0 + 1.7157f * fi)};
    burst_debris_pose pose;
    for (int k = 0; k < 3; k++) {
        // The offset is later subtracted from the origin, so the age-squared term pulls against
        // direction. Its factor runs from 0.2 for piece 0 to 1.16 for piece 24.
        pose.offset[k] = 55.0f * d[k] * (0.2f + 0.04f * fi) * age * age + G * v[k] +
                         G * (3.0f * phase.flash + 0.25f - 0.75f * G * d[k]) * w[k];
        pose.axis[k] = v[k];
    }
    pose.angle = 90.0f * params.now * (30.0f - fi);
    // life_left reaches 0 at 4/3 of the lifetime, so the pieces shrink to nothing just as
    // explosion_burst_drawn is about to turn false.
    pose.scale = 0.3f * (phase.life_left * params.debris_scale) * (0.6f + 0.4f * fsin(0.3754f * fi));
    return pose;
}

burst_debris_pose debris_piece_pose(const burst_params& params, int piece) {
    return pose_at(params, phase_of(params), piece);
}

uint32_t bind_debris_state(uint32_t layer_flags) {
    bind_texture_stages(metal_texture_a, 0, metal_texture_b, 0, metal_texture_a, 0, metal_texture_b, TEX_GEN_SPHERE,
                        STAGE_DOT3, STAGE_ADD, STAGE_MODULATE);
    return layer_flags;
}

static void draw_debris(const burst_params& params, const burst_phase& phase) {
    // These are the addresses of the mesh pointers, so each draw reads the current pointer rather
    // than one captured at first use.
    static mesh_record* const* const meshes[3] = {&debris_mesh_1, &debris_mesh_2, &debris_mesh_3};
    glPushMatrix();
    const uint32_t draw_flags = bind_debris_state(params.layer_flags);
    for (int i = 0; i < burst_debris_pieces; i++) {
        const burst_debris_pose pose = pose_at(params, phase, i);
        glPushMatrix();
        // The three calls act on the mesh in reverse: it is scaled, turned about its own origin,
        // then moved to its place.
        glTranslatef(params.origin[0] - pose.offset[0], params.origin[1] - pose.offset[1],
                     params.origin[2] - pose.offset[2]);
        glRotatef(pose.angle, pose.axis[0], pose.axis[1], pose.axis[2]);
        glScalef(pose.scale, pose.scale, pose.scale);
        draw_mesh_list(*meshes[i % 3], draw_flags);
        glPopMatrix();
    }
    glPopMatrix();
}

static const particle_atlas* spark_atlas(int variant) { return variant == 0 ? fire_atlas : dust_atlas; }
static uint32_t spark_preset(uint32_t layer_flags) { return RS_BLEND_ALPHA | RS_NO_DEPTH_WRITE | layer_flags; }

void set_spark_state(int variant, uint32_t layer_flags) {
    set_particle_state(spark_atlas(variant)->texture, spark_preset(layer_flags), true);
}

static void draw_sparks(const burst_params& params, const burst_phase& phase) {
    static const float fall[3] = {0.02161f, 0.02343f, 0.02187f};
    float sizes[burst_sparks], rotations[burst_sparks], colours[burst_sparks * 3];
    const float t0 = params.start_time, now = params.now, age = phase.age;
    const float G = phase.G, K = phase.K, flash = phase.flash, kick = phase.kick;
    const float* d = params.direction;

    for (int i = 0; i < burst_sparks; i++) {
        const float fi = float(i);
        const float c = (2.0f - G) * (0.55f + 0.45f * fsin(15.352f * t0 + 0.375f * fi));
        const float size0 = 1.55f + 0.45f * fcos(14.15f * t0 + 0.3f * now + 0.04167f * fi);
        const float spin0 = 0.55f + 0.45f * fsin(12.953f * t0 + 0.131f * fi);
        const float size1 = size0 * (0.5f + 0.5f * fcos(1.32f * c) + spin0);
        const float b[3] = {fsin(9.954f * t0 + 0.3532f * fi) + d[0] * (1.0f - G),
                            fcos(13.53f * t0 + 0.1532f * fi) + d[1] * (1.0f - G),
                            d[2] * (1.0f - G) - fsin(7.39f * t0 + 0.2789f * fi)};
        float q[3];
        for (int k = 0; k < 3; k++)
            q[k] = (c + size1) * b[k] * (0.75f + 0.25f * std::fabs(d[k]) * G);
        const float D = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        // At age 0, flash and G are 0 and K is 1, so W is 0 and the sparks start together at the
        // origin.
        const float W = (1.0f + flash) * ((1.0f - K) * D + G * D + 2.0f * flash);
        for (int k = 0; k < 3; k++)
            sparks.positions[3 * i + k] = params.origin[k] - 25.0f * d[k] * (0.2f + fall[k] * fi) * age * age +
                                          0.05f * (0.4f + 0.1f * std::fabs(d[k])) * W * q[k];
        // G is 0 at birth and K is 0 at the end of the lifetime, so sprites grow from nothing and
        // shrink back to nothing.
        const float size2 = 0.5f * (1.0f + kick) * size1 * G * D * K;
        const float grey2 = 0.25f * (1.0f + kick) * (1.0f - G) * D * K * c;
        const float sigma = (i & 1) ? -1.0f : 1.0f;
        rotations[i] = spin0 + sigma * (0.25f * now + 0.12f * grey2 + 0.0275f * fi);

        // D = 0 makes the cut NaN or infinite; it is bounded before the integer conversion.
        float cut = 6.0f * K * size2 * (1.0f - 1.0f / D);
        // The negated comparison is true for NaN as well, which a plain cut < -16 would let
        // through.
        if (!(cut > -16.0f))
            cut = -16.0f;
        if (cut > 16.0f)
            cut = 16.0f;
        // The conversion truncates, so a cut of 2.6 gives row 6. Any cut below 2 ends at row 7,
        // and any from 8 up at row 0.
        int row = 8 - int(cut);
        row = row < 0 ? 0 : row > 7 ? 7 : row;
        sparks.pnumbuf[i] = row;

        // h runs from 0 at row 0, the darkest tint, to 1 at row 7, where each channel reaches 1
        // before grey2 is added.
        const float h = float(row) / 7.0f;
        sizes[i] = size2 * (0.5f + 0.35f * h);
        colours[3 * i + 0] = grey2 + 0.25f + 0.75f * h * h;
        colours[3 * i + 1] = grey2 + 0.2f + 0.8f * h * h;
        colours[3 * i + 2] = grey2 + 0.15f + 0.85f * h * h;
    }

    const particle_atlas* atlas = spark_atlas(params.variant);
    compute_focus_levels(atlas, sparks.positions, sparks.fadebuf, burst_sparks, params.view, 1.0f);
    // Normals can be null because the facing cull is not asked for. Only the first component of
    // view_scale decides whether a scale is passed.
    draw_atlas_particles(atlas, sparks.positions, nullptr, rotations, sizes, colours, burst_sparks, params.view,
                         sparks.fadebuf, sparks.pnumbuf, params.spark_size, 1.0f,
                         ATLAS_SORT | ATLAS_ROTATE | ATLAS_KEEP_ALL, spark_preset(params.layer_flags),
                         params.view_scale[0] != 0.0f ? params.view_scale : nullptr);
}

// Tested on the life left, not on the scaled size, so a zero or negative debris_scale cannot keep a burst alive.
bool explosion_burst_drawn(const burst_params& params) {
    return !(phase_of(params).life_left < 0.0f || params.mode >= 3);
}

void draw_explosion_burst(const burst_params& params) {
    if (!explosion_burst_drawn(params))
        return;
    const burst_phase phase = phase_of(params);
    if (params.mode == 0 || params.mode == 2) {
        profile_node* scope = profile_begin(debris_scope);
        draw_debris(params, phase);
        profile_end(scope);
    }
    // K is 0 when age equals lifetime and would grow again after it, so without this limit the
    // sparks would swell back into view while the debris finishes.
    if ((params.mode == 0 || params.mode == 1 || params.mode < 0) && phase.age <= params.lifetime) {
        profile_node* scope = profile_begin(sparks_scope);
        draw_sparks(params, phase);
        profile_end(scope);
    }
}
