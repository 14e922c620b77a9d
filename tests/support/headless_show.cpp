// headless_show.cpp -- the show opened headless for a test
#include "headless_show.h"

#include "shell/options.h"
#include "shell/show.h"

#include <gtest/gtest.h>

bool open_headless_show(int width, int height) {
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
