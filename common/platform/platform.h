// Everything the programs ask of the operating system, in one place. One
// implementation file per system (platform_posix.cpp, platform_windows.cpp),
// chosen by the build; nothing else in the programs includes a system header
// or tests which system it runs on.
//
// Files are handles; a failure comes back as a value, never as a process end,
// so that the text layer decides which message a failure gets. Examples:
//   Opened o = open_for_reading("ConfigTAVRIN.Dat");
//   o.file == NO_FILE, o.failure == 29     (no such file: "file not found")
//   read_file(o.file, buf, 4096) -> 812, 0 at the end, -1 when the device fails
//   write_file(h, p, 10) -> 10, or the bytes that got out before a failure
//   process_status(164) -> 164; process_status(300) -> 44 (POSIX: eight bits)
//   process_status(29) -> 0xC000001D                     (Windows: in full)
//   full_path("a.dat") in /data -> "/data/a.dat"; full_path("/x/a.dat") -> "/x/a.dat"
//   full_path("data/a.dat") in C:\run -> "C:\run\data\a.dat"   (Windows)
//   name_identity("raw.dat") -> regular, its device and index (no open)
//   name_identity("new.out") in /data, no such file -> absent, "/data/new.out"
//   name_identity("up/new.out"), up -> /data          -> absent, "/data/new.out"
//   name_identity("res.dat"), a link to cum.out, no such file yet
//                                                  -> absent, "/data/cum.out"
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace flux::platform {

// ---- files -----------------------------------------------------------------
using FileHandle = std::intptr_t;
constexpr FileHandle NO_FILE = -1;

struct Opened {
    FileHandle file = NO_FILE;
    int failure = 0;       // message number of a failed open (29, 9, 43, 42 or 30)
    int system_error = 0;  // the system's own reason, for system_error_text
    bool created = false;  // open_uncut_for_writing made the file: it was not there before
};
// Opens an existing file for reading.
Opened open_for_reading(std::string_view name);
// Opens a file for writing, creating it when missing; the contents stay until
// truncate_file cuts them.
Opened open_uncut_for_writing(std::string_view name);
// Opens a file for writing, creating it or cutting it to nothing.
Opened open_for_replacing(std::string_view name);
// False when the system reports a failure (a delayed write error).
bool close_file(FileHandle file);
// Gives `from` the name `to`, replacing a file of that name; false on failure.
bool rename_file(std::string_view from, std::string_view to);
void remove_file(std::string_view name);
// Removes the file an open handle leads to, wherever the name it was opened
// by led (a link's target, not the link); the handle stays usable.
void remove_open_file(FileHandle file);

// Bytes read (> 0), 0 at the end of the file, -1 when the system fails the read.
std::ptrdiff_t read_file(FileHandle file, char* into, std::size_t capacity);
// Writes all n bytes unless the system fails; returns the bytes written.
// Safe inside a console-event handler.
std::size_t write_file(FileHandle file, const char* bytes, std::size_t n);
// The size as seeking to the end finds it, the position then back at the
// start; -1 when the file cannot seek.
std::int64_t file_size(FileHandle file);
// The current write position, or -1 when the file has none.
std::int64_t file_position(FileHandle file);
// Cuts the file to `length` bytes; false on failure.
bool truncate_file(FileHandle file, std::int64_t length);

struct FileStatus {
    bool known = false;    // the system answered
    bool regular = false;  // a plain file (not a device, pipe or terminal)
    std::uint64_t size = 0;
};
FileStatus file_status(FileHandle file);

// Two handles on the same file have equal identities (known == false when the
// system cannot tell).
struct HandleIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t index = 0;
};
HandleIdentity file_identity(FileHandle file);
// True when two open handles lead to one file. Where the system cannot tell
// the volume of a handle (Wine, for a standard input its starting shell
// redirected from a file), the same file index and size count as one file.
bool same_open_file(FileHandle a, FileHandle b);

// What a name leads to, for telling whether two names are one file, without
// opening anything:
//   an existing plain file            -> regular, device and index set
//   no such file, its folder exists   -> absent, path = the folder's full
//                                        path, links resolved, and the name
//   "sub/new.out" with no folder sub  -> other (the open will fail)
//   a device, a pipe, "/dev/stdin"     -> stream
//   a folder, ""                       -> other
struct NameIdentity {
    // stream: a device, pipe or socket ("/dev/stdin" of `zcat raw.gz | scrubber`),
    // read as it comes and never written over.
    enum class Kind : std::uint8_t { regular, absent, stream, other };
    Kind kind = Kind::other;
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::string path;
};
NameIdentity name_identity(std::string_view name);

// The reason of the last failed call on this thread, and its text in the
// system's words ("No such file or directory").
int last_system_error();
std::string system_error_text(int system_error);

