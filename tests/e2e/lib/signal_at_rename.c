// Preloaded by tests: the process sends itself the signal named in TESK_TEST_SIGNAL_AT_RENAME as it renames a
// finished temporary file into place, so that the signal lands while the file is being finished.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int rename(const char* from, const char* to) {
    static int (*real_rename)(const char*, const char*);
    if (!real_rename)
        real_rename = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const char* signal_number = getenv("TESK_TEST_SIGNAL_AT_RENAME");
    const size_t length = strlen(from);
    if (signal_number && length > 5 && !strcmp(from + length - 5, ".part"))
        kill(getpid(), atoi(signal_number));
    return real_rename(from, to);
}
