// field.cpp -- the particle field: sky domes, reflecting floor, 10000 sprites and the bursts
#include "scenes/field.h"

#include "core/numbers.h"
#include "particles/explosion.h"
#include "particles/particle_engine.h"
#include "render/gl.h"
#include "render/half_layer.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"

#include <algorithm>
#include <cmath>

constexpr int field_burst_count = 100;

const char* const field_part_names[field_part_count] = {"arrays", "sky", "floor", "particles", "bursts"};

float field_positions[field_particle_capacity][3];
float field_rotations[field_particle_capacity];
float field_sizes[field_particle_capacity];

void rest_field_particles() {
    for (int i = 0; i < field_particle_count; i++) {
        std::copy(field_base_positions[i], field_base_positions[i] + 3, field_positions[i]);
        field_rotations[i] = float(std::sin(27.9741 * double(i)));
        field_sizes[i] = field_base_sizes[i];
    }
}

// Hands the fill drawn so far to the renderer's threads, so it runs while this thread works out what comes next.
static void start_fill(bool early_fill) {
    if (early_fill)
        glFlush();
}

float field_energy_dip(float b, float c) {
    if (std::fabs(b - 1.8f) < 1.0f)
        c *= 0.08f + 0.92f * float(std::fabs(std::cos(0.5 * pi * double(std::fabs(b - 2.8f)))));
    return c;
}

field_flash field_start_flash(float b, float c) {
    float v = 0.0f;
    if (b >= 0.0f) {
        const float fade = std::max(1.0f - 3.0f * b, 0.0f);
        v = fade * fade;
    }
    const float w = v * v;
    return {{0.01f * c + v, 0.1f * c + 0.8f * v, 0.01f * c + 0.7f * w, 1.0f}, 85.0f - 40.0f * v, 6.25f - 2.0f * w};
}

float field_ripple_height(float b, float x, float z) {
    const float p = (b >= 1.0f && b < 3.0f) ? b - 1.0f : b;
    if (!(p > 0.0f && p < 2.0f))
        return 0.0f;
    const float r = 10.0f * p - (x * x + z * z);
    if (!(r > 0.0f && r < 2.0f))
        return 0.0f;
    return 0.5f * (2.0f - p) * 0.32f * float(std::sin(pi * double(r)));
}

void schedule_field_impacts(const field_impact* records, int count, field_impact_schedule* schedule) {
    count = std::min(count, field_impact_count);
    int order[field_impact_count];
    for (int i = 0; i < count; i++)
        order[i] = i;
    std::stable_sort(order, order + count, [&](int l, int r) { return records[l].start < records[r].start; });
    schedule->count = count;
    schedule->longest = 0.0f;
    for (int j = 0; j < count; j++) {
        schedule->records[j] = records[order[j]];
        schedule->original[j] = order[j];
        schedule->longest = std::max(schedule->longest, records[order[j]].duration);
    }
}

static void dent(const field_impact& record, float d, const float (*)[3], const float* base_sizes,
                 float (*positions)[3], float* sizes, int particle_count) {
    const float g = float(std::sin(pi * double(d / record.duration)));
    for (int i = 0; i < particle_count; i++) {
        const float dx = positions[i][0] - record.x, dz = positions[i][2] - record.z;
        if (dx * dx + dz * dz < 0.5f)
            sizes[i] = std::min(sizes[i], (1.0f - g) * base_sizes[i] * 0.7f + 0.3f);
    }
}

static void blast(const field_impact& record, float d, const float (*base_positions)[3], const float*,
                  float (*positions)[3], float*, int particle_count) {
    const float push = 2.15f * float(std::sin(0.25 * pi * double(d / record.duration)));
    for (int i = 0; i < particle_count; i++) {
        const float dx = positions[i][0] - record.x, dz = positions[i][2] - record.z;
        if (dx * dx + dz * dz < 0.75f) {
            positions[i][0] = base_positions[i][0] + push * dx;
            positions[i][1] = 0.0f;
            positions[i][2] = base_positions[i][2] + push * dz;
        }
    }
}

