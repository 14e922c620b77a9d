// headless_show.cpp -- the show opened headless for a test
#include "headless_show.h"

#include "gl_context.h"

#include "shell/options.h"
#include "shell/show.h"

#include <gtest/gtest.h>

bool open_headless_show(int width, int height) {
    // Whatever an earlier case opened (a test context, a show) goes with its context: this show starts clean.
    close_test_gl_context();
    launch_options options;
    options.show_launcher = false;
    options.width = width;
    options.height = height;
    options.no_sound = true;
    options.clock_seconds = 10 * 3600;
    testing::internal::CaptureStdout();
    const bool opened = open_show(options, show_mode::headless);
    testing::internal::GetCapturedStdout();
    return opened;
}
