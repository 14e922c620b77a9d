// launcher.h -- the launcher dialog's logic: the modes it offers, what it preselects, what "Run" writes
#pragma once
#include "platform/dialog.h"
#include "platform/window.h"

constexpr int launcher_max_modes = 1024;   // a qualifying mode numbered above 1023 is refused

struct launcher_mode_entry {
    char label[128];   // "<display>: <w> x <h>, <bpp> bpp <hz> Hz"
    int mode_number;   // the entry's item data: the index for platform_get_display_mode
};

struct launcher_dialog {
    launcher_mode_entry modes[launcher_max_modes];   // in enumeration order
    int mode_count;
    int mode_selected;     // -1: no entry selected
    int aspect_selected;   // index into launcher_aspect_labels, which is also the entry's item data
    bool fullscreen, loop, antialias;
};

extern const char* const launcher_aspect_labels[3];
// Asked only when the screen has no mode to offer, so that the message can name both fallbacks: true when no
// audio device opens either. Set by the live start where --no-sound was not given; null asks nothing.
extern bool (*launcher_sound_missing)();   // "4:3", "16:10", "16:9"

using mode_enumerator = bool (*)(int index, display_mode* mode);

// Lists the qualifying modes and sets the initial choices; fatal when none qualifies.
void launcher_init_dialog(launcher_dialog* dialog, mode_enumerator get_mode);
// "Run": writes the screen globals from the answer; fatal when it names no valid entry.
void launcher_press_run(const launcher_dialog& dialog, const dialog_answer& answer);
// 1 once "Run" has written the globals; 0 for "Exit" or a dialog that could not be shown.
int run_launcher_dialog();
