// timeline.cpp -- the timeline director
#include "timeline/timeline.h"

#include "assets/sync_table.h"
#include "music/music.h"
#include "particles/tunnel.h"
#include "render/cg_registry.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/procedural.h"
#include "resources/texture.h"
#include "core/errors.h"
#include "core/screen.h"
#include "timeline/clock_scene.h"
#include "timeline/field_scene.h"
#include "timeline/glow.h"
#include "timeline/layers.h"

#include <cmath>

float sync_selector;
frame_record last_frame;

const char* const timeline_pass_names[timeline_pass_count] = {
    "ring1", "echo", "echo_simple", "text", "overlay", "hue", "uv", "strong_view", "line", "view", "ring2",
    "overbright", "glow", "title", "end"};
const char* const scene_names[4] = {"clock", "field", "tunnel", "layers"};

static constexpr uint32_t layer_add = RS_BLEND_ADD | RS_NO_DEPTH | RS_NO_CULL;              // 0x540
static constexpr uint32_t layer_subtract = RS_BLEND_SUBTRACT_COLOR | RS_NO_DEPTH | RS_NO_CULL;   // 0x940

// ---- drive values ----

float sample_sync(float t, int column) {
    const double row = (double(t) * 16.0 / double(music_bpm != 0.0f ? music_bpm : 146.0f)) * 60000.0 / 40.0;
    const float f = float(std::fmod(row, 1.0));
    // Far outside the int range the row is pinned first, so the conversion stays defined.
    const double pinned = !(row >= -1.0) ? -1.0 : (row > double(sync_table_rows) ? double(sync_table_rows) : row);
    const int n = int(std::floor(pinned));
    const int last = sync_table_rows - 1;
    const int r0 = n < 0 ? 0 : (n > last ? last : n);
    const int r1 = n + 1 < 0 ? 0 : (n + 1 > last ? last : n + 1);
    return (1.0f - f) * sync_table[r0][column] + f * sync_table[r1][column];
}

float title_fade(float t) {
    float f = 1.0f;
    if (t < 0.5f)
        f = 2.0f * t;
    if (t >= 2.25f && t < 2.75f)
        f = 1.0f - 2.0f * (t - 2.25f);
    if (t >= 2.75f && t < 3.0f)
        f = 4.0f * (t - 2.75f);
    if (f < 0.0f)
        f = 0.0f;
    return f * f;
}

float bass_energy(const float* bands) {
    return 0.125f * bands[0] + 0.125f * bands[1] + 0.25f * bands[2] + 2.0f * bands[3];
}

float intensity(float energy, float fade) {
    const float a = 0.025f * energy + fade;
    return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
}

float glow_level(const float* bands) {
    const float b = (0.5f * bands[0] + bands[1]) * 0.25f;
    return b * b > 0.15f ? 0.15f : b * b;
}

// ---- the schedule ----

bool clock_flash(float t) {
    const bool beat = (int(4.0f * t) & 15) == 0 || int(12.0f * t) % 32 == 7;
    return beat && t >= 0.5f && !(t >= 3.0f && t < 3.5f) && !(t >= 11.0f && t < 11.5f);
}

scene_choice choose_scene(float t, float selector) {
    scene_choice choice{};
    choice.tunnel_flag = 1;
    if (clock_flash(t)) {
        choice.kind = SCENE_CLOCK;
        return choice;
    }
    const int n = int(t);
    if (n % 3 == 0 || t < 2.0f || (t >= 5.68f && t < 6.0f)) {
        choice.kind = SCENE_FIELD;
        const float s = selector;
        float w = 0.0f;
        bool late = false;
        if (s < 3.0f) {
        } else if (s < 5.0f) {
            w = (s - 3.0f) / 2.0f;
            w *= w;
        } else if (s < 7.0f) {
            w = 1.0f - (s - 5.0f) / 2.0f;
            w *= w;
            late = true;
        } else {
            late = true;   // S >= 7, or not a number
        }
        choice.flash_weight = w;
        choice.field_args[0] = late ? 1.125f * t - 0.75f : t;
        choice.field_args[1] = late ? 1.125f * t - 3.0f : t - 1.5f;
        choice.field_args[2] = 1.0f - 0.75f * w;
    } else if (n % 3 == 1) {
        choice.kind = SCENE_TUNNEL;
        if (t >= 9.0f && t <= 11.0f)
            choice.tunnel_flag = int(16.0f * t) % 2;
    } else {
        choice.kind = SCENE_LAYERS;
    }
    return choice;
}

