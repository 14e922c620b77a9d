// shade_counts.h -- what each stretch of a frame shades, counted by GL queries, and what a fragment of each
// render-state class costs, measured on quads and in frames of the show
#pragma once
#include "timeline/timeline.h"

constexpr int field_phases = 5;   // the field's parts as its phase hook gives them; phase 5 is its end

// One stretch of a frame counted by its own query: the scene (step plan_step_scene; phase is the field's part
// 0..4 as its phase hook gives it, -1 elsewhere) or a pass (step: its index in the plan; part 1: a glow
// composite).
struct shade_group {
    int step, part, phase;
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
void count_field_phase(int phase);                    // field_phase_hook
void start_frame_counts();                            // before each counted frame
// The frame just finished, per class: the invocations less the copies' (returns their sum) and those passed.
double read_frame_counts(const frame_plan& plan, double invocations[shade_class_count],
                         double passed[shade_class_count]);

// The driver may copy by drawing and count the copy's fragments as invocations (none of them pass): how many a
// copy of the whole picture counts, so a pass's own can be told from its copies'.
extern double copy_invocations;

constexpr int floor_samples = 50;
// One textured additive pass and one copy of the whole picture, each the median of floor_samples timed alone.
void measure_floor(double* pass_ms, double* copy_ms);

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
