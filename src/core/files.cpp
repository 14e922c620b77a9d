// files.cpp -- whole-file helpers for the track, the images and the shader sources; where data/ is found
#include "core/files.h"

#include "core/errors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads whole data files, finds the directory that holds them, and checks and names the files a
// run writes. Reading goes through open_regular_file: open_file makes its refusal fatal, and
// file_size and load_file build on open_file. For writing, check_output_file yields the path to
// write, create_temporary_beside makes a file next to it and records the name in `unfinished`, and
// temporary_finished drops that name; names still recorded are unlinked at exit.
// enter_data_directory changes the working directory, so relative paths from the user must pass
// through absolute_path first.
static const char* file_kind(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

// Opens first and then asks fstat about the descriptor, so the kind tested is that of the very
// file opened, even if the path is replaced meanwhile.
FILE* open_regular_file(const char* path, char* reason, int reason_size) {
    // Non-blocking, so that opening a FIFO returns at once and is refused below instead of waiting for a writer.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        std::snprintf(reason, size_t(reason_size), "%s", std::strerror(errno));
        return nullptr;
    }
    struct stat info;
    const char* problem = nullptr;
    // Declared out here because `problem` may point into it until the reason is copied out below.
    char kind[64];
    if (fstat(descriptor, &info) != 0) {
        problem = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        problem = "is a directory, not a file";
    } else if (!S_ISREG(info.st_mode)) {
        std::snprintf(kind, sizeof kind, "is not a regular file (%s)", file_kind(info.st_mode));
        problem = kind;
    }
    FILE* file = nullptr;
    if (!problem) {
        // Non-blocking mode was only for the open; the stream gets an ordinary blocking
        // descriptor.
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        // On success the stream owns the descriptor and fclose closes both; on failure it is still
        // ours and is closed below.
        file = fdopen(descriptor, "rb");
        if (!file)
            problem = std::strerror(errno);
    }
    if (problem) {
        // snprintf and close may change errno, so it is put back for the caller.
        const int kept = errno;
        std::snprintf(reason, size_t(reason_size), "%s", problem);
        close(descriptor);
        errno = kept;
    }
    return file;
}

// A refused kind is named after the path; a failed open keeps the historical text first and adds the cause.
[[noreturn]] static void refuse_data_file(const char* path, const char* reason) {
    // Reasons starting with "is " read on from the path, as in "x.png is a directory, not a file";
    // system texts go in brackets instead.
    if (!std::strncmp(reason, "is ", 3))
        fatal_errorf("%s %s", path, reason);
    fatal_errorf("error opening file: %s (%s)", path, reason);
}

// Never returns null, so callers need no check: refuse_data_file does not return.
FILE* open_file(const char* path) {
    char reason[128];
    FILE* file = open_regular_file(path, reason, sizeof reason);
    if (!file)
        refuse_data_file(path, reason);
    return file;
}

long file_size(const char* path) {
    FILE* file = open_file(path);
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fclose(file);
    return size;
}

char* load_file(const char* path, long* loaded_size) {
    FILE* file = open_file(path);
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // Tested before the casts to size_t below, which would turn ftell's -1 into a huge size.
    if (size < 0)
        fatal_errorf("error opening file: %s (%s)", path, std::strerror(errno));
    // An empty file still asks for one byte, since malloc(0) may return null and would then pass
    // for lack of memory.
    char* buffer = static_cast<char*>(std::malloc(size > 0 ? size_t(size) : 1));
    if (!buffer)
        fatal_errorf("%s: no memory for its %ld bytes", path, size);
    if (std::fread(buffer, 1, size_t(size), file) != size_t(size))
        fatal_errorf("error opening file: %s (%s)", path,
                     std::ferror(file) ? std::strerror(errno) : "it shrank while being read");
    std::fclose(file);
    if (loaded_size)
        *loaded_size = size;
    return buffer;
}

// stat follows symbolic links, so a dangling link counts as absent.
static bool has_entry(const char* place, const char* name, bool directory) {
    char path[PATH_MAX * 2];
    std::snprintf(path, sizeof path, "%s/%s", place, name);
    struct stat info;
    return stat(path, &info) == 0 && (!directory || S_ISDIR(info.st_mode));
}

