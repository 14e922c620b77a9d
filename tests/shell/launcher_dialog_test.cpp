// The launcher's logic with injected display-mode lists and answers; no display involved.
#include "core/screen.h"
#include "shell/launcher.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the display's mode list. It sits at namespace scope because get_injected_mode is
// handed over as a plain callback that receives just an index and a place to write.
std::vector<display_mode> injected_modes;

// Answers false for an index outside the list, which tells the caller that the enumeration has
// ended. The index is also the number a listed mode keeps as its mode_number.
bool get_injected_mode(int index, display_mode* mode) {
    if (index < 0 || index >= int(injected_modes.size()))
        return false;
    *mode = injected_modes[index];
    return true;
}

// The defaults, 32 bpp and 60 Hz, pass the launcher's filter, so a test spells out just the
// property it varies.
display_mode mode(int width, int height, int bpp = 32, int hz = 60) {
    display_mode m{width, height, bpp, hz, {}};
    std::snprintf(m.device_name, sizeof m.device_name, "screen");
    return m;
}

// The answer of a viewer who presses "Run" without touching anything.
dialog_answer unchanged(const launcher_dialog& dialog) {
    return {DIALOG_RUN, dialog.mode_selected, dialog.aspect_selected, dialog.fullscreen, dialog.loop, dialog.antialias};
}

struct Launcher : testing::Test {
    std::unique_ptr<launcher_dialog> dialog = std::make_unique<launcher_dialog>();

    // Can run more than once in a test. Inside EXPECT_EXIT it runs in a child process, so the list
    // and the dialog of the test itself stay as they were.
    void init(std::vector<display_mode> modes) {
        injected_modes = std::move(modes);
        launcher_init_dialog(dialog.get(), get_injected_mode);
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (int i = 0; i < dialog->mode_count; i++)
            out.push_back(dialog->modes[i].label);
        return out;
    }
};

// Of the nine modes, 1 and 4 have too many lines, 2 and 6 are not 32 bpp, and 5 is one pixel too
// narrow. That leaves 0, 3, 7 and 8; an unknown refresh rate of 0 Hz does not disqualify a mode.
TEST_F(Launcher, ListsWideEnoughTrueColourModesUpTo768LinesInEnumerationOrder) {
    init({mode(1024, 768, 32, 75), mode(1280, 1024), mode(640, 480, 16), mode(800, 600), mode(1920, 1080),
          mode(639, 480), mode(640, 480, 24), mode(640, 480, 32, 60), mode(1366, 768, 32, 0)});
    const std::vector<std::string> expected = {"screen: 1024 x 768, 32 bpp 75 Hz", "screen: 800 x 600, 32 bpp 60 Hz",
                                               "screen: 640 x 480, 32 bpp 60 Hz", "screen: 1366 x 768, 32 bpp 0 Hz"};
    EXPECT_EQ(labels(), expected);
    // mode_number is the place in the enumeration, not in the filtered list: list entry 1 is mode
    // 3.
    const int mode_numbers[] = {0, 3, 7, 8};
    for (int i = 0; i < dialog->mode_count; i++)
        EXPECT_EQ(dialog->modes[i].mode_number, mode_numbers[i]) << i;
}

TEST_F(Launcher, LabelCarriesTheDisplayName) {
    display_mode m = mode(800, 600, 32, 72);
    std::snprintf(m.device_name, sizeof m.device_name, "HDMI-1");
    init({m});
    EXPECT_EQ(labels(), std::vector<std::string>{"HDMI-1: 800 x 600, 32 bpp 72 Hz"});
}

TEST_F(Launcher, StartsOnTheLast640x480FullscreenAntiAliased4to3) {
    // Entries 0 and 2 both match and the later one wins. The 16 bpp mode at the end is never
    // listed, so it cannot take the selection.
    init({mode(640, 480, 32, 60), mode(800, 600), mode(640, 480, 32, 75), mode(1024, 768), mode(640, 480, 16, 85)});
    EXPECT_EQ(dialog->mode_selected, 2);
    EXPECT_EQ(dialog->modes[dialog->mode_selected].mode_number, 2);
    EXPECT_EQ(dialog->aspect_selected, 0);
    EXPECT_TRUE(dialog->fullscreen);
    EXPECT_FALSE(dialog->loop);
    EXPECT_TRUE(dialog->antialias);
}

