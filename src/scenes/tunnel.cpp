// tunnel.cpp -- the tunnel scene: debris streaming past, then five copies of the twisted tube under the wall programs
#include "scenes/tunnel.h"

#include "core/numbers.h"
#include "render/arena.h"
#include "render/cg_registry.h"
#include "render/gl.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/mesh.h"
#include "resources/texture.h"

#include <cmath>

// Up and a little to the right of the view, so the wall facing the eye catches light and the far wall falls off.
const float tunnel_light1[3] = {0.35f, 0.55f, 0.75f};

static float sin_f(double x) { return float(std::sin(x)); }
static float cos_f(double x) { return float(std::cos(x)); }

// Clamping comes before the squaring, otherwise a negative t would count as progress. The fourth
// power starts slowly: t = 4 gives 0.0625, t = 6 about 0.32.
float tunnel_progress(float t) {
    float f = t / 8.0f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    f = f * f;
    return f * f;
}

static camera tunnel_camera_retrying(float t, int variant, int retries) {
    const float f = tunnel_progress(t);
    camera view = make_default_camera(1.0f);
    if (variant == 1) {
        // The eye circles the z axis at radius 1.045, once every 4 units of t.
        view.eye[0] = 1.045f * sin_f(pi * t / 2.0);
        view.eye[1] = 1.045f * cos_f(pi * t / 2.0);
        view.eye[2] = 3.0f;
        // The target starts on the axis and, as f grows, moves off it by up to about 0.68, with
        // the eye's x and y swapped.
        view.centre[0] = -0.65f * f * view.eye[1];
        view.centre[1] = -0.65f * f * view.eye[0];
        view.centre[2] = 3.0f + 0.1f * sin_f(2.0 * pi * t);
        // At t = 0 the eye looks straight down its up vector and the view collapses to nothing: take the view
        // of a moment later, where the camera is swinging to. Where t + 0.001 rounds back to t the next float
        // is that moment; the tries are bounded all the same.
        if (std::fabs(view.centre[0] - view.eye[0]) + std::fabs(view.centre[2] - view.eye[2]) < 1e-6f && retries > 0) {
            // At t = 0 one step is enough: the eye's x becomes about 0.0016, well over the 1e-6
            // limit.
            const float later = t + 1e-3f;
            return tunnel_camera_retrying(later != t ? later : std::nextafter(t, INFINITY), variant, retries - 1);
        }
    } else {
        // The two rates differ, so the sway is no plain circle and repeats after 40 units.
        view.eye[0] = 0.09f * sin_f(0.75 * pi * t);
        view.eye[1] = 0.09f * cos_f(0.85 * pi * t);
        view.eye[2] = 2.0f;
        view.centre[0] = 0.35f;
        view.centre[1] = 0.0f;
        view.centre[2] = 4.0f;
    }
    // One full turn in all, 22.5 degrees by t = 4. It ends upright at t = 8 and holds there, as
    // progress is clamped.
    view.roll = 360.0f * f;
    view.near_plane = 0.03f;
    view.far_plane = 1000.0f;
    view.fov = 50.0f;
    return view;
}

camera tunnel_camera(float t, int variant) { return tunnel_camera_retrying(t, variant, 8); }

float tunnel_fog_end(float t) { return 16.0f - 6.0f * tunnel_progress(t); }

// The cube of progress is (t/8)^12, so the lead of 2 lasts until late: t = 4 gives about 8.0, t =
// 8 gives 12. Losing it stops the tube near t = 7.5 and runs it backwards until t = 8, after which
// it moves on at 1.5 per unit.
float tunnel_tube_time(float t) {
    const float f = tunnel_progress(t);
    return 1.5f * t + 2.0f * (1.0f - f * f * f);
}

void rewrite_tube(float tube_time, const float* rest_positions, const float* rest_texcoords, float* positions,
                  float* texcoords) {
    // Only the fraction is kept, so coordinates stay small; the step of one whole repeat does not
    // show on a repeating texture.
    const float scroll = float(std::fmod(double(tube_time), 1.0));
    for (int i = 0; i < tube_ring_count; i++) {
        // Dividing by 32 for 33 rings gives the last ring the same offset as the first, a full
        // turn later, so the tube's ends line up.
        const double phase = pi * double(tube_time) + 2.0 * pi * double(i) / 32.0;
        const float dx = 0.375f * sin_f(phase), dz = 0.375f * cos_f(phase);
        for (int k = 0; k < tube_ring_count; k++) {
            // Ring i, vertex k, three floats each: ring 1, vertex 2 starts at 105. Reading from
            // the rest arrays keeps the twist from building up over frames.
            const int v = 3 * (tube_ring_count * i + k);
            positions[v] = 1.75f * rest_positions[v] + dx;
            positions[v + 1] = rest_positions[v + 1];
            positions[v + 2] = 1.75f * rest_positions[v + 2] + dz;
            texcoords[v] = rest_texcoords[v];
            texcoords[v + 1] = 2.0f * rest_texcoords[v + 1] - scroll;
            texcoords[v + 2] = rest_texcoords[v + 2];
        }
    }
}