void enter_data_directory(const char* marker) {
    if (has_entry(".", marker, false))
        return;
    // Keeps only the directory part of the marker: data/x.mp3 leaves "data".
    char directory[PATH_MAX];
    std::snprintf(directory, sizeof directory, "%s", marker);
    if (char* slash = std::strrchr(directory, '/'))
        *slash = '\0';
    char cwd[PATH_MAX] = "?";
    if (!getcwd(cwd, sizeof cwd))
        std::snprintf(cwd, sizeof cwd, ".");
    // The kernel's own link names the executable, symlinks resolved; nothing of it comes from the user.
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the one added below.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        fatal_errorf("No show data: %s has no %s/ and the executable's place is unknown", cwd, directory);
    exe[length] = '\0';
    if (char* slash = std::strrchr(exe, '/'))
        *slash = '\0';
    char shared[PATH_MAX + 32];
    // With the executable in /opt/t/bin this gives /opt/t/bin/../share/tesk.
    std::snprintf(shared, sizeof shared, "%s/../share/tesk", exe);
    const char* const places[3] = {cwd, exe, shared};
    for (const char* place : places) {
        // All places are tried for the marker before any is accepted for its directory alone, so a
        // complete later place beats an incomplete earlier one. A failed chdir moves on to the
        // next.
        if (has_entry(place, marker, false) && chdir(place) == 0)
            return;
    }
    // A data directory without the marker: whatever is missing from it is reported under its own name by the
    // code that opens it.
    for (const char* place : places) {
        if (has_entry(place, directory, true) && chdir(place) == 0)
            return;
    }
    // There but not to be followed (a symbolic link loop, no permission): say so rather than that it is missing.
    for (const char* place : places) {
        char path[PATH_MAX * 2];
        std::snprintf(path, sizeof path, "%s/%s", place, directory);
        struct stat info;
        // lstat sees the link itself where stat must follow it. ENOENT is left out, so a dangling
        // link is reported as missing below.
        if (lstat(path, &info) == 0 && stat(path, &info) != 0 && errno != ENOENT)
            fatal_errorf("No show data: %s cannot be followed: %s", path, std::strerror(errno));
    }
    // Started from the executable's own directory, the two places are one and are named once.
    if (std::strcmp(cwd, exe) == 0)
        fatal_errorf("No show data: no %s/ in %s or %s", directory, cwd, shared);
    fatal_errorf("No show data: no %s/ in %s, %s or %s", directory, cwd, exe, shared);
}

const char* absolute_path(const char* path, char* buffer, int size) {
    char cwd[PATH_MAX];
    if (!path || path[0] == '/')
        return path;
    if (!getcwd(cwd, sizeof cwd))
        return nullptr;
    const int written = std::snprintf(buffer, size_t(size), "%s/%s", cwd, path);
    // snprintf returns the length it needed, so a result equal to `size` was already cut: /home/u
    // and a.mp3 need 13 characters plus the terminator, and a size of 13 is refused.
    return written > 0 && written < size ? buffer : nullptr;
}

// The directory part of `path` ("." for a bare name), into `directory`.
static void directory_of(const char* path, char* directory, int size) {
    // dirname may alter its argument, so it works on a copy.
    char copy[PATH_MAX];
    std::snprintf(copy, sizeof copy, "%s", path);
    std::snprintf(directory, size_t(size), "%s", dirname(copy));
}

// What create_temporary_beside adds to a path, for the checks made before it.
static const char temporary_suffix[] = ".XXXXXX.part";

