// Command-line options: the launcher is skipped only when a mode is named; bad input is refused clearly.
#include "shell/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Feeds argument lists to parse_options and checks the resulting launch_options or the refusal
// text. The parse helper puts a program name in front, as main would receive it, and hands back
// the message when a caller asks for it. Table rows start from a fresh launch_options, so defaults
// show through where an argument is absent. Two neighbouring functions are covered as well:
// chosen_quality, which combines parsed options with whether the run is live, and
// check_fast_path_setting, which validates a text setting on its own.
static bool parse(std::vector<const char*> args, launch_options* options, std::string* error = nullptr) {
    // The list is a by-value copy, so the caller's table row stays as it was. Unlike main's argv,
    // the array gets no null pointer at its end, which leaves the count as its only bound.
    args.insert(args.begin(), "tesk");
    char message[256] = "";
    const bool ok = parse_options(int(args.size()), const_cast<char**>(args.data()), options, message, sizeof message);
    if (error)
        *error = message;
    return ok;
}

TEST(Options, NoArgumentsKeepTheLauncher) {
    launch_options options;
    ASSERT_TRUE(parse({}, &options));
    EXPECT_TRUE(options.show_launcher);
}

TEST(Options, ModesAspectsAndFlags) {
    launch_options options;
    ASSERT_TRUE(parse({"--fullscreen", "1024x768", "--aspect", "16:10", "--loop", "--fsaa", "--no-sound"}, &options));
    EXPECT_FALSE(options.show_launcher);
    EXPECT_TRUE(options.fullscreen);
    EXPECT_EQ(options.width, 1024);
    EXPECT_EQ(options.height, 768);
    EXPECT_FLOAT_EQ(options.monitor_aspect, 1.6f);
    EXPECT_TRUE(options.loop && options.fsaa && options.no_sound);

    launch_options windowed;
    ASSERT_TRUE(parse({"--window", "640x480"}, &windowed));
    EXPECT_FALSE(windowed.fullscreen);
    EXPECT_FLOAT_EQ(windowed.monitor_aspect, 4.0f / 3.0f);

    launch_options smallest;
    // The lower limit is inclusive: 64x36 passes, while 63x480 and 640x35 are among the refused
    // inputs further down.
    ASSERT_TRUE(parse({"--window", "64x36"}, &smallest));
    EXPECT_EQ(smallest.width, 64);
    EXPECT_EQ(smallest.height, 36);
}

// Windows, PNGs and videos have square pixels: without --aspect the picture's shape is the output's own.
TEST(Options, TheShapeFollowsTheOutputUnlessGiven) {
    // An explicit --aspect stands whether it comes before or after the size, so a later --window
    // must not overwrite it. 1280x480 expects 1280 / 480, about 2.667, which shows that the shape
    // is not rounded to one of the three values --aspect accepts. With no arguments at all the
    // shape is 4:3.
    struct {
        std::vector<const char*> args;
        float aspect;
    } cases[] = {
        {{"--window", "1280x720"}, 16.0f / 9.0f},
        {{"--window", "640x360"}, 16.0f / 9.0f},
        {{"--window", "640x480"}, 4.0f / 3.0f},
        {{"--window", "1280x480"}, 1280.0f / 480.0f},
        {{"--window", "1280x720", "--aspect", "4:3"}, 4.0f / 3.0f},
        {{"--aspect", "16:10", "--window", "1280x720"}, 1.6f},
        {{"--capture", "show.mp4", "--window", "1280x720", "--fps", "60"}, 16.0f / 9.0f},
        {{"--frame", "30", "--out", "a.png", "--window", "1920x1200"}, 1.6f},
        {{"--benchmark", "--window", "1280x720"}, 16.0f / 9.0f},
        {{"--benchmark"}, 4.0f / 3.0f},
        // A full-screen mode may sit on a monitor of any shape: the monitor-shape choice stands.
        {{"--fullscreen", "1280x720"}, 4.0f / 3.0f},
        {{"--fullscreen", "1280x720", "--aspect", "16:9"}, 16.0f / 9.0f},
        {{}, 4.0f / 3.0f},
    };
    for (const auto& c : cases) {
        launch_options options;
        ASSERT_TRUE(parse(c.args, &options));
        EXPECT_FLOAT_EQ(options.monitor_aspect, c.aspect) << c.args.size() << " arguments, first " << c.args[0];
    }
}