static bool in(float t, float from, float to) { return t >= from && t < to; }

static bool ring_excluded(float t) {
    return in(t, 7.0f, 7.05f) || in(t, 7.25f, 7.75f) || in(t, 10.25f, 10.5f) || in(t, 11.2f, 11.5f) ||
           (t > 11.6125f && t < 11.95f);
}

bool ring_pass_1_on(float t) { return (in(t, 4.0f, 5.5f) || in(t, 7.0f, 13.0f)) && !ring_excluded(t); }

bool ring_pass_2_on(float t, const float* bands) {
    return (in(t, 9.5f, 10.0f) || (t >= 11.5f && 2.0f * (bands[0] + bands[1]) > 0.5f)) && !ring_excluded(t);
}

bool text_flash_on(float t) {
    return in(t, 2.5f, 3.0f) || in(t, 9.75f, 9.8f) || (t > 10.35f && t < 10.475f) || (t > 11.3f && t < 11.475f) ||
           (t > 12.3f && t < 12.5f);
}

bool hue_pass_on(float t) { return t >= 4.0f && int(4.0f * t) % 3 == 0; }

accent_pass choose_accent(float t, float energy) {
    if (in(t, 8.0f, 10.0f) && energy >= 1.5f)
        return ACCENT_UV;
    if ((in(t, 7.0f, 8.5f) || in(t, 10.0f, 13.25f)) && energy >= 3.1f)
        return ACCENT_STRONG_VIEW;
    if (int(8.0f * t) % 4 == 3 && ((energy >= 0.5f && energy < 1.5f) || energy >= 5.0f))
        return ACCENT_LINE;
    return ACCENT_NONE;
}

bool overbright_on(float t) { return in(t, 9.0f, 10.0f); }

bool title_or_end_on(float t) { return t < 0.7f || t > 13.75f; }

// ---- passes ----

static int skipped_before_pass;

static void note_pass(timeline_pass pass) {
    last_frame.skipped[last_frame.pass_count] = false;
    last_frame.passes[last_frame.pass_count++] = pass;
    skipped_before_pass = skipped_layers;
}

// Marks the pass just noted as skipped when all of its layers were left out.
static void note_layers_skipped(int layers) {
    if (skipped_layers - skipped_before_pass == layers)
        last_frame.skipped[last_frame.pass_count - 1] = true;
}

static float wave(double x) { return float(std::sin(x)); }

static void ring_pass(float t, float strength, float low_band) {
    const float k = strength;
    camera view = make_default_camera(1.0f);
    view.eye[0] = 0.0f;
    view.eye[1] = 0.0f;
    view.eye[2] = -3.0f;
    view.near_plane = 0.01f;
    view.far_plane = 20.0f;
    view.fov = 60.0f + 20.0f * wave(0.5 * M_PI * double(t)) + k;
    view.roll = 2.0f * k * k;
    set_camera(view);
    bind_texture_pair(stone_texture, 0, suolib_texture, TEX_GEN_SPHERE, STAGE_ADD_SIGNED);
    glPushMatrix();
    glRotatef(720.0f * t - 4.0f * k, 0, 0, 1);
    glScalef(2.0f - 0.9f * low_band, 2.0f - 0.9f * low_band, 2.0f);
    draw_mesh_list(ring_mesh, RS_NO_DEPTH);
    glPopMatrix();
    glPushMatrix();
    glRotatef(180.0f, 1, 0, 0);
    glRotatef(540.0f * t - 4.0f * k, 0, 0, 1);
    glScalef(2.0f + 0.9f * low_band, 2.0f + 0.9f * low_band, 2.0f);
    draw_mesh_list(ring_mesh, RS_NO_DEPTH);
    glPopMatrix();
}