// The pose follows from i and t alone with no state between frames, so any time can be drawn
// directly.
tunnel_debris_pose debris_piece(int i, float t, const float eye[3], const float drift[3], const float box[3],
                                float size) {
    const float fi = float(i);
    const float s0 = 1.55f + 0.45f * cos_f(0.04167f * fi + 0.3f * t);
    tunnel_debris_pose pose;
    // Spin also feeds the size through s1, so changing it alters both the turning and the scale.
    pose.spin = 0.55f + 0.45f * sin_f(12.953f * t + 0.131f * fi) + (0.9f + 0.4f * sin_f(0.1323f * fi)) * 0.1f * t;
    const float s1 = 0.1f * s0 * (0.5f + 0.5f * cos_f(1.32f * (0.55f + 0.45f * sin_f(0.375f * fi))) + pose.spin);
    // Dividing by the box lets every axis wrap at 20; multiplying by box below undoes it. The
    // drift therefore moves a piece by drift / 2 per time unit whatever the box: -13 gives -6.5.
    const float raw[3] = {
        20.0f * (sin_f(0.3532f * fi + 0.03f * (0.653f * fi + t)) + 0.05f * t * drift[0]) / (2.0f * box[0]),
        20.0f * (cos_f(0.1532f * fi + 0.03f * (0.418f * fi + t)) + 0.05f * t * drift[1]) / (2.0f * box[1]),
        20.0f * (0.05f * t * drift[2] - sin_f(0.2789f * fi + 0.03f * (0.737f * fi + t))) / (2.0f * box[2]),
    };
    float along = 0.0f, drift_length = 0.0f, reach = 0.0f;
    for (int a = 0; a < 3; a++) {
        // fmod keeps the sign of its argument: without the fold a piece far behind the eye (late t) would sit
        // outside the box instead of re-entering it.
        float wrapped = float(std::fmod(double(raw[a] - eye[a] + 1000.0f), 20.0));
        if (wrapped < 0.0f)
            wrapped += 20.0f;
        pose.offset[a] = (wrapped - 10.0f) * box[a];
        pose.position[a] = eye[a] + pose.offset[a];
        along += pose.offset[a] * drift[a];
        drift_length += drift[a] * drift[a];
        reach += pose.offset[a] * pose.offset[a];
    }
    // Shrinks a piece with its squared distance from the eye. In the tunnel's box that distance
    // squared is at most 8.25, which takes off under 1 %.
    float e = 0.3333f * reach / 400.0f;
    e = e > 1.0f ? 1.0f : e;
    drift_length = std::sqrt(drift_length);
    // The part of the offset along the drift, over 10, thins the piece towards nothing at 10 units
    // away. Without a drift there is no direction to measure, and the test avoids dividing by
    // zero.
    const float thin = drift_length > 0.0f ? 1.0f - std::fabs(along) / (drift_length * 10.0f) : 1.0f;
    pose.scale = (1.0f - e) * thin * 0.2f * size * s1;
    return pose;
}

void draw_debris_field(float t, const camera& /*view*/, const float eye[3], const float* /*centre*/,
                       const float drift[3], const float box[3], float size) {
    bind_texture_stages(metal_texture_a, 0, metal_texture_b, 0, metal_texture_a, 0, metal_texture_b, TEX_GEN_SPHERE,
                        STAGE_DOT3, STAGE_ADD_SIGNED, STAGE_MODULATE);
    const mesh_record* shapes[3] = {debris_mesh_1, debris_mesh_2, debris_mesh_3};
    auto* poses = static_cast<tunnel_debris_pose*>(tempmalloc(debris_piece_count * sizeof(tunnel_debris_pose)));
    for (int i = 0; i < debris_piece_count; i++)
        poses[i] = debris_piece(i, t, eye, drift, box, size);
    for (int i = 0; i < debris_piece_count; i++) {
        const tunnel_debris_pose& pose = poses[i];
        glPushMatrix();
        glTranslatef(pose.position[0], pose.position[1], pose.position[2]);
        // The axis x stays within -1.0..-0.6, so the axis is never zero; glRotatef normalises its
        // length. Piece 0 turns about (-1.0, 0.15, -0.33).
        glRotatef(90.0f * t * pose.spin, float(i % 5 - 10) * 0.1f, float(3 - (i + 2) % 6) * 0.15f,
                  float((i + 7) % 6 - 12) * 0.03f);
        glScalef(pose.scale, pose.scale, pose.scale);
        draw_mesh_list(shapes[i % 3], 0);
        glPopMatrix();
    }
    tmpfree(poses);
}

