// errors.h -- the two tiers of failure: fatal (box, display restored, exit status 1) and warnings that return
#pragma once

[[noreturn]] void fatal_error(const char* text);
[[noreturn]] void fatal_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installed as the new handler: an allocation that fails is a fatal error (temporary files removed), not an abort.
[[noreturn]] void fatal_out_of_memory();
// Every exit of ours goes through here, so that an exit() a library makes can be told apart.
[[noreturn]] void end_run(int status);
// A library may end the run with an exit() of its own: out of memory, Mesa's shader compiler prints its own reason
// and exits. Such an exit then also says in our words what probably happened: the program the GL driver was
// compiling, and the address-space limit (0: none). Installed once at start.
void report_library_exits(unsigned long long limit_megabytes);
// The program the GL driver compiles or links right now, else null. Written by the shader layer only.
extern const char* program_being_compiled;
void show_warning(const char* text);
void show_warningf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows a failure or warning; starts as a stderr line. Written by the platform window layer only, which installs
// its message box at start-up (and tests that catch the messages).
extern void (*error_box)(const char* caption, const char* text, bool is_error);
// Restores the display before a fatal exit. Written by the display only, when the first window opens. Null: nothing.
extern void (*fatal_shutdown_hook)();
