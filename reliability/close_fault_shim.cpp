/* Preloaded into a program under test: closing the file whose name ends with
 * $CLOSE_FAULT_NAME releases the descriptor but reports EIO, as a network
 * file system does for a write that failed after it was taken. */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" int close(int fd) {
    static int (*real_close)(int);
    if (real_close == nullptr) real_close = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    const char* want = getenv("CLOSE_FAULT_NAME");
    bool faulty = false;
    if (want != nullptr && *want != '\0') {
        char link[64], path[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, path, sizeof path - 1);
        if (n > 0) {
            path[n] = '\0';
            const size_t lp = static_cast<size_t>(n), lw = strlen(want);
            faulty = lp >= lw && strcmp(path + lp - lw, want) == 0;
        }
    }
    const int r = real_close(fd);
    if (faulty && r == 0) {
        errno = EIO;
        return -1;
    }
    return r;
}
