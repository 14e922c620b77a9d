// progress.h -- one line of progress on stderr for long headless work: redrawn in place on a terminal, a new
// line every few seconds otherwise (a log file, a pipe)
#pragma once

struct progress_line {
    const char* label;   // "capture", "frames", "benchmark"
    const char* unit;    // what is counted: "frames", "moments"
    bool terminal;
    double started, last_report;
    int width;   // characters of the last in-place line, to blank a longer one
};

void progress_start(progress_line* progress, const char* label, const char* unit);
// done of total, with `extra` (may be null) at the end of the line. The last report always prints and ends the
// line; the others only once enough time has passed since the one before.
void progress_report(progress_line* progress, int done, int total, const char* extra, bool last);