int apply_field_impacts(const field_impact_schedule& schedule, float b, const float (*base_positions)[3],
                        const float* base_sizes, float (*positions)[3], float* sizes, int particle_count) {
    // Open records start within (b, b + longest); the rest of the schedule is never looked at.
    int low = 0, high = schedule.count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (schedule.records[middle].start > b)
            high = middle;
        else
            low = middle + 1;
    }
    struct open_record {
        int original;
        int place;
    } open[field_impact_count];
    int open_count = 0;
    for (int j = low; j < schedule.count; j++) {
        const float d = schedule.records[j].start - b;
        if (d >= schedule.longest)
            break;
        if (d > 0.0f && d < schedule.records[j].duration) {
            open[open_count++] = {schedule.original[j], j};
        }
    }
    // Blasts move particles that later records test again, so they keep the records' own order.
    std::sort(open, open + open_count,
              [](const open_record& l, const open_record& r) { return l.original < r.original; });
    for (int k = 0; k < open_count; k++) {
        const field_impact& record = schedule.records[open[k].place];
        const float d = record.start - b;
        (b <= 4.0f ? dent : blast)(record, d, base_positions, base_sizes, positions, sizes, particle_count);
    }
    return open_count;
}

float field_sky_dome_angle(int dome, float a) {
    const double tau = pi * double(a);
    const float i = float(dome);
    return 33.0f * i + 10.0f * float(std::cos(0.35 * tau + 0.493 * double(i))) +
           (0.3f * i + a) * (73.0f - 4.0f * float(3 - dome % 5));
}

bool field_burst_drawn(int burst, float a) { return a > 1.0f + float(burst) / 16.0f; }

static camera field_camera(float a) {
    const double tau = pi * double(a);
    camera view = make_default_camera(1.0f);
    view.eye[0] = 0.35f * float(std::sin(0.1225 * tau));
    view.eye[1] = 5.0f * (0.5f * float(std::cos(0.325 * tau)) + 0.5f) + 0.4f;
    view.eye[2] = 0.25f * float(std::cos(0.1225 * tau));
    view.centre[0] = -0.5f * view.eye[0];
    view.centre[1] = 0.5f * view.eye[1] + 0.25f * (0.5f * float(std::sin(0.45 * tau)) + 0.5f);
    view.centre[2] = -0.5f * view.eye[2];
    view.up[0] = 0.0f;
    view.up[1] = 1.0f;
    view.up[2] = 0.0f;
    view.near_plane = 0.003f;
    view.far_plane = 200.0f;
    view.fov = 85.0f + 10.0f * float(std::cos(tau));
    view.roll = 70.0f * float(std::sin(0.3 * tau));
    return view;
}

// Made from the loaded field on the scene's first frame, by the scene only; forgotten when the show closes, since the
// next show's loading draws new impacts.
static struct {
    field_impact_schedule schedule;
    bool scheduled;
    float colours[field_particle_capacity][4];   // white and opaque for every particle; the engine scales it
    bool coloured;
} made_once;

void forget_field_scene() { made_once.scheduled = made_once.coloured = false; }

// Working arrays from the base arrays: ripple, the slow rotation wobble and the open impacts.
static void animate_field(float a, float b) {
    field_impact_schedule& schedule = made_once.schedule;
    if (!made_once.scheduled) {
        schedule_field_impacts(field_impacts, field_impact_count, &schedule);
        made_once.scheduled = true;
    }
    const int n = field_particle_count;
    const float spin = float(std::sin(27.9741 * double(n)));
    const double wobble = 0.2 * pi * double(a);
    for (int i = 0; i < n; i++) {
        const float x = field_base_positions[i][0], z = field_base_positions[i][2];
        field_positions[i][0] = x;
        field_positions[i][1] = field_ripple_height(b, x, z);
        field_positions[i][2] = z;
        field_rotations[i] = spin + 0.35f * float(std::sin(wobble + 0.628 * double(i)));
        field_sizes[i] = field_base_sizes[i];
    }
    apply_field_impacts(schedule, b, field_base_positions, field_base_sizes, field_positions, field_sizes, n);
}