// Live play aims at 60 frames a second unless --fps asks for another rate.
TEST(Options, FpsInLivePlay) {
    launch_options options;
    ASSERT_TRUE(parse({"--window", "1280x720", "--fps", "144"}, &options));
    // Live play shares the capture_fps field with capture; fps_given tells a rate that was asked
    // for from the default.
    EXPECT_TRUE(options.fps_given);
    EXPECT_EQ(options.capture_fps, 144);
    launch_options defaults;
    ASSERT_TRUE(parse({"--window", "1280x720"}, &defaults));
    EXPECT_FALSE(defaults.fps_given);
}

TEST(Options, QualityAndStride) {
    launch_options options;
    ASSERT_TRUE(parse({"--capture", "a.webm", "--crf", "40"}, &options));
    EXPECT_EQ(options.capture_crf, 40);
    launch_options defaults;
    ASSERT_TRUE(parse({"--capture", "a.mp4"}, &defaults));
    // -1 is free to mean unset because the parser refuses it as a --crf value. 0 could not serve,
    // as it lies in the accepted range.
    EXPECT_EQ(defaults.capture_crf, -1) << "the codec's own default";
    EXPECT_EQ(defaults.benchmark_stride, 1);
    launch_options strided;
    ASSERT_TRUE(parse({"--benchmark", "--stride", "8"}, &strided));
    EXPECT_EQ(strided.benchmark_stride, 8);
}

// Live play takes it as a fixed scale in place of the adaptive one.
TEST(Options, RenderScaleForEveryMode) {
    // Both ends of the range are accepted, 0.25 and 1, and the number may drop its leading zero or
    // carry trailing ones. Exponents are not taken: 5e-1 is refused further down although its
    // value is 0.5. Without the option the scale is 1.0, the full output size.
    const struct {
        std::vector<const char*> args;
        float scale;
    } cases[] = {
        {{"--benchmark"}, 1.0f},
        {{"--benchmark", "--render-scale", "0.5"}, 0.5f},
        {{"--frame", "30", "--out", "a.png", "--render-scale", "0.25"}, 0.25f},
        {{"--render-scale", "1", "--capture", "a.mp4"}, 1.0f},
        {{"--capture", "a.mp4", "--render-scale", "0.75", "--quality", "fast"}, 0.75f},
        {{"--benchmark", "--render-scale", "1.000"}, 1.0f},
        {{"--benchmark", "--render-scale", ".5"}, 0.5f},
        {{"--window", "1280x720", "--render-scale", "0.75"}, 0.75f},
        {{"--render-scale", "0.5"}, 0.5f},
        {{"--window", "640x480"}, 1.0f},
    };
    for (const auto& c : cases) {
        launch_options options;
        ASSERT_TRUE(parse(c.args, &options)) << c.args.size() << " arguments";
        EXPECT_FLOAT_EQ(options.render_scale, c.scale) << c.args.size() << " arguments";
    }
}

// Live play adapts unless told; every headless mode is exact unless told.
TEST(Options, QualityFollowsTheModeUnlessGiven) {
    // Whether the run is live is passed to chosen_quality next to the options, so the rows state
    // it themselves. Repeating --quality is allowed and the last one counts: fast followed by
    // exact gives exact. The option works before or after the one that names the mode.
    struct {
        std::vector<const char*> args;
        bool live;
        // adaptive is reachable only as the live default, since --quality accepts just fast and
        // exact.
        show_quality quality;
    } cases[] = {
        {{}, true, show_quality::adaptive},
        {{"--window", "640x480"}, true, show_quality::adaptive},
        {{"--window", "640x480", "--quality", "exact"}, true, show_quality::exact},
        {{"--quality", "fast", "--window", "640x480"}, true, show_quality::fast},
        {{"--frame", "30", "--out", "a.png"}, false, show_quality::exact},
        {{"--frame", "30", "--out", "a.png", "--quality", "fast"}, false, show_quality::fast},
        {{"--capture", "a.mp4"}, false, show_quality::exact},
        {{"--capture", "a.mp4", "--quality", "fast"}, false, show_quality::fast},
        {{"--benchmark"}, false, show_quality::exact},
        {{"--benchmark", "--quality", "fast", "--stride", "6"}, false, show_quality::fast},
        {{"--quality", "fast", "--quality", "exact", "--benchmark"}, false, show_quality::exact},
    };
    for (const auto& c : cases) {
        launch_options options;
        ASSERT_TRUE(parse(c.args, &options));
        EXPECT_EQ(chosen_quality(options, c.live), c.quality) << c.args.size() << " arguments";
    }
}

