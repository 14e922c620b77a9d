// glow.cpp -- the glow pyramid
#include "timeline/glow.h"

#include "render/cg_registry.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/procedural.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

// Draws a quad over -1..1 in both axes, so it covers the viewport under a matching projection.
// Shifting the texture coordinates by ds and dt slides the picture the opposite way, which is how
// the taps are spread while the quad itself stays put.
static void draw_picture_polygon(float ds, float dt) {
    glBegin(GL_POLYGON);
    glTexCoord2f(ds, dt);
    glVertex2f(-1, -1);
    glTexCoord2f(1 + ds, dt);
    glVertex2f(1, -1);
    glTexCoord2f(1 + ds, 1 + dt);
    glVertex2f(1, 1);
    glTexCoord2f(ds, 1 + dt);
    glVertex2f(-1, 1);
    glEnd();
}

// A null copy selects the pyramid's own level 0. Otherwise the given texture stands in for it, and
// the pyramid's level 0 is neither filled nor read.
static const texture_record* level0_source(const render_target_chain* pyramid, const texture_record* copy) {
    return copy ? copy : &pyramid->levels[0];
}

// The composite and the colour shift in one pass; the second build is for an adding layer that reads level 0's
// texture, and samples it once.
struct composite_program {
    // Everything after program is a parameter handle. Only the first pyramid->count entries of
    // levels are looked up, and copy stays 0 in the build that reads level 0 for it.
    int program, levels[render_target_chain_capacity], picture, copy, first, first_weight, subtract_colour,
        subtract_alpha, add_colour, add_alpha, alpha_tested, corner_size, corner_texel;
};
static struct {
    const render_target_chain* pyramid;   // the chain the programs were made for
    // One flag covers both builds, so the fused composite counts as ready only when both were
    // made.
    bool ready;
    composite_program builds[2];
} fused;

// Compiles the composite for this chain's exact level count: six levels give LEVELS 6 and
// LAST_LEVEL level5. The programs are therefore tied to the chain and must be made again for one
// of another length.
static void make_composite_program(const render_target_chain* pyramid, bool copy_is_level0, composite_program* p) {
    // With a two-digit level count and the optional third line, the text is 68 characters plus its
    // terminator. Another define needs this size checked again, since snprintf would cut the text
    // short.
    char defines[96];
    std::snprintf(defines, sizeof defines, "#define LEVELS %d\n#define LAST_LEVEL level%d\n%s", pyramid->count,
                  pyramid->count - 1, copy_is_level0 ? "#define COPY_IS_LEVEL0\n" : "");
    p->program = optional_fragment_program("data/cg/ps_glow_composite.cg", defines);
    if (!p->program) {
        fused.ready = false;
        return;
    }
    for (int k = 0; k < pyramid->count; k++) {
        char name[16];
        std::snprintf(name, sizeof name, "level%d", k);
        p->levels[k] = required_parameter(p->program, name, &fused.ready);
    }
    p->picture = required_parameter(p->program, "picture", &fused.ready);
    // The build with COPY_IS_LEVEL0 takes this layer from its level 0 sample, so no separate copy
    // parameter is looked up.
    p->copy = copy_is_level0 ? 0 : required_parameter(p->program, "copy", &fused.ready);
    p->first = required_parameter(p->program, "first", &fused.ready);
    p->first_weight = required_parameter(p->program, "first_weight", &fused.ready);
    p->subtract_colour = required_parameter(p->program, "subtract_colour", &fused.ready);
    p->subtract_alpha = required_parameter(p->program, "subtract_alpha", &fused.ready);
    p->add_colour = required_parameter(p->program, "add_colour", &fused.ready);
    p->add_alpha = required_parameter(p->program, "add_alpha", &fused.ready);
    p->alpha_tested = required_parameter(p->program, "alpha_tested", &fused.ready);
    p->corner_size = required_parameter(p->program, "corner_size", &fused.ready);
    p->corner_texel = required_parameter(p->program, "corner_texel", &fused.ready);
}

// A level's ring of taps, and the squaring, in one program pass.
static struct {
    bool ready;
    int program, source, colour, alpha, alpha_tested, squared, taps, offsets[glow_taps_capacity];
} taps_program;