TEST_F(Launcher, WithoutA640x480ModeNothingIsPreselectedAndRunFails) {
    init({mode(1024, 768), mode(800, 600)});
    EXPECT_EQ(dialog->mode_selected, -1);
    // The untouched answer carries the -1 through to launcher_press_run, which must end the
    // process with code 1 instead of indexing the list with it.
    EXPECT_EXIT(launcher_press_run(*dialog, unchanged(*dialog)), testing::ExitedWithCode(1),
                "Error 7678\nPick a display mode, or start with --window WxH, which skips this dialog.");
}

TEST_F(Launcher, NoQualifyingModeIsFatal) {
    // Covers a display that reports nothing and one whose modes all fail the filter: too tall, too
    // few colours, too narrow.
    const std::vector<std::vector<display_mode>> lists = {{}, {mode(1280, 1024), mode(640, 480, 16), mode(600, 400)}};
    for (const auto& modes : lists)
        EXPECT_EXIT(init(modes), testing::ExitedWithCode(1),
                    "Could not find any suitable display modes\nStart with --window WxH");
}

TEST_F(Launcher, QualifyingModeNumberAbove1023IsFatal) {
    // The filler modes have 1024 lines and are dropped, so the limit is tested on the mode's
    // number and not on the length of the list. Number 1023 is accepted, and the mode pushed next
    // gets 1024.
    std::vector<display_mode> modes(1024, mode(1280, 1024));
    modes[1023] = mode(800, 600);
    init(modes);
    EXPECT_EQ(dialog->modes[0].mode_number, 1023);
    modes.push_back(mode(640, 480));
    EXPECT_EXIT(init(modes), testing::ExitedWithCode(1), "Error 7661");
}

TEST_F(Launcher, UnchangedDialogWritesItsDefaults) {
    init({mode(800, 600), mode(640, 480, 32, 60)});
    // Overwrites whatever an earlier test left in these globals, so the checks below see what this
    // press wrote.
    fullscreen = loop_music = fsaa_enabled = -1;
    launcher_press_run(*dialog, unchanged(*dialog));
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(loop_music, 0);
    EXPECT_EQ(fsaa_enabled, 1);
    EXPECT_EQ(display_mode_index, 1);
    EXPECT_EQ(monitor_aspect, 4.0f / 3.0f);
    EXPECT_EQ(letterbox_scale, 0.75f);
}

TEST_F(Launcher, EachAspectEntryGivesItsLetterboxScale) {
    init({mode(640, 480)});
    EXPECT_STREQ(launcher_aspect_labels[0], "4:3");
    EXPECT_STREQ(launcher_aspect_labels[1], "16:10");
    EXPECT_STREQ(launcher_aspect_labels[2], "16:9");
    // The scale is the aspect divided by 16:9. For 4:3 that is 1.3333 / 1.7778 = 0.75, and for
    // 16:10 it is 1.6 / 1.7778 = 0.9.
    const struct { float aspect, scale; } cases[] = {{4.0f / 3.0f, 0.75f}, {1.6f, 0.9f}, {16.0f / 9.0f, 1.0f}};
    for (int i = 0; i < 3; i++) {
        dialog_answer answer = unchanged(*dialog);
        answer.aspect_selected = i;
        launcher_press_run(*dialog, answer);
        EXPECT_EQ(monitor_aspect, cases[i].aspect) << launcher_aspect_labels[i];
        EXPECT_FLOAT_EQ(letterbox_scale, cases[i].scale) << launcher_aspect_labels[i];
    }
}

TEST_F(Launcher, RunReadsTheCheckBoxesAndTheChosenMode) {
    init({mode(640, 480), mode(1280, 1024), mode(1024, 768)});
    // Picks list entry 1. The 1280 x 1024 mode is filtered out, so that entry is enumeration
    // number 2, which display_mode_index must hold.
    dialog_answer answer{DIALOG_RUN, 1, 2, false, true, false};
    launcher_press_run(*dialog, answer);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(loop_music, 1);
    EXPECT_EQ(fsaa_enabled, 0);
    EXPECT_EQ(display_mode_index, 2);
}

TEST_F(Launcher, RunWithAnAnswerNamingNoEntryIsFatal) {
    init({mode(640, 480), mode(800, 600)});
    const struct {
        int mode, aspect;
        const char* text;
    } cases[] = {{-1, 0, "Error 7678"}, {2, 0, "Error 3256"}, {0, -1, "Error 9822"}, {0, 3, "Error 6123"}};
    for (const auto& c : cases) {
        dialog_answer answer = unchanged(*dialog);
        answer.mode_selected = c.mode;
        answer.aspect_selected = c.aspect;
        EXPECT_EXIT(launcher_press_run(*dialog, answer), testing::ExitedWithCode(1), c.text) << c.text;
    }
}

}   // namespace
