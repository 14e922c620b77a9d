// The shortcut rules against the plain drawing (TESK_NO_FAST_PATHS=1), moments of the show rendered by the built
// tesk at 4:3 and 16:9: the exact rules leave every pixel as it was; every rule together keeps the picture within
// 50 dB; --quality fast within 35 dB. A moment that fails is rendered again with each rule turned off in turn, and the
// rules whose turning off mends it are named.
#include "rendered_png.h"
#include "temp_dir.h"
#include "timeline/frame_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The rules that keep each frame within one step of the plain drawing, by name, as TESK_NO_FAST_PATHS takes them.
std::string rule_list(uint32_t rules) {
    std::string list;
    for (int k = 0; k < plan_rule_count; k++) {
        if (rules >> k & 1u)
            list += std::string(list.empty() ? "" : ",") + plan_rule_names[k];
    }
    return list;
}

// The contact sheet's moments, which hold those that try the rules hardest: the echo fed back at full weight (34 s)
// and the floor's far rim under the domes (8 s); and the field's start flash (9.9 s).
std::string moment_list() {
    std::string list;
    if (FILE* moments = std::fopen(TESK_SOURCE_DIR "/scripts/contact_moments.txt", "r")) {
        char line[512];
        if (std::fgets(line, sizeof line, moments))
            list = line;
        list.erase(list.find_last_not_of("\n") + 1);
        std::fclose(moments);
    }
    return list + ",9.9";
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string png_name(const std::string& moment) {
    char name[32];
    std::snprintf(name, sizeof name, "/t%07.3f.png", std::atof(moment.c_str()));
    return name;
}

// The shared PSNR over the picture's rows, of two PNGs; NaN when either cannot be read.
double png_psnr(const std::string& a_path, const std::string& b_path) {
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<unsigned char> a = read_rgb(a_path, &w1, &h1), b = read_rgb(b_path, &w2, &h2);
    return a.empty() || a.size() != b.size() ? NAN : picture_psnr(a, b, w1);
}

struct rendering {
    std::string rules_off;   // TESK_NO_FAST_PATHS
    std::string options;     // besides the moments, the size and the clock
    std::string dir;
};

// Renders the moments into dir (one moment too) with --describe into dir.txt; true when tesk succeeded.
bool render(const rendering& r, const std::string& size, const std::string& moments) {
    const bool one = moments.find(',') == std::string::npos;
    const std::string out = one ? r.dir + png_name(moments) : r.dir;
    const std::string command = (one ? "mkdir -p '" + r.dir + "' && " : std::string()) +
                                "TESK_NO_FAST_PATHS=" + r.rules_off + " ./tesk --window " + size + " " + r.options +
                                " --clock 10:08:00 --describe --frame " + moments + " --out '" + out + "' >'" + r.dir +
                                ".txt' 2>'" + r.dir + ".log'";
    if (run_in_build_dir(command) == 0)
        return true;
    run_in_build_dir("tail -3 '" + r.dir + ".log'");
    return false;
}

bool meets(double psnr, double floor_db) { return floor_db == INFINITY ? std::isinf(psnr) : psnr >= floor_db; }

// The rules (of those the rendering had on) whose turning off, alone, brings the moment to floor_db.
std::string rules_that_break(const rendering& r, const std::string& size, const std::string& moment,
                             const std::string& reference, double floor_db) {
    const std::string off = r.rules_off == "0" ? "" : r.rules_off;
    std::string named;
    for (int k = 0; k < plan_rule_count; k++) {
        const std::string rule = plan_rule_names[k];
        if ((fast_plan_rules >> k & 1u) || ("," + off + ",").find("," + rule + ",") != std::string::npos)
            continue;
        const rendering without{(off.empty() ? "" : off + ",") + rule, r.options, r.dir + "_without_" + rule};
        if (render(without, size, moment) && meets(png_psnr(without.dir + png_name(moment), reference), floor_db))
            named += std::string(named.empty() ? "" : ", ") + rule;
    }
    return named.empty() ? "no single rule" : named;
}

struct picture_case {
    const char* name;
    const char* size;
};

// Test listings name the case by its shape and size, not by the bytes of its pointers.
void PrintTo(const picture_case& c, std::ostream* out) { *out << c.name << " at " << c.size; }

class PictureRulesTest : public testing::TestWithParam<picture_case> {};

TEST_P(PictureRulesTest, RulesKeepThePicture) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const picture_case& c = GetParam();
    const std::string moments = moment_list();
    ASSERT_GT(split(moments).size(), 20u) << "the contact sheet's moments from scripts/contact_moments.txt";
    const temp_dir scratch("tesk_picture_rules");
    const rendering plain{"1", "", scratch.path + "/plain"};
    const rendering exact{rule_list(close_plan_rules), "", scratch.path + "/exact"};
    const rendering every{"0", "", scratch.path + "/every"};
    for (const rendering* r : {&plain, &exact, &every})
        ASSERT_TRUE(render(*r, c.size, moments)) << r->rules_off;
    // A rule whose program does not build falls back with a warning; ours must all build.
    EXPECT_NE(run_in_build_dir("grep -q warning '" + every.dir + ".log'"), 0) << "the rules warned";
    struct comparison {
        const rendering* with;
        double floor_db;
    } comparisons[] = {{&exact, INFINITY}, {&every, 50.0}};
    for (const std::string& m : split(moments)) {
        const std::string reference = plain.dir + png_name(m);
        for (const comparison& k : comparisons) {
            const double psnr = png_psnr(k.with->dir + png_name(m), reference);
            std::printf("%s %s s, %s against the plain drawing: %.1f dB\n", c.name, m.c_str(),
                        k.with == &exact ? "exact rules" : "every rule", psnr);
            if (!meets(psnr, k.floor_db))
                ADD_FAILURE() << m << " s with TESK_NO_FAST_PATHS=" << k.with->rules_off << ": " << psnr
                              << " dB; turning off " << rules_that_break(*k.with, c.size, m, reference, k.floor_db)
                              << " mends it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PictureRulesTest,
                         testing::Values(picture_case{"4:3", "320x240"}, picture_case{"16:9", "320x180"}),
                         [](const testing::TestParamInfo<picture_case>& info) {
                             return std::string(info.param.size[4] == '2' ? "Picture4x3" : "Picture16x9");
                         });

// Field moments where the particles are bright enough to be drawn in the layer: the field's second visit with its
// bursts, and its third. The fast run takes the fast rule, the exact one does not, and the picture softens within
// bounds.
TEST(PictureRulesTest, FastQualityStaysWithin35Db) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string moments = "22.500,24.000,42.000";
    const temp_dir scratch("tesk_fast_quality");
    const rendering exact{"0", "--quality exact", scratch.path + "/exact"};
    const rendering fast{"0", "--quality fast", scratch.path + "/fast"};
    ASSERT_TRUE(render(exact, "640x480", moments));
    ASSERT_TRUE(render(fast, "640x480", moments));
    EXPECT_EQ(run_in_build_dir("grep -q half_res_particles '" + fast.dir + ".txt'"), 0);
    EXPECT_NE(run_in_build_dir("grep -q half_res_particles '" + exact.dir + ".txt'"), 0);
    for (const std::string& m : split(moments)) {
        const double psnr = png_psnr(fast.dir + png_name(m), exact.dir + png_name(m));
        std::printf("%s s: fast against exact, PSNR %.1f dB\n", m.c_str(), psnr);
        EXPECT_GE(psnr, 35.0) << m;
        // Something must differ, or the fast rule did nothing here.
        EXPECT_TRUE(std::isfinite(psnr)) << m;
    }
}

}   // namespace
