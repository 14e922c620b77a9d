// What the benchmark counts in a frame of the show: the stretches it counts one query each add up to what one
// pipeline-statistics query around the whole frame counts, so no part of the drawing goes uncounted or is counted
// twice, for every kind of scene and the passes over it.
#include "measure/shade_counts.h"
#include "render/gl.h"
#include "scenes/field.h"
#include "shell/options.h"
#include "shell/show.h"
#include "timeline/timeline.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct FrameCounts : testing::Test {
    static void SetUpTestSuite() {
        launch_options options;
        options.show_launcher = false;
        options.width = 320;
        options.height = 240;
        options.no_sound = true;
        options.clock_seconds = 10 * 3600;
        testing::internal::CaptureStdout();
        open_show(options, show_mode::headless);
        testing::internal::GetCapturedStdout();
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
    return read_frame_counts(*plan, invocations, passed) + plan->copies * copy_invocations;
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

}   // namespace