struct picture_program {
    const int* program;
    const int *texture, *bri, *intensity, *xmul, *ymul;
};
static const picture_program view_program = {&cg_ps_mondeview, &cg_ps_mondeview_texture, &cg_ps_mondeview_bri,
                                             &cg_ps_mondeview_intensity, &cg_ps_mondeview_xmul,
                                             &cg_ps_mondeview_ymul};
static const picture_program line_program = {&cg_ps_leissi, &cg_ps_leissi_texture, &cg_ps_leissi_bri,
                                             &cg_ps_leissi_intensity, &cg_ps_leissi_xmul, &cg_ps_leissi_ymul};
static const picture_program overbright_program = {&cg_ps_overbright, &cg_ps_overbright_texture,
                                                   &cg_ps_overbright_bri, &cg_ps_overbright_intensity,
                                                   &cg_ps_overbright_xmul, &cg_ps_overbright_ymul};

// The view program split in two: the frame's exposure worked out in a one-pixel pass and read back by the
// picture pass, instead of twelve reads for it in every pixel.
static struct {
    bool ready;
    int exposure_program, exposure_texture, exposure_xmul, exposure_ymul;
    int program, texture, bri, intensity, xmul, ymul, exposure;
    picture_program view;
    texture_record* exposure_target;   // 1 x 1
} split_view;

// Draws into second_target's texture, for a pass that would otherwise be drawn and copied there; 0 without
// framebuffer objects.
static GLuint second_target_framebuffer;

