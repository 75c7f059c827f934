// The platform seam on Windows (Win32 calls only, no C runtime file layer,
// so no text-mode translation anywhere: bytes go out as formatted).
//
// Exit statuses are the platform's: 0xC0000000 plus the message number
// (file not found ends with 0xC000001D); console events come from the
// console's own handler, on a thread of their own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "failure_numbers.h"
#include "platform.h"

namespace flux::platform {

namespace {

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle file_of(HANDLE h) { return reinterpret_cast<FileHandle>(h); }

// Windows statuses of a run that failed with a message: the NTSTATUS
// error range, as the platform's own run-time failures report them.
constexpr unsigned FAILURE_STATUS_BASE = 0xC0000000u;

// The drive of a full path ("Q:\..."), when it names one that does not exist.
bool names_missing_drive(const std::string& path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
    const char root[4] = {path[0], ':', '\\', '\0'};
    return GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR;
}

// Message number of a failed open, from the system's reason.
int open_failure_number(DWORD err, const std::string& path) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return names_missing_drive(path) ? FAIL_NO_DEVICE : FAIL_NOT_FOUND;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return FAIL_PERMISSION;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY: return FAIL_NAME;
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return FAIL_NO_DEVICE;
        default: return FAIL_OPEN;
    }
}

Opened open_with(std::string_view name, DWORD access, DWORD disposition) {
    const std::string sys_name(name);
    // Without a long-path manifest the ANSI calls stop at MAX_PATH; such a
    // name is refused here, the same way on every version of Windows.
    const std::string path = full_path(name);
    if (path.size() >= MAX_PATH) return {NO_FILE, FAIL_NAME, ERROR_FILENAME_EXCED_RANGE};
    const bool existed = GetFileAttributesA(sys_name.c_str()) != INVALID_FILE_ATTRIBUTES;
    // Not inherited by a command run at the pause; others may read and write
    // the file meanwhile, as on POSIX.
    const HANDLE h = CreateFileA(sys_name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        return {NO_FILE, open_failure_number(err, path), static_cast<int>(err)};
    }
    // OPEN_ALWAYS says whether the file was there before; through a link to
    // a missing file Wine says so of the link, which the look before tells.
    const bool created = disposition == OPEN_ALWAYS && (!existed || GetLastError() != ERROR_ALREADY_EXISTS);
    return {file_of(h), 0, 0, created};
}

// Console events wait for this while a buffer is written out or moved;
// a critical section nests on its own thread, as holds do.
struct EventHoldLock {
    CRITICAL_SECTION section;
    EventHoldLock() { InitializeCriticalSection(&section); }
};
EventHoldLock g_hold;

ConsoleEventHandler g_handler = nullptr;
HANDLE g_event_thread = nullptr;  // the thread that installed the handler
DWORD g_event_thread_id = 0;

// Runs on the thread the console starts for the event. It takes the hold,
// so no buffer is half-written or moved, then stops the installing thread,
// so no record is added while the handler writes them out.
BOOL WINAPI on_console_control(DWORD type) {
    ConsoleEvent event;
    switch (type) {
        case CTRL_C_EVENT: event = ConsoleEvent::interrupt; break;
        case CTRL_BREAK_EVENT: event = ConsoleEvent::break_key; break;
        case CTRL_CLOSE_EVENT: event = ConsoleEvent::close; break;
        default: return FALSE;
    }
    if (g_handler == nullptr) return FALSE;
    EnterCriticalSection(&g_hold.section);
    if (g_event_thread != nullptr && GetCurrentThreadId() != g_event_thread_id) SuspendThread(g_event_thread);
    g_handler(event);
    return TRUE;
}

// Console writes go in chunks: older consoles refuse one large write.
constexpr std::size_t CONSOLE_WRITE_CHUNK = 16 * 1024;
constexpr std::size_t FILE_WRITE_CHUNK = std::size_t{1} << 30;

}  // namespace

Opened open_for_reading(std::string_view name) { return open_with(name, GENERIC_READ, OPEN_EXISTING); }

Opened open_uncut_for_writing(std::string_view name) { return open_with(name, GENERIC_WRITE, OPEN_ALWAYS); }

Opened open_for_replacing(std::string_view name) { return open_with(name, GENERIC_WRITE, CREATE_ALWAYS); }

