// screen.h -- the picture and display choices every subsystem reads, the run flags, and what derives from them
#pragma once
#include <atomic>

// The screen: written by start-up only (the launcher, apply_launch_options and open_display in shell/show, the
// window's size by create_gl_window, fsaa_enabled's fall by start_fsaa_window), before the first frame; read by
// every layer. monitor_aspect and letterbox_scale change only through set_monitor_aspect, the copy sizes only
// through update_copy_size.
extern int screen_width;   // pixels of the display mode (640 before a window exists)
extern int screen_height;
extern int fullscreen;           // 1: full screen at the chosen mode, 0: framed window
extern int loop_music;           // 1: the track loops until the viewer quits
extern int fsaa_enabled;         // 1: the multisampled window is live; only ever goes from 1 to 0
extern int display_mode_index;   // mode number of the chosen display mode, or custom_mode_index
extern float monitor_aspect;     // physical shape of the monitor: 4/3, 16/10 or 16/9
extern float letterbox_scale;    // monitor_aspect / (16/9): share of the screen height the 16:9 picture covers
extern int copy_width;           // next_pow2 (screen_width): width of the full-picture copy textures
extern int copy_height;          // next_pow2 (picture height)
// The context's optional features: written by check_gl_extensions only.
extern int has_cube_map;   // 1 when GL_ARB_texture_cube_map is present
extern int has_dot3;       // 1 when GL_ARB_texture_env_dot3 is present

// A mode given on the command line rather than picked from the system's list; written with the screen.
constexpr int custom_mode_index = -1;
extern int custom_mode_width, custom_mode_height;

// The run flags. The two atomics may be written from any thread (keys, the audio thread, signal handlers) and only
// ever grow or get set once; loading_done is written by open_show and close_show only, on the main thread.
extern std::atomic<int> quit_requested;   // every quit source adds 1
extern int loading_done;                  // 0 while resources load, 1 once the show runs
extern std::atomic<int> quit_signal;      // the SIGINT or SIGTERM that asked to quit; 0 for none

// The SIGINT/SIGTERM handler: records the signal and asks to quit. One that comes 2 s or more after the first, the
// run not yet ended, ends it at once with 128 + the signal (temporary files removed).
void request_quit_on_signal(int signal);
// Under an address-space limit (ulimit -v) a library that does not check its allocations (the GL driver) can
// crash where nothing else could tell the user: a crash then says so, with the limit, and removes the temporary
// files before the signal's own end (and an exit() a library makes says so too). Without a limit the
// crash is left as it is (and to the sanitizers).
void report_crashes_under_memory_limit();
int quit_status();   // the exit status of a quit: 128 + quit_signal after a signal, else 0
// Between loading steps: after SIGINT/SIGTERM restores the display and exits with 128 + the signal.
void leave_if_signalled();

void set_monitor_aspect(float aspect);   // monitor_aspect and the letterbox_scale it gives

// Where the 16:9 picture lies on the screen: the full width with bars above and below, or on a screen wider
// than 16:9 (letterbox_scale above 1) the full height with bars at the sides.
struct picture_rect {
    int x, y, width, height;
};
picture_rect screen_picture_rect();
void update_copy_size();   // copy_width / copy_height: the picture's size to the next powers of two
int next_pow2(int n);      // smallest power of two >= n, for 1 <= n <= 65536; fatal outside that range
