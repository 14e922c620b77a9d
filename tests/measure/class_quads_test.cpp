// The scene classes' timing quads shade as the frame charges them: drawn in the state the class's part of the scene
// draws with, a quad's fragments reach the picture where they are meant to pass, and where a frame charges the
// class's failed fragments to a test, the quad's all fail that test and leave every pixel as it was.
#include "core/screen.h"
#include "headless_show.h"
#include "measure/shade_counts.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "resources/loader.h"
#include "shell/show.h"
#include "timeline/timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ClassQuads : testing::Test {
    static void SetUpTestSuite() {
        open_headless_show(320, 240);
        queries = fetch_pipeline_statistics_entry_points();
    }
    static void TearDownTestSuite() { close_show(); }
    static bool queries;
};
bool ClassQuads::queries;

std::vector<unsigned char> read_window() {
    std::vector<unsigned char> pixels(size_t(screen_width) * size_t(screen_height) * 4);
    glReadPixels(0, 0, screen_width, screen_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

struct quad_result {
    GLuint passed;
    int pixels_changed;
};

quad_result draw_quad(shade_class c, fail_test fail) {
    begin_class_quad(fail);
    const std::vector<unsigned char> before = read_window();
    GLuint query = 0;
    ext::glGenQueries(1, &query);
    ext::glBeginQuery(GL_SAMPLES_PASSED, query);
    draw_class_quad(c, fail);
    ext::glEndQuery(GL_SAMPLES_PASSED);
    quad_result result{};
    ext::glGetQueryObjectuiv(query, GL_QUERY_RESULT, &result.passed);
    ext::glDeleteQueries(1, &query);
    const std::vector<unsigned char> after = read_window();
    for (size_t i = 0; i < after.size(); i += 4)
        result.pixels_changed +=
            after[i] != before[i] || after[i + 1] != before[i + 1] || after[i + 2] != before[i + 2];
    current_render_target = nullptr;
    return result;
}

// The fail tests a frame charges class c's failed fragments to, with the sky behind the floor and in front of it.
std::vector<fail_test> charged_fail_tests(shade_class c) {
    std::vector<fail_test> tests;
    for (uint32_t rules : {0u, uint32_t(RULE_SKY_BEHIND_FLOOR)}) {
        frame_plan plan{};
        plan.scene.kind = SCENE_FIELD;
        plan.scene_rules = rules;
        const fail_test fail = class_fail_test(plan, c);
        if (fail != FAIL_NONE && (tests.empty() || tests.back() != fail))
            tests.push_back(fail);
    }
    return tests;
}

TEST_F(ClassQuads, PassWhereMeantToAndFailEveryFragmentByTheTestTheyAreChargedFor) {
    if (!queries)
        GTEST_SKIP() << "the driver has no GL_ARB_pipeline_statistics_query, which the benchmark's quads need";
    // A grey picture in main_target, which the textured and additive quads draw.
    begin_class_quad(FAIL_NONE);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    draw_solid_fullscreen(grey, 0);
    copy_frame_to_texture(main_target);
    const char* const fail_names[] = {"pass", "fail alpha", "fail depth"};
    int charged = 0;
    for (int c = SHADE_SOLID; c <= SHADE_DEBRIS; c++) {
        std::vector<fail_test> fails = charged_fail_tests(shade_class(c));
        charged += int(fails.size());
        fails.insert(fails.begin(), FAIL_NONE);
        for (fail_test fail : fails) {
            SCOPED_TRACE(testing::Message() << shade_class_names[c] << ", " << fail_names[fail]);
            const quad_result drawn = draw_quad(shade_class(c), fail);
            if (fail == FAIL_NONE) {
                EXPECT_GT(drawn.passed, 0u);
                EXPECT_GT(drawn.pixels_changed, 0);
            } else {
                EXPECT_EQ(drawn.passed, 0u);
                EXPECT_EQ(drawn.pixels_changed, 0);
            }
        }
    }
    EXPECT_GT(charged, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Every test a frame charges a scene class's failed fragments to is one that class's quad is timed failing: a
// charge at a test never timed would cost those fragments nothing.
TEST(ClassQuadCharges, EveryFailTestAFrameChargesIsOneTheQuadIsTimedWith) {
    for (int c = SHADE_SOLID; c <= SHADE_DEBRIS; c++) {
        for (fail_test fail : charged_fail_tests(shade_class(c)))
            EXPECT_TRUE(class_quad_timed(shade_class(c), fail)) << shade_class_names[c] << " failing " << int(fail);
    }
}

}   // namespace