bool close_file(FileHandle file) { return CloseHandle(handle_of(file)) != 0; }

// By the file itself, not a name: a second handle that may delete marks it,
// and it goes when its last handle closes (the files are opened shared for
// deletion).
void remove_open_file(FileHandle file) {
    const HANDLE h = ReOpenFile(handle_of(file), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (h == INVALID_HANDLE_VALUE) return;
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(h);
}

bool rename_file(std::string_view from, std::string_view to) {
    return MoveFileExA(std::string(from).c_str(), std::string(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

void remove_file(std::string_view name) { DeleteFileA(std::string(name).c_str()); }

int last_system_error() { return static_cast<int>(GetLastError()); }

std::string system_error_text(int system_error) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(system_error), 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    if (n == 0) return "system error " + std::to_string(system_error);
    return std::string(text, n);
}

std::ptrdiff_t read_file(FileHandle file, char* into, std::size_t capacity) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(capacity, FILE_WRITE_CHUNK));
    DWORD got = 0;
    if (!ReadFile(handle_of(file), into, ask, &got, nullptr)) {
        // A pipe whose writer has gone is at its end.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

std::size_t write_file(FileHandle file, const char* bytes, std::size_t n) {
    const HANDLE h = handle_of(file);
    const std::size_t chunk = GetFileType(h) == FILE_TYPE_CHAR ? CONSOLE_WRITE_CHUNK : FILE_WRITE_CHUNK;
    std::size_t done = 0;
    while (done < n) {
        const DWORD ask = static_cast<DWORD>(std::min(chunk, n - done));
        DWORD put = 0;
        if (!WriteFile(h, bytes + done, ask, &put, nullptr) || put == 0) break;
        done += put;
    }
    return done;
}

std::int64_t file_size(FileHandle file) {
    LARGE_INTEGER end{}, start{};
    if (!SetFilePointerEx(handle_of(file), LARGE_INTEGER{}, &end, FILE_END)) return -1;
    SetFilePointerEx(handle_of(file), LARGE_INTEGER{}, &start, FILE_BEGIN);
    return end.QuadPart;
}

std::int64_t file_position(FileHandle file) {
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(handle_of(file), LARGE_INTEGER{}, &at, FILE_CURRENT)) return -1;
    return at.QuadPart;
}

// Like ftruncate: the write position stays where it was.
bool truncate_file(FileHandle file, std::int64_t length) {
    const HANDLE h = handle_of(file);
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER at{}, to{};
    if (!SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT)) return false;
    to.QuadPart = length;
    const bool ok = SetFilePointerEx(h, to, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    return ok;
}

FileStatus file_status(FileHandle file) {
    const HANDLE h = handle_of(file);
    const DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return {};
    FileStatus s;
    s.known = true;
    s.regular = type == FILE_TYPE_DISK;
    LARGE_INTEGER size{};
    if (s.regular && GetFileSizeEx(h, &size)) s.size = static_cast<std::uint64_t>(size.QuadPart);
    return s;
}

HandleIdentity file_identity(FileHandle file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_of(file), &info)) return {};
    return {true, info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool same_open_file(FileHandle a, FileHandle b) {
    const HandleIdentity x = file_identity(a), y = file_identity(b);
    if (x.known && y.known) return x.device == y.device && x.index == y.index;
    FILE_ID_INFO ia{}, ib{};
    if (!GetFileInformationByHandleEx(handle_of(a), FileIdInfo, &ia, sizeof ia) ||
        !GetFileInformationByHandleEx(handle_of(b), FileIdInfo, &ib, sizeof ib))
        return false;
    if (std::memcmp(&ia.FileId, &ib.FileId, sizeof ia.FileId) != 0) return false;
    if (ia.VolumeSerialNumber != 0 && ib.VolumeSerialNumber != 0) return ia.VolumeSerialNumber == ib.VolumeSerialNumber;
    FILE_STANDARD_INFO sa{}, sb{};
    return GetFileInformationByHandleEx(handle_of(a), FileStandardInfo, &sa, sizeof sa) &&
           GetFileInformationByHandleEx(handle_of(b), FileStandardInfo, &sb, sizeof sb) &&
           sa.EndOfFile.QuadPart == sb.EndOfFile.QuadPart;
}

NameIdentity name_identity(std::string_view name) {
    NameIdentity id;
    if (name.empty()) return id;
    const std::string sys_name(name);
    const DWORD attributes = GetFileAttributesA(sys_name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return id;
        // Asks for no access, so a file others hold open still answers.
        const HANDLE h = CreateFileA(sys_name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return id;
        const HandleIdentity f = file_identity(file_of(h));
        const bool plain = GetFileType(h) == FILE_TYPE_DISK;
        CloseHandle(h);
        if (f.known && plain) {
            id.kind = NameIdentity::Kind::regular;
            id.device = f.device;
            id.index = f.index;
        }
        return id;
    }
    // A name in a missing folder keeps the open failure it has (29).
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return id;
    // Windows names ignore case: "Results.dat" and "results.dat" are one new file.
    id.kind = NameIdentity::Kind::absent;
    id.path = full_path(name);
    for (char& c : id.path)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return id;
}

// As Windows shows it: drive letter, backslashes, "." and ".." resolved.
std::string full_path(std::string_view name) {
    const std::string n(name);
    if (n.empty()) {
        // Up to the system's 32,767 characters, not MAX_PATH.
        const DWORD need = GetCurrentDirectoryA(0, nullptr);
        std::string cwd(need > 0 ? need : 1, '\0');
        const DWORD k = need > 0 ? GetCurrentDirectoryA(need, cwd.data()) : 0;
        std::string path = k > 0 && k < need ? cwd.substr(0, k) : std::string(".");
        if (path.back() != '\\') path += '\\';
        return path;
    }
    DWORD need = GetFullPathNameA(n.c_str(), 0, nullptr, nullptr);
    if (need == 0) return n;
    std::string path(need, '\0');
    const DWORD got = GetFullPathNameA(n.c_str(), need, path.data(), nullptr);
    if (got == 0 || got >= need) return n;
    path.resize(got);
    return path;
}

Opened create_new_file(std::string_view name) { return open_with(name, GENERIC_WRITE, CREATE_NEW); }

FileHandle standard_input() { return file_of(GetStdHandle(STD_INPUT_HANDLE)); }
FileHandle standard_output() { return file_of(GetStdHandle(STD_OUTPUT_HANDLE)); }
FileHandle standard_error() { return file_of(GetStdHandle(STD_ERROR_HANDLE)); }

std::string_view console_output_name() { return "CONOUT$"; }

std::string_view console_line_end() { return "\r\n"; }

std::size_t read_console_line(char* line, std::size_t capacity, bool& ended) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::size_t n = 0;
    ended = false;
    for (;;) {
        char c;
        DWORD got = 0;
        if (!ReadFile(in, &c, 1, &got, nullptr) || got == 0) {
            ended = true;
            return n;
        }
        if (n < capacity) line[n++] = c;
        if (c == '\n') return n;
    }
}

// cmd.exe /s /c "line": the outer quotes go, the line runs as typed.
int run_command(const char* line) {
    char interpreter[MAX_PATH];
    const DWORD k = GetEnvironmentVariableA("COMSPEC", interpreter, sizeof interpreter);
    const std::string program = k > 0 && k < sizeof interpreter ? std::string(interpreter, k) : "cmd.exe";
    std::string command = "\"" + program + "\" /s /c \"" + line + "\"";
    std::vector<char> writable(command.begin(), command.end());
    writable.push_back('\0');
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child))
        return -1;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(status);
}

