// errors.h -- the two tiers of failure: fatal (box, display restored, exit status 1) and warnings that return
#pragma once

[[noreturn]] void fatal_error(const char* text);
[[noreturn]] void fatal_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installed as the new handler: an allocation that fails is a fatal error (temporary files removed), not an abort.
[[noreturn]] void fatal_out_of_memory();
// Every exit of ours goes through here, so that an exit() a library makes can be told apart.
[[noreturn]] void end_run(int status);
// Under an address-space limit a library may meet a failed allocation, print its own line and call exit() (Mesa's
// shader lexer does): that exit then also says, in our words, what probably happened.
void report_library_exits(unsigned long long limit_megabytes);
void show_warning(const char* text);
void show_warningf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows a failure or warning; starts as a stderr line. Written by the platform window layer only, which installs
// its message box at start-up (and tests that catch the messages).
extern void (*error_box)(const char* caption, const char* text, bool is_error);
// Restores the display before a fatal exit. Written by the display only, when the first window opens. Null: nothing.
extern void (*fatal_shutdown_hook)();