// Looks up every tap offset up to the capacity, not just those the show uses, so the number of
// taps can change per draw without another build.
static void make_taps_program() {
    auto& p = taps_program;
    p.ready = (p.program = optional_fragment_program("data/cg/ps_glow_taps.cg")) != 0;
    for (auto [parameter, name] : {std::pair{&p.source, "source"},
                                   {&p.colour, "colour"},
                                   {&p.alpha, "alpha"},
                                   {&p.alpha_tested, "alpha_tested"},
                                   {&p.squared, "squared"},
                                   {&p.taps, "taps"}})
        *parameter = required_parameter(p.program, name, &p.ready);
    for (int j = 0; j < glow_taps_capacity; j++) {
        char name[8];
        std::snprintf(name, sizeof name, "tap%d", j);
        p.offsets[j] = required_parameter(p.program, name, &p.ready);
    }
}

// The taps program does not depend on a pyramid and is kept once built. The composite programs
// belong to one chain and are replaced when a different one is passed.
void prepare_glow_programs(const render_target_chain* pyramid) {
    if (!taps_program.program && !taps_program.ready)
        make_taps_program();
    // The chain is recognised by its address alone. Since fused.pyramid is set before the builds
    // start, a failed build is not tried again for the same chain.
    if (fused.pyramid == pyramid)
        return;
    fused = {};
    fused.pyramid = pyramid;
    fused.ready = true;
    for (int copy_is_level0 = 0; copy_is_level0 < 2 && fused.ready; copy_is_level0++)
        make_composite_program(pyramid, copy_is_level0, &fused.builds[copy_is_level0]);
}

bool glow_taps_program_ready() { return taps_program.ready; }

// Levels drawn straight into their textures. The squared level's taps go to a spare texture of its size first,
// since a pass cannot read the texture it draws into; 0 where the driver has no framebuffer objects.
static struct {
    // Set only once every framebuffer was made, so a non-null pyramid also serves as the ready
    // flag.
    const render_target_chain* pyramid;
    const texture_record* spare;
    // Entry 0 stays 0 because level 0 is never drawn by the build: it is copied from the frame
    // buffer or supplied by the caller.
    GLuint levels[render_target_chain_capacity], spare_level;
} level_framebuffers;

// All or nothing: the first framebuffer that cannot be made stops the loop and leaves pyramid
// null, so glow_framebuffers_ready answers false and the next call tries again. A chain of one
// level has nothing to draw into and returns at once.
void prepare_glow_framebuffers(const render_target_chain* pyramid, const texture_record* spare_level1) {
    auto& f = level_framebuffers;
    if (f.pyramid == pyramid || pyramid->count < 2)
        return;
    f = {};
    bool complete = (f.spare_level = make_texture_framebuffer(spare_level1)) != 0;
    for (int k = 1; k < pyramid->count && complete; k++)
        complete = (f.levels[k] = make_texture_framebuffer(&pyramid->levels[k])) != 0;
    if (complete) {
        f.pyramid = pyramid;
        f.spare = spare_level1;
    }
}

bool glow_composite_ready(const render_target_chain* pyramid) { return fused.pyramid == pyramid && fused.ready; }

bool glow_framebuffers_ready(const render_target_chain* pyramid) { return level_framebuffers.pyramid == pyramid; }

// Spaces the taps evenly on a circle whose radius is in destination texels, then converts to
// texture coordinates. With 8 taps, radius 4 and a 128 x 64 destination, tap 0 gives (0, 0.0625)
// and tap 2 about (0.03125, 0).
static void tap_offset(int j, int taps, float radius, const texture_record* destination, float* ds, float* dt) {
    const double theta = 2.0 * M_PI * j / taps;
    *ds = float(std::sin(theta)) * radius / float(destination->width);
    *dt = float(std::cos(theta)) * radius / float(destination->height);
}

// Sums the taps in the target, relying on the current colour to hold each tap's weight, which the
// caller sets beforehand. With more than one tap, additive blending is still on at the end, so
// later steps must set their own blending.
static void draw_taps(int taps, float radius, const texture_record* destination) {
    for (int j = 0; j < taps; j++) {
        float ds, dt;
        tap_offset(j, taps, radius, destination, &ds, &dt);
        if (j == 0) {
            // The first tap replaces what the target holds instead of adding to it. Fragments the
            // alpha test drops are not replaced, which is why the level is cleared beforehand.
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
        }
        draw_picture_polygon(ds, dt);
    }
}

