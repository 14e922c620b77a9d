// timeline.cpp -- the director's drawing: executes each frame's plan
#include "timeline/timeline.h"

#include "core/numbers.h"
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
#include <iterator>

const step_observer* drawing_observer;

static void ring_pass(float t, float strength, float low_band) {
    const float k = strength;
    camera view = make_default_camera(1.0f);
    view.eye[0] = 0.0f;
    view.eye[1] = 0.0f;
    view.eye[2] = -3.0f;
    view.near_plane = 0.01f;
    view.far_plane = 20.0f;
    // The view angle swings between 40 and 80 degrees over four units of t, with strength widening
    // it: t = 1 and strength 0 give 80.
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
    // The half turn about x makes the second ring spin the other way on screen, and its scale
    // answers the low band in the opposite sense: at low_band 1 the first ring is scaled by 1.1
    // and this one by 2.9.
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
    const int* reach = nullptr;          // how far the program reads, in the picture's scale
};
static const picture_program view_program = {
    &cg_ps_mondeview,      &cg_ps_mondeview_texture, &cg_ps_mondeview_bri,         &cg_ps_mondeview_intensity,
    &cg_ps_mondeview_xmul, &cg_ps_mondeview_ymul,    &cg_ps_mondeview_alpha_tested};
static const picture_program line_program = {&cg_ps_leissi,           &cg_ps_leissi_texture, &cg_ps_leissi_bri,
                                             &cg_ps_leissi_intensity, &cg_ps_leissi_xmul,    &cg_ps_leissi_ymul};
static const picture_program overbright_program = {&cg_ps_overbright,
                                                   &cg_ps_overbright_texture,
                                                   &cg_ps_overbright_bri,
                                                   &cg_ps_overbright_intensity,
                                                   &cg_ps_overbright_xmul,
                                                   &cg_ps_overbright_ymul,
                                                   nullptr,
                                                   &cg_ps_overbright_reach};
static const picture_program* const picture_programs[] = {&view_program, &line_program, &overbright_program};

// The view program split in two: the frame's exposure worked out in a two-pixel pass and read back by the
// picture pass, instead of twelve reads for it in every pixel.
struct split_view_program {
    bool ready;
    int exposure_program, exposure_texture, exposure_xmul, exposure_ymul;
    int program, texture, bri, intensity, xmul, ymul, alpha_tested, exposure;
    picture_program view;
    texture_record* exposure_target;   // 2 x 1
    GLuint exposure_framebuffer;       // draws into it
};

// The program that scales a picture drawn at a reduced render scale up to the output.
struct scale_up_program {
    bool ready;
    int program, picture, low, high;
};

// What the shortcuts need beyond the loaded resources, made once the resources are loaded. Written by
// prepare_timeline_programs only; read by timeline_resources and the drawers.
static struct {
    bool prepared;
    split_view_program split_view;
    // Draws into second_target's texture, for a pass that would otherwise be drawn and copied there; 0 without
    // framebuffer objects.
    GLuint second_target_framebuffer;
    scale_up_program scale_up;
} shortcuts;

static void prepare_scale_up_program() {
    auto& p = shortcuts.scale_up;
    p.ready = prepare_shortcut_program(&p.program, "data/cg/ps_scale_up.cg", nullptr,
                                       {{&p.picture, "picture"}, {&p.low, "low"}, {&p.high, "high"}});
}

// The frame being drawn, and what main_target holds between frames. Written by the drawing only.
static struct {
    texture_record picture;        // main_target's picture at this frame's scale: the passes' viewport
    target_extent scaled_screen;   // the screen's corner the picture fills at that scale; 0 at full size
    // The render scale main_target's picture was last copied at, kept from each frame's plan for the next
    // frame's input.
    float main_content_scale = 1.0f;
} drawing;

// Every target's scale factors shrink to the scale for one frame; nothing is reallocated.
static void apply_render_scale(float scale) {
    for (texture_record* target : {main_target, second_target})
        scale_render_target(target, scale);
    for (render_target_chain* chain : {glow_pyramid, spare_glow_chain}) {
        for (int k = 0; k < chain->count; k++)
            scale_render_target(&chain->levels[k], scale);
    }
    drawing.picture = *main_target;
    drawing.scaled_screen = scale < 1.0f ? render_target_extent(main_target) : target_extent{};
}

