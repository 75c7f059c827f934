// The files and failures of a run: every file a run opens is registered here,
// so that a failure or a console event can hand each completed record to the
// system before the run ends.
//
// Records written to files end with CR LF; console lines end as the platform
// ends them. A record becomes visible to failures and console events only once
// it is ended. Examples:
//   OutputFile* f = open_for_writing(" out.dat ", 9);   // name trimmed of blanks
//   char* r = record_space(f, 3); memcpy(r, "abc", 3); end_record(f, r + 3);
//   -> out.dat holds "abc\r\n" once flushed (flush_all, a failure, or the end)
//   open_existing("missing.dat", 8)
//   -> stderr "TAVRIN: severe (29): file not found, unit 8, file /data/missing.dat",
//      status 29
//   fail_integer_divide()
//   -> "TAVRIN: severe (164): Program Exception - integer divide by zero", status 164
//
// A console event (control-C, control-BREAK, a close) writes out the completed
// records, reports "<tag>: error (200): program aborting due to <event> event"
// and ends the process with status 200.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "failure_numbers.h"
#include "platform.h"

namespace flux {

// Names the program in failure lines and takes the console events. Also
// prepares the process (platform::prepare_process: a closed standard stream
// never becomes a run's file; a broken pipe or the file-size limit fails the
// write, 38) and makes memory that cannot be had end the run with message 41.
void start_program(const char* tag);

// An open input; its buffer is the free-form reader's (free_reader.h).
struct InputFile;
struct OutputFile;  // owned by the registry; handles stay valid until close_run_files

// Opens a file for reading; it must exist. The name is trimmed of blanks.
InputFile* open_existing(std::string_view name, int unit);
// Opens or creates a file for writing; an existing file keeps its contents
// until the first record is written, then holds only the new records.
OutputFile* open_for_writing(std::string_view name, int unit);
// The system's handle of an open output, for telling which file it is, and
// whether its open made the file.
platform::FileHandle file_handle(const OutputFile* file);
bool created_by_open(const OutputFile* file);
// The console (unit 6).
OutputFile* console();
// What failure lines and file checks need of an input.
int input_unit(const InputFile* file);
const std::string& input_path(const InputFile* file);
platform::FileHandle input_handle(const InputFile* file);

// An input the caller owns rather than the run (close_run_files leaves it):
// over a handle already open, which it closes, or over bytes in memory.
//   input_over_bytes("a\r\nb\r\n", 2030, path) -> records "a", "b", then the end
struct CloseInput {
    void operator()(InputFile* file) const;
};
using OwnedInput = std::unique_ptr<InputFile, CloseInput>;
OwnedInput input_over_handle(platform::FileHandle file, int unit, std::string path, std::size_t buffer_bytes);
OwnedInput input_over_bytes(std::string_view bytes, int unit, std::string path);

// True when the file is the one standard input reads: "/dev/stdin", or its
// own name when the program was started as `prog < name`.
bool is_standard_input(const InputFile* file);

// Full path of a name as a failure message shows it.
std::string full_path(std::string_view name);
// A configured name as the opens take it:  "  out.dat " -> "out.dat"
std::string_view trim_blanks(std::string_view name);

// Reserve room for a record of `bytes` bytes, write them, then end the record
// at record_end (one past its last byte).
char* record_space(OutputFile* file, std::size_t bytes);
void end_record(OutputFile* file, char* record_end);

// Hands every completed record of every open file to the system; fatal (38)
// when a file does not take them.
void flush_all();

// The normal end of a run's files: flush_all, then every file is closed and
// the registry is empty again. A close that reports a failure (a write the
// system lost after taking it) fails the run as a write error of that file (38).
void close_run_files();

// Writes "<tag>: severe (<number>): <text>" (with ", unit U, file P" when
// unit >= 0), hands every completed record to the system and ends the run.
[[noreturn]] void fail_run(int number, std::string_view text, int unit, std::string_view path);
// Message 164 (no unit and file).
[[noreturn]] void fail_integer_divide();
// Message 41, "insufficient virtual memory" (no unit and file), as fail_run;
// allocates nothing, so it can run when memory is gone:
//   -> "TAVRIN: severe (41): insufficient virtual memory", status 41
[[noreturn]] void fail_out_of_memory();
// The text of a failure number ("file not found" for 29).
const char* failure_text(int number);

// Writes text to standard error as it is.
void write_standard_error(std::string_view text);

// Ends the run with a process status. Chosen at link time: the programs link
// the version that ends the process (end_run_exit.cpp).
[[noreturn]] void end_run(int status);

}  // namespace flux