// Multiplies the level being drawn by copy, which holds the same picture.
static void square_level(const texture_record* copy) {
    bind_texture(copy, 0);
    // The taps leave their weight as the current colour, so white is needed here to multiply by
    // the copy's full value.
    glColor4f(1, 1, 1, 1);
    glEnable(GL_BLEND);
    // The result is the target times the texture: 0.5 with a copy of 0.5 becomes 0.25. The copy
    // does not change between passes, so a second pass multiplies by it again and gives 0.125, the
    // cube, not the fourth power.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    draw_picture_polygon(0, 0);
}

// The taps of source into the bound target through the program, with the state the tap passes would meet: the
// frame's alpha test, emulated, and texture coordinates through source's texture matrix.
static void draw_taps_in_one_pass(int taps, float radius, const texture_record* source,
                                  const texture_record* destination, const float colour[4], bool squared,
                                  bool alpha_tested) {
    const auto& p = taps_program;
    shader_set_texture_parameter(p.source, source->gl_name);
    shader_set_parameter_3f(p.colour, colour[0], colour[1], colour[2]);
    shader_set_parameter_1f(p.alpha, colour[3]);
    shader_set_parameter_1f(p.alpha_tested, alpha_tested ? 1.0f : 0.0f);
    shader_set_parameter_1f(p.squared, squared ? 1.0f : 0.0f);
    shader_set_parameter_1f(p.taps, float(taps));
    // Only the first taps offsets are written. Later ones keep their old values, so the count
    // passed above has to match this loop.
    for (int j = 0; j < taps; j++) {
        float ds, dt;
        tap_offset(j, taps, radius, destination, &ds, &dt);
        // The tap passes send their offsets through the texture matrix with the coordinates. Here
        // they are handed to the program separately, so the source's scale is applied by hand:
        // 0.03125 at a scale of 0.75 becomes 0.0234375.
        shader_set_parameter_3f(p.offsets[j], ds * source->scale_s, dt * source->scale_t, 0.0f);
    }
    glPushAttrib(GL_ENABLE_BIT);
    // The fixed alpha test would judge the finished sum, whereas the tap passes test each tap. It
    // is turned off so that the program can do the latter, and the pop brings the caller's setting
    // back.
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    shader_bind_program(p.program);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(p.source);
    draw_picture_polygon(0, 0);
    shader_disable_texture_parameter(p.source);
    shader_disable_profile(cg_fragment_profile);
    glPopAttrib();
}

// The program has one offset per tap up to the capacity and takes squaring as a yes or no, so two
// or more squaring passes need the separate steps.
bool glow_taps_fit_one_pass(int taps, int squaring_passes) {
    return taps >= 1 && taps <= glow_taps_capacity && squaring_passes <= 1;
}

const char* const glow_step_names[glow_step_kind_count] = {"clear", "taps",   "taps_in_one_pass",
                                                           "copy",  "square", "put"};

// Returns 0, the window's own framebuffer, for level 0 and for levels that have none.
unsigned glow_level_framebuffer(int level) { return level_framebuffers.levels[level]; }
unsigned glow_spare_framebuffer() { return level_framebuffers.spare_level; }
const texture_record* glow_spare_level() { return level_framebuffers.spare; }

// The bound viewport cleared; the scene's enables off.
static void begin_level() {
    // glClear is not bounded by the viewport: without a scissor box it clears the whole bound
    // framebuffer. The states below are set again for each level and are not saved here, so the
    // caller must bracket the build with a push and a pop.
    set_ortho_view();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    for (GLenum cap : {GL_LIGHTING, GL_FOG, GL_DEPTH_TEST, GL_CULL_FACE, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T})
        glDisable(cap);
    glDepthMask(GL_FALSE);
}

// Puts source's picture in the framebuffer's level as it stands, scaled to its viewport.
static void draw_level_copy(const texture_record* source, uint32_t sampling = TEX_CLAMP) {
    bind_texture(source, sampling);
    glColor4f(1, 1, 1, 1);
    // Blending is turned off before the push, so it stays off after the pop. Only the alpha test
    // gets its earlier setting back.
    glDisable(GL_BLEND);
    glPushAttrib(GL_ENABLE_BIT);
    // Texels of alpha 0 must be written too, or the target would keep its old content there.
    glDisable(GL_ALPHA_TEST);
    draw_picture_polygon(0, 0);
    glPopAttrib();
}

