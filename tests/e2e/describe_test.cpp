// tesk --frame --describe against the schedule's table: the scene, every pass and where it draws, at moments
// of the show, in small runs of small frames.
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct described_frame {
    double seconds;
    float t, s, e, a, w, b, bands[4];
    std::string scene;
    std::vector<std::string> passes;
    std::vector<std::string> steps;   // every step's line, indentation taken off, in order
};

// tesk's arguments, after environment settings for env when given. Returns stdout, with stderr too unless
// errors_path names a file for it.
std::string run(const std::string& arguments, int* status, const std::string& environment = "",
                const std::string& errors_path = "") {
    const std::string errors = errors_path.empty() ? " 2>&1" : " 2>'" + errors_path + "'";
    const std::string command = "cd '" TESK_BINARY_DIR "' && env " + environment + " ./tesk " + arguments + errors;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}

std::vector<described_frame> parse(const std::string& output) {
    std::vector<described_frame> frames;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        described_frame f{};
        if (std::sscanf(line.c_str(), "frame %lf t=%f S=%f E=%f A=%f W=%f B=%f s0=%f s1=%f s2=%f s3=%f", &f.seconds,
                        &f.t, &f.s, &f.e, &f.a, &f.w, &f.b, &f.bands[0], &f.bands[1], &f.bands[2], &f.bands[3]) == 11) {
            frames.push_back(f);
        } else if (!frames.empty() && line.rfind("scene ", 0) == 0) {
            frames.back().scene = line.substr(6);
        } else if (!frames.empty() && line.rfind("  ", 0) == 0) {
            frames.back().steps.push_back(line.substr(2));
        } else if (!frames.empty() && line.find(" -> ") != std::string::npos) {
            frames.back().passes.push_back(line);
        }
    }
    return frames;
}

// An expected pass matches a printed line that is the same, or the same followed by more words (rules).
// "ECHO" stands for the echo the sync selector S picks: the full echo when S < 2 or S > 14, else the simple one;
// "OVERLAY" for the colour overlay, whose layers add nothing while W = 0.
bool matches(std::string expected, const std::string& line, const described_frame& f, bool exact) {
    if (expected.rfind("ECHO", 0) == 0)
        expected = (f.s < 2.0f || f.s > 14.0f ? "echo" : "echo_simple") + expected.substr(4);
    if (expected == "OVERLAY")
        expected = f.w <= 0.0f ? "overlay -> screen skipped" : "overlay -> screen";
    return line == expected || (!exact && line.rfind(expected + " ", 0) == 0);
}

struct moment {
    const char* seconds;
    const char* scene;                  // scene line, rules included
    std::vector<std::string> passes;    // in order
    std::vector<std::string> on_bass;   // passes only when the bass of the printed bands asks for them
};

// E >= 1.5 brings the UV pass in [8, 10); 2 (s0 + s1) > 0.5 brings ring 2 from 11.5.
bool bass_asks(const std::string& pass, const described_frame& f) {
    if (pass.rfind("uv", 0) == 0)
        return f.e >= 1.5f;
    if (pass.rfind("ring2", 0) == 0)
        return 2.0f * (f.bands[0] + f.bands[1]) > 0.5f;
    return false;
}