void install_console_event_handler(ConsoleEventHandler handler) {
    g_handler = handler;
    if (g_event_thread == nullptr) {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_event_thread,
                        THREAD_SUSPEND_RESUME, FALSE, 0);
        g_event_thread_id = GetCurrentThreadId();
    }
    SetConsoleCtrlHandler(on_console_control, TRUE);
}

void hold_console_events() { EnterCriticalSection(&g_hold.section); }

void release_console_events() { LeaveCriticalSection(&g_hold.section); }

// Console events arrive on a thread the console starts, never on these.
void start_threads_leaving_console_events(const std::function<void()>& start) {
    try {
        start();
    } catch (const std::system_error&) {
        // Fewer threads than asked: every caller's work is shared by claiming.
    }
}

unsigned usable_processors() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned n = 0;
        for (; process != 0; process &= process - 1) ++n;
        return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

std::string environment_value(const char* name) {
    char value[256];
    const DWORD k = GetEnvironmentVariableA(name, value, sizeof value);
    return k > 0 && k < sizeof value ? std::string(value, k) : std::string();
}

// Nothing to prepare: a missing standard handle is no handle at all, so no
// file of a run can become the console, and its reads and writes fail; a
// write to a pipe whose reader went away fails too, without ending the process.
void prepare_process() {}

