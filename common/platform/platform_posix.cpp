// The platform seam on POSIX systems.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform.h"
#include "failure_numbers.h"

extern char** environ;

namespace flux::platform {

namespace {

// Message number of a failed open, from the system's reason.
int open_failure_number(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return FAIL_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS: return FAIL_PERMISSION;
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ: return FAIL_NAME;
        case ENXIO:
        case ENODEV: return FAIL_NO_DEVICE;
        default: return FAIL_OPEN;
    }
}

Opened open_with(std::string_view name, int flags) {
    const std::string sys_name(name);
    const int fd = ::open(sys_name.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        return {NO_FILE, open_failure_number(err), err};
    }
    return {fd, 0, 0};
}

int fd_of(FileHandle file) { return static_cast<int>(file); }

const int CONSOLE_SIGNALS[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

ConsoleEventHandler g_handler = nullptr;

void on_signal(int sig) {
    const ConsoleEvent event = sig == SIGINT    ? ConsoleEvent::interrupt
                               : sig == SIGQUIT ? ConsoleEvent::break_key
                                                : ConsoleEvent::close;
    if (g_handler != nullptr) g_handler(event);
}

// Where a name that does not lead to an existing file would be created: the
// name itself, or the end of its chain of links, each taken from the link's
// own folder:  "res.dat" -> "cum.out" gives "cum.out"; "sub/l" -> "../x"
// gives "sub/../x". Empty for a chain that loops or runs too long.
std::string dangling_link_target(std::string name) {
    for (int hops = 0; hops < 40; ++hops) {
        char to[4096];
        const ssize_t k = ::readlink(name.c_str(), to, sizeof to);
        if (k < 0) return errno == EINVAL || errno == ENOENT ? name : std::string();
        if (k == 0 || static_cast<std::size_t>(k) == sizeof to) return {};
        std::string next(to, static_cast<std::size_t>(k));
        const std::size_t slash = name.rfind('/');
        if (next.front() != '/' && slash != std::string::npos) next = name.substr(0, slash + 1) + next;
        name = next;
    }
    return {};
}

// A child started as from a shell: every signal at its default action and
// none held, whatever this program ignores or holds.
void start_as_from_a_shell(posix_spawnattr_t& attr) {
    sigset_t to_default, none;
    sigemptyset(&to_default);
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGXFSZ}) sigaddset(&to_default, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &to_default);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

thread_local int t_hold_depth = 0;
thread_local sigset_t t_held_from;

}  // namespace

Opened open_for_reading(std::string_view name) { return open_with(name, O_RDONLY); }

Opened open_uncut_for_writing(std::string_view name) {
    struct stat st {};
    const bool existed = ::stat(std::string(name).c_str(), &st) == 0;
    Opened opened = open_with(name, O_WRONLY | O_CREAT);
    opened.created = opened.file != NO_FILE && !existed;
    return opened;
}

Opened open_for_replacing(std::string_view name) { return open_with(name, O_WRONLY | O_CREAT | O_TRUNC); }

bool close_file(FileHandle file) { return ::close(fd_of(file)) == 0; }

bool rename_file(std::string_view from, std::string_view to) {
    return std::rename(std::string(from).c_str(), std::string(to).c_str()) == 0;
}

void remove_file(std::string_view name) { ::unlink(std::string(name).c_str()); }

void remove_open_file(FileHandle file) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_of(file));
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0 || path[0] != '/') return;
    path[n] = '\0';
    // Only while the name still leads to this very file.
    struct stat by_name {}, by_handle {};
    if (::stat(path, &by_name) == 0 && ::fstat(fd_of(file), &by_handle) == 0 && by_name.st_dev == by_handle.st_dev &&
        by_name.st_ino == by_handle.st_ino)
        ::unlink(path);
}

int last_system_error() { return errno; }

std::string system_error_text(int system_error) { return std::strerror(system_error); }

std::ptrdiff_t read_file(FileHandle file, char* into, std::size_t capacity) {
    for (;;) {
        const ssize_t k = ::read(fd_of(file), into, capacity);
        if (k < 0 && errno == EINTR) continue;
        return k < 0 ? -1 : static_cast<std::ptrdiff_t>(k);
    }
}