// Full path of a name as failure messages show it.
std::string full_path(std::string_view name);

// Creates a file that does not exist yet and opens it for writing. Fails
// when anything holds the name, a link included, so a link planted there is
// never written through (O_EXCL; Windows CREATE_NEW).
Opened create_new_file(std::string_view name);

// ---- console ---------------------------------------------------------------
FileHandle standard_input();
FileHandle standard_output();
FileHandle standard_error();
// The console's name in failure messages ("/dev/stdout"; Windows "CONOUT$").
std::string_view console_output_name();
// How a console line ends ("\n"; Windows "\r\n"), on standard output and
// standard error alike.
std::string_view console_line_end();
// Reads standard input up to and including a line end, keeping at most
// `capacity` bytes and passing over the rest. ended: the input ended or
// failed before a line end. Returns the bytes kept.
std::size_t read_console_line(char* line, std::size_t capacity, bool& ended);
// Runs a command line through the command interpreter ("/bin/sh -c" here)
// and waits for it. Unlike the C library's system(), the console-event
// handler stays in force meanwhile: control-C during "sleep 3" ends the run
// at once. Returns the command's wait status, -1 when it could not start.
int run_command(const char* line);

// ---- console events --------------------------------------------------------
enum class ConsoleEvent { interrupt, break_key, close };
// The handler runs in the middle of anything: it may only write files with
// write_file and end the process with exit_process.
using ConsoleEventHandler = void (*)(ConsoleEvent);
void install_console_event_handler(ConsoleEventHandler handler);
// Holds back every console event on the calling thread until the matching
// release; holds nest. (Windows runs an event on a thread of its own: the
// event waits for the release, then stops the thread that installed it.)
void hold_console_events();
void release_console_events();
// Calls start(); threads it starts never take a console event, which stays
// with the calling thread. A thread the system cannot start (a process
// limit, no room for its stack) ends start() there, quietly: the threads
// started before it run, and the caller goes on with them, one at worst.
void start_threads_leaving_console_events(const std::function<void()>& start);
// Processors this process may run on (at least 1): those of its affinity
// mask, which taskset or a batch scheduler may have narrowed, not every
// processor of the machine.
unsigned usable_processors();
// The value of an environment variable; empty when it is not set.
std::string environment_value(const char* name);

// ---- process ---------------------------------------------------------------
// Called once at the start, before any file is opened:
// - a closed standard input, output or error is taken by a stand-in whose
//   reads see the end of input and whose writes fail, so no file of a run
//   ever becomes the console (`prog <&- >&-`: the failure line is lost, not
//   written into results.dat; the pause sees the end, not the configuration);
// - a reader that went away (`prog | head -n 1`) or the file-size limit
//   (`ulimit -f`) fails the write instead of ending the process, so the
//   failure path keeps every completed record.
void prepare_process();
// The process status that reports a message number.
int process_status(int message_number);
// Ends the process at once: no exit handlers, no buffers flushed.
[[noreturn]] void exit_process(int status);

// ---- memory ----------------------------------------------------------------
// Reserves zeroed memory that takes real memory only where it is written;
// nullptr when the system refuses.
void* reserve_memory(std::size_t bytes);
// Backs the pages of part of a reservation with memory now, as a first write
// would, without reading or writing a byte of it: another thread may write
// the same memory meanwhile. False where the system cannot (nothing happens).
bool back_memory(void* start, std::size_t bytes);
// Gives back a whole reservation.
void release_memory(void* start, std::size_t bytes);
// Memory the system could give a new process now without swapping, in bytes
// (Linux: MemAvailable); 0 when it cannot tell.
std::uint64_t available_memory();

// ---- other programs --------------------------------------------------------
// The full path of the program `name` ("TAVRIN"; ".exe" added on Windows):
// beside the running program's own executable when it is there, else the
// first on PATH; empty when neither holds it.
std::string program_path(std::string_view name);
// Sets a variable of this process's environment, which every program it
// starts inherits; false on failure.
bool set_environment_value(const char* name, const char* value);

struct ProgramRequest {
    std::string program;                 // full path, as program_path gives it
    std::vector<std::string> arguments;  // after the program's own name
    std::string folder;                  // its working folder
    std::string input;                   // its whole standard input (a few bytes), then the end
};
struct ProgramOutcome {
    bool started = false;
    int system_error = 0;  // why it did not start, for system_error_text
    int status = -1;       // exit status; -1 when ended by a signal
    int signal = 0;        // the signal that ended it (POSIX), or 0
    std::string console;   // standard output and error, interleaved as written
};
// Starts the program and waits for it. Safe to call from several threads at
// once: no child inherits another child's pipes.
ProgramOutcome run_program(const ProgramRequest& request);

}  // namespace flux::platform
