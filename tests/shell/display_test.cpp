// Extension checks, capability flags, the multisampled window and GL error names on a headless context.
#include "core/errors.h"
#include "gl_context.h"
#include "platform/window.h"
#include "render/gl.h"
#include "screen_globals.h"
#include "shell/display.h"
#include "shell/window_proc.h"
#include "platform/test_overrides.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Drives the display setup on a live GL context while override variables stand in for the
// extension string and the texture unit count, so poor hardware can be imitated. The fixture sets
// those overrides afresh before its tests. Fatal paths run in death-test child processes, judged
// by exit code and stderr text while the parent carries on. The function pointers some tests swap
// are process-wide, and the final test closes the window the others share.
static const char* full_extensions =
    "GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_cube_map GL_ARB_texture_env_dot3 "
    "GL_ARB_multisample";

class DisplayTest : public testing::Test {
protected:
    saved_screen_globals saved_screen;
    void SetUp() override {
        // This style starts the test binary afresh for a death test instead of only forking, so
        // the child runs SetUp and the test body again up to its own EXPECT_EXIT. State set before
        // that statement is therefore present in the child too.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        open_test_gl_context();
        gl_extensions_override = full_extensions;
        texture_units_override = 0;
    }
};

TEST(HasGlExtension, MatchesWholeTokensOnly) {
    // The rows include a name that is a prefix of a token and a token that is a prefix of the
    // name; a plain substring search would fail the first row. An empty list and a null name both
    // count as not found.
    struct {
        const char* extensions;
        const char* name;
        int expected;
    } cases[] = {
        {"GL_ARB_texture_env_combine", "GL_ARB_texture_env_comb", 0},
        {"GL_ARB_texture_env_comb", "GL_ARB_texture_env_combine", 0},
        {"GL_A GL_ARB_multitexture GL_B", "GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture_extra GL_X", "GL_ARB_multitexture", 0},
        {"GL_X GL_ARB_multitexture ", "GL_ARB_multitexture", 1},
        {"", "GL_ARB_multitexture", 0},
        {"GL_ARB_multitexture", nullptr, 0},
    };
    for (const auto& c : cases) {
        gl_extensions_override = c.extensions;
        EXPECT_EQ(has_gl_extension(c.name), c.expected) << c.extensions << " / " << (c.name ? c.name : "null");
    }
    // The override outlives the test, so it is cleared rather than left pointing at the last row's
    // string.
    gl_extensions_override = nullptr;
}

TEST_F(DisplayTest, MissingRequiredFeaturesAreFatal) {
    // One required feature is missing at a time, so the message shows which check ended the child.
    // The parent survives the exit and can set up the next shortage.
    gl_extensions_override = "GL_ARB_texture_env_combine GL_ARB_texture_cube_map";
    EXPECT_EXIT(check_gl_extensions(), testing::ExitedWithCode(1),
                "Your display adapter does not support the required extension GL_ARB_multitexture!");
    gl_extensions_override = "GL_ARB_multitexture GL_ARB_texture_cube_map";
    EXPECT_EXIT(check_gl_extensions(), testing::ExitedWithCode(1),
                "Your display adapter does not support the required extension  GL_ARB_texture_env_combine!");
    gl_extensions_override = full_extensions;
    texture_units_override = 2;
    EXPECT_EXIT(check_gl_extensions(), testing::ExitedWithCode(1),
                "Your display adapter has only 2 multitexturing units, and 4 is needed");
}

TEST_F(DisplayTest, MissingOptionalFeaturesWarnAndClearTheirFlags) {
    struct {
        const char* extensions;
        int cube_map, dot3;
        const char* warning;
    } cases[] = {
        {"GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_env_dot3", 0, 1,
         "Your display adapter does not support GL_ARB_texture_cube_map. We are now using fallback routines instead"},
        {"GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_cube_map", 1, 0,
         "Your display adapter does not support GL_ARB_texture_env_dot3, turning off all DOT3-effects"},
        {full_extensions, 1, 1, nullptr},
    };
    for (const auto& c : cases) {
        gl_extensions_override = c.extensions;
        testing::internal::CaptureStderr();
        check_gl_extensions();
        fetch_gl_entry_points();
        const std::string printed = testing::internal::GetCapturedStderr();
        // The flags are globals that carry over between rows. Row one clears has_cube_map and row
        // two expects 1 again, so the setup has to set a flag as well as clear it.
        EXPECT_EQ(has_cube_map, c.cube_map);
        EXPECT_EQ(has_dot3, c.dot3);
        if (c.warning)
            EXPECT_NE(printed.find(c.warning), std::string::npos) << printed;
        else
            EXPECT_EQ(printed, "");
    }
    EXPECT_NE(ext::glActiveTextureARB, nullptr);
    EXPECT_NE(ext::glDrawRangeElements, nullptr);
}

TEST_F(DisplayTest, FsaaWithoutMultisampleWarnsAndKeepsTheFirstWindow) {
    gl_extensions_override =
        "GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_cube_map GL_ARB_texture_env_dot3";
    fsaa_enabled = 1;
    testing::internal::CaptureStderr();
    check_gl_extensions();
    start_fsaa_window();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fsaa_enabled, 0);
    EXPECT_NE(printed.find("Your display adapter does not support GL_ARB_multisample, FSAA is disabled"),
              std::string::npos);
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES_ARB, &samples);
    EXPECT_EQ(samples, 0);
    // A clear without a GL error shows that the first window's context still works after FSAA was
    // turned down.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DisplayTest, FsaaWithoutThePixelFormatCallWarns) {
    fsaa_enabled = 1;
    auto* factory = multisample_window_factory;
    // A null factory imitates the missing pixel format call. The fixture's full extension list
    // still names multisample, so the warning has to come from the missing call and not from the
    // extension check.
    multisample_window_factory = nullptr;
    testing::internal::CaptureStderr();
    check_gl_extensions();
    start_fsaa_window();
    const std::string printed = testing::internal::GetCapturedStderr();
    multisample_window_factory = factory;
    EXPECT_EQ(fsaa_enabled, 0);
    EXPECT_NE(printed.find("Error fetching address for wglChoosePixelFormatARB"), std::string::npos);
}

