// frame_log.h -- what the live show reports about itself on request: a line per presented frame, and the arena and
// GL objects alive at its start and end
#pragma once

// TESK_FRAME_LOG=path: names the log, made absolute now, while the working directory is still the one the show
// was started in.
void frame_log_choose();
void frame_log_open();    // once the show is open; nothing without a path
void frame_log_close();   // reports a log that could not be written
// One presented frame: the demo time it showed, its quality and render scale, the seconds its drawing took where
// adaptive play measures them (else 0).
void frame_log_frame(float demo_time, bool fast, float render_scale, double drawing_seconds);

// A switch of the measuring code (TESK_REPORT_RESOURCES, the benchmark's): unset, empty or 0 is off, anything else on.
bool switch_on(const char* variable);

// TESK_REPORT_RESOURCES=1: one line on stdout with the arena and the live GL textures and display lists, for long
// runs that look for leaks; `when` names the moment.
void report_resources(const char* when);
