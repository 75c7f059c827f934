/* Preloaded into a program under test: the file whose name ends with
 * $SERIES_CHANGE_NAME changes once while the program reads it, as when
 * another program cuts or extends it. At the first read that starts at or
 * past byte $SERIES_CHANGE_AFTER, before that read:
 *   $SERIES_CHANGE_KEEP=n     the file is cut to the read's start plus n bytes;
 *   $SERIES_CHANGE_APPEND=p   the bytes of file p are added at its end.
 * The file's new size is then written to the file $SERIES_CHANGE_REPORT. */
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<bool> g_changed{false};

// True, with its path in `path`, when fd is the file to change.
bool path_if_watched(int fd, char* path, size_t size) {
    const char* want = getenv("SERIES_CHANGE_NAME");
    if (want == nullptr || *want == '\0') return false;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const size_t lp = static_cast<size_t>(n), lw = strlen(want);
    return lp >= lw && strcmp(path + lp - lw, want) == 0;
}

void append_file(const char* path, const char* from) {
    const int in = open(from, O_RDONLY), out = open(path, O_WRONLY | O_APPEND);
    char buf[65536];
    ssize_t k;
    while (in >= 0 && out >= 0 && (k = read(in, buf, sizeof buf)) > 0)
        if (write(out, buf, static_cast<size_t>(k)) != k) break;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
}

void change(const char* path, off_t at) {
    if (const char* keep = getenv("SERIES_CHANGE_KEEP")) {
        if (truncate(path, at + static_cast<off_t>(strtoll(keep, nullptr, 10))) != 0) return;
    } else if (const char* from = getenv("SERIES_CHANGE_APPEND")) {
        append_file(path, from);
    }
    if (const char* report = getenv("SERIES_CHANGE_REPORT")) {
        const int fd = open(path, O_RDONLY);
        const off_t size = fd >= 0 ? lseek(fd, 0, SEEK_END) : -1;
        if (fd >= 0) close(fd);
        if (FILE* r = fopen(report, "w")) {
            fprintf(r, "%lld\n", static_cast<long long>(size));
            fclose(r);
        }
    }
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t count) {
    static ssize_t (*real_read)(int, void*, size_t);
    if (real_read == nullptr) real_read = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
    char path[4096];
    if (!g_changed.load() && path_if_watched(fd, path, sizeof path)) {
        const char* after = getenv("SERIES_CHANGE_AFTER");
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= (after ? static_cast<off_t>(strtoll(after, nullptr, 10)) : 0) && !g_changed.exchange(true))
            change(path, at);
    }
    return real_read(fd, buf, count);
}