// exact: every printed pass line is the expected one, no rule added.
void check_moments(const std::vector<moment>& moments, const char* environment, bool exact = false) {
    std::string list;
    for (const moment& m : moments)
        list += std::string(list.empty() ? "" : ",") + m.seconds;
    temp_dir out("tesk_describe");
    int status = 0;
    // One time writes one file; several, a directory of them.
    const std::string target = moments.size() == 1 ? out.path + "/frame.png" : out.path;
    // stdout holds only the describe blocks; the profile lines and the progress line go to stderr.
    const std::string errors = out.path + "/stderr.txt";
    const std::string output =
        run("--window 160x120 --frame " + list + " --out " + target + " --describe --clock 10:08:00", &status,
            environment, errors);
    ASSERT_EQ(status, 0) << output << std::ifstream(errors).rdbuf();
    const std::vector<described_frame> frames = parse(output);
    ASSERT_EQ(frames.size(), moments.size()) << output;
    for (size_t i = 0; i < moments.size(); i++) {
        const described_frame& f = frames[i];
        const moment& m = moments[i];
        SCOPED_TRACE(m.seconds);
        EXPECT_NEAR(f.seconds, std::stod(m.seconds), 1e-9);
        EXPECT_NEAR(f.t, f.seconds / 60.0 * 146.0 / 16.0, 1e-6);
        EXPECT_NEAR(f.e, 0.125f * f.bands[0] + 0.125f * f.bands[1] + 0.25f * f.bands[2] + 2.0f * f.bands[3],
                    1e-5f * (1.0f + f.e));
        EXPECT_EQ(f.scene, m.scene);
        std::vector<std::string> wanted;
        for (const std::string& p : m.passes) {
            // A bass pass goes where the schedule puts it: before the first pass listed after its "|" mark.
            for (const std::string& b : m.on_bass) {
                if (b.substr(b.find('|') + 1) == p.substr(0, p.find(' ')) && bass_asks(b, f))
                    wanted.push_back(b.substr(0, b.find('|')));
            }
            wanted.push_back(p);
        }
        ASSERT_EQ(f.passes.size(), wanted.size()) << output;
        for (size_t k = 0; k < wanted.size(); k++)
            EXPECT_TRUE(matches(wanted[k], f.passes[k], f, exact))
                << "printed " << f.passes[k] << ", wanted " << wanted[k];
    }
}

const std::string view_into_second = "view -> second_target into_second_target exposure_split";
const std::string view_on_screen = "view -> screen exposure_split";
const std::string glow_reading_view =
    "glow -> screen picture_as_level0 levels_into_textures fused_composite taps_in_one_pass";
const std::string glow_from_copy = "glow -> screen levels_into_textures fused_composite taps_in_one_pass";

// The title, the text flash over the collage, the field with no clock in [3.25, 3.3333), the first clock flash
// of [4, 4.25) with ring 1.
TEST(DescribeTest, OpeningFollowsTheSchedule) {
    check_moments({{"1.000",
                    "field early_fill sky_behind_floor particle_depth_unwritten",
                    {"ECHO -> screen", "OVERLAY", view_into_second, glow_reading_view, "title -> screen"},
                    {}},
                   {"17.000",
                    "layers first_layer_left_out",
                    {"ECHO -> screen", "text -> screen", "OVERLAY", view_into_second, glow_reading_view},
                    {}},
                   {"21.500",
                    "field early_fill sky_behind_floor",
                    {"ECHO -> screen", "OVERLAY", view_into_second, glow_reading_view},
                    {}},
                   {"26.500",
                    "clock",
                    {"ring1 -> screen", "ECHO -> screen", "OVERLAY", view_into_second, glow_reading_view},
                    {}}},
                  "-u TESK_NO_FAST_PATHS");
}

// The hue pass over the tunnel; ring 1, UV on the bass and the overbright pass over the field in [9, 10), with
// ring 2 in [9.5, 10); the end screen past the sync table's last rows (S = 0: the full echo).
TEST(DescribeTest, MiddleAndEndFollowTheSchedule) {
    check_moments(
        {{"30.000",
          "tunnel",
          {"ring1 -> screen", "ECHO -> screen", "OVERLAY", "hue -> screen", view_into_second, glow_reading_view},
          {}},
         {"61.000",
          "field early_fill sky_behind_floor particle_depth_unwritten",
          {"ring1 -> screen", "ECHO -> screen", "OVERLAY", view_on_screen, "overbright -> screen", glow_from_copy},
          {"uv -> screen|view"}},
         {"64.500",
          "field early_fill sky_behind_floor particle_depth_unwritten",
          {"ring1 -> screen", "ECHO -> screen", "OVERLAY", "hue -> screen", view_on_screen, "ring2 -> screen",
           "overbright -> screen", glow_from_copy},
          {"uv -> screen|view"}},
         {"91.000",
          "tunnel",
          {"echo -> screen", "OVERLAY", "view ->", "glow -> screen", "end -> screen"},
          {"ring2 -> screen|glow"}}},
        "-u TESK_NO_FAST_PATHS");
}

