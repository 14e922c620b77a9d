// timeline.cpp -- the director's drawing: executes each frame's plan
#include "timeline/timeline.h"

#include "core/screen.h"
#include "render/cg_registry.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/half_layer.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/procedural.h"
#include "resources/texture.h"
#include "scenes/clock.h"
#include "scenes/collage.h"
#include "scenes/field.h"
#include "scenes/layers.h"
#include "scenes/tunnel.h"
#include "timeline/glow.h"

#include <cmath>

void (*plan_step_hook)(int step, int part);
static int executing_step;

static void mark_step(int step, int part) {
    if (plan_step_hook)
        plan_step_hook(step, part);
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
    const int* alpha_tested = nullptr;   // the view programs only: the alpha test emulated where it is off
};
static const picture_program view_program = {
    &cg_ps_mondeview,      &cg_ps_mondeview_texture, &cg_ps_mondeview_bri,         &cg_ps_mondeview_intensity,
    &cg_ps_mondeview_xmul, &cg_ps_mondeview_ymul,    &cg_ps_mondeview_alpha_tested};
static const picture_program line_program = {&cg_ps_leissi,           &cg_ps_leissi_texture, &cg_ps_leissi_bri,
                                             &cg_ps_leissi_intensity, &cg_ps_leissi_xmul,    &cg_ps_leissi_ymul};
static const picture_program overbright_program = {&cg_ps_overbright,      &cg_ps_overbright_texture,
                                                   &cg_ps_overbright_bri,  &cg_ps_overbright_intensity,
                                                   &cg_ps_overbright_xmul, &cg_ps_overbright_ymul};

// The view program split in two: the frame's exposure worked out in a two-pixel pass and read back by the
// picture pass, instead of twelve reads for it in every pixel.
static struct {
    bool ready;
    int exposure_program, exposure_texture, exposure_xmul, exposure_ymul;
    int program, texture, bri, intensity, xmul, ymul, alpha_tested, exposure;
    picture_program view;
    texture_record* exposure_target;   // 2 x 1
    GLuint exposure_framebuffer;       // draws into it
} split_view;

// Draws into second_target's texture, for a pass that would otherwise be drawn and copied there; 0 without
// framebuffer objects.
static GLuint second_target_framebuffer;

// The frame's render scale, and the program that scales its picture up to the output.
static float frame_scale = 1.0f;
static struct {
    bool ready;
    int program, picture, low, high;
} scale_up;

static void prepare_scale_up_program() {
    auto& p = scale_up;
    p.ready = (p.program = optional_fragment_program("data/cg/ps_scale_up.cg")) != 0;
    p.picture = required_parameter(p.program, "picture", &p.ready);
    p.low = required_parameter(p.program, "low", &p.ready);
    p.high = required_parameter(p.program, "high", &p.ready);
}

// Every target's scale factors and the screen's viewport shrink to the scale for one frame; nothing is reallocated.
static void apply_render_scale(float scale) {
    frame_scale = scale;
    for (texture_record* target : {main_target, second_target})
        scale_render_target(target, scale);
    for (render_target_chain* chain : {glow_pyramid, spare_glow_chain}) {
        for (int k = 0; k < chain->count; k++)
            scale_render_target(&chain->levels[k], scale);
    }
    scaled_screen = scale < 1.0f ? render_target_extent(main_target) : target_extent{};
}