// Writes the steps for levels 1 to level_count - 1 in drawing order and returns their number,
// without checking the array's size. For 4 levels and one squaring pass, the copying build takes 5
// + 3 + 3 = 11 steps. Drawing into textures takes 4 + 2 + 2 and the two closing steps, 10 in all,
// or 8 with the taps in one pass.
int plan_glow_build(int level_count, int squaring_passes, const glow_build& how, glow_step* steps) {
    int count = 0;
    auto add = [&](glow_step_kind kind, int level, glow_place into, bool squared = false, bool from_spare = false) {
        steps[count++] = {kind, uint8_t(level), into, squared, from_spare};
    };
    for (int k = 0; k + 1 < level_count; k++) {
        const int level = k + 1;
        // Only level 1 is squared. Each later level is made from the one before it, so the
        // darkening of dim parts carries through the whole pyramid.
        const bool squared = k == 0 && squaring_passes > 0;
        // Taps the alpha test throws away must leave black, not the last frame's level.
        const glow_place into = !how.into_textures                 ? GLOW_INTO_FRAME
                                : squared && !how.taps_in_one_pass ? GLOW_INTO_SPARE
                                                                   : GLOW_INTO_LEVEL;
        add(GLOW_BEGIN_LEVEL, level, into);
        // The program squares the sum before writing it, so nothing has to read the level back and
        // the spare texture is not used.
        if (how.taps_in_one_pass) {
            add(GLOW_TAPS_IN_ONE_PASS, level, into, squared);
            continue;
        }
        add(GLOW_TAPS, level, into, squared);
        if (!how.into_textures) {
            // For a squared level this first copy provides the texture the frame buffer is
            // multiplied by. The copy after the squaring then overwrites it with the final level.
            add(GLOW_COPY, level, into);
            if (squared) {
                for (int pass = 0; pass < squaring_passes; pass++)
                    add(GLOW_SQUARE, level, into);
                add(GLOW_COPY, level, into);
            }
        } else if (squared) {
            // The spare's taps put in place, then multiplied by themselves as the copying build does.
            add(GLOW_PUT, level, GLOW_INTO_LEVEL, false, true);
            // The level was just filled from the spare with the alpha test off, so it needed no
            // clear. The spare itself stays as the taps left it and is the multiplier in every
            // pass.
            for (int pass = 0; pass < squaring_passes; pass++)
                add(GLOW_SQUARE, level, GLOW_INTO_LEVEL, false, true);
        }
    }
    if (how.into_textures && level_count > 1) {
        // The frame buffer as the copying build leaves it: cleared, the last level's image in its corner, every
        // texel of it, as the copy took them.
        add(GLOW_BEGIN_LEVEL, level_count - 1, GLOW_INTO_FRAME);
        // from_spare is false, so this reads the last level's finished texture and draws it into
        // the frame buffer.
        add(GLOW_PUT, level_count - 1, GLOW_INTO_FRAME);
    }
    return count;
}

// Draws one planned step and binds no framebuffer: the caller must already have bound the one
// step.into names and set the alpha test. Steps have to run in the planned order, since each level
// reads the one before it.
void draw_glow_step(const glow_drawing& d, const glow_step& step) {
    const texture_record* destination = &d.pyramid->levels[step.level];
    // Level 1 reads d.level0, which may be a texture outside the pyramid. step.level must be at
    // least 1.
    const texture_record* source = step.level == 1 ? d.level0 : &d.pyramid->levels[step.level - 1];
    const float n = float(d.taps);
    const bool first = step.level == 1;
    // Each tap carries 1/n so that the sum is an average, and the tint enters once, at level 1.
    // With 8 taps a tint of 0.5 gives 0.0625 per tap, summing to 0.5; later levels use 0.125,
    // summing to 1.
    const float colour[4] = {first ? d.tint[0] / n : 1 / n, first ? d.tint[1] / n : 1 / n,
                             first ? d.tint[2] / n : 1 / n, first ? d.tint[3] / n : 1 / n};
    switch (step.kind) {
    case GLOW_BEGIN_LEVEL:
        begin_level();
        break;
    case GLOW_TAPS_IN_ONE_PASS:
        // The program samples source with the sampling the tap passes give it.
        bind_texture(source, TEX_CLAMP);
        draw_taps_in_one_pass(d.taps, d.radius, source, destination, colour, step.squared, d.alpha_tested);
        break;
    case GLOW_TAPS:
        bind_texture(source, TEX_CLAMP);
        glColor4fv(colour);
        draw_taps(d.taps, d.radius, destination);
        break;
    case GLOW_COPY:
        copy_frame_to_texture(destination);
        break;
    case GLOW_SQUARE:
        // In the copying build the destination's texture holds the taps just copied while the
        // frame buffer is the target, so reading it is allowed. When drawing into the level's
        // texture, the spare has to be read instead.
        square_level(step.from_spare ? level_framebuffers.spare : destination);
        break;
    case GLOW_PUT:
        if (step.from_spare)
            draw_level_copy(level_framebuffers.spare, 0);
        else
            draw_level_copy(destination);
        break;
    case glow_step_kind_count:
        break;
    }
}

