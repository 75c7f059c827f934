// The read buffer of an input file. Private to the code that owns it: the
// run's files (run_files.cpp) make it, the free-form reader (free_reader.cpp)
// reads records through it, and the plain sample reader
// (plain_sample_reader.cpp) cuts blocks off it and puts bytes back. Everything
// else holds an opaque InputFile* (run_files.h).
//   buffer "1 2\n3 4\n5", begin 4, end 9, at_eof -> next record "3 4", then
//   the end of the file ("5" is an unterminated last line)
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform.h"

namespace flux {

struct InputFile {
    platform::FileHandle file = platform::NO_FILE;
    int unit = 0;
    std::string path;  // full path, for messages
    std::vector<char> buffer;
    std::size_t begin = 0;  // first unread byte
    std::size_t end = 0;    // one past the last byte held
    bool at_eof = false;    // the system reported the end of the file
    bool read_error = false;
    bool record_cut = false;  // the last record read was longer than MAX_RECORD_HELD
};

}  // namespace flux