TEST(Options, BadInputIsRefusedWithAReason) {
    // The huge numbers land on valid values if cut to 32 bits: 4294967356 is 2 to the 32nd plus
    // 60, so a narrow read would see 60 frames per second, and 4294967936 would become a width of
    // 640. Range checks therefore have to come before narrowing. Stray characters are refused too,
    // so +60, a blank before 60 and 2/4x all fail.
    struct {
        // Many rows hold valid values in a combination that is not allowed, such as --from without
        // --capture or --segment without --clock. --clock ahead of --join shows that a conflict is
        // found whichever option comes first. In --quality --stride 6 the option that follows does
        // not pass for the missing value.
        std::vector<const char*> args;
        // Holds just a part of the message, found anywhere in it, so the wording around it can
        // change without breaking the row. Limits spelled out in a row, such as 1 to 240, are
        // pinned and must change together with the parser.
        const char* reason;
    } cases[] = {
        {{"--window"}, "--window needs a size"},
        {{"--window", "640"}, "--window needs a size"},
        {{"--window", "640x480x3"}, "--window needs a size"},
        {{"--fullscreen", "0x480"}, "--fullscreen needs a size"},
        {{"--window", "1x1"}, "at least 64x36"},
        {{"--window", "640x1"}, "at least 64x36"},
        {{"--fullscreen", "63x480"}, "at least 64x36"},
        {{"--window", "640x35"}, "at least 64x36"},
        {{"--aspect", "5:4"}, "--aspect takes 4:3, 16:10 or 16:9"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--frame", "1.0"}, "--frame needs --out PATH"},
        {{"--frame"}, "--frame needs a value"},
        {{"--out", "x.png"}, "--out goes with --frame"},
        {{"--describe"}, "--describe goes with --frame"},
        {{"--clock", "24:00:00"}, "--clock needs a time of day"},
        {{"--clock", "12:60:00"}, "--clock needs a time of day"},
        {{"--clock", "12:00"}, "--clock needs a time of day"},
        {{"--capture"}, "--capture needs a file name"},
        {{"--capture", "a.mp4", "--fps", "0"}, "--fps takes a whole number"},
        {{"--capture", "a.mp4", "--fps", "29.97"}, "--fps takes a whole number"},
        {{"--capture", "a.mp4", "--from", "-1"}, "--from takes seconds"},
        {{"--capture", "a.mp4", "--to", "soon"}, "--to takes seconds"},
        {{"--capture", "a.mp4", "--from", "30", "--to", "20"}, "--to must come after --from"},
        {{"--from", "3"}, "need --capture FILE"},
        {{"--fps", "30", "--frame", "1", "--out", "a.png"}, "--fps goes with --capture, or with live play"},
        {{"--benchmark", "--fps", "30"}, "--fps goes with --capture, or with live play"},
        {{"--window", "640x480", "--fps", "0"}, "--fps takes a whole number"},
        {{"--benchmark", "--capture", "a.mp4"}, "--benchmark goes only with --window and --aspect"},
        {{"--benchmark", "--frame", "1", "--out", "a.png"}, "--benchmark goes only with"},
        {{"--benchmark", "--fullscreen", "640x480"}, "--benchmark goes only with"},
        {{"--frame", "1", "--out", "a.png", "--capture", "a.mp4"}, "--frame and --capture are two different runs"},
        // Numbers that would wrap round to a valid value in 32 bits, and the limits named in the message.
        {{"--capture", "a.mp4", "--fps", "4294967356"},
         "--fps takes a whole number of frames per second from 1 to 240"},
        {{"--capture", "a.mp4", "--fps", "99999999999999999999999"}, "--fps takes a whole number"},
        {{"--capture", "a.mp4", "--fps", "+60"}, "--fps takes a whole number"},
        {{"--capture", "a.mp4", "--fps", " 60"}, "--fps takes a whole number"},
        {{"--capture", "a.mp4", "--crf", "4294967314"}, "--crf takes a whole number"},
        {{"--window", "4294967936x480"}, "at most 16384x16384"},
        {{"--window", "640x4294967776"}, "at most 16384x16384"},
        {{"--window", "100000x100000"}, "at least 64x36 and at most 16384x16384"},
        {{"--window", "-640x480"}, "--window needs a size"},
        {{"--window", "640x480 "}, "--window needs a size"},
        {{"--clock", "4294967297:00:00"}, "--clock needs a time of day"},
        {{"--clock", "01:4294967297:00"}, "--clock needs a time of day"},
        {{"--clock", "-1:00:00"}, "--clock needs a time of day"},
        {{"--capture", "a.mp4", "--crf", "-1"}, "--crf takes a whole number from 0"},
        {{"--capture", "a.mp4", "--crf", "64"}, "--crf takes a whole number from 0"},
        {{"--capture", "a.mp4", "--crf", "20.5"}, "--crf takes a whole number from 0"},
        {{"--crf", "20"}, "need --capture FILE"},
        {{"--benchmark", "--stride", "0"}, "--stride takes a whole number of steps from 1 to 3600"},
        {{"--benchmark", "--stride", "3601"}, "--stride takes a whole number of steps from 1 to 3600"},
        {{"--benchmark", "--stride"}, "--stride takes a whole number"},
        {{"--stride", "4"}, "--stride goes with --benchmark"},
        {{"--quality"}, "--quality takes fast or exact"},
        {{"--quality", "adaptive"}, "--quality takes fast or exact"},
        {{"--quality", "FAST"}, "--quality takes fast or exact"},
        {{"--quality", ""}, "--quality takes fast or exact"},
        {{"--benchmark", "--quality", "--stride", "6"}, "--quality takes fast or exact"},
        {{"--benchmark", "--render-scale"}, "--render-scale takes a fraction of the output from 0.25 to 1"},
        {{"--benchmark", "--render-scale", "0.2"}, "--render-scale takes a fraction"},
        {{"--benchmark", "--render-scale", "1.01"}, "--render-scale takes a fraction"},
        {{"--benchmark", "--render-scale", "0"}, "--render-scale takes a fraction"},
        {{"--benchmark", "--render-scale", "-0.5"}, "--render-scale takes a fraction"},
        {{"--benchmark", "--render-scale", "0.5x"}, "--render-scale takes a fraction"},
        {{"--benchmark", "--render-scale", " 0.5"}, "--render-scale takes a fraction"},
        {{"--benchmark", "--render-scale", "5e-1"}, "--render-scale takes a fraction"},
        {{"--benchmark", "--render-scale", "nan"}, "--render-scale takes a fraction"},
        {{"--benchmark", "--render-scale", "."}, "--render-scale takes a fraction"},
        {{"--segment", "2/4", "--clock", "10:00:00"}, "need --capture FILE"},
        {{"--capture", "a.mp4", "--segment", "2/4"}, "--segment needs --clock HH:MM:SS"},
        {{"--capture", "a.mp4", "--segment", "5/4"}, "--segment takes K/N"},
        {{"--capture", "a.mp4", "--segment", "0/4"}, "--segment takes K/N"},
        {{"--capture", "a.mp4", "--segment", "1/0"}, "--segment takes K/N"},
        {{"--capture", "a.mp4", "--segment", "2"}, "--segment takes K/N"},
        {{"--capture", "a.mp4", "--segment", "2/4x"}, "--segment takes K/N"},
        {{"--capture", "a.mp4", "--segment", "1/10001"}, "N up to 10000"},
        {{"--capture", "a.mp4", "--segment"}, "--segment takes K/N"},
        {{"--join"}, "--join needs the file to write, then the segments"},
        {{"--join", "--overwrite"}, "--join needs the file to write"},
        {{"--join", "all.mp4"}, "--join all.mp4 needs the segment files after it"},
        {{"--join", "all.mp4", "a.mp4", "--window", "640x480"}, "--join goes only with --overwrite, not with --window"},
        {{"--clock", "10:00:00", "--join", "all.mp4", "a.mp4"}, "--join goes only with --overwrite, not with --clock"},
        {{"--join", "all.mp4", "a.mp4", "--capture", "b.mp4"}, "not with --capture"},
        {{"all.mp4"}, "unknown option 'all.mp4'"},
    };
    for (const auto& c : cases) {
        launch_options options;
        std::string error;
        EXPECT_FALSE(parse(c.args, &options, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A mistyped option names the one it is nearest to; anything far from every option, or not an option at all, names
// none. The message always starts the same way.
TEST(Options, MistypedOptionsSuggestTheNearest) {
    // The near misses cover a dropped letter, two letters swapped, a missing dash, wrong case, an
    // underscore for a dash and an extra letter. The word window is only two characters short of
    // --window and still gets no suggestion, so closeness alone is not enough: the argument has to
    // start like an option.
    const struct {
        const char* arg;
        const char* meant;   // null: no suggestion
    } cases[] = {
        {"--windw", "--window"},
        {"--widnow", "--window"},
        {"-window", "--window"},
        {"--Window", "--window"},
        {"--nosound", "--no-sound"},
        {"--no_sound", "--no-sound"},
        {"--fulscreen", "--fullscreen"},
        {"--captur", "--capture"},
        {"--render-scal", "--render-scale"},
        {"--frames", "--frame"},
        {"--benchmarks", "--benchmark"},
        {"--verison", "--version"},
        {"--bogus", nullptr},
        {"--x", nullptr},
        {"window", nullptr},
        {"all.mp4", nullptr},
        {"--", nullptr},
    };
    for (const auto& c : cases) {
        launch_options options;
        std::string error;
        EXPECT_FALSE(parse({c.arg}, &options, &error));
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // when the message begins with this text and npos otherwise.
        EXPECT_EQ(error.rfind(std::string("unknown option '") + c.arg + "' (see --help)", 0), 0u) << error;
        const size_t at = error.find("Did you mean ");
        // When a suggestion is due, the text from its start to the end of the message must match,
        // so nothing may follow the question mark. If none was found, the whole message is
        // compared instead, because substr with npos would throw; the row then fails with both
        // texts shown.
        if (c.meant)
            EXPECT_EQ(error.substr(at == std::string::npos ? 0 : at), std::string("Did you mean ") + c.meant + "?");
        else
            EXPECT_EQ(at, std::string::npos) << error;
    }
}

TEST(Options, SegmentsAndTheirJoin) {
    launch_options segment;
    ASSERT_TRUE(parse({"--capture", "s3.mp4", "--segment", "3/16", "--clock", "21:30:00", "--from", "10"}, &segment));
    EXPECT_EQ(segment.segment, 3);
    EXPECT_EQ(segment.segment_count, 16);
    launch_options whole;
    ASSERT_TRUE(parse({"--capture", "all.mp4"}, &whole));
    // A count of 0 marks a capture that is not split. The parser refuses 1/0, so a user cannot
    // enter that value.
    EXPECT_EQ(whole.segment_count, 0);

    launch_options join;
    // --overwrite is taken on both sides of the list. After the names it still acts as a flag and
    // not as a fourth segment, while -s3.mp4 with its single dash counts as a file name.
    ASSERT_TRUE(parse({"--overwrite", "--join", "all.mp4", "s2.mp4", "s1.mp4", "-s3.mp4", "--overwrite"}, &join));
    EXPECT_STREQ(join.join_path, "all.mp4");
    ASSERT_EQ(join.join_segment_count, 3) << "a name may start with a single dash";
    // s2 comes before s1 because the segments stay in the order given; the parser does not sort
    // them by name.
    EXPECT_STREQ(join.join_segments[0], "s2.mp4");
    EXPECT_STREQ(join.join_segments[2], "-s3.mp4");
    EXPECT_TRUE(join.overwrite);
    EXPECT_EQ(join.capture_path, nullptr);
}

TEST(Options, LargestSizesAndOverwrite) {
    launch_options options;
    // The numbers sit on their upper limits: 16384 for both sides, 240 frames a second, 63 for
    // --crf and the last second of the day. A check written with less-than in place of
    // less-or-equal would refuse them.
    ASSERT_TRUE(parse({"--window", "16384x16384", "--clock", "23:59:59", "--capture", "a.mp4", "--fps", "240", "--crf",
                       "63", "--overwrite"},
                      &options));
    EXPECT_EQ(options.width, 16384);
    EXPECT_EQ(options.height, 16384);
    // 23 * 3600 + 59 * 60 + 59 = 82800 + 3540 + 59 = 86399, one less than the 86400 seconds of a
    // day.
    EXPECT_EQ(options.clock_seconds, 86399);
    EXPECT_EQ(options.capture_fps, 240);
    EXPECT_EQ(options.capture_crf, 63);
    EXPECT_TRUE(options.overwrite);
    launch_options defaults;
    ASSERT_TRUE(parse({"--frame", "1", "--out", "a.png"}, &defaults));
    EXPECT_FALSE(defaults.overwrite);
}

TEST(Options, FrameExportAndClock) {
    launch_options options;
    ASSERT_TRUE(
        parse({"--frame", "1.0,37.5", "--out", "frames", "--describe", "--clock", "23:59:58", "--window", "320x240"},
              &options));
    // The list of times is still one string after parsing, comma included, so splitting it is left
    // to the code that uses it.
    EXPECT_STREQ(options.frame_times, "1.0,37.5");
    EXPECT_STREQ(options.out_path, "frames");
    EXPECT_TRUE(options.describe);
    EXPECT_EQ(options.clock_seconds, 23 * 3600 + 59 * 60 + 58);
    EXPECT_EQ(options.width, 320);

    launch_options plain;
    ASSERT_TRUE(parse({}, &plain));
    // 0 would be midnight, so -1 is the value that can say no time was given.
    EXPECT_EQ(plain.clock_seconds, -1);
    EXPECT_EQ(plain.frame_times, nullptr);
}

TEST(Options, CaptureTakesAFileRateAndStretch) {
    launch_options options;
    ASSERT_TRUE(parse({"--capture", "show.webm", "--window", "160x120", "--fps", "30", "--from", "26", "--to", "28.5"},
                      &options));
    EXPECT_STREQ(options.capture_path, "show.webm");
    EXPECT_EQ(options.capture_fps, 30);
    EXPECT_DOUBLE_EQ(options.capture_from, 26.0);
    EXPECT_DOUBLE_EQ(options.capture_to, 28.5);

    launch_options defaults;
    ASSERT_TRUE(parse({"--capture", "show.mp4"}, &defaults));
    EXPECT_EQ(defaults.capture_fps, 60);
    EXPECT_DOUBLE_EQ(defaults.capture_from, 0.0);
    // --to must come after --from, and --from may not be below 0, so a negative end cannot clash
    // with one the user enters. The test relies on the sign alone, not on a particular number.
    EXPECT_LT(defaults.capture_to, 0.0) << "the whole track";
}

TEST(Options, BenchmarkTakesAWindowAndAspect) {
    launch_options options;
    ASSERT_TRUE(parse({"--benchmark", "--window", "1280x720", "--aspect", "16:9"}, &options));
    EXPECT_TRUE(options.benchmark);
    EXPECT_EQ(options.width, 1280);
    EXPECT_EQ(options.height, 720);
    EXPECT_FLOAT_EQ(options.monitor_aspect, 16.0f / 9.0f);
    launch_options plain;
    ASSERT_TRUE(parse({"--benchmark"}, &plain));
    EXPECT_TRUE(plain.benchmark);
    // A width of 0 records that no size was named. It cannot be mistaken for a real one, as the
    // smallest width the parser lets through is 64.
    EXPECT_EQ(plain.width, 0) << "the benchmark's own default size";
}

// Anything but the documented values would turn every rule off unnoticed: a typo, another separator, a word.
TEST(Options, FastPathSettingTakesKnownRuleNamesOnly) {
    // Null and the empty string pass, as do 0 and 1. Otherwise names are separated by a bare
    // comma: a blank in front, a semicolon, capitals or a comma with nothing after it are refused,
    // and so is true, which might be expected to work like 1.
    const struct {
        const char* setting;
        bool accepted;
    } cases[] = {
        {nullptr, true},
        {"", true},
        {"0", true},
        {"1", true},
        {"echo_in_one_pass", true},
        {"echo_in_one_pass,sky_behind_floor", true},
        {"echo_in_one_pas", false},
        {"EARLY_FILL", false},
        {" early_fill", false},
        {"early_fill;sky_behind_floor", false},
        {"early_fill,", false},
        {"true", false},
    };
    for (const auto& c : cases) {
        char error[1024] = "";
        EXPECT_EQ(check_fast_path_setting(c.setting, error, sizeof error), c.accepted)
            << (c.setting ? c.setting : "unset");
        if (!c.accepted) {
            EXPECT_NE(std::string(error).find("TESK_NO_FAST_PATHS"), std::string::npos) << error;
            // The two names must be neighbours in this order, joined by a comma and a space, so
            // listing another rule between them breaks this check even when the setting itself is
            // judged correctly.
            EXPECT_NE(std::string(error).find("early_fill, sky_behind_floor"), std::string::npos)
                << "lists the known names: " << error;
        }
    }
}