std::size_t write_file(FileHandle file, const char* bytes, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t k = ::write(fd_of(file), bytes + done, n - done);
        if (k < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(k);
    }
    return done;
}

std::int64_t file_size(FileHandle file) {
    const off_t size = ::lseek(fd_of(file), 0, SEEK_END);
    ::lseek(fd_of(file), 0, SEEK_SET);
    return size < 0 ? -1 : static_cast<std::int64_t>(size);
}

std::int64_t file_position(FileHandle file) {
    const off_t at = ::lseek(fd_of(file), 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

bool truncate_file(FileHandle file, std::int64_t length) {
    return ::ftruncate(fd_of(file), static_cast<off_t>(length)) == 0;
}

FileStatus file_status(FileHandle file) {
    struct stat st {};
    if (::fstat(fd_of(file), &st) != 0) return {};
    FileStatus s;
    s.known = true;
    s.regular = S_ISREG(st.st_mode);
    s.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return s;
}

HandleIdentity file_identity(FileHandle file) {
    struct stat st {};
    if (::fstat(fd_of(file), &st) != 0) return {};
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool same_open_file(FileHandle a, FileHandle b) {
    struct stat x {}, y {};
    return ::fstat(fd_of(a), &x) == 0 && ::fstat(fd_of(b), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

NameIdentity name_identity(std::string_view name) {
    NameIdentity id;
    if (name.empty()) return id;
    const std::string sys_name(name);
    struct stat st {};
    if (::stat(sys_name.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            id.kind = NameIdentity::Kind::regular;
            id.device = static_cast<std::uint64_t>(st.st_dev);
            id.index = static_cast<std::uint64_t>(st.st_ino);
        } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
            id.kind = NameIdentity::Kind::stream;
        }
        return id;
    }
    if (errno != ENOENT) return id;
    // A link to a file not yet made: the open creates its target, so the
    // target is the name that counts.
    const std::string target = dangling_link_target(sys_name);
    if (target.empty()) return id;
    if (target != sys_name) return name_identity(target);
    // A name in a missing folder keeps the open failure it has (29).
    const std::size_t slash = sys_name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : sys_name.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return id;
    // The folder resolved, links included: "link/new.out" with link -> . is
    // the same new file as "new.out".
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) return id;
    id.kind = NameIdentity::Kind::absent;
    id.path = resolved;
    std::free(resolved);
    if (id.path.back() != '/') id.path += '/';
    id.path += sys_name.substr(slash == std::string::npos ? 0 : slash + 1);
    return id;
}

std::string full_path(std::string_view name) {
    if (!name.empty() && name.front() == '/') return std::string(name);
    // Any length: a folder deeper than PATH_MAX still shows its whole path.
    char* cwd = ::getcwd(nullptr, 0);
    std::string path = cwd != nullptr ? cwd : ".";
    std::free(cwd);
    path += '/';
    path += name;
    return path;
}

Opened create_new_file(std::string_view name) { return open_with(name, O_WRONLY | O_CREAT | O_EXCL); }

FileHandle standard_input() { return 0; }
FileHandle standard_output() { return 1; }
FileHandle standard_error() { return 2; }

std::string_view console_output_name() { return "/dev/stdout"; }

std::string_view console_line_end() { return "\n"; }

std::size_t read_console_line(char* line, std::size_t capacity, bool& ended) {
    std::size_t n = 0;
    ended = false;
    for (;;) {
        char c;
        const ssize_t k = ::read(0, &c, 1);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            ended = true;
            return n;
        }
        if (n < capacity) line[n++] = c;
        if (c == '\n') return n;
    }
}

// system() would ignore SIGINT and SIGQUIT in the caller while the command
// runs, losing an interrupt; the child gets the default actions instead.
int run_command(const char* line) {
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    start_as_from_a_shell(attr);
    char sh[] = "sh", dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(line), nullptr};
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ) == 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawnattr_destroy(&attr);
    return status;
}

