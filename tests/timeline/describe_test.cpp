// tesk --frame --describe against the schedule: the scene and every pass of a table of moments.
#include "music/music.h"
#include "render/render_state.h"
#include "timeline/frame_plan.h"
#include "timeline/timeline.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the built tesk as a child process and checks what it prints about chosen moments against
// the timeline's rules. run captures the output, parse turns it into described_frame records, and
// scheduled_passes rebuilds the expected pass list from the drive values in each record, so the
// tests need no music levels of their own. Two further tests check the exit status and message for
// refused times and for an unwritable path.
struct described_frame {
    double seconds;
    float t, s, e, a, w, b, bands[4];
    std::string scene;
    std::vector<std::string> passes;
};

// Folds tesk's stderr into the result so error messages can be matched too. status receives
// pclose's wait status, not the exit code: callers compare it with 0 or unpack it with
// WEXITSTATUS.
std::string run(const std::string& arguments, int* status) {
    const std::string command = "cd '" TESK_BINARY_DIR "' && ./tesk " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}

// A line that fills all 11 fields opens a frame, and the lines after it belong to that frame. Text
// ahead of the first frame is dropped, but a later line that is not a scene is taken as a pass,
// stray messages included.
std::vector<described_frame> parse(const std::string& output) {
    std::vector<described_frame> frames;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        described_frame f{};
        if (std::sscanf(line.c_str(), "frame %lf t=%f S=%f E=%f A=%f W=%f B=%f s0=%f s1=%f s2=%f s3=%f", &f.seconds,
                        &f.t, &f.s, &f.e, &f.a, &f.w, &f.b, &f.bands[0], &f.bands[1], &f.bands[2],
                        &f.bands[3]) == 11) {
            frames.push_back(f);
        } else if (!frames.empty() && line.rfind("scene ", 0) == 0) {
            frames.back().scene = line.substr(6);
        } else if (!frames.empty()) {
            frames.back().passes.push_back(line);
        }
    }
    return frames;
}

// A pass whose every layer adds black is named with " skipped" while the fast paths are on (the child
// inherits TESK_NO_FAST_PATHS, which the test's own global reads too).
std::string maybe_skipped(const char* pass, bool black) {
    return std::string(pass) + (black && shortcuts_enabled() ? " skipped" : "");
}

// The passes the schedule asks for at this moment, from its printed drive values.
std::vector<std::string> scheduled_passes(const described_frame& f) {
    std::vector<std::string> passes;
    if (ring_pass_1_on(f.t))
        passes.push_back("ring1");
    if (f.s < 2.0f || f.s > 14.0f)
        passes.push_back("echo");
    else
        passes.push_back(maybe_skipped("echo_simple", f.a <= 0.0f));
    if (text_flash_on(f.t)) {
        // The sum can range from -0.3 to 1.3, so it may reach zero or below, where the pass adds
        // nothing. At 17 s, t is 2.5854: the halved sine plus 0.5 gives about 0.24, the cosine
        // term 0.10, and alpha is 0.34, so the pass is not skipped.
        const float alpha = float(std::sin(43.0 * M_PI * double(f.t))) * 0.5f + 0.5f +
                            0.3f * float(std::cos(13.0 * M_PI * double(f.t)));
        passes.push_back(maybe_skipped("text", alpha <= 0.0f));
    }
    passes.push_back(maybe_skipped("overlay", f.w <= 0.0f));
    if (hue_pass_on(f.t))
        passes.push_back("hue");
    // Indexed by choose_accent's result, so the order has to follow its numbering; the null entry
    // adds no pass.
    const char* const accents[] = {nullptr, "uv", "strong_view", "line"};
    if (const char* accent = accents[choose_accent(f.t, f.e)])
        passes.push_back(accent);
    passes.push_back("view");
    if (ring_pass_2_on(f.t, f.bands))
        passes.push_back("ring2");
    if (overbright_on(f.t))
        passes.push_back("overbright");
    passes.push_back("glow");
    if (title_or_end_on(f.t))
        passes.push_back(f.t < 1.0f ? "title" : "end");
    return passes;
}

