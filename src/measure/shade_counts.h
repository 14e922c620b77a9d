// shade_counts.h -- what each stretch of a frame shades, counted by GL queries, and what a fragment of each
// render-state class costs, measured on quads and in frames of the show
#pragma once
#include "measure/frame_costs.h"
#include "timeline/timeline.h"

// How a stretch of the frame shades: each class has its own cost per fragment-shader invocation, which the
// benchmark measures and charges the frame's fragments at. A pass's class is that of what its steps draw.
enum shade_class : int {
    SHADE_SOLID,      // untextured fill
    SHADE_TEXTURED,   // one texture, opaque or multiplied
    SHADE_ADDITIVE,   // one texture blended onto the picture: layers, echoes, collage, clock
    SHADE_SKY,        // alpha blend and test, fog, one texture
    SHADE_FLOOR,      // two textures, the second sphere-mapped: the field's floor and the rings
    SHADE_SPRITE,     // the field's sprites: alpha blend and test, depth test and write, fog
    SHADE_SPARK,      // atlas cross-fade over three units, alpha blend and test, depth test
    SHADE_DEBRIS,     // four textures in three combine stages, depth, fog
    SHADE_TUNNEL,     // the tunnel scene: its wall program, and the debris
    SHADE_VIEW,       // the fragment programs of the picture passes
    SHADE_LINE,
    SHADE_OVERBRIGHT,
    SHADE_HUE,
    SHADE_UV,
    SHADE_GLOW_TAPS,        // the glow levels' build
    SHADE_GLOW_COMPOSITE,   // the glow levels put back on the picture
    SHADE_ECHO,             // the frame echo's layers in one program pass
    shade_class_count
};
extern const char* const shade_class_names[shade_class_count];
// The class of what a step draws, by its kind (a picture step's by its program); copies are charged apart.
shade_class class_of_step(const frame_step& step);

// One stretch of a frame counted by its own query: the scene (step plan_step_scene; field_part is the field's part
// its step draws, -1 for the other scenes) or a pass (step: its index in the plan; part 1: a glow
// composite).
struct shade_group {
    int step, part, field_part;
};
shade_class class_of_group(const frame_plan& plan, const shade_group& group);

// The test a scene class's failing fragments mostly fail in the show: the sprites' corners the alpha test; sparks,
// debris and the floor the depth test; the sky the alpha test, or the depth test when drawn behind the floor.
enum fail_test : int { FAIL_NONE, FAIL_ALPHA, FAIL_DEPTH };
fail_test class_fail_test(const frame_plan& plan, shade_class c);

// The fragment counts: per stretch of the frame a pipeline-statistics query (fragment-shader invocations) and an
// occlusion query (fragments that passed the depth and alpha tests), begun and ended at the drawing's hooks and
// read once the frame is finished, so counting adds no wait of its own.
void create_shade_queries();   // and counts what a copy of the picture shades
void delete_shade_queries();
// The drawing's steps (step_observer): a stretch begins where a step's pass or part is not the one before's, and
// the last step's end closes it.
void count_step_begins(const frame_plan& plan, int step);
void count_step_ends(const frame_plan& plan, int step);
extern const step_observer shade_counting_observer;   // the two above
void start_frame_counts();                            // before each counted frame
// The frame just finished, per class: the invocations less the copies' (costs: its plan's; returns their sum) and
// those passed.
double read_frame_counts(const frame_plan& plan, const frame_costs& costs, double invocations[shade_class_count],
                         double passed[shade_class_count]);

// The driver may copy by drawing and count the copy's fragments as invocations (none of them pass): how many a
// copy of the whole picture counts, so a pass's own can be told from its copies'.
extern double copy_invocations;

constexpr int floor_samples = 50;
// One textured additive pass and one copy of the whole picture, each the median of floor_samples timed alone.
void measure_floor(double* pass_ms, double* copy_ms);

// The quad a scene class (SHADE_SOLID .. SHADE_DEBRIS) is timed on: the whole picture, in the render state and
// textures the class's part of the scene draws with. With a fail test every fragment fails it: FAIL_ALPHA draws
// alpha 0, FAIL_DEPTH meets the depth buffer begin_class_quad filled with the nearest depth (the sky is then drawn
// depth-tested, as behind the floor). class_quad_timed: whether the class is timed with that fail test: with
// FAIL_NONE every scene class, with the others those whose part's state has the test.
bool class_quad_timed(shade_class c, fail_test fail);
void begin_class_quad(fail_test fail);   // the frame reset, drawing into main_target's viewport
void draw_class_quad(shade_class c, fail_test fail);

struct class_cost {
    double quad_ns;            // per invocation of a full-picture quad whose fragments all pass; scene classes only
    double fail_ns[3];         // the same with every fragment failing the alpha or the depth test (fail_test)
    double quad_invocations;   // of that quad
    double show_ns;            // per invocation of the class's first stretch in a frame of the show, with its CPU
    double show_invocations;   // of that stretch
    double at;                 // the second of that frame; -1 when the show has no such stretch
};
// Each scene class as a full-picture quad whose fragments pass, and ones whose fragments fail each test the
// class's state has; then each class timed inside a frame of the show that has it. Needs the queries.
// moment: the director's input at a second of the track.
void measure_class_costs(class_cost costs[shade_class_count], double copy_ms, double length,
                         director_input (*moment)(double seconds));