void prepare_timeline_programs() {
    if (shortcuts.prepared)
        return;
    shortcuts.prepared = true;
    prepare_glow_programs(glow_pyramid);
    prepare_echo_program();
    if (glow_pyramid->count > 1)
        prepare_glow_framebuffers(glow_pyramid, &spare_glow_chain->levels[1]);
    shortcuts.second_target_framebuffer = make_texture_framebuffer(second_target);
    prepare_half_layer(main_target);
    prepare_scale_up_program();
    auto& v = shortcuts.split_view;
    const char* const view_source = "data/cg/ps_mondeview.cg";
    const bool exposure = prepare_shortcut_program(
        &v.exposure_program, view_source, "#define EXPOSURE_PASS\n",
        {{&v.exposure_texture, "texture"}, {&v.exposure_xmul, "xmul"}, {&v.exposure_ymul, "ymul"}});
    v.ready = v.exposure_program &&
              prepare_shortcut_program(&v.program, view_source, "#define READ_EXPOSURE\n",
                                       {{&v.texture, "texture"},
                                        {&v.bri, "bri"},
                                        {&v.intensity, "intensity"},
                                        {&v.xmul, "xmul"},
                                        {&v.ymul, "ymul"},
                                        {&v.alpha_tested, "alpha_tested"},
                                        {&v.exposure, "exposure_texture"}}) &&
              exposure;
    if (!v.ready)
        return;
    v.view = {&v.program, &v.texture, &v.bri, &v.intensity, &v.xmul, &v.ymul, &v.alpha_tested};
    v.exposure_target = create_texture_record(2, 1, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
    const uint8_t black[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    v.exposure_framebuffer = make_texture_framebuffer(v.exposure_target);
    v.ready = v.ready && v.exposure_framebuffer != 0;
}

// Each target as the steps name it: its texture, the viewport drawing into it uses, its framebuffer object.
static texture_record* target_texture(pass_target target) {
    switch (target) {
    case TARGET_SCREEN:
    case TARGET_SCALED_SCREEN:
        return nullptr;
    case TARGET_SECOND:
        return second_target;
    case TARGET_MAIN:
        return main_target;
    case TARGET_EXPOSURE:
        return shortcuts.split_view.exposure_target;
    case TARGET_SPARE_LEVEL1:
        return &spare_glow_chain->levels[1];
    default:
        return &glow_pyramid->levels[target - TARGET_GLOW_LEVEL0];
    }
}

static texture_record* target_viewport(pass_target target) {
    return target == TARGET_MAIN ? &drawing.picture : target_texture(target);
}

static GLuint target_framebuffer(pass_target target) {
    switch (target) {
    case TARGET_SCREEN:
    case TARGET_SCALED_SCREEN:
    case TARGET_MAIN:
        return 0;
    case TARGET_SECOND:
        return shortcuts.second_target_framebuffer;
    case TARGET_EXPOSURE:
        return shortcuts.split_view.exposure_framebuffer;
    case TARGET_SPARE_LEVEL1:
        return glow_spare_framebuffer();
    default:
        return glow_level_framebuffer(target - TARGET_GLOW_LEVEL0);
    }
}

static float picture_xmul() { return main_target->scale_s; }
static float picture_ymul(float render_scale) { return float(screen_height) / float(copy_height) * render_scale; }

// Straight into its texture, so no pixel of the frame is touched.
static void exposure_pass(float render_scale) {
    push_render_state();
    set_overlay_state(0);
    set_capability(GL_ALPHA_TEST, false);
    glViewport(0, 0, 2, 1);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(main_target->scale_s, main_target->scale_t, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    shader_set_parameter_1f(shortcuts.split_view.exposure_xmul, picture_xmul());
    shader_set_parameter_1f(shortcuts.split_view.exposure_ymul, picture_ymul(render_scale));
    shader_set_texture_parameter(shortcuts.split_view.exposure_texture, main_target->gl_name);
    shader_bind_program(shortcuts.split_view.exposure_program);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(shortcuts.split_view.exposure_texture);
    glRectf(-1, -1, 1, 1);
    shader_disable_texture_parameter(shortcuts.split_view.exposure_texture);
    shader_disable_profile(cg_fragment_profile);
    pop_render_state();
}

// A program standing in for blends drops the fragments the frame's alpha test would have dropped.
static bool emulates_alpha_test(const frame_step& step) { return step.state.emulated_alpha == ALPHA_GREATER; }

// The program's output replaces the picture, or goes into second_target's texture. There the alpha test would
// leave a dropped pixel as the copy of the frame took it, so the program leaves the frame's own colour there.
static void shader_pass(const frame_step& planned, float bri, float strength, float render_scale) {
    const picture_step& step = planned.picture;
    const picture_program& p = step.split ? shortcuts.split_view.view : *picture_programs[step.program];
    if (step.split)
        shader_set_texture_parameter(shortcuts.split_view.exposure, shortcuts.split_view.exposure_target->gl_name);
    if (p.reach)
        shader_set_parameter_1f(*p.reach, render_scale);
    shader_set_parameter_1f(*p.bri, bri);
    shader_set_parameter_1f(*p.intensity, strength);
    shader_set_parameter_1f(*p.xmul, picture_xmul());
    shader_set_parameter_1f(*p.ymul, picture_ymul(render_scale));
    shader_set_texture_parameter(*p.texture, main_target->gl_name);
    if (p.alpha_tested)
        shader_set_parameter_1f(*p.alpha_tested, emulates_alpha_test(planned) ? 1.0f : 0.0f);
    shader_bind_program(*p.program);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(*p.texture);
    if (step.split)
        shader_enable_texture_parameter(shortcuts.split_view.exposure);
    draw_texture_layer(main_target, 0, 0, 1, 1, 1, 0, bri, RS_NO_DEPTH | RS_NO_CULL);
    if (step.split)
        shader_disable_texture_parameter(shortcuts.split_view.exposure);
    shader_disable_texture_parameter(*p.texture);
    shader_disable_profile(cg_fragment_profile);
}

// Overlay state and the copy's texture matrix: the start of the hue and UV passes.
static void begin_copy_pass() {
    push_render_state();
    set_overlay_state(0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(main_target->scale_s, main_target->scale_t, 1.0f);
    glMatrixMode(GL_MODELVIEW);
}

static void hue_pass(float hue) {
    begin_copy_pass();
    // The matrices are handed over after begin_copy_pass, so the vertex program gets the overlay's
    // transform and the copy's texture scale, not the scene's.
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

static void uv_pass(float strength, float nuke, float render_scale) {
    shader_set_parameter_1f(cg_ps_uv_strength, strength);
    shader_set_parameter_1f(cg_ps_uv_nuke, nuke);
    shader_set_parameter_1f(cg_ps_uv_reach, render_scale);
    begin_copy_pass();
    shader_set_texture_parameter(cg_ps_uv_texture, main_target->gl_name);
    draw_fullscreen_program(cg_ps_uv, cg_ps_uv_texture);
    pop_render_state();
}

// The picture, drawn in the screen's scaled corner and copied into glow level 0 (which nothing reads again before
// the next glow rebuilds it), filtered up into the letterboxed picture over black bars.
static void scale_up_pass() {
    const auto& p = shortcuts.scale_up;
    const texture_record* copy = &glow_pyramid->levels[0];
    const target_extent drawn = render_target_extent(copy);
    push_render_state();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    set_overlay_state(0);
    // Every texel goes up, whatever its alpha.
    set_capability(GL_ALPHA_TEST, false);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(float(drawn.width) / float(copy->width), float(drawn.height) / float(copy->height), 1.0f);
    glMatrixMode(GL_MODELVIEW);
    const float texel_s = 1.0f / float(copy->width), texel_t = 1.0f / float(copy->height);
    shader_set_texture_parameter(p.picture, copy->gl_name);
    shader_set_parameter_3f(p.low, 0.5f * texel_s, 0.5f * texel_t, 0.0f);
    shader_set_parameter_3f(p.high, (float(drawn.width) - 0.5f) * texel_s, (float(drawn.height) - 0.5f) * texel_t,
                            0.0f);
    bind_unit_texture(GL_TEXTURE_2D, copy->gl_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    draw_fullscreen_program(p.program, p.picture);
    pop_render_state();
}

// GL_CURRENT_BIT to GL_SCISSOR_BIT: nothing a pass leaves behind reaches the next frame.
static constexpr GLbitfield every_group_but_multisample = 0xFFFFF;

static const planned_pass& pass_of(const frame_plan& plan, const frame_step& step) { return plan.passes[step.pass]; }

// The scene draws into this frame's scaled area, and reads the last frame's copy (the floor's reflection, the
// collage's feedback) at the scale that frame was drawn at; the passes copy this one's before they read it.
static void draw_scene(const frame_plan& plan, const frame_step& step) {
    const float t = plan.t, a = plan.intensity, energy = plan.energy;
    const scene_choice& scene = plan.scene;
    scale_render_target(main_target, plan.content_scale);
    switch (scene.kind) {
    case SCENE_CLOCK:
        draw_clock_scene(t, 1.0f, plan.input.clock_seconds);
        break;
    case SCENE_FIELD:
        draw_field_part(step.field, scene.field_args.animation_time, scene.field_args.event_time, plan.particle_light,
                        plan.field);
        break;
    case SCENE_TUNNEL:
        draw_tunnel_scene(1.05f * t, scene.tunnel_flag, 4.0f * a * energy);
        break;
    case SCENE_LAYERS:
        draw_collage_scene(t, a, energy, plan.collage_first_layer);
        break;
    }
    scale_render_target(main_target, plan.render_scale);
}

static void draw_ring(const frame_plan& plan, const frame_step& step) {
    const planned_pass& pass = pass_of(plan, step);
    ring_pass(plan.t, pass.ring.strength, pass.ring.low_band);
}

static void draw_copy(const frame_plan&, const frame_step& step) { copy_frame_to_texture(target_texture(step.target)); }

static void draw_echo(const frame_plan& plan, const frame_step& step) {
    const planned_pass& pass = pass_of(plan, step);
    draw_frame_echo(pass.echo.intensity, pass.echo.t, pass.layers_kept);
}

static void draw_echo_in_one_pass(const frame_plan& plan, const frame_step& step) {
    const planned_pass& pass = pass_of(plan, step);
    draw_frame_echo_in_one_pass(pass.echo.intensity, pass.echo.t, emulates_alpha_test(step));
}

static void draw_echo_simple(const frame_plan& plan, const frame_step& step) {
    draw_frame_echo_simple(pass_of(plan, step).echo_simple.weight);
}

static void draw_layer(const frame_plan&, const frame_step& step) { draw_picture_layer(step.layer); }

static void draw_hue(const frame_plan& plan, const frame_step& step) { hue_pass(pass_of(plan, step).hue.hue); }

static void draw_uv(const frame_plan& plan, const frame_step& step) {
    const planned_pass& pass = pass_of(plan, step);
    uv_pass(pass.uv.strength, pass.uv.nuke, plan.render_scale);
}

static void draw_exposure(const frame_plan& plan, const frame_step&) { exposure_pass(plan.render_scale); }

static void draw_picture(const frame_plan& plan, const frame_step& step) {
    const planned_pass& pass = pass_of(plan, step);
    shader_pass(step, pass.picture.bri, pass.picture.strength, plan.render_scale);
}

static const texture_record* glow_level0(const planned_pass& pass) {
    return pass.source == SOURCE_SECOND ? second_target : &glow_pyramid->levels[0];
}

static void draw_glow(const frame_plan& plan, const frame_step& step) {
    const planned_pass& pass = pass_of(plan, step);
    draw_glow_step({glow_pyramid, glow_level0(pass), pass.glow.tint, glow_taps, glow_radius, emulates_alpha_test(step)},
                   step.glow);
}

static void draw_glow_composite(const frame_plan& plan, const frame_step& step) {
    const planned_pass& pass = pass_of(plan, step);
    composite_glow_pyramid(glow_pyramid, pass.glow.start, RS_BLEND_ADD, glow_level0(pass));
}

static void draw_glow_fused(const frame_plan& plan, const frame_step& step) {
    const planned_pass& pass = pass_of(plan, step);
    const float taken = pass.glow.taken;
    const float subtract_colour[4] = {0.0f, taken, taken, taken}, add_colour[4] = {0.0f, 0.5f, 0.0f, 0.5f};
    composite_glow_with_shift(glow_pyramid, pass.glow.start, glow_level0(pass), main_target, subtract_colour,
                              second_target, add_colour, pass.source == SOURCE_SECOND, emulates_alpha_test(step));
}

static void draw_scale_up(const frame_plan&, const frame_step&) { scale_up_pass(); }

using step_drawer = void (*)(const frame_plan& plan, const frame_step& step);
static const step_drawer step_drawers[] = {
    draw_scene, draw_ring,     draw_copy,    draw_echo, draw_echo_in_one_pass, draw_echo_simple, draw_layer,   draw_hue,
    draw_uv,    draw_exposure, draw_picture, draw_glow, draw_glow_composite,   draw_glow_fused,  draw_scale_up};
static_assert(std::size(step_drawers) == step_kind_count, "a drawer for every step kind");

plan_resources timeline_resources() {
    plan_resources r{};
    r.rules_on = shortcuts_enabled();
    r.rules_off = shortcuts_turned_off();
    r.second_target_framebuffer = shortcuts.second_target_framebuffer != 0;
    r.glow_level_framebuffers = glow_framebuffers_ready(glow_pyramid);
    r.split_view_program = shortcuts.split_view.ready;
    r.fused_composite_program = glow_composite_ready(glow_pyramid);
    r.glow_taps_program = glow_taps_program_ready() && glow_taps_fit_one_pass(glow_taps, glow_squaring_passes);
    r.echo_program = echo_program_ready();
    const texture_record& level0 = glow_pyramid->levels[0];
    r.second_target_fits_level0 = second_target->width == level0.width && second_target->height == level0.height &&
                                  second_target->scale_s == level0.scale_s && second_target->scale_t == level0.scale_t;
    r.half_res_layer = half_layer_ready();
    r.scale_up_program = shortcuts.scale_up.ready;
    r.glow_levels = glow_pyramid->count;
    return r;
}

// What the drawing has bound and applied so far in the frame.
struct executed {
    GLuint framebuffer = 0;
};

static void execute_step(const frame_plan& plan, int index, executed& done) {
    const frame_step& step = plan.steps[index];
    if (drawing_observer)
        drawing_observer->step_begins(plan, index);
    const GLuint framebuffer = target_framebuffer(step.framebuffer);
    if (framebuffer != done.framebuffer)
        ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, done.framebuffer = framebuffer);
    current_render_target = target_viewport(step.area);
    scaled_screen = step.area == TARGET_SCALED_SCREEN ? drawing.scaled_screen : target_extent{};
    if (step.state.saves)
        push_render_state();
    // The state shadow sends GL only what differs.
    if (step.state.alpha_function != ALPHA_SCENE_OWN)
        set_alpha_test(step.state.alpha_function == ALPHA_GREATER);
    step_drawers[step.kind](plan, step);
    if (step.state.restores)
        pop_render_state();
    if (drawing_observer)
        drawing_observer->step_ends(plan, index);
}

void execute_frame_plan(const frame_plan& plan) {
    reset_frame_state(no_fill_colour);
    apply_render_scale(plan.render_scale);
    push_gl_attributes(every_group_but_multisample);
    executed done;
    for (int i = 0; i < plan.step_count; i++)
        execute_step(plan, i, done);
    if (done.framebuffer)
        ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    pop_gl_attributes();
    // Between frames every target is as it was made, so what reads them there (the plan's counts) sees them whole.
    apply_render_scale(1.0f);
    scaled_screen = {};
    drawing.main_content_scale = plan.content_scale_after;
}

void run_timeline_frame(const director_input& input, frame_plan* plan) {
    director_input frame_input = input;
    if (frame_input.content_scale <= 0.0f)
        frame_input.content_scale = drawing.main_content_scale;
    *plan = plan_frame(frame_input, timeline_resources());
    execute_frame_plan(*plan);
}

void forget_timeline_programs() {
    delete shortcuts.split_view.exposure_target;   // its texture goes with the context
    shortcuts = {};
    drawing = {};
    forget_glow_programs();
    forget_echo_program();
    forget_half_layer();
}