// depth_tested: drawn after the floor, each dome fragment it covers fails the depth test before it is shaded.
// The floor is opaque and lies inside every dome, so the picture is the same either way. The test is strict: in a
// 16-bit depth buffer a dome point just behind a far floor corner can share the floor's depth step, and drawn first
// it would have been covered. Every dome point lies within 115 units of the eye, nearer than the last step before
// the cleared depth (133 units at this near plane), so where no floor lies the domes still pass.
uint32_t bind_sky_dome_state(bool depth_tested) {
    bind_texture(skysphere_texture, 0);
    return RS_BLEND_ALPHA | (depth_tested ? RS_NO_DEPTH_WRITE | RS_DEPTH_LESS : RS_NO_DEPTH) | RS_CULL_FRONT;
}

static void draw_sky_domes(float a, float c, bool depth_tested) {
    glPushMatrix();
    for (int i = 0; i < 7; i++) {
        glPushMatrix();
        glScalef(0.5f, 1.0f, 0.5f);
        glScalef(100.0f + 5.0f * float(i), 40.0f + 9.0f * float(i), 100.0f + 5.0f * float(i));
        glRotatef(field_sky_dome_angle(i, a), 0.0f, 1.0f, 0.0f);
        glRotatef(90.0f, -1.0f, 0.0f, 0.0f);
        glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
        const uint32_t draw_flags = bind_sky_dome_state(depth_tested);
        glColor4f(c, c, c, c);
        draw_mesh_list(sky_dome_mesh, draw_flags);
        glPopMatrix();
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
}

static void floor_transform(float a) {
    glTranslatef(0.0f, -0.1f, 0.0f);
    glScalef(0.25f, 0.25f, 0.25f);
    glTranslatef(0.0f, -0.11f, 0.0f);
    glScalef(100.0f, 1.0f, 100.0f);
    glRotatef(70.0f * a, 0.0f, 1.0f, 0.0f);
}

// Last frame's copy added on top, sphere-mapped: the field's reflection.
uint32_t bind_floor_state() {
    bind_texture_pair(stone_plain_texture, 0, main_target, TEX_GEN_SPHERE, STAGE_ADD);
    return 0;
}

static void draw_floor(float a, float c, const field_flash& flash) {
    glPushMatrix();
    glColor4f(c, c, c, 1.0f);
    enable_linear_fog(flash.sky, 0.0f, flash.far_fog);
    const uint32_t draw_flags = bind_floor_state();
    glMatrixMode(GL_TEXTURE);
    glScalef(4.0f, 4.0f, 4.0f);
    glMatrixMode(GL_MODELVIEW);
    floor_transform(a);
    draw_mesh_list(plate_mesh, draw_flags);
    glPopMatrix();
}

// The floor's depth alone, so that what is drawn after it is hidden where the floor hides it.
static void draw_floor_depth(float a) {
    push_gl_attributes(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    disable_texture_units();
    set_capability(GL_FOG, false);
    glPushMatrix();
    floor_transform(a);
    draw_mesh_list(plate_mesh, RS_PREMULTIPLIED);
    glPopMatrix();
    pop_gl_attributes();
}

// The bursts are drawn in the field's squashed space.
static const float burst_squash[3] = {8.0f, 0.05f, 8.0f};

static burst_params field_burst(int k, float a, const camera& view, uint32_t layer_flags = 0) {
    burst_params burst{};
    std::copy(burst_squash, burst_squash + 3, burst.view_scale);
    burst.layer_flags = layer_flags;
    burst.start_time = 1.0f + float(k) / 16.0f;
    burst.lifetime = 1.0f + 0.3f * float(std::sin(0.6432 * double(k)));
    burst.now = a;
    burst.view = view;
    burst.direction[1] = 1.0f;
    burst.mode = 0;
    burst.spark_size = 0.25f;
    burst.debris_scale = 0.25f;
    burst.variant = 0;
    return burst;
}

bool field_bursts_live(float a) {
    const camera unused{};
    for (int k = 0; k < field_burst_count; k++) {
        if (field_burst_drawn(k, a) && explosion_burst_drawn(field_burst(k, a, unused)))
            return true;
    }
    return false;
}

static void draw_bursts(float a, const camera& view, uint32_t layer_flags) {
    for (int k = 0; k < field_burst_count; k++) {
        if (field_burst_drawn(k, a))
            draw_explosion_burst(field_burst(k, a, view, layer_flags));
    }
}

// The particles' colour: white and opaque for every one; the engine scales it by the energy.
static const float* particle_colours() {
    auto& colours = made_once.colours;
    if (!made_once.coloured) {
        std::fill(&colours[0][0], &colours[0][0] + 4 * field_particle_capacity, 1.0f);
        made_once.coloured = true;
    }
    return &colours[0][0];
}

static void draw_field_arrays(float a, float b, const field_flash& flash, const camera& view,
                              const field_shortcuts& shortcuts) {
    set_camera(view);
    draw_solid_fullscreen(flash.sky, 0);
    start_fill(shortcuts.early_fill);
    animate_field(a, b);
}

// Depth writes past the alpha test are a late step for every fragment; they matter only to the bursts.
static uint32_t field_particle_preset(const field_shortcuts& shortcuts) {
    return RS_BLEND_ALPHA | (shortcuts.half_res_particles ? uint32_t(RS_PREMULTIPLIED) : 0u) |
           (shortcuts.particle_depth_unwritten ? uint32_t(RS_NO_DEPTH_WRITE) : 0u);
}

void set_field_particle_state(const field_shortcuts& shortcuts) {
    set_particle_state(field_particle_texture, field_particle_preset(shortcuts), false);
}

static void draw_field_particles(float c, const field_flash& flash, const camera& view, float a,
                                 const field_shortcuts& shortcuts) {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    enable_linear_fog(flash.sky, 0.0f, flash.near_fog);
    start_fill(shortcuts.early_fill);
    // The particles and bursts meet only the floor's depth and each other's, so they can be drawn apart from the
    // picture at a lower resolution and laid over it.
    if (shortcuts.half_res_particles) {
        begin_half_layer();
        draw_floor_depth(a);
    }
    draw_particles(&field_positions[0][0], nullptr, field_rotations, field_sizes, particle_colours(),
                   field_particle_count, view, field_particle_texture, 1.0f, 0.3f, c, PARTICLE_SORT | PARTICLE_ROTATE,
                   field_particle_preset(shortcuts));
    glScalef(burst_squash[0], burst_squash[1], burst_squash[2]);
}

static void draw_field_bursts(float a, const camera& view, const field_shortcuts& shortcuts) {
    start_fill(shortcuts.early_fill);
    const bool layered = shortcuts.half_res_particles;
    draw_bursts(a, view, layered ? uint32_t(RS_PREMULTIPLIED) : 0u);
    if (layered) {
        end_half_layer();
        composite_half_layer();
    }
}

void draw_field_part(field_part part, float a, float b, float light, const field_shortcuts& shortcuts) {
    const float c = light;
    const field_flash flash = field_start_flash(b, c);
    const camera view = field_camera(a);
    switch (part) {
    case FIELD_ARRAYS:
        draw_field_arrays(a, b, flash, view, shortcuts);
        return;
    case FIELD_SKY:
        if (!shortcuts.sky_behind_floor)
            enable_linear_fog(flash.sky, 0.0f, flash.far_fog);
        draw_sky_domes(a, c, shortcuts.sky_behind_floor);
        return;
    case FIELD_FLOOR:
        draw_floor(a, c, flash);
        return;
    case FIELD_PARTICLES:
        draw_field_particles(c, flash, view, a, shortcuts);
        return;
    case FIELD_BURSTS:
        draw_field_bursts(a, view, shortcuts);
        return;
    case field_part_count:
        return;
    }
}

void draw_field_scene(float a, float b, float light, const field_shortcuts& shortcuts) {
    const field_part sky_first[] = {FIELD_ARRAYS, FIELD_SKY, FIELD_FLOOR, FIELD_PARTICLES, FIELD_BURSTS};
    const field_part floor_first[] = {FIELD_ARRAYS, FIELD_FLOOR, FIELD_SKY, FIELD_PARTICLES, FIELD_BURSTS};
    for (const field_part part : shortcuts.sky_behind_floor ? floor_first : sky_first)
        draw_field_part(part, a, b, light, shortcuts);
}