// scheduled_passes leans on the timeline's own functions, so the scenes and required passes
// written out by hand here give a second check that does not depend on them.
TEST(DescribeTest, MomentsFollowTheSchedule) {
    struct moment {
        const char* seconds;
        const char* scene;
        std::vector<std::string> required;   // passes the time alone decides
    };
    const std::vector<moment> moments = {
        {"0.000", "field", {"title"}},
        {"1.000", "field", {"title"}},
        {"4.000", "clock", {"title"}},              // the first flash, [0.5833, 0.6667)
        {"17.000", "layers", {"text"}},
        {"21.500", "field", {}},                    // [3.25, 3.3333): no clock
        {"26.500", "clock", {"ring1"}},             // [4, 4.25) over the tunnel
        {"30.000", "tunnel", {"ring1", "hue"}},
        {"36.000", "layers", {}},
        {"37.500", "field", {}},
        {"39.000", "clock", {}},                    // [5.9167, 6)
        {"47.000", "tunnel", {"ring1"}},
        {"48.500", "tunnel", {}},                   // ring excluded in [7.25, 7.75)
        {"53.000", "clock", {"ring1"}},             // [8, 8.25)
        {"55.000", "layers", {"ring1"}},
        {"56.700", "clock", {"ring1"}},             // [8.5833, 8.6667)
        {"61.000", "field", {"ring1", "overbright"}},
        {"64.500", "field", {"ring1", "ring2", "overbright"}},
        {"70.000", "tunnel", {"ring1"}},
        {"79.000", "clock", {"ring1"}},             // [12, 12.25)
        {"91.000", "tunnel", {"end"}},
        {"91.700", "clock", {"end"}},               // [13.9167, 14)
    };
    std::string list;
    for (const moment& m : moments)
        list += std::string(list.empty() ? "" : ",") + m.seconds;
    int status = 0;
    const temp_dir frames_dir("tesk_describe_frames");
    const std::string output =
        run("--frame " + list + " --out '" + frames_dir.path + "/frames' --describe --clock 10:08:00", &status);
    ASSERT_EQ(status, 0) << output;
    const std::vector<described_frame> frames = parse(output);
    // Has to end the test on a mismatch, because the loop below indexes frames by the number of
    // moments.
    ASSERT_EQ(frames.size(), moments.size()) << output;
    for (size_t i = 0; i < moments.size(); i++) {
        const described_frame& f = frames[i];
        SCOPED_TRACE(moments[i].seconds);
        EXPECT_NEAR(f.seconds, std::stod(moments[i].seconds), 1e-9);
        // For 4 s this is 4 / 60 x 146 / 16 = 0.6083, inside the [0.5833, 0.6667) noted in the
        // table.
        EXPECT_NEAR(f.t, f.seconds / 60.0 * 146.0 / 16.0, 1e-6);
        EXPECT_EQ(f.scene, moments[i].scene);
        EXPECT_EQ(f.passes, scheduled_passes(f));
        // Matched by prefix, so a pass reported as "text skipped" still counts as "text".
        for (const std::string& pass : moments[i].required)
            EXPECT_NE(std::find_if(f.passes.begin(), f.passes.end(),
                                   [&](const std::string& p) { return p.rfind(pass, 0) == 0; }),
                      f.passes.end())
                << pass;
        // Bands of 0.5, 0.2, 0.3 and 1.0 would give 0.0625 + 0.025 + 0.075 + 2.0 = 2.1625. The
        // tolerance grows with E.
        EXPECT_NEAR(f.e, 0.125f * f.bands[0] + 0.125f * f.bands[1] + 0.25f * f.bands[2] + 2.0f * f.bands[3],
                    1e-5f * (1.0f + f.e));
    }
    // The show's accents fire at some of these moments and not at others.
    int accents = 0;
    for (const described_frame& f : frames)
        accents += choose_accent(f.t, f.e) != ACCENT_NONE;
    EXPECT_GT(accents, 0);
    EXPECT_LT(accents, int(frames.size()));
}

TEST(DescribeTest, TimesOutsideTheTrackAreRefusedWithItsLength) {
    const temp_dir scratch("tesk_describe_refused");
    // In "1,200" the 1 is a valid moment and 200 is past the end, so one bad entry refuses the
    // whole list; "1,,2" does so with an empty entry.
    for (const char* times : {"-1", "nan", "abc", "1,200", "1,,2"}) {
        int status = 0;
        const std::string output =
            run(std::string("--frame ") + times + " --out '" + scratch.path + "/never.png'", &status);
        EXPECT_EQ(WEXITSTATUS(status), 2) << times;
        EXPECT_NE(output.find(" s long"), std::string::npos) << output;
    }
}

TEST(DescribeTest, AnUnwritablePathIsStatusOneAndLeavesNoFile) {
    int status = 0;
    // The schedule test renders this same time, which leaves the missing directory as the cause of
    // failure; status 1 sets it apart from the 2 of refused times.
    const std::string output = run("--frame 1.0 --out /nonexistent_dir/frame.png", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("/nonexistent_dir/frame.png"), std::string::npos) << output;
    EXPECT_NE(std::fopen("/nonexistent_dir/frame.png.part", "r") == nullptr, false);
}

}   // namespace
