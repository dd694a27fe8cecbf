// Preloaded into the real program by tests: counts the steps by which the program changes the files of one
// folder (creating a file, writing, truncating, syncing, removing or renaming one) and, when asked, kills the
// program (SIGKILL, as a crash or a power cut ends it) right after a chosen step, so that a test can end it at
// every moment of a sequence of writes.
//
//   VELMORA_TEST_STEPS_FOLDER   the folder whose files count (an absolute path); nothing counts without it
//   VELMORA_TEST_STEPS_LOG      a file each counted step is appended to, one line: number, kind, path
//   VELMORA_TEST_STEPS_KILL_AT  the number of the step after which the program is killed
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static pthread_mutex_t steps_mutex = PTHREAD_MUTEX_INITIALIZER;
static long steps_taken = 0;

static const char* folder(void) {
    const char* value = getenv("VELMORA_TEST_STEPS_FOLDER");
    return value && *value ? value : NULL;
}

static int watched(const char* path) {
    const char* root = folder();
    if (!root || !path) return 0;
    const size_t length = strlen(root);
    return strncmp(path, root, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

static int fd_path(int fd, char* path, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, size - 1);
    if (length < 0) return 0;
    path[length] = '\0';
    return 1;
}

// Counts a step that was taken on `path`; logs it and kills the program when it is the chosen one.
static void step(const char* kind, const char* path) {
    if (!watched(path)) return;
    const int saved = errno;
    pthread_mutex_lock(&steps_mutex);
    const long number = ++steps_taken;
    const char* log = getenv("VELMORA_TEST_STEPS_LOG");
    if (log && *log) {
        char line[PATH_MAX + 64];
        const int length = snprintf(line, sizeof line, "%ld %s %s\n", number, kind, path);
        int (*real_open)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
        ssize_t (*real_write)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
        const int fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (real_write(fd, line, (size_t)length) < 0) {
            }
            close(fd);
        }
    }
    const char* kill_at = getenv("VELMORA_TEST_STEPS_KILL_AT");
    if (kill_at && *kill_at && atol(kill_at) == number) raise(SIGKILL);
    pthread_mutex_unlock(&steps_mutex);
    errno = saved;
}

static void fd_step(const char* kind, int fd) {
    if (!folder()) return;
    char path[PATH_MAX];
    if (fd_path(fd, path, sizeof path)) step(kind, path);
}

#define REAL(name, ret, args) \
    static ret(*real) args = NULL; \
    if (!real) real = (ret(*) args)dlsym(RTLD_NEXT, name)

// Counts a file the open creates; `open` is the same function under its other name (both take a 64-bit offset).
int open64(const char* path, int flags, ...) {
    REAL("open64", int, (const char*, int, ...));
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    const int existed = (flags & O_CREAT) && folder() && access(path, F_OK) == 0;
    const int fd = real(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) && !existed) fd_step("create", fd);
    return fd;
}

int open(const char* path, int flags, ...) __attribute__((alias("open64")));

ssize_t write(int fd, const void* buffer, size_t size) {
    REAL("write", ssize_t, (int, const void*, size_t));
    const ssize_t written = real(fd, buffer, size);
    if (written > 0) fd_step("write", fd);
    return written;
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
    REAL("pwrite64", ssize_t, (int, const void*, size_t, off_t));
    const ssize_t written = real(fd, buffer, size, offset);
    if (written > 0) fd_step("write", fd);
    return written;
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) { return pwrite64(fd, buffer, size, offset); }

int ftruncate64(int fd, off_t length) {
    REAL("ftruncate64", int, (int, off_t));
    const int done = real(fd, length);
    if (done == 0) fd_step("truncate", fd);
    return done;
}

int ftruncate(int fd, off_t length) { return ftruncate64(fd, length); }

int fsync(int fd) {
    REAL("fsync", int, (int));
    const int done = real(fd);
    if (done == 0) fd_step("sync", fd);
    return done;
}

int fdatasync(int fd) {
    REAL("fdatasync", int, (int));
    const int done = real(fd);
    if (done == 0) fd_step("sync", fd);
    return done;
}

int unlink(const char* path) {
    REAL("unlink", int, (const char*));
    const int done = real(path);
    if (done == 0) step("remove", path);
    return done;
}

int rename(const char* from, const char* to) {
    REAL("rename", int, (const char*, const char*));
    const int done = real(from, to);
    if (done == 0) step("rename", to);
    return done;
}

// The no-replace form (a move into place that must not overwrite): paths given whole, as the program gives them.
int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) {
    REAL("renameat2", int, (int, const char*, int, const char*, unsigned int));
    const int done = real(from_folder, from, to_folder, to, flags);
    if (done == 0) step("rename", to);
    return done;
}