void prepare_timeline_programs() {
    static bool prepared;
    if (prepared)
        return;
    prepared = true;
    prepare_glow_programs(glow_pyramid);
    if (glow_pyramid->count > 1)
        prepare_glow_framebuffers(glow_pyramid, &spare_glow_chain->levels[1]);
    second_target_framebuffer = make_texture_framebuffer(second_target);
    auto& v = split_view;
    v.exposure_program = shader_create_program("data/cg/ps_mondeview.cg", cg_fragment_profile,
                                               "#define EXPOSURE_PASS\n");
    v.program = shader_create_program("data/cg/ps_mondeview.cg", cg_fragment_profile, "#define READ_EXPOSURE\n");
    v.ready = v.exposure_program && v.program;
    if (!v.ready) {
        show_warning(shader_last_error());
        return;
    }
    v.exposure_texture = required_parameter(v.exposure_program, "texture", &v.ready);
    v.exposure_xmul = required_parameter(v.exposure_program, "xmul", &v.ready);
    v.exposure_ymul = required_parameter(v.exposure_program, "ymul", &v.ready);
    v.texture = required_parameter(v.program, "texture", &v.ready);
    v.bri = required_parameter(v.program, "bri", &v.ready);
    v.intensity = required_parameter(v.program, "intensity", &v.ready);
    v.xmul = required_parameter(v.program, "xmul", &v.ready);
    v.ymul = required_parameter(v.program, "ymul", &v.ready);
    v.exposure = required_parameter(v.program, "exposure_texture", &v.ready);
    v.view = {&v.program, &v.texture, &v.bri, &v.intensity, &v.xmul, &v.ymul};
    v.exposure_target = create_texture_record(1, 1, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
    const uint8_t black[4] = {0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

static float picture_xmul() { return float(screen_picture_rect().width) / float(copy_width); }
static float picture_ymul() { return float(screen_height) / float(copy_height); }

// Into the frame buffer's first pixel, which the picture pass then covers, and from there into its texture.
static void exposure_pass() {
    push_render_state();
    set_overlay_state(0);
    glViewport(0, 0, 1, 1);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(main_target->scale_s, main_target->scale_t, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    shader_set_parameter_1f(split_view.exposure_xmul, picture_xmul());
    shader_set_parameter_1f(split_view.exposure_ymul, picture_ymul());
    shader_set_texture_parameter(split_view.exposure_texture, main_target->gl_name);
    shader_bind_program(split_view.exposure_program);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(split_view.exposure_texture);
    glRectf(-1, -1, 1, 1);
    shader_disable_texture_parameter(split_view.exposure_texture);
    shader_disable_profile(cg_fragment_profile);
    glBindTexture(GL_TEXTURE_2D, split_view.exposure_target->gl_name);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1);
    pop_render_state();
}

// The program's output replaces the picture, or with a framebuffer given goes there instead.
static void shader_pass(const picture_program& program, float bri, float strength, GLuint framebuffer = 0) {
    copy_frame_to_texture(main_target);
    const bool split = &program == &view_program && split_view.ready && fast_paths_enabled;
    if (split) {
        exposure_pass();
        shader_set_texture_parameter(split_view.exposure, split_view.exposure_target->gl_name);
    }
    const picture_program& p = split ? split_view.view : program;
    shader_set_parameter_1f(*p.bri, bri);
    shader_set_parameter_1f(*p.intensity, strength);
    shader_set_parameter_1f(*p.xmul, picture_xmul());
    shader_set_parameter_1f(*p.ymul, picture_ymul());
    shader_set_texture_parameter(*p.texture, main_target->gl_name);
    shader_bind_program(*p.program);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(*p.texture);
    if (split)
        shader_enable_texture_parameter(split_view.exposure);
    if (framebuffer)
        ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    draw_texture_layer(main_target, 0, 0, 1, 1, 1, 0, bri, RS_NO_DEPTH | RS_NO_CULL);
    if (framebuffer)
        ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    if (split)
        shader_disable_texture_parameter(split_view.exposure);
    shader_disable_texture_parameter(*p.texture);
    shader_disable_profile(cg_fragment_profile);
}

// Copy, overlay state and the copy's texture matrix: the start of the hue and UV passes.
static void begin_copy_pass() {
    copy_frame_to_texture(main_target);
    push_render_state();
    set_overlay_state(0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(main_target->scale_s, main_target->scale_t, 1.0f);
    glMatrixMode(GL_MODELVIEW);
}

static void hue_pass(float t) {
    begin_copy_pass();
    shader_set_state_matrix_parameter(cg_vs_test_modelViewProj, SHADER_MATRIX_MODELVIEW_PROJECTION);
    shader_set_state_matrix_parameter(cg_vs_test_textureMatrix, SHADER_MATRIX_TEXTURE);
    shader_set_state_matrix_parameter(cg_vs_test_modelViewIT, SHADER_MATRIX_MODELVIEW);
    shader_set_texture_parameter(cg_ps_blur_texture, main_target->gl_name);
    shader_bind_program(cg_vs_test);
    shader_enable_profile(cg_vertex_profile);
    shader_bind_program(cg_ps_hueRotate);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(cg_ps_blur_texture);
    shader_set_parameter_1f(cg_ps_hueRotate_hue, wave(0.525 * M_PI * double(t)) * 0.5f + 0.5f);
    shader_set_parameter_1f(cg_ps_hueRotate_useDepth, 1.0f);
    draw_fullscreen_quad();
    shader_disable_texture_parameter(cg_ps_blur_texture);
    shader_disable_profile(cg_vertex_profile);
    shader_disable_profile(cg_fragment_profile);
    pop_render_state();
}

static void uv_pass(float t, float energy) {
    shader_set_parameter_1f(cg_ps_uv_strength, std::fabs(wave(M_PI * double(t) + 0.2 * double(energy))));
    shader_set_parameter_1f(cg_ps_uv_nuke, (1.0f - float(std::fmod(16.0 * double(t), 1.0))) * energy);
    begin_copy_pass();
    shader_set_texture_parameter(cg_ps_uv_texture, main_target->gl_name);
    shader_bind_program(cg_ps_uv);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(cg_ps_uv_texture);
    draw_fullscreen_quad();
    shader_disable_texture_parameter(cg_ps_uv_texture);
    shader_disable_profile(cg_fragment_profile);
    pop_render_state();
}

static void texture_layers(float t, float a, float energy) {
    const double tau = M_PI * double(t);
    const float w = 0.45f * wave(std::sin(0.45378 * tau) * std::sin(M_PI * tau) + 0.865 * tau);
    static const texture_record* const* const textures[4] = {&suolib2_texture, &noise1_texture, &suolib_texture,
                                                             &suolib2_texture};
    // The first layer multiplies the cleared, black frame: with the fast paths it is left out.
    for (int i = fast_paths_enabled ? 1 : 0; i < 4; i++) {
        const float s6 = wave(std::sin(std::sin(0.119763 * tau) * 0.5 * tau) + 0.5444 * i + 1.01989 * tau);
        const uint32_t flags = (i & 1) ? RS_BLEND_ALPHA | RS_NO_DEPTH | RS_NO_CULL
                                       : RS_BLEND_MULTIPLY | RS_NO_DEPTH | RS_NO_CULL;
        draw_texture_layer(*textures[i], 0, 0, 1, 1.4f - 0.35f * a + w, 1.4f - 0.25f * a - w,
                           31.4159265358969f * s6, 4.0f * a * energy, flags);
    }
}

// picture_copy: a target holding the picture as it is now, or null.
static void glow_and_shift(float t, float glow, const texture_record* picture_copy) {
    const float b = 5.0f * glow;
    float tint[4] = {0.95f + 0.5f * b, 0.85f + 0.3f * b, 0.75f + 0.2f * b, 1.0f};
    for (int c = 0; c < 3; c++) {
        if (tint[c] > 1.0f)
            tint[c] = float(std::cos(double(16 + c) * M_PI * double(t))) * 0.5f + 0.5f;
    }
    build_glow_pyramid(glow_pyramid, 1, 4.0f, 8, tint, picture_copy);
    current_render_target = nullptr;
    const float taken = wave(2.0 * M_PI * double(t)) * 0.5f + 0.5f;
    const float subtract_colour[4] = {0.0f, taken, taken, taken}, add_colour[4] = {0.0f, 0.5f, 0.0f, 0.5f};
    if (composite_glow_with_shift(glow_pyramid, 0.5f * b, picture_copy, main_target, subtract_colour, second_target,
                                  add_colour))
        return;
    composite_glow_pyramid(glow_pyramid, 0.5f * b, RS_BLEND_ADD, picture_copy);
    draw_picture_layer(main_target, 0, 0, 1, 1, 1, 0, 0, 1, 1, taken, layer_subtract);
    draw_picture_layer(second_target, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0.5f, layer_add);
}

static void title_and_end(float t) {
    float p = t * 4.0f < 1.0f ? t * 4.0f : 1.0f;
    float q = 1.0f - 4.0f * t * t > 0.0f ? 1.0f - 4.0f * t * t : 0.0f;
    float r = 1.0f - 0.5f * t;
    if (t > 12.75f)
        p = q = r = 1.0f;
    const bool title = t < 1.0f;
    note_pass(title ? PASS_TITLE : PASS_END);
    const texture_record* image = title ? titlescreen_texture : end_texture;
    draw_picture_layer(image, 0, 0, 1, 1, -1, 0, 1, 1, 1, r, layer_subtract);
    draw_picture_layer(image, 0, 0, 1, 1, -1, 0, 1, 1, 1, r, layer_add);
    draw_picture_layer(image, 0, 0, 1, 1, -1, 0, 1, 1, 1, r * q * p, layer_add);
    note_layers_skipped(3);
}

void run_timeline_frame() {
    const float t = get_demo_time();
    update_spectrum();
    reset_frame_state(no_fill_colour);
    current_render_target = main_target;

    float bands[4];
    for (int i = 0; i < 4; i++)
        bands[i] = spectrum ? spectrum[i] : 0.0f;
    float sync[4];
    for (int c = 0; c < 4; c++)
        sync[c] = sample_sync(t, c);
    sync_selector = sync[0] - sync[1] + sync[2] * sync[3];
    const float s = sync_selector;
    const float fade = title_fade(t);
    const float energy = bass_energy(bands);
    const float a = intensity(energy, fade);
    const float glow = glow_level(bands);
    glPushAttrib(0xFFFFF);

    const scene_choice scene = choose_scene(t, s);
    const float w = scene.flash_weight;
    last_frame = frame_record{t, s, energy, a, w, glow, {bands[0], bands[1], bands[2], bands[3]}, scene.kind, 0, {}, {}};
    switch (scene.kind) {
    case SCENE_CLOCK:
        draw_clock_scene(t, 1.0f);
        break;
    case SCENE_FIELD:
        draw_field_scene(scene.field_args[0], scene.field_args[1], scene.field_args[2] * energy);
        break;
    case SCENE_TUNNEL:
        draw_tunnel_scene(1.05f * t, scene.tunnel_flag, 0, 4.0f * a * energy);
        break;
    case SCENE_LAYERS:
        texture_layers(t, a, energy);
        break;
    }

    if (ring_pass_1_on(t)) {
        note_pass(PASS_RING1);
        ring_pass(t, (0.1f * t + 3.0f) * energy, bands[0]);
    }
    copy_frame_to_texture(main_target);
    if (s < 2.0f || s > 14.0f) {
        note_pass(PASS_ECHO);
        draw_frame_echo(a, t);
        note_layers_skipped(3);
    } else {
        note_pass(PASS_ECHO_SIMPLE);
        draw_frame_echo_simple(0.5f * a);
        note_layers_skipped(1);
    }
    if (text_flash_on(t)) {
        note_pass(PASS_TEXT);
        const float v = -float(std::fmod(0.25 * double(t) + 0.0125 * double(energy), 1.0));
        const float alpha = wave(43.0 * M_PI * double(t)) * 0.5f + 0.5f +
                            0.3f * float(std::cos(13.0 * M_PI * double(t)));
        draw_picture_layer(teksti_texture, 0, v, 1, 1, 0.25f, 0, 1, 1, 1, alpha, layer_add);
        note_layers_skipped(1);
    }
    note_pass(PASS_OVERLAY);
    draw_picture_layer(olay2_texture, 0, 0, 1, 1 - a, 1 - a, 0, 1, 1, 1, w, layer_add);
    draw_picture_layer(olay2_texture, 0, 0, 1, 1 - a, 1 - a, 0, w * w, w, 1, w, layer_add);
    note_layers_skipped(2);
    if (hue_pass_on(t)) {
        note_pass(PASS_HUE);
        hue_pass(t);
    }
    switch (choose_accent(t, energy)) {
    case ACCENT_UV:
        note_pass(PASS_UV);
        uv_pass(t, energy);
        break;
    case ACCENT_STRONG_VIEW: {
        note_pass(PASS_STRONG_VIEW);
        const double pi2 = M_PI * M_PI;
        const float strength = 2.75f + 1.75f * wave(0.95 * M_PI * double(t)) +
                               0.75f * wave(10.59 * pi2 * double(t) + std::sin(pi2 * double(t)) +
                                            std::cos(7.53 * M_PI * double(t)));
        shader_pass(view_program, a * a * a, strength);
        break;
    }
    case ACCENT_LINE:
        note_pass(PASS_LINE);
        shader_pass(line_program, a, 1.0f);
        break;
    case ACCENT_NONE:
        break;
    }
    note_pass(PASS_VIEW);
    const double pi3 = M_PI * M_PI * M_PI;
    const float view_strength = 2.75f + 1.75f * wave(1.25 * M_PI * double(t)) +
                                0.75f * wave(10.59 * M_PI * double(t) + std::sin(pi3 * double(t)) +
                                             std::cos(8.53 * M_PI * double(t)));
    const bool ring2 = ring_pass_2_on(t, bands), overbright = overbright_on(t), glow_on = t < 32.0f;
    // When only the glow follows, the view pass can go straight into second_target: the glow reads the picture
    // from there and its composite covers the frame buffer.
    const GLuint view_framebuffer =
        fast_paths_enabled && glow_on && !ring2 && !overbright ? second_target_framebuffer : 0;
    shader_pass(view_program, a * a * a, view_strength, view_framebuffer);
    if (!view_framebuffer)
        copy_frame_to_texture(second_target);
    // second_target keeps holding the picture unless a pass draws after its copy.
    const texture_record* picture_copy = second_target;
    if (ring2) {
        note_pass(PASS_RING2);
        ring_pass(t, energy, bands[0]);
        picture_copy = nullptr;
    }
    if (overbright) {
        note_pass(PASS_OVERBRIGHT);
        shader_pass(overbright_program, a, 1.0f);
        picture_copy = nullptr;
    }
    current_render_target = &glow_pyramid->levels[0];
    if (glow_on) {
        note_pass(PASS_GLOW);
        glow_and_shift(t, glow, picture_copy);
    }
    if (title_or_end_on(t))
        title_and_end(t);
    glPopAttrib();
}
