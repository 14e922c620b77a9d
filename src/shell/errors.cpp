// errors.cpp -- fatal errors and warnings; every text also goes to stderr
#include "shell/errors.h"

#include "platform/window.h"
#include "shell/display.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static char fatal_text[8000];     // formatted messages are cut at 7999 characters
static char warning_text[8000];

void fatal_error(const char* text) {
    platform_message_box("TESK", text, true);
    shutdown_display();
    // A failure must not look like success to whoever started us.
    std::exit(1);
}

void fatal_errorf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(fatal_text, sizeof fatal_text, format, args);
    va_end(args);
    fatal_error(fatal_text);
}

void show_warning(const char* text) {
    platform_message_box("TESK", text, false);
}

void show_warningf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(warning_text, sizeof warning_text, format, args);
    va_end(args);
    show_warning(warning_text);
}
