// The plan's alpha-tested choice against the GL state shadow: as each frame's first pass begins, the alpha test the
// scene left is the one the plan worked out from the scene step's own states.
#include "headless_show.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "shell/show.h"
#include "timeline/timeline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int scene_leaves = -1;   // what the scene left, as the first pass begins: 1 dropping, 0 not, -1 not seen

void step_begins(const frame_plan&, int) {}

// After the scene's last step, where the first pass begins.
void step_ends(const frame_plan& plan, int step) {
    const bool last_of_scene =
        plan.steps[step].kind == STEP_SCENE && (step + 1 == plan.step_count || plan.steps[step + 1].kind != STEP_SCENE);
    if (last_of_scene)
        scene_leaves = alpha_test_drops(alpha_state_in_force()) ? 1 : 0;
}

const step_observer after_scene = {step_begins, step_ends};

// A moment of every scene, the collage with and without its first layer, the field with its half-resolution layer.
TEST(PlanStateTest, TheSceneLeavesTheAlphaTestThePlanDerives) {
    ASSERT_TRUE(open_headless_show(320, 240));
    drawing_observer = &after_scene;
    frame_plan plan;
    bool seen[4] = {};
    for (const bool fast : {false, true}) {
        for (const double moment : {1.0, 17.0, 26.5, 30.0, 61.0, 91.5}) {
            director_input input = offline_director_input(moment);
            input.fast = fast;
            scene_leaves = -1;
            run_timeline_frame(input, &plan);
            seen[plan.scene.kind] = true;
            EXPECT_EQ(scene_leaves, plan.alpha_tested ? 1 : 0) << moment << " " << scene_names[plan.scene.kind];
        }
    }
    drawing_observer = nullptr;
    for (int kind = 0; kind < 4; kind++)
        EXPECT_TRUE(seen[kind]) << scene_names[kind];
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    close_show();
}

}   // namespace