// With the shortcuts off every pass draws where the schedule draws it, with no rule and nothing skipped.
TEST(DescribeTest, WithoutShortcutsNoRuleApplies) {
    check_moments({{"17.000",
                    "layers",
                    {"ECHO -> screen", "text -> screen", "overlay -> screen", "view -> screen", "glow -> screen"},
                    {}}},
                  "TESK_NO_FAST_PATHS=1", true);
}

// Every step is printed under its pass: without the shortcuts, each copy the schedule makes (the view pass's into
// second_target included) and each glow level, drawn in the frame buffer in the level's viewport and copied into it;
// with them, the levels drawn into their own textures.
TEST(DescribeTest, EveryCopyAndTargetIsAStep) {
    temp_dir out("tesk_describe");
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain" : "rules");
        int status = 0;
        const std::string output = run(
            "--window 160x120 --frame 30.0 --out " + out.path + (plain ? "/plain.png" : "/rules.png") + " --describe",
            &status, plain ? "TESK_NO_FAST_PATHS=1" : "-u TESK_NO_FAST_PATHS", out.path + "/stderr.txt");
        ASSERT_EQ(status, 0) << output;
        const std::vector<described_frame> frames = parse(output);
        ASSERT_EQ(frames.size(), 1u) << output;
        const std::vector<std::string>& steps = frames[0].steps;
        auto position = [&](const std::string& step) {
            return std::find(steps.begin(), steps.end(), step) - steps.begin();
        };
        const long end = long(steps.size());
        ASSERT_GT(end, 0) << output;
        EXPECT_EQ(steps[0], "scene -> screen at main_target");
        EXPECT_LT(position("hue -> screen at main_target"), end) << output;
        if (plain) {
            const long view = position("picture -> screen at main_target");
            EXPECT_EQ(steps[size_t(view) - 1], "copy -> main_target");
            EXPECT_EQ(steps[size_t(view) + 1], "copy -> second_target");
            EXPECT_EQ(steps[size_t(view) + 2], "copy -> glow_level0");
            for (const char* level : {"glow_level1", "glow_level2"}) {
                const long clear = position(std::string("clear -> screen at ") + level);
                ASSERT_LT(clear, end) << level << "\n" << output;
                EXPECT_EQ(steps[size_t(clear) + 1], std::string("taps -> screen at ") + level);
                EXPECT_EQ(steps[size_t(clear) + 2], std::string("copy -> ") + level);
            }
            EXPECT_EQ(steps[size_t(position("clear -> screen at glow_level1")) + 3], "square -> screen at glow_level1");
        } else {
            EXPECT_EQ(position("copy -> second_target"), end) << output;
            EXPECT_LT(position("taps_in_one_pass -> glow_level1"), end) << output;
            EXPECT_LT(position("taps_in_one_pass -> glow_level2"), end) << output;
        }
        EXPECT_EQ(steps.back(), plain ? "layer -> screen" : "fused_composite -> screen") << output;
    }
}

TEST(DescribeTest, TimesOutsideTheTrackAreRefusedWithItsLength) {
    for (const char* times : {"-1", "nan", "abc", "1,200", "1,,2"}) {
        int status = 0;
        const std::string output = run(std::string("--frame ") + times + " --out /tmp/tesk_never.png", &status);
        EXPECT_EQ(WEXITSTATUS(status), 2) << times;
        EXPECT_NE(output.find(" s long"), std::string::npos) << output;
    }
}

// A directory that cannot be made (its parent is a file, which holds even for root): status 1, the path named,
// and nothing written beside it.
TEST(DescribeTest, AnUnwritablePathIsStatusOneAndLeavesNoFile) {
    temp_dir dir("tesk_describe");
    const std::string blocker = dir.path + "/blocker";
    std::fclose(std::fopen(blocker.c_str(), "w"));
    for (const std::string& out : {blocker + "/frame.png", blocker + "/frames"}) {
        int status = 0;
        const std::string frames = out.back() == 's' ? "1.0,2.0" : "1.0";
        const std::string output = run("--frame " + frames + " --out " + out, &status);
        EXPECT_EQ(WEXITSTATUS(status), 1) << output;
        EXPECT_NE(output.find(out), std::string::npos) << output;
        int entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            entries += entry.path() != blocker;
        EXPECT_EQ(entries, 0);
    }
}

}   // namespace
