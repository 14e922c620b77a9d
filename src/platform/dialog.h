// dialog.h -- the launcher dialog's window over the host toolkit; the shell decides what it lists and reads the answer
#pragma once

struct dialog_content {
    const unsigned char* picture_rgb;    // RGB, top row first; null draws nothing above the lists
    int picture_width, picture_height;   // pixels
    const char* const* mode_labels;      // display-mode list, shown in this order
    int mode_count;
    int mode_selected;   // -1 for no selection
    const char* const* aspect_labels;
    int aspect_count;
    int aspect_selected;                // -1 for no selection
    bool fullscreen, loop, antialias;   // initial check box states
    bool (*cancelled)();                // asked every 50 ms; true closes the dialog as "Exit" (null: never)
};

enum dialog_outcome : int {
    DIALOG_NOT_SHOWN,   // no display to show it on
    DIALOG_EXIT,
    DIALOG_RUN,
};

struct dialog_answer {
    dialog_outcome outcome;
    int mode_selected;     // -1 when no entry is selected
    int aspect_selected;   // -1 when no entry is selected
    bool fullscreen, loop, antialias;
};

// Shows the dialog modally until "Run" (or Enter) or "Exit"; Escape and the window manager's close do nothing.
dialog_answer platform_run_dialog(const dialog_content& content);

// A modal error or warning box with one OK button, for where SDL's cannot be shown (it needs a helper program on
// some desktops). Returns once it is closed, or a quitting signal arrives; false when there is no display for it.
bool platform_toolkit_message_box(const char* caption, const char* text, bool is_error);