// Has to run before draw_tube_copies in a frame, because the copies draw the compiled list and not
// the arrays.
void update_tube(float t) {
    mesh_record* tube = tube_mesh;
    rewrite_tube(tunnel_tube_time(t), tube_rest_positions, tube_rest_texcoords, tube->positions, tube->texcoords);
    compile_mesh_arrays(tube->display_list, tube->positions, tube->normals, tube->texcoords, tube->colours,
                        tube->indices, tube->vertex_count, tube->triangle_count);
}

void draw_tube_copies(float t, const camera& view, float brightness) {
    for (int c = 0; c < 5; c++) {
        glPushMatrix();
        // Vertices meet these calls from the last upwards: the tube's y axis is laid along z,
        // shifted, rolled, then squashed. The squash shrinks the spacing too, so the copies sit at
        // z = -4.8, 4.8, 14.4, 24 and 33.6.
        glScalef(1.0f, 1.0f, 0.3f);
        glRotatef(90.0f * t, 0.0f, 0.0f, 1.0f);
        glTranslatef(0.0f, 0.0f, float(32 * c - 16));
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
        glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
        // The matrices are taken from the GL state at this point, so this must follow the copy's
        // own transforms.
        shader_set_state_matrix_parameter(cg_vs_suoli_modelViewProj, SHADER_MATRIX_MODELVIEW_PROJECTION);
        shader_set_state_matrix_parameter(cg_vs_suoli_textureMatrix, SHADER_MATRIX_TEXTURE);
        shader_set_state_matrix_parameter(cg_vs_suoli_modelViewIT, SHADER_MATRIX_MODELVIEW);
        shader_set_texture_parameter(cg_ps_suoli_texture1, tube_colour_texture->gl_name);
        shader_set_texture_parameter(cg_ps_suoli_normal1, tube_normal_map->gl_name);
        shader_enable_texture_parameter(cg_ps_suoli_texture1);
        shader_enable_texture_parameter(cg_ps_suoli_normal1);
        shader_set_parameter_3f(cg_vs_suoli_camera, view.eye[0], view.eye[1], view.eye[2]);
        shader_set_parameter_3f(cg_ps_suoli_light1, tunnel_light1[0], tunnel_light1[1], tunnel_light1[2]);
        shader_set_parameter_1f(cg_ps_suoli_bri, brightness);
        shader_bind_program(cg_vs_suoli);
        shader_bind_program(cg_ps_suoli);
        shader_enable_profile(cg_vertex_profile);
        shader_enable_profile(cg_fragment_profile);
        // The camera is inside the tube, so front faces are culled and the inner side is drawn.
        draw_mesh_list(tube_mesh, RS_CULL_FRONT);
        // Turned off again so that later fixed-function drawing does not run through the wall
        // programs.
        shader_disable_profile(cg_vertex_profile);
        shader_disable_profile(cg_fragment_profile);
        glPopMatrix();
    }
    // Later passes of the frame bind their own textures, but must not find 2D texturing left on.
    shader_disable_texture_parameter(cg_ps_suoli_texture1);
    shader_disable_texture_parameter(cg_ps_suoli_normal1);
}

void draw_tunnel_scene(float t, int variant, float brightness) {
    const camera view = tunnel_camera(t, variant);
    static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    draw_solid_fullscreen(white, 0);
    static const float fog_colour[4] = {0.5f, 0.7f, 1.0f, 1.0f};
    enable_linear_fog(fog_colour, 0.0f, tunnel_fog_end(t));
    set_camera(view);
    static const float drift[3] = {0.0f, 0.0f, -13.0f};
    // Pieces stay within 1 unit of the eye in x and y and 2.5 in z.
    static const float box[3] = {0.1f, 0.1f, 0.25f};
    draw_debris_field(t, view, view.eye, view.centre, drift, box, 1.5f);
    // The debris leaves several texture stages bound, which are cleared before the wall programs
    // bind their own.
    disable_texture_units();
    // The tint pulses every 1.6 units, each channel at its own phase and depth; blue swings
    // widest, 0.6 to 1.4.
    const double w = 1.25 * pi * double(t);
    glColor3f(1.0f + 0.25f * sin_f(w + 0.333), 1.0f + 0.15f * sin_f(w + 0.666), 1.0f + 0.4f * sin_f(w));
    update_tube(t);
    draw_tube_copies(t, view, brightness);
}