void install_console_event_handler(ConsoleEventHandler handler) {
    g_handler = handler;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigfillset(&sa.sa_mask);
    for (int sig : CONSOLE_SIGNALS) sigaction(sig, &sa, nullptr);
}

// Every signal is held, not only the console ones: a buffer being written
// out or moved must never be seen half-done by any handler.
void hold_console_events() {
    if (t_hold_depth++ > 0) return;
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &t_held_from);
}

void release_console_events() {
    if (--t_hold_depth > 0) return;
    sigprocmask(SIG_SETMASK, &t_held_from, nullptr);
}

void start_threads_leaving_console_events(const std::function<void()>& start) {
    // A new thread takes the signal mask of the thread that starts it.
    sigset_t console, old;
    sigemptyset(&console);
    for (int sig : CONSOLE_SIGNALS) sigaddset(&console, sig);
    pthread_sigmask(SIG_BLOCK, &console, &old);
    try {
        start();
    } catch (const std::system_error&) {
        // Fewer threads than asked: every caller's work is shared by claiming.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

unsigned usable_processors() {
#ifdef __linux__
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int n = CPU_COUNT(&mask);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void prepare_process() {
    // The read end of a pipe with no writer: reads see the end, writes fail.
    int p[2];
    if (::pipe(p) == 0) {
        ::close(p[1]);
        for (int fd = 0; fd <= 2; ++fd)
            if (::fcntl(fd, F_GETFD) < 0) (void)::dup2(p[0], fd);
        if (p[0] > 2) ::close(p[0]);
    }
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
    sigaction(SIGXFSZ, &sa, nullptr);
}

int process_status(int message_number) { return message_number & 0xFF; }

void exit_process(int status) { _exit(status); }

void* reserve_memory(std::size_t bytes) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}


bool back_memory(void* start, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Whole pages only: the start goes down to its page, the length up.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(start) / page * page;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(start) + bytes;
    return ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
#else
    (void)start;
    (void)bytes;
    return false;
#endif
}

void release_memory(void* start, std::size_t bytes) { ::munmap(start, bytes); }

std::uint64_t available_memory() {
    // MemAvailable counts the cache the kernel would give up; free pages alone
    // would understate it badly on a machine that has been reading files.
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n > 0) {
            text[n] = '\0';
            if (const char* at = std::strstr(text, "MemAvailable:"))
                return std::strtoull(at + std::strlen("MemAvailable:"), nullptr, 10) * 1024u;
        }
    }
    const long pages = ::sysconf(_SC_AVPHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
}

std::string program_path(std::string_view name) {
    auto executable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, static_cast<std::size_t>(n));
        beside.erase(beside.find_last_of('/') + 1);
        beside += name;
        if (executable(beside)) return beside;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        if (folder.empty()) folder = ".";  // an empty entry is the working folder
        const std::string candidate = folder + "/" + std::string(name);
        if (executable(candidate)) return full_path(candidate);
        if (colon == std::string_view::npos) return "";
        rest.remove_prefix(colon + 1);
    }
}

bool set_environment_value(const char* name, const char* value) { return ::setenv(name, value, 1) == 0; }

ProgramOutcome run_program(const ProgramRequest& request) {
    ProgramOutcome outcome;
    // Close-on-exec pipes: a child started meanwhile by another thread never
    // holds these ends, so the end of output comes when this child ends.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        outcome.system_error = errno;
        return outcome;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        outcome.system_error = errno;
        ::close(in[0]);
        ::close(in[1]);
        return outcome;
    }
    std::vector<std::string> words{request.program};
    words.insert(words.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, request.folder.c_str());
    start_as_from_a_shell(attr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        outcome.system_error = spawned;
        ::close(in[1]);
        ::close(out[0]);
        return outcome;
    }
    outcome.started = true;
    // A child that ends without reading its input fails this write (SIGPIPE
    // is ignored since prepare_process); its output still comes back.
    (void)write_file(in[1], request.input.data(), request.input.size());
    ::close(in[1]);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) outcome.console.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

}  // namespace flux::platform
