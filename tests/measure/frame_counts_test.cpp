// What the benchmark counts in a frame of the show: the stretches it counts one query each add up to what one
// pipeline-statistics query around the whole frame counts, so no part of the drawing goes uncounted or is counted
// twice, for every kind of scene and the passes over it.
#include "headless_show.h"
#include "measure/shade_counts.h"
#include "render/gl.h"
#include "scenes/field.h"
#include "shell/show.h"
#include "timeline/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

struct FrameCounts : testing::Test {
    static void SetUpTestSuite() {
        open_headless_show(320, 240);
        counting = fetch_pipeline_statistics_entry_points();
        if (counting)
            create_shade_queries();
    }
    static void TearDownTestSuite() {
        if (counting)
            delete_shade_queries();
        close_show();
    }
    static bool counting;
};
bool FrameCounts::counting;

// Fragment-shader invocations of one frame at that second, counted by a single query.
double whole_frame_invocations(double seconds, frame_plan* plan) {
    GLuint query = 0;
    ext::glGenQueries(1, &query);
    ext::glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query);
    run_timeline_frame(offline_director_input(seconds), plan);
    ext::glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    GLuint value = 0;
    ext::glGetQueryObjectuiv(query, GL_QUERY_RESULT, &value);
    ext::glDeleteQueries(1, &query);
    return double(value);
}

// The same frame counted by stretches, as the benchmark counts it: the invocations of every class with the copies'
// put back, and those of each class.
double counted_frame_invocations(double seconds, frame_plan* plan, double invocations[shade_class_count]) {
    double passed[shade_class_count];
    drawing_observer = &shade_counting_observer;
    start_frame_counts();
    run_timeline_frame(offline_director_input(seconds), plan);
    drawing_observer = nullptr;
    const frame_costs costs = cost_frame(*plan, current_target_shares());
    return read_frame_counts(*plan, costs, invocations, passed) + costs.copies * copy_invocations;
}

TEST_F(FrameCounts, TheStretchesAddUpToTheWholeFrame) {
    if (!counting)
        GTEST_SKIP() << "the driver has no GL_ARB_pipeline_statistics_query";
    // Title, field (with the glow), the collage, the field's floor under the domes, the tunnel, the end.
    for (const double seconds : {1.0, 37.5, 46.25, 53.25, 8.0, 66.5, 91.5}) {
        SCOPED_TRACE(testing::Message() << seconds << " s");
        frame_plan plan;
        const double whole = whole_frame_invocations(seconds, &plan);
        double invocations[shade_class_count];
        const double counted = counted_frame_invocations(seconds, &plan, invocations);
        EXPECT_GT(whole, 0.0);
        EXPECT_NEAR(counted, whole, 1e-3 * whole);
        std::printf("%6.2f s: %.0f invocations, counted %.0f\n", seconds, whole, counted);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// One step of the frame counted by its own query, as the frame is drawn.
struct {
    int step;
    GLuint query;
} probe;

void probe_begins(const frame_plan&, int step) {
    if (step == probe.step)
        ext::glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, probe.query);
}

void probe_ends(const frame_plan&, int step) {
    if (step == probe.step)
        ext::glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
}

const step_observer step_probe = {probe_begins, probe_ends};

// Invocations of each class, from each step that draws rather than copies counted alone in its own drawing of the
// frame.
void invocations_step_by_step(double seconds, double invocations[shade_class_count]) {
    std::fill(invocations, invocations + shade_class_count, 0.0);
    frame_plan plan;
    run_timeline_frame(offline_director_input(seconds), &plan);
    ext::glGenQueries(1, &probe.query);
    drawing_observer = &step_probe;
    for (probe.step = 0; probe.step < plan.step_count; probe.step++) {
        const frame_step& step = plan.steps[probe.step];
        if (step.kind == STEP_COPY)
            continue;
        run_timeline_frame(offline_director_input(seconds), &plan);
        GLuint value = 0;
        ext::glGetQueryObjectuiv(probe.query, GL_QUERY_RESULT, &value);
        const int field_part = plan.scene.kind == SCENE_FIELD && step.kind == STEP_SCENE ? int(step.field) : -1;
        invocations[class_of_group(plan, {step.pass, step.part, field_part})] += double(value);
    }
    drawing_observer = nullptr;
    ext::glDeleteQueries(1, &probe.query);
}

// Per class, what a frame reports is what its steps of that class shade when each is counted alone: the copies a
// stretch makes are taken out at what a copy counts, and no class is charged another's fragments.
TEST_F(FrameCounts, EachClassGetsWhatItsStepsShade) {
    if (!counting)
        GTEST_SKIP() << "the driver has no GL_ARB_pipeline_statistics_query";
    for (const double seconds : {37.5, 46.25, 53.25, 66.5}) {
        SCOPED_TRACE(testing::Message() << seconds << " s");
        frame_plan plan;
        double reported[shade_class_count], alone[shade_class_count];
        counted_frame_invocations(seconds, &plan, reported);
        invocations_step_by_step(seconds, alone);
        for (int c = 0; c < shade_class_count; c++)
            EXPECT_NEAR(reported[c], alone[c], 1e-3 * (alone[c] + 1000.0)) << shade_class_names[c];
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}   // namespace