// Plans and runs the whole build in one call, saving the render state around it. Drawing into
// textures requires prepare_glow_framebuffers to have succeeded for this pyramid.
void build_glow_pyramid(render_target_chain* pyramid, int squaring_passes, float radius, int taps, const float tint[4],
                        const glow_build& how) {
    const texture_record* level0 = level0_source(pyramid, how.level0_copy);
    // This has to come before the steps, because the first one may clear the frame buffer that
    // holds the picture.
    if (!how.level0_copy)
        copy_frame_to_texture(level0);
    glow_step steps[glow_steps_capacity];
    const int count = plan_glow_build(pyramid->count, squaring_passes, how, steps);
    const glow_drawing drawing{pyramid, level0, tint, taps, radius, how.alpha_tested};
    push_render_state();
    set_alpha_test(how.alpha_tested);
    for (int i = 0; i < count; i++) {
        const glow_step& step = steps[i];
        current_render_target = &pyramid->levels[step.level];
        const GLuint framebuffer = step.into == GLOW_INTO_LEVEL   ? level_framebuffers.levels[step.level]
                                   : step.into == GLOW_INTO_SPARE ? level_framebuffers.spare_level
                                                                  : 0;
        // Where no framebuffers were made, the extension call is skipped, as the driver may not
        // have it. Otherwise 0 is bound explicitly to return to the window, which the closing
        // steps of a build into textures rely on.
        if (framebuffer || level_framebuffers.pyramid)
            ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
        draw_glow_step(drawing, step);
    }
    pop_render_state();
}

struct composite_start {
    int first;      // the first level added
    float weight;   // its weight; the levels above it weigh 1
};

// Turns start into a level and a fade. With 5 levels, 0.375 scales to 1.5: first is 1 with weight
// 0.5, and levels 2 to 4 weigh 1. As start nears 0.5 level 1 fades to nothing, then level 2 takes
// over at full weight, so there is no jump. Only first is clamped, so start should stay within
// 0..1.
static composite_start start_level(int level_count, float start) {
    const int last = level_count - 1;
    const float scaled = start * float(last);
    const int first = int(std::floor(double(scaled)));
    return {first < 0 ? 0 : (first > last ? last : first), 1.0f - float(std::fmod(double(scaled), 1.0))};
}

// Uses the same calculation as both composites, so a caller planning by the first level gets the
// one they really start from.
int glow_composite_first_level(int level_count, float start) { return start_level(level_count, start).first; }

void composite_glow_pyramid(const render_target_chain* pyramid, float start, uint32_t draw_flags,
                            const texture_record* level0_copy) {
    const texture_record* level0 = level0_source(pyramid, level0_copy);
    const int last = pyramid->count - 1;
    const auto [first, weight] = start_level(pyramid->count, start);
    push_render_state();
    // Without RS_BLEND_ADD the glow replaces the picture, so the target starts from black. With
    // it, the levels are added onto what is there.
    if (!(draw_flags & RS_BLEND_ADD)) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Additive blending is forced in both cases, since the levels must add to one another even
    // when they replace the picture.
    set_overlay_state(draw_flags | RS_BLEND_ADD);
    for (int k = first; k <= last; k++) {
        bind_texture(k == 0 ? level0 : &pyramid->levels[k], TEX_CLAMP);
        const float w = k == first ? weight : 1.0f;
        glColor4f(w, w, w, w);
        draw_picture_polygon(0, 0);
    }
    pop_render_state();
}

