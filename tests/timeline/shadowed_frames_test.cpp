// Whole frames of the show: at every step of the executor the GL state shadow says what GL holds.
#include "gl_state_readback.h"
#include "headless_show.h"
#include "render/gl.h"
#include "shell/show.h"
#include "timeline/timeline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string first_difference;
int checked_steps;

void check_step(const char* when, int step) {
    checked_steps++;
    const std::string differences = shadow_differences();
    if (first_difference.empty() && !differences.empty())
        first_difference = "step " + std::to_string(step) + " " + when + ":\n" + differences;
}

void step_begins(const frame_plan&, int step) { check_step("begins", step); }
void step_ends(const frame_plan&, int step) { check_step("ends", step); }
const step_observer every_step = {step_begins, step_ends};

// Moments of every scene, at exact and at fast quality, at full and at half render scale.
TEST(GlStateFramesTest, TheShadowMatchesGLAtEveryStep) {
    ASSERT_TRUE(open_headless_show(320, 240));
    drawing_observer = &every_step;
    frame_plan plan;
    for (const bool fast : {false, true}) {
        for (const double moment : {0.5, 3.4, 5.0, 9.9, 10.15, 20.0, 37.6, 45.0, 48.0, 61.0, 84.0, 91.5}) {
            director_input input = offline_director_input(moment);
            input.fast = fast;
            input.render_scale = fast ? 0.5f : 1.0f;
            run_timeline_frame(input, &plan);
            check_step("after the frame", -1);
            EXPECT_EQ(first_difference, "") << moment << (fast ? " fast" : " exact");
            first_difference.clear();
        }
    }
    drawing_observer = nullptr;
    EXPECT_GT(checked_steps, 100);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    close_show();
}

}   // namespace
