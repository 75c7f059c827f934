/*
 * Writes the prompt to the console and flushes every output file. Unless standard input carries
 * the series, it then reads a line and runs it as a command, repeating until it gets an empty line
 * or the input ends.
 */
#include "console_pause.h"

#include <cstring>
#include <string_view>

#include "run_files.h"

namespace flux {

void pause_for_user(bool standard_input_is_series) {
    OutputFile* out = console();
    for (;;) {
        std::string_view prompt = " Enter a command, or press Enter to continue";
        char* rec = record_space(out, prompt.size());
        std::memcpy(rec, prompt.data(), prompt.size());
        end_record(out, rec + prompt.size());
        flush_all();
        if (standard_input_is_series) return;
        char line[1026];
        bool ended = false;
        std::size_t n = platform::read_console_line(line, 1024, ended);
        if (n == 0 || line[0] == '\n' || line[0] == '\r') return;  // empty line, or nothing more to read
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
        line[n] = '\0';
        (void)platform::run_command(line);
        if (ended) return;
    }
}

}  // namespace flux