// The picture, drawn in the screen's scaled corner, copied into glow level 0 (which nothing reads again before the
// next glow rebuilds it) and filtered up into the letterboxed picture over black bars.
static void scale_up_pass() {
    const auto& p = scale_up;
    texture_record* copy = &glow_pyramid->levels[0];
    copy_frame_to_texture(copy);
    const target_extent drawn = render_target_extent(copy);
    scaled_screen = {};
    current_render_target = nullptr;
    push_render_state();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    set_overlay_state(0);
    // Every texel goes up, whatever its alpha.
    glDisable(GL_ALPHA_TEST);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(float(drawn.width) / float(copy->width), float(drawn.height) / float(copy->height), 1.0f);
    glMatrixMode(GL_MODELVIEW);
    const float texel_s = 1.0f / float(copy->width), texel_t = 1.0f / float(copy->height);
    shader_set_texture_parameter(p.picture, copy->gl_name);
    shader_set_parameter_3f(p.low, 0.5f * texel_s, 0.5f * texel_t, 0.0f);
    shader_set_parameter_3f(p.high, (float(drawn.width) - 0.5f) * texel_s, (float(drawn.height) - 0.5f) * texel_t,
                            0.0f);
    glBindTexture(GL_TEXTURE_2D, copy->gl_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    draw_fullscreen_program(p.program, p.picture);
    pop_render_state();
}

static bool timeline_programs_prepared;

void prepare_timeline_programs() {
    if (timeline_programs_prepared)
        return;
    timeline_programs_prepared = true;
    prepare_glow_programs(glow_pyramid);
    prepare_echo_program();
    if (glow_pyramid->count > 1)
        prepare_glow_framebuffers(glow_pyramid, &spare_glow_chain->levels[1]);
    second_target_framebuffer = make_texture_framebuffer(second_target);
    prepare_half_layer(main_target);
    prepare_scale_up_program();
    auto& v = split_view;
    v.exposure_program = optional_fragment_program("data/cg/ps_mondeview.cg", "#define EXPOSURE_PASS\n");
    v.program =
        v.exposure_program ? optional_fragment_program("data/cg/ps_mondeview.cg", "#define READ_EXPOSURE\n") : 0;
    v.ready = v.exposure_program && v.program;
    if (!v.ready)
        return;
    v.exposure_texture = required_parameter(v.exposure_program, "texture", &v.ready);
    v.exposure_xmul = required_parameter(v.exposure_program, "xmul", &v.ready);
    v.exposure_ymul = required_parameter(v.exposure_program, "ymul", &v.ready);
    v.texture = required_parameter(v.program, "texture", &v.ready);
    v.bri = required_parameter(v.program, "bri", &v.ready);
    v.intensity = required_parameter(v.program, "intensity", &v.ready);
    v.xmul = required_parameter(v.program, "xmul", &v.ready);
    v.ymul = required_parameter(v.program, "ymul", &v.ready);
    v.alpha_tested = required_parameter(v.program, "alpha_tested", &v.ready);
    v.exposure = required_parameter(v.program, "exposure_texture", &v.ready);
    v.view = {&v.program, &v.texture, &v.bri, &v.intensity, &v.xmul, &v.ymul, &v.alpha_tested};
    v.exposure_target = create_texture_record(2, 1, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
    const uint8_t black[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    v.exposure_framebuffer = make_texture_framebuffer(v.exposure_target);
    v.ready = v.ready && v.exposure_framebuffer != 0;
}

// The render scale main_target's picture was copied at: a frame after the scale moved still reads the last frame's
// copy at the scale it was drawn at.
static float main_content_scale = 1.0f;

static void copy_frame_to_main_target() {
    copy_frame_to_texture(main_target);
    main_content_scale = frame_scale;
}

static float picture_xmul() { return main_target->scale_s; }
static float picture_ymul() { return float(screen_height) / float(copy_height) * frame_scale; }

// Straight into its texture, so no pixel of the frame is touched. Every byte of the gain counts: the alpha test is
// off.
static void exposure_pass() {
    push_render_state();
    set_overlay_state(0);
    glDisable(GL_ALPHA_TEST);
    ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, split_view.exposure_framebuffer);
    glViewport(0, 0, 2, 1);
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
    ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    pop_render_state();
}

// The program's output replaces the picture, or goes into second_target's texture. There the alpha test would
// leave a dropped pixel as the copy of the frame took it, so the program leaves the frame's own colour there.
static void shader_pass(const picture_program& program, const frame_plan& plan, const planned_pass& pass) {
    const float bri = pass.picture.bri, strength = pass.picture.strength;
    const bool into_second = pass.target == TARGET_SECOND;
    copy_frame_to_main_target();
    const bool split = pass.rules & RULE_EXPOSURE_SPLIT;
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
    if (p.alpha_tested)
        shader_set_parameter_1f(*p.alpha_tested, into_second && plan.alpha_tested ? 1.0f : 0.0f);
    shader_bind_program(*p.program);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(*p.texture);
    if (split)
        shader_enable_texture_parameter(split_view.exposure);
    if (into_second) {
        ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, second_target_framebuffer);
        set_alpha_test(false);
    }
    draw_texture_layer(main_target, 0, 0, 1, 1, 1, 0, bri, RS_NO_DEPTH | RS_NO_CULL);
    if (into_second) {
        ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        set_alpha_test(plan.alpha_tested);
    }
    if (split)
        shader_disable_texture_parameter(split_view.exposure);
    shader_disable_texture_parameter(*p.texture);
    shader_disable_profile(cg_fragment_profile);
}

// Copy, overlay state and the copy's texture matrix: the start of the hue and UV passes.
static void begin_copy_pass() {
    copy_frame_to_main_target();
    push_render_state();
    set_overlay_state(0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(main_target->scale_s, main_target->scale_t, 1.0f);
    glMatrixMode(GL_MODELVIEW);
}

static void hue_pass(float hue) {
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
    shader_set_parameter_1f(cg_ps_hueRotate_hue, hue);
    shader_set_parameter_1f(cg_ps_hueRotate_useDepth, 1.0f);
    draw_fullscreen_quad();
    shader_disable_texture_parameter(cg_ps_blur_texture);
    shader_disable_profile(cg_vertex_profile);
    shader_disable_profile(cg_fragment_profile);
    pop_render_state();
}

static void uv_pass(float strength, float nuke) {
    shader_set_parameter_1f(cg_ps_uv_strength, strength);
    shader_set_parameter_1f(cg_ps_uv_nuke, nuke);
    shader_set_parameter_1f(cg_ps_uv_reach, frame_scale);
    begin_copy_pass();
    shader_set_texture_parameter(cg_ps_uv_texture, main_target->gl_name);
    draw_fullscreen_program(cg_ps_uv, cg_ps_uv_texture);
    pop_render_state();
}

// GL_CURRENT_BIT to GL_SCISSOR_BIT: nothing a pass leaves behind reaches the next frame.
static constexpr GLbitfield every_group_but_multisample = 0xFFFFF;

static bool kept(const planned_pass& pass, int layer) { return pass.layers_kept >> layer & 1u; }

static void glow_pass(const frame_plan& plan, const planned_pass& pass) {
    const float start = pass.glow.start, taken = pass.glow.taken;
    const texture_record* level0_copy = pass.source == SOURCE_SECOND ? second_target : nullptr;
    build_glow_pyramid(glow_pyramid, glow_squaring_passes, glow_radius, glow_taps, pass.glow.tint,
                       {level0_copy, bool(pass.rules & RULE_LEVELS_INTO_TEXTURES),
                        bool(pass.rules & RULE_TAPS_IN_ONE_PASS), plan.alpha_tested});
    current_render_target = nullptr;
    mark_step(executing_step, 1);
    const float subtract_colour[4] = {0.0f, taken, taken, taken}, add_colour[4] = {0.0f, 0.5f, 0.0f, 0.5f};
    if (pass.rules & RULE_FUSED_COMPOSITE) {
        composite_glow_with_shift(glow_pyramid, start, level0_copy, main_target, subtract_colour, second_target,
                                  add_colour, plan.alpha_tested);
        return;
    }
    composite_glow_pyramid(glow_pyramid, start, RS_BLEND_ADD, level0_copy);
    if (kept(pass, 0))
        draw_picture_layer(main_target, 0, 0, 1, 1, 1, 0, 0, 1, 1, taken, layer_subtract);
    if (kept(pass, 1))
        draw_picture_layer(second_target, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0.5f, layer_add);
}

static void title_or_end_pass(const planned_pass& pass) {
    const float p = pass.title.p, q = pass.title.q, r = pass.title.r;
    const texture_record* image = pass.pass == PASS_TITLE ? titlescreen_texture : end_texture;
    if (kept(pass, 0))
        draw_picture_layer(image, 0, 0, 1, 1, -1, 0, 1, 1, 1, r, layer_subtract);
    if (kept(pass, 1))
        draw_picture_layer(image, 0, 0, 1, 1, -1, 0, 1, 1, 1, r, layer_add);
    if (kept(pass, 2))
        draw_picture_layer(image, 0, 0, 1, 1, -1, 0, 1, 1, 1, r * q * p, layer_add);
}

static void draw_scene(const frame_plan& plan) {
    const float t = plan.t, a = plan.intensity, energy = plan.energy;
    const scene_choice& scene = plan.scene;
    switch (scene.kind) {
    case SCENE_CLOCK:
        draw_clock_scene(t, 1.0f, plan.input.clock_seconds);
        break;
    case SCENE_FIELD:
        draw_field_scene(scene.field_args.animation_time, scene.field_args.event_time, plan.particle_light,
                         {bool(plan.scene_rules & RULE_EARLY_FILL), bool(plan.scene_rules & RULE_SKY_BEHIND_FLOOR),
                          bool(plan.scene_rules & RULE_PARTICLE_DEPTH_UNWRITTEN),
                          bool(plan.scene_rules & RULE_HALF_RES_PARTICLES)});
        break;
    case SCENE_TUNNEL:
        draw_tunnel_scene(1.05f * t, scene.tunnel_flag, 4.0f * a * energy);
        break;
    case SCENE_LAYERS:
        draw_collage_scene(t, a, energy, !(plan.scene_rules & RULE_FIRST_LAYER_LEFT_OUT));
        break;
    }
}

static void execute_pass(const frame_plan& plan, const planned_pass& pass) {
    switch (pass.pass) {
    case PASS_RING1:
    case PASS_RING2:
        ring_pass(plan.t, pass.ring.strength, pass.ring.low_band);
        break;
    case PASS_ECHO:
        copy_frame_to_main_target();
        if (pass.rules & RULE_ECHO_IN_ONE_PASS)
            draw_frame_echo_in_one_pass(pass.echo.intensity, pass.echo.t, plan.alpha_tested);
        else
            draw_frame_echo(pass.echo.intensity, pass.echo.t, pass.layers_kept);
        break;
    case PASS_ECHO_SIMPLE:
        copy_frame_to_main_target();
        if (kept(pass, 0))
            draw_frame_echo_simple(pass.echo_simple.weight);
        break;
    case PASS_TEXT:
        if (kept(pass, 0))
            draw_picture_layer(teksti_texture, 0, pass.text.scroll, 1, 1, 0.25f, 0, 1, 1, 1, pass.text.alpha,
                               layer_add);
        break;
    case PASS_OVERLAY: {
        const float shrink = pass.overlay.shrink, w = pass.overlay.flash_weight;
        if (kept(pass, 0))
            draw_picture_layer(olay2_texture, 0, 0, 1, shrink, shrink, 0, 1, 1, 1, w, layer_add);
        if (kept(pass, 1))
            draw_picture_layer(olay2_texture, 0, 0, 1, shrink, shrink, 0, w * w, w, 1, w, layer_add);
        break;
    }
    case PASS_HUE:
        hue_pass(pass.hue.hue);
        break;
    case PASS_UV:
        uv_pass(pass.uv.strength, pass.uv.nuke);
        break;
    case PASS_STRONG_VIEW:
    case PASS_VIEW:
        shader_pass(view_program, plan, pass);
        if (pass.pass == PASS_VIEW && pass.target != TARGET_SECOND)
            copy_frame_to_texture(second_target);
        break;
    case PASS_LINE:
        shader_pass(line_program, plan, pass);
        break;
    case PASS_OVERBRIGHT:
        shader_set_parameter_1f(cg_ps_overbright_reach, frame_scale);
        shader_pass(overbright_program, plan, pass);
        break;
    case PASS_GLOW:
        glow_pass(plan, pass);
        break;
    case PASS_SCALE_UP:
        scale_up_pass();
        break;
    case PASS_TITLE:
    case PASS_END:
        title_or_end_pass(pass);
        break;
    case timeline_pass_count:
        break;
    }
}

plan_resources timeline_resources() {
    plan_resources r{};
    r.rules_on = shortcuts_enabled();
    r.rules_off = shortcuts_turned_off();
    r.second_target_framebuffer = second_target_framebuffer != 0;
    r.glow_level_framebuffers = glow_framebuffers_ready(glow_pyramid);
    r.split_view_program = split_view.ready;
    r.fused_composite_program = glow_composite_ready(glow_pyramid);
    r.glow_taps_program = glow_taps_program_ready() && glow_taps_fit_one_pass(glow_taps, glow_squaring_passes);
    r.echo_program = echo_program_ready();
    const texture_record& level0 = glow_pyramid->levels[0];
    r.second_target_fits_level0 = second_target->width == level0.width && second_target->height == level0.height &&
                                  second_target->scale_s == level0.scale_s && second_target->scale_t == level0.scale_t;
    r.half_res_layer = half_layer_ready();
    r.scale_up_program = scale_up.ready;
    r.glow_levels = glow_pyramid->count;
    r.main_share = render_target_share(main_target);
    r.second_share = render_target_share(second_target);
    for (int k = 0; k < glow_pyramid->count; k++)
        r.glow_shares[k] = render_target_share(&glow_pyramid->levels[k]);
    return r;
}

void execute_frame_plan(const frame_plan& plan) {
    reset_frame_state(no_fill_colour);
    apply_render_scale(plan.render_scale);
    current_render_target = main_target;
    glPushAttrib(every_group_but_multisample);
    executing_step = plan_step_scene;
    mark_step(plan_step_scene, 0);
    // The scene draws into this frame's scaled area, and reads the last frame's copy (the floor's reflection, the
    // collage's feedback) at the scale that frame was drawn at; the passes copy this one's before they read it.
    texture_record scene_area = *main_target;
    current_render_target = &scene_area;
    scale_render_target(main_target, main_content_scale);
    draw_scene(plan);
    scale_render_target(main_target, frame_scale);
    current_render_target = main_target;
    set_alpha_test(plan.alpha_tested);
    for (int i = 0; i < plan.pass_count; i++) {
        const planned_pass& pass = plan.passes[i];
        if (pass.pass == PASS_GLOW)
            current_render_target = &glow_pyramid->levels[0];
        executing_step = i;
        mark_step(i, 0);
        execute_pass(plan, pass);
    }
    mark_step(plan_step_end, 0);
    glPopAttrib();
    // Between frames every target is as it was made, so what reads them there (the plan's counts) sees them whole.
    apply_render_scale(1.0f);
}

void run_timeline_frame(const director_input& input, frame_plan* plan) {
    *plan = plan_frame(input, timeline_resources());
    execute_frame_plan(*plan);
}

void forget_timeline_programs() {
    timeline_programs_prepared = false;
    delete split_view.exposure_target;   // its texture goes with the context
    split_view = {};
    scale_up = {};
    second_target_framebuffer = 0;
    frame_scale = main_content_scale = 1.0f;
    forget_glow_programs();
    forget_echo_program();
    forget_half_layer();
}
