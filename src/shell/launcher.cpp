// launcher.cpp -- the launcher dialog's logic; platform/dialog draws it
#include "shell/launcher.h"

#include "assets/launcher_picture.h"
#include "core/errors.h"
#include "core/screen.h"

#include <cstdio>

// Builds the list of display modes a viewer may pick, hands it to the platform's dialog, and turns
// the answer into the screen globals. run_launcher_dialog drives it: launcher_init_dialog fills a
// launcher_dialog, its fields are copied into a dialog_content, and a "Run" answer goes to
// launcher_press_run with that same launcher_dialog. Both steps must share it, because the answer
// holds only positions in its lists.
const char* const launcher_aspect_labels[3] = {"4:3", "16:10", "16:9"};
bool (*launcher_sound_missing)();
// Parallel to launcher_aspect_labels: one index picks both the label and the ratio, so the two
// arrays must keep the same order and length.
static const float aspect_values[3] = {4.0f / 3.0f, 16.0f / 10.0f, 16.0f / 9.0f};

// Width has only a floor and height only a ceiling: at 32 bpp, 1024 x 768 passes, while 1920 x
// 1080 fails on its height.
static bool mode_qualifies(const display_mode& mode) {
    return mode.width >= 640 && mode.bits_per_pixel >= 32 && mode.height <= 768;
}

void launcher_init_dialog(launcher_dialog* dialog, mode_enumerator get_mode) {
    dialog->fullscreen = true;
    dialog->loop = false;
    dialog->antialias = true;
    dialog->mode_count = 0;
    dialog->mode_selected = -1;
    display_mode mode;
    for (int n = 0; get_mode(n, &mode); n++) {
        if (!mode_qualifies(mode))
            continue;
        // Tests the enumeration index, not the entry count. Since mode_count never exceeds n, this
        // also keeps the write below inside modes.
        if (n >= launcher_max_modes)
            fatal_error("Error 7661");
        launcher_mode_entry& entry = dialog->modes[dialog->mode_count];
        std::snprintf(entry.label, sizeof entry.label, "%s: %d x %d, %d bpp %d Hz", mode.device_name, mode.width,
                      mode.height, mode.bits_per_pixel, mode.refresh_hz);
        entry.mode_number = n;
        // With several 640 x 480 entries, say at different refresh rates, the last one listed
        // stays selected.
        if (mode.width == 640 && mode.height == 480)
            dialog->mode_selected = dialog->mode_count;
        dialog->mode_count++;
    }
    if (dialog->mode_count == 0 && launcher_sound_missing && launcher_sound_missing())
        fatal_errorf("Could not find any suitable display modes\n"
                     "Start with --window WxH (for example --window 1280x720) to play in a window without this "
                     "dialog.\nNo sound device opens either, so add --no-sound:\n./tesk --window 1280x720 --no-sound");
    if (dialog->mode_count == 0)
        fatal_errorf("Could not find any suitable display modes\n"
                     "Start with --window WxH (for example --window 1280x720) to play in a window without this "
                     "dialog.");
    dialog->aspect_selected = 0;
}

void launcher_press_run(const launcher_dialog& dialog, const dialog_answer& answer) {
    fullscreen = answer.fullscreen ? 1 : 0;
    loop_music = answer.loop ? 1 : 0;
    fsaa_enabled = answer.antialias ? 1 : 0;
    // -1 arrives here when no 640 x 480 mode was preselected and the viewer chose none.
    if (answer.mode_selected < 0)
        fatal_error("Error 7678\nPick a display mode, or start with --window WxH, which skips this dialog.");
    if (answer.mode_selected >= dialog.mode_count)
        fatal_error("Error 3256");
    // List position and mode number differ once a mode is skipped: if modes 0 and 1 don't qualify,
    // entry 0 carries number 2.
    display_mode_index = dialog.modes[answer.mode_selected].mode_number;
    if (answer.aspect_selected < 0)
        fatal_error("Error 9822");
    if (answer.aspect_selected >= 3)
        fatal_error("Error 6123");
    set_monitor_aspect(aspect_values[answer.aspect_selected]);
}

int run_launcher_dialog() {
    // Static because 1024 entries of over 128 bytes each are large for the stack; mode_labels
    // points into them while the dialog runs.
    static launcher_dialog dialog;
    static const char* mode_labels[launcher_max_modes];
    // Without a display there is no mode list to offer; say why rather than "no suitable modes".
    if (!platform_video_ready())
        fatal_errorf("Cannot open the display: %s", platform_last_error());
    launcher_init_dialog(&dialog, platform_get_display_mode);
    for (int i = 0; i < dialog.mode_count; i++)
        mode_labels[i] = dialog.modes[i].label;
    dialog_content content{};
    content.picture_rgb = launcher_picture_rgb;
    content.picture_width = launcher_picture_width;
    content.picture_height = launcher_picture_height;
    content.mode_labels = mode_labels;
    content.mode_count = dialog.mode_count;
    content.mode_selected = dialog.mode_selected;
    content.aspect_labels = launcher_aspect_labels;
    content.aspect_count = 3;
    content.aspect_selected = dialog.aspect_selected;
    content.fullscreen = dialog.fullscreen;
    content.loop = dialog.loop;
    content.antialias = dialog.antialias;
    content.cancelled = [] { return quit_signal != 0; };
    dialog_answer answer = platform_run_dialog(content);
    // A signal closed it: the run ends as any signalled one does, not as the viewer's "Exit".
    leave_if_signalled();
    // Not being able to ask is a failure, not the viewer's "Exit".
    if (answer.outcome == DIALOG_NOT_SHOWN)
        fatal_error("The launcher dialog could not be shown (no display); --window WxH starts without it");
    // "Exit" returns before launcher_press_run, so the screen globals stay as they were.
    if (answer.outcome != DIALOG_RUN)
        return 0;
    launcher_press_run(dialog, answer);
    return 1;
}
