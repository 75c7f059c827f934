#include "run_files.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "input_buffer.h"

namespace flux {

struct OutputFile {
    platform::FileHandle file = platform::NO_FILE;
    int unit = 0;
    std::string path;
    char* data = nullptr;       // records not yet handed to the system
    std::size_t capacity = 0;
    std::size_t committed = 0;  // bytes of completed records in data
    bool truncate_pending = false;  // old contents still there until the first record
    bool console = false;
    bool failed = false;
    bool created = false;  // the open made the file
};

namespace {

const char* g_tag = "program";
constexpr int MAX_OPEN_OUTPUTS = 32;
// Read by the console-event handler: a plain array and count, changed only
// while the events are held.
OutputFile* g_outputs[MAX_OPEN_OUTPUTS];
volatile int g_output_count = 0;
OutputFile* g_console = nullptr;
// Never destroyed, so exit handlers still see the files.
std::vector<InputFile*>* const g_inputs = new std::vector<InputFile*>;

// A buffer is handed to the system once it holds this much.
constexpr std::size_t FLUSH_THRESHOLD = 1 << 20;
constexpr std::size_t READ_BLOCK = 1 << 20;

// Console events are held back while a buffer is written out or moved, so
// that an event never writes a record twice or reads a freed buffer.
struct EventHold {
    EventHold() { platform::hold_console_events(); }
    ~EventHold() { platform::release_console_events(); }
    EventHold(const EventHold&) = delete;
    EventHold& operator=(const EventHold&) = delete;
};

// Hands the completed records of one file to the system. Returns false on failure.
bool flush_file(OutputFile* f) {
    if (f->failed || f->committed == 0) return true;
    EventHold hold;
    const std::size_t written = platform::write_file(f->file, f->data, f->committed);
    const bool ok = written == f->committed;
    if (!ok) {
        f->failed = true;
        // A full disk or a size limit can take part of a record: cut the file
        // back to the end of the last whole record it holds.
        std::size_t whole = written;
        while (whole > 0 && f->data[whole - 1] != '\n') --whole;
        const std::int64_t end = platform::file_position(f->file);
        if (whole < written && end >= 0)
            (void)platform::truncate_file(f->file, end - static_cast<std::int64_t>(written - whole));
    }
    f->committed = 0;
    return ok;
}

void flush_or_fail(OutputFile* f) {
    if (!flush_file(f)) fail_run(FAIL_WRITE, "error during write", f->unit, f->path);
}

// A failure line put together without allocating, for the console events
// and for memory that cannot be had; cut short rather than overrun.
struct FixedLine {
    char text[160];
    std::size_t n = 0;
    FixedLine& put(const char* s) {
        while (*s && n < sizeof text - 2) text[n++] = *s++;
        return *this;
    }
    // Ends the line as console lines end and hands it to standard error.
    void write() {
        for (char c : platform::console_line_end())
            if (n < sizeof text) text[n++] = c;
        platform::write_file(platform::standard_error(), text, n);
    }
};

// Runs inside the event: writes and the process end only.
void on_console_event(platform::ConsoleEvent e) {
    const char* event = e == platform::ConsoleEvent::interrupt   ? "control-C"
                        : e == platform::ConsoleEvent::break_key ? "control-BREAK"
                                                                 : "menu-CLOSE";
    FixedLine line;
    line.put(g_tag).put(": error (200): program aborting due to ").put(event).put(" event");
    std::atomic_signal_fence(std::memory_order_acquire);
    for (int i = 0; i < g_output_count; ++i) {
        OutputFile* f = g_outputs[i];
        if (!f->failed && f->committed > 0) platform::write_file(f->file, f->data, f->committed);
    }
    line.write();
    platform::exit_process(platform::process_status(EXIT_INTERRUPT));
}

OutputFile* register_output(platform::FileHandle file, int unit, std::string path, bool console_file) {
    auto* f = new OutputFile;
    f->file = file;
    f->unit = unit;
    f->path = std::move(path);
    f->console = console_file;
    f->capacity = 64 * 1024;
    f->data = static_cast<char*>(std::malloc(f->capacity));
    if (f->data == nullptr) fail_out_of_memory();
    EventHold hold;
    if (g_output_count < MAX_OPEN_OUTPUTS) {
        g_outputs[g_output_count] = f;
        g_output_count = g_output_count + 1;
    }
    return f;
}

void on_out_of_memory() { fail_out_of_memory(); }

}  // namespace

void start_program(const char* tag) {
    g_tag = tag;
    platform::prepare_process();
    std::set_new_handler(on_out_of_memory);
    platform::install_console_event_handler(on_console_event);
}

std::string full_path(std::string_view name) { return platform::full_path(name); }

std::string_view trim_blanks(std::string_view name) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name;
}