static bool no_multisample_format(int, const char*) { return false; }

TEST_F(DisplayTest, FsaaReplacesTheFirstWindowWithAMultisampledOne) {
    fsaa_enabled = 1;
    check_gl_extensions();
    start_fsaa_window();
    EXPECT_EQ(fsaa_enabled, 1);
    // window_proc posts no quit for a destroyed window while this flag is set, so leaving it at 1
    // would swallow the quit of a later real close.
    EXPECT_EQ(recreating_window, 0);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES_ARB, &samples);
    EXPECT_EQ(samples, 4);
    // The first window's destruction must not have posted a quit.
    platform_event event;
    while (platform_poll_event(&event))
        EXPECT_NE(event.kind, EVENT_QUIT);

    // A factory that exists but returns false is fatal, unlike the null factory, which only
    // switches FSAA off.
    multisample_window_factory = no_multisample_format;
    EXPECT_EXIT(create_fsaa_window(0, "TESK (FSAA)", window_proc), testing::ExitedWithCode(1),
                "Did not find any suitable pixelformats with multisampling, try without FSAA");
}

TEST_F(DisplayTest, GlErrorsEndTheProgramWithTheirNames) {
    check_gl_error();   // nothing pending
    struct {
        void (*raise)();
        const char* name;
    } cases[] = {
        {[] { glEnable(0x1234); }, "GL_INVALID_ENUM"},
        {[] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, -1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); },
         "GL_INVALID_VALUE"},
        {[] {
             glMatrixMode(GL_PROJECTION);
             glPopMatrix();
         },
         "GL_STACK_UNDERFLOW"},
        {[] { glEnd(); }, "GL_INVALID_OPERATION"},
    };
    for (const auto& c : cases) {
        // Inside the loop check_gl_error runs in the child, so in the parent the previous row's
        // error is still pending. GL keeps a recorded error until it is read; without this drain
        // row two could report GL_INVALID_ENUM.
        while (glGetError() != GL_NO_ERROR) {
        }
        c.raise();
        EXPECT_EXIT(check_gl_error(), testing::ExitedWithCode(1), c.name);
    }
}

TEST_F(DisplayTest, FramebufferWithAlphaPasses) {
    check_framebuffer_alpha();
    GLint alpha = 0, depth = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_EQ(alpha, 8);
    EXPECT_EQ(depth, 24) << "Mesa offers 24 depth bits, which the window prefers";
}

static int windows_released;
// Does the real release and prints the running count, because a counter changed in a child process
// is invisible to the parent, which reads the child's stderr instead.
static bool count_release(platform_window* window) {
    ++windows_released;
    const bool restored = platform_destroy_window(window);
    std::fprintf(stderr, "released %d window(s)\n", windows_released);
    return restored;
}
static bool release_without_restoring(platform_window* window) {
    platform_destroy_window(window);
    return false;
}

// Each case runs in a child: it closes the shared test window.
TEST_F(DisplayTest, FatalErrorsReleaseWhicheverWindowExists) {
    struct {
        const char* name;
        void (*reach)();
    } cases[] = {
        {"plain window", [] {}},
        // A fatal error in the checks or the copy sizes, after the launcher asked for anti-aliasing.
        {"anti-aliasing asked for, its window not made yet", [] { fsaa_enabled = 1; }},
        {"anti-aliased window live",
         [] {
             fsaa_enabled = 1;
             check_gl_extensions();
             start_fsaa_window();
         }},
    };
    for (const auto& c : cases) {
        windows_released = 0;
        destroy_platform_window = count_release;
        // The pattern is anchored at the end of the output, so a second release, which would print
        // a count of 2 last, fails the match. In the anti-aliased row this also means that
        // replacing the first window must not go through the counted pointer.
        EXPECT_EXIT(
            {
                c.reach();
                fatal_error("stop here");
            },
            testing::ExitedWithCode(1), "stop here(.|\n)*released 1 window\\(s\\)\n$")
            << c.name;
    }
    destroy_platform_window = platform_destroy_window;
}

TEST_F(DisplayTest, AModeThatCannotBeRestoredIsReported) {
    destroy_platform_window = release_without_restoring;
    // The explicit exit with code 0 shows that shutdown_display returned, so a failed mode restore
    // is a warning and not a fatal error.
    EXPECT_EXIT(
        {
            shutdown_display();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "warning: Error restoring display mode: ");
    destroy_platform_window = platform_destroy_window;
}

// Runs last in this file: it closes the shared test window.
TEST_F(DisplayTest, ShutdownClosesTheWindowOnceAndIsSafeTwice) {
    EXPECT_EQ(fatal_shutdown_hook, shutdown_display);   // registered when the first window opened
    platform_event event;
    while (platform_poll_event(&event)) {
    }
    // Counting also empties the queue, so a second call reports only the quits posted since the
    // first.
    auto quits_posted = [&] {
        int quits = 0;
        while (platform_poll_event(&event))
            quits += event.kind == EVENT_QUIT;
        return quits;
    };
    shutdown_display();
    // The window's procedure saw it go: that is the show's quit.
    EXPECT_EQ(quits_posted(), 1);
    shutdown_display();
    // Nothing was left to close, so no second destruction message and no second quit.
    EXPECT_EQ(quits_posted(), 0);
}