// Sampling set here, not left to the binder: a pushed texture bit puts back the state of whatever was bound at the
// push, and GL_CLAMP reads black on texture units past the fixed-function ones on Mesa. Inside [0, 1] the border
// clamp filters as GL_CLAMP does.
static void set_linear_sampling(GLuint texture, bool clamped) {
    // Leaves this texture bound, so a caller that needs another one must bind it again afterwards.
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamped ? GL_CLAMP_TO_BORDER : GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamped ? GL_CLAMP_TO_BORDER : GL_REPEAT);
}

void composite_glow_with_shift(const render_target_chain* pyramid, float start, const texture_record* level0_copy,
                               const texture_record* subtracted, const float subtract_colour[4],
                               const texture_record* added, const float add_colour[4], bool added_is_level0,
                               bool alpha_tested) {
    const texture_record* level0 = level0_source(pyramid, level0_copy);
    const texture_record& last = pyramid->levels[pyramid->count - 1];
    const composite_start begin = start_level(pyramid->count, start);
    // This choice must agree with the textures passed: build 1 has no copy parameter and samples
    // level 0 for the added layer.
    const composite_program& p = fused.builds[added_is_level0 ? 1 : 0];
    push_render_state();
    set_overlay_state(0);
    bind_texture(level0, TEX_CLAMP);
    for (int k = 0; k < pyramid->count; k++) {
        const GLuint level = (k == 0 ? level0 : &pyramid->levels[k])->gl_name;
        shader_set_texture_parameter(p.levels[k], level);
        set_linear_sampling(level, true);
    }
    shader_set_texture_parameter(p.picture, subtracted->gl_name);
    shader_set_texture_parameter(p.copy, added->gl_name);
    // Runs after the levels' loop on purpose: a texture that is both a level and a shift source
    // ends up with the wrapping its own flags ask for.
    for (const texture_record* shift : {subtracted, added})
        set_linear_sampling(shift->gl_name, shift->flags & TEX_CLAMP);
    // The sampling calls left the added texture bound, so level 0 is put back before drawing.
    glBindTexture(GL_TEXTURE_2D, level0->gl_name);
    shader_set_parameter_1f(p.first, float(begin.first));
    shader_set_parameter_1f(p.first_weight, begin.weight);
    shader_set_parameter_3f(p.subtract_colour, subtract_colour[0], subtract_colour[1], subtract_colour[2]);
    shader_set_parameter_1f(p.subtract_alpha, subtract_colour[3]);
    shader_set_parameter_3f(p.add_colour, add_colour[0], add_colour[1], add_colour[2]);
    shader_set_parameter_1f(p.add_alpha, add_colour[3]);
    shader_set_parameter_1f(p.alpha_tested, alpha_tested ? 1.0f : 0.0f);
    // The frame buffer's corner where the copying build left the last level's image: the composite adds onto it
    // where the picture covers it.
    shader_set_parameter_3f(p.corner_size, float(int(float(last.width) * last.scale_s)),
                            float(int(float(last.height) * last.scale_t)), 0.0f);
    // One texel of the last level in texture coordinates, to go with the corner's size in pixels.
    // A 16 x 16 level with a scale of 0.75 gives a 12 x 12 corner and a step of 0.0625.
    shader_set_parameter_3f(p.corner_texel, 1.0f / float(last.width), 1.0f / float(last.height), 0.0f);
    glDisable(GL_ALPHA_TEST);
    shader_bind_program(p.program);
    shader_enable_profile(cg_fragment_profile);
    for (int k = 0; k < pyramid->count; k++)
        shader_enable_texture_parameter(p.levels[k]);
    shader_enable_texture_parameter(p.picture);
    shader_enable_texture_parameter(p.copy);
    glColor4f(1, 1, 1, 1);
    draw_picture_polygon(0, 0);
    for (int k = 0; k < pyramid->count; k++)
        shader_disable_texture_parameter(p.levels[k]);
    shader_disable_texture_parameter(p.picture);
    shader_disable_texture_parameter(p.copy);
    shader_disable_profile(cg_fragment_profile);
    pop_render_state();
}