// Creates nothing; it tests the path's form, then links, the file's kind, permission to overwrite,
// the directory and last the name's length. Messages name `path` as the user gave it, while the
// later tests use `resolved`.
bool check_output_file(const char* path, bool overwrite, char* resolved, int resolved_size, char* error,
                       int error_size) {
    const size_t length = std::strlen(path);
    if (length == 0 || length >= PATH_MAX) {
        std::snprintf(error, size_t(error_size), "%s: not a usable file name", path);
        return false;
    }
    if (path[length - 1] == '/') {
        std::snprintf(error, size_t(error_size), "%s names a directory, not a file", path);
        return false;
    }
    std::snprintf(resolved, size_t(resolved_size), "%s", path);
    struct stat link_info;
    // lstat, not stat, so that a dangling link is seen as a link rather than as a free name.
    const bool exists = lstat(path, &link_info) == 0;
    // A missing file is fine here, as it can be created; its directory is tested further down.
    if (!exists && errno != ENOENT) {
        std::snprintf(error, size_t(error_size), "cannot write %s: %s", path, std::strerror(errno));
        return false;
    }
    if (exists && S_ISLNK(link_info.st_mode)) {
        // Written through: the link stays and the file it names is replaced.
        char target[PATH_MAX];
        if (!realpath(path, target)) {
            if (errno == ENOENT)
                std::snprintf(error, size_t(error_size), "%s is a symbolic link to nothing (its target does not exist)",
                              path);
            else if (errno == ELOOP)
                std::snprintf(error, size_t(error_size), "%s is a symbolic link that leads round in a loop", path);
            else
                std::snprintf(error, size_t(error_size), "%s is a symbolic link that cannot be followed: %s", path,
                              std::strerror(errno));
            return false;
        }
        std::snprintf(resolved, size_t(resolved_size), "%s", target);
    }
    struct stat info;
    // `info` is filled only when this is true, so each test of it below asks target_exists first.
    const bool target_exists = exists && stat(resolved, &info) == 0;
    if (target_exists && S_ISDIR(info.st_mode)) {
        std::snprintf(error, size_t(error_size), "%s is a directory, not a file", path);
        return false;
    }
    if (target_exists && !S_ISREG(info.st_mode)) {
        std::snprintf(error, size_t(error_size), "%s is %s: only a regular file may be replaced", path,
                      file_kind(info.st_mode));
        return false;
    }
    if (target_exists && !overwrite) {
        std::snprintf(error, size_t(error_size), "%s exists; --overwrite replaces it", path);
        return false;
    }
    char directory[PATH_MAX];
    directory_of(resolved, directory, sizeof directory);
    struct stat directory_info;
    if (stat(directory, &directory_info) != 0) {
        std::snprintf(error, size_t(error_size), "cannot write %s: %s", path,
                      errno == ENOENT ? "its directory does not exist" : std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(directory_info.st_mode)) {
        std::snprintf(error, size_t(error_size), "cannot write %s: %s is not a directory", path, directory);
        return false;
    }
    // Making and renaming entries needs write and search permission on the directory, whatever the
    // old file's own mode.
    if (access(directory, W_OK | X_OK) != 0) {
        std::snprintf(error, size_t(error_size), "cannot write %s: %s (the directory %s)", path, std::strerror(errno),
                      directory);
        return false;
    }
    // The temporary file beside it has a longer name, which the file system must take too.
    const char* slash = std::strrchr(resolved, '/');
    // The suffix adds 12 characters: with a limit of 255, a name of 243 passes and one of 244 is
    // refused.
    const size_t name_length = std::strlen(slash ? slash + 1 : resolved) + std::strlen(temporary_suffix);
    // pathconf gives -1 for no limit as well as for an error; NAME_MAX then stands in.
    const long longest_name = pathconf(directory, _PC_NAME_MAX);
    if (name_length > size_t(longest_name > 0 ? longest_name : NAME_MAX) ||
        std::strlen(resolved) + std::strlen(temporary_suffix) >= PATH_MAX) {
        std::snprintf(error, size_t(error_size),
                      "cannot write %s: its name is too long for the temporary file written beside it first ('%s' "
                      "added); give a shorter name",
                      path, temporary_suffix);
        return false;
    }
    return true;
}

bool check_output_directory(const char* path, char* error, int error_size) {
    struct stat info;
    if (stat(path, &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            std::snprintf(error, size_t(error_size), "%s is not a directory; several times are written into one", path);
            return false;
        }
        if (access(path, W_OK | X_OK) != 0) {
            std::snprintf(error, size_t(error_size), "cannot write into %s: %s", path, std::strerror(errno));
            return false;
        }
        return true;
    }
    if (errno != ENOENT) {
        std::snprintf(error, size_t(error_size), "cannot write into %s: %s", path, std::strerror(errno));
        return false;
    }
    char parent[PATH_MAX];
    directory_of(path, parent, sizeof parent);
    const char* problem = nullptr;
    // Whichever of stat or access failed ran last, so errno belongs to it. For out/new the parent
    // is "out", for a bare name it is ".".
    if (stat(parent, &info) != 0 || (S_ISDIR(info.st_mode) && access(parent, W_OK | X_OK) != 0))
        problem = std::strerror(errno);
    else if (!S_ISDIR(info.st_mode))
        problem = "its parent is not a directory";
    if (problem)
        std::snprintf(error, size_t(error_size), "cannot make the directory %s: %s", path, problem);
    return !problem;
}

// Temporaries made and not yet renamed into place or removed. An exit before then (a fatal error mid-capture)
// removes them, so no run leaves a half-written file behind.
static struct {
    // An empty name marks a free slot; the extra 32 bytes leave room for the temporary suffix.
    char names[4][PATH_MAX + 32];
    bool watching;
} unfinished;

// Clearing each name makes a second call harmless, as when a signal handler and the exit both come
// here. Keep to calls allowed in a signal handler, so no stdio or allocation.
void remove_unfinished_temporaries() {
    for (char* name : unfinished.names) {
        if (*name)
            unlink(name);
        *name = 0;
    }
}

static void watch_temporary(const char* temporary) {
    // atexit returns 0 on success; after a failure the flag stays false and the next temporary
    // tries again.
    if (!unfinished.watching)
        unfinished.watching = std::atexit(remove_unfinished_temporaries) == 0;
    for (char* name : unfinished.names) {
        if (!*name) {
            std::snprintf(name, sizeof unfinished.names[0], "%s", temporary);
            return;
        }
    }
}

// Matches by text, so pass the name exactly as create_temporary_beside returned it.
void temporary_finished(const char* temporary) {
    for (char* name : unfinished.names) {
        if (!std::strcmp(name, temporary))
            *name = 0;
    }
}

int create_temporary_beside(const char* path, char* temporary, int temporary_size) {
    static const char suffix[] = ".part";
    // Truncation does not set errno, so it is set here for the caller.
    if (std::snprintf(temporary, size_t(temporary_size), "%s.XXXXXX%s", path, suffix) >= temporary_size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // The suffix length, 5 without the terminator, tells mkostemps where the six X's end; it
    // overwrites them in `temporary`.
    const int descriptor = mkostemps(temporary, int(sizeof suffix - 1), O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    // mkstemp makes the file private; the finished file should carry the usual permissions.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once; it is shared by the
    // whole process.
    umask(mask);
    // A mask of 022 gives 0644.
    fchmod(descriptor, 0666 & ~mask);
    // Recorded only now, when the name is final and the file is ours to remove.
    watch_temporary(temporary);
    return descriptor;
}