int process_status(int message_number) {
    return static_cast<int>(FAILURE_STATUS_BASE + static_cast<unsigned>(message_number));
}

// TerminateProcess, not ExitProcess: no library detach code runs, so a
// console event that stopped the main thread anywhere cannot deadlock it.
void exit_process(int status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;) Sleep(INFINITE);
}

void* reserve_memory(std::size_t bytes) {
    // Committed pages are zero and take real memory only when first written.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// Large pages need a privilege ordinary users lack: no hint to give.

// Windows has no call that backs fresh pages without touching them.
bool back_memory(void*, std::size_t) { return false; }

void release_memory(void* start, std::size_t) { VirtualFree(start, 0, MEM_RELEASE); }

std::uint64_t available_memory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

std::string program_path(std::string_view name) {
    const std::string file = std::string(name) + ".exe";
    auto exists = [](const std::string& path) {
        const DWORD a = GetFileAttributesA(path.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
    };
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n > 0 && n < sizeof self) {
        std::string beside(self, n);
        beside.erase(beside.find_last_of("\\/") + 1);
        beside += file;
        if (exists(beside)) return beside;
    }
    char found[MAX_PATH];
    const DWORD k = SearchPathA(nullptr, file.c_str(), nullptr, sizeof found, found, nullptr);
    return k > 0 && k < sizeof found ? std::string(found, k) : std::string();
}

bool set_environment_value(const char* name, const char* value) {
    return SetEnvironmentVariableA(name, value) != 0;
}

namespace {

// One argument as the C runtime's command-line parser reads it back:
// quotes around, a quote escaped, backslashes before a quote doubled.
void append_quoted(std::string& line, const std::string& word) {
    line += '"';
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

// Inheritable handles are handed to every child created meanwhile: the
// child's ends are made, passed and closed under this lock, so no other
// child ever holds them.
std::mutex g_start_lock;

}  // namespace

ProgramOutcome run_program(const ProgramRequest& request) {
    ProgramOutcome outcome;
    std::string line;
    append_quoted(line, request.program);
    for (const std::string& a : request.arguments) {
        line += ' ';
        append_quoted(line, a);
    }
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');

    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    PROCESS_INFORMATION child{};
    std::unique_lock<std::mutex> starting(g_start_lock);
    bool made = CreatePipe(&in_read, &in_write, &inherit, 0) != 0;
    if (made && !CreatePipe(&out_read, &out_write, &inherit, 0)) {
        made = false;
        CloseHandle(in_read);
        CloseHandle(in_write);
    }
    if (made) {
        SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = in_read;
        start.hStdOutput = out_write;
        start.hStdError = out_write;
        outcome.started = CreateProcessA(request.program.c_str(), writable.data(), nullptr, nullptr, TRUE,
                                         CREATE_NO_WINDOW, nullptr, request.folder.c_str(), &start, &child) != 0;
        if (!outcome.started) outcome.system_error = static_cast<int>(GetLastError());
        CloseHandle(in_read);
        CloseHandle(out_write);
    } else {
        outcome.system_error = static_cast<int>(GetLastError());
    }
    starting.unlock();
    if (!made) return outcome;
    if (!outcome.started) {
        CloseHandle(in_write);
        CloseHandle(out_read);
        return outcome;
    }
    DWORD put = 0;
    WriteFile(in_write, request.input.data(), static_cast<DWORD>(request.input.size()), &put, nullptr);
    CloseHandle(in_write);
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(out_read, buffer, sizeof buffer, &got, nullptr) && got > 0) outcome.console.append(buffer, got);
    CloseHandle(out_read);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    outcome.status = static_cast<int>(status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return outcome;
}

}  // namespace flux::platform