const char* failure_text(int number) {
    switch (number) {
        case FAIL_END_OF_FILE: return "end-of-file during read";
        case FAIL_NOT_FOUND: return "file not found";
        case FAIL_PERMISSION: return "permission to access file denied";
        case FAIL_NAME: return "file name specification error";
        case FAIL_NO_DEVICE: return "no such device";
        case FAIL_CONVERSION: return "input conversion error";
        case FAIL_READ: return "error during read";
        case FAIL_WRITE: return "error during write";
        default: return "open failure";
    }
}

void write_standard_error(std::string_view text) {
    platform::write_file(platform::standard_error(), text.data(), text.size());
}

void flush_all() {
    for (int i = 0; i < g_output_count; ++i) flush_or_fail(g_outputs[i]);
}

void fail_run(int number, std::string_view text, int unit, std::string_view path) {
    std::string line = g_tag;
    line += ": severe (" + std::to_string(number) + "): ";
    line += text;
    if (unit >= 0) {
        line += ", unit " + std::to_string(unit) + ", file ";
        line += path;
    }
    line += platform::console_line_end();
    // Completed records first, so nothing written before the failure is lost.
    for (int i = 0; i < g_output_count; ++i) flush_file(g_outputs[i]);
    write_standard_error(line);
    end_run(platform::process_status(number));
}

void fail_integer_divide() {
    fail_run(FAIL_INTEGER_DIVIDE, "Program Exception - integer divide by zero", -1, {});
}

void fail_out_of_memory() {
    FixedLine line;
    line.put(g_tag).put(": severe (41): insufficient virtual memory");
    for (int i = 0; i < g_output_count; ++i) flush_file(g_outputs[i]);
    line.write();
    end_run(platform::process_status(FAIL_OUT_OF_MEMORY));
}

void close_run_files() {
    flush_all();
    // A write the system took but then lost shows only at the close: the run
    // has failed, as with any write error of that file.
    const OutputFile* lost = nullptr;
    {
        EventHold hold;
        for (int i = 0; i < g_output_count; ++i) {
            OutputFile* f = g_outputs[i];
            if (f == g_console || f->file == platform::NO_FILE) continue;
            if (!platform::close_file(f->file) && !f->failed && lost == nullptr) lost = f;
            f->file = platform::NO_FILE;
        }
    }
    if (lost != nullptr) fail_run(FAIL_WRITE, "error during write", lost->unit, lost->path);
    EventHold hold;
    for (int i = 0; i < g_output_count; ++i) {
        OutputFile* f = g_outputs[i];
        std::free(f->data);
        delete f;
        g_outputs[i] = nullptr;
    }
    g_output_count = 0;
    g_console = nullptr;
    for (InputFile* f : *g_inputs) {
        platform::close_file(f->file);
        delete f;
    }
    g_inputs->clear();
}

InputFile* open_existing(std::string_view raw_name, int unit) {
    const std::string_view name = trim_blanks(raw_name);
    std::string path = full_path(name);
    const platform::Opened opened = platform::open_for_reading(name);
    if (opened.file == platform::NO_FILE) fail_run(opened.failure, failure_text(opened.failure), unit, path);
    auto* f = new InputFile;
    f->file = opened.file;
    f->unit = unit;
    f->path = std::move(path);
    // A short file (a configuration) takes a buffer of its own size; the
    // reader doubles it while a record does not fit, up to twice
    // MAX_RECORD_HELD at the most (free_reader.h).
    std::size_t block = READ_BLOCK;
    const platform::FileStatus st = platform::file_status(opened.file);
    if (st.known && st.regular && st.size < READ_BLOCK)
        block = std::max<std::size_t>(static_cast<std::size_t>(st.size) + 1, 4096);
    f->buffer.resize(block);
    g_inputs->push_back(f);
    return f;
}

