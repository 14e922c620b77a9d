// progress.cpp -- the progress line of the headless modes
#include "shell/progress.h"

#include "platform/window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

void progress_start(progress_line* progress, const char* label, const char* unit) {
    *progress = {label, unit, isatty(STDERR_FILENO) != 0, platform_seconds(), -1e9, 0};
}

void progress_report(progress_line* progress, int done, int total, const char* extra, bool last) {
    const double now = platform_seconds();
    // A log gets a line every few seconds rather than one per frame.
    const double interval = progress->terminal ? 0.1 : 3.0;
    if (!last && now - progress->last_report < interval)
        return;
    progress->last_report = now;
    const double elapsed = now - progress->started;
    const double rate = elapsed > 0.0 ? done / elapsed : 0.0;
    const int left = rate > 0.0 ? int((total - done) / rate + 0.5) : 0;
    char bar[31];
    const int filled = total > 0 ? int(30LL * done / total) : 30;
    for (int i = 0; i < 30; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[30] = 0;
    // Slow units read better as seconds each than as a rate that rounds to nothing.
    char pace[32];
    if (rate >= 1.0 || done == 0)
        std::snprintf(pace, sizeof pace, "%.1f/s", rate);
    else
        std::snprintf(pace, sizeof pace, "%.1f s each", 1.0 / rate);
    char line[240];
    const int length =
        std::snprintf(line, sizeof line, "%s [%s] %d/%d %s  %s  %d:%02d left%s%s", progress->label, bar, done, total,
                      progress->unit, pace, left / 60, left % 60, extra ? "  " : "", extra ? extra : "");
    if (progress->terminal) {
        std::fprintf(stderr, "\r%s%*s", line, std::max(0, progress->width - length), "");
        progress->width = length;
        if (last)
            std::fputc('\n', stderr);
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
    std::fflush(stderr);
}