OutputFile* open_for_writing(std::string_view raw_name, int unit) {
    const std::string_view name = trim_blanks(raw_name);
    std::string path = full_path(name);
    const platform::Opened opened = platform::open_uncut_for_writing(name);
    if (opened.file == platform::NO_FILE) fail_run(opened.failure, failure_text(opened.failure), unit, path);
    OutputFile* f = register_output(opened.file, unit, std::move(path), false);
    f->truncate_pending = true;
    f->created = opened.created;
    return f;
}

platform::FileHandle file_handle(const OutputFile* file) { return file->file; }

bool created_by_open(const OutputFile* file) { return file->created; }

int input_unit(const InputFile* file) { return file->unit; }

const std::string& input_path(const InputFile* file) { return file->path; }

platform::FileHandle input_handle(const InputFile* file) { return file->file; }

void CloseInput::operator()(InputFile* file) const {
    if (file->file != platform::NO_FILE) platform::close_file(file->file);
    delete file;
}

OwnedInput input_over_handle(platform::FileHandle file, int unit, std::string path, std::size_t buffer_bytes) {
    OwnedInput f(new InputFile);
    f->file = file;
    f->unit = unit;
    f->path = std::move(path);
    f->buffer.resize(std::max<std::size_t>(buffer_bytes, 1));
    return f;
}

OwnedInput input_over_bytes(std::string_view bytes, int unit, std::string path) {
    OwnedInput f(new InputFile);
    f->unit = unit;
    f->path = std::move(path);
    f->buffer.assign(bytes.begin(), bytes.end());
    f->end = f->buffer.size();
    f->at_eof = true;  // nothing more comes: no device behind it
    return f;
}

bool is_standard_input(const InputFile* file) {
    return platform::same_open_file(file->file, platform::standard_input());
}

OutputFile* console() {
    if (g_console == nullptr)
        g_console = register_output(platform::standard_output(), 6, std::string(platform::console_output_name()), true);
    return g_console;
}

char* record_space(OutputFile* f, std::size_t bytes) {
    std::size_t need = f->committed + bytes + 2;  // room for the longest line end
    if (need > f->capacity) {
        if (f->committed > 0) flush_or_fail(f);
        need = bytes + 2;
        if (need > f->capacity) {
            EventHold hold;
            std::size_t cap = f->capacity;
            while (cap < need) cap *= 2;
            char* grown = static_cast<char*>(std::realloc(f->data, cap));
            if (grown == nullptr) fail_out_of_memory();
            f->data = grown;
            f->capacity = cap;
        }
    }
    return f->data + f->committed;
}

void end_record(OutputFile* f, char* record_end) {
    if (f->truncate_pending) {
        // The old contents are cut off at the first record written; a device
        // that cannot be cut is written as it is.
        f->truncate_pending = false;
        if (!platform::truncate_file(f->file, 0)) {
            const platform::FileStatus st = platform::file_status(f->file);
            if (!st.known || st.regular) fail_run(FAIL_WRITE, "error during write", f->unit, f->path);
        }
    }
    if (f->console) {
        const std::string_view end = platform::console_line_end();
        std::memcpy(record_end, end.data(), end.size());
        record_end += end.size();
    } else {
        *record_end++ = '\r';
        *record_end++ = '\n';
    }
    // The record's bytes are in place before an event can find them counted:
    // without the fence the compiler may move the store of the count first.
    std::atomic_signal_fence(std::memory_order_release);
    f->committed = static_cast<std::size_t>(record_end - f->data);
    if (f->committed >= FLUSH_THRESHOLD) flush_or_fail(f);
}

}  // namespace flux
