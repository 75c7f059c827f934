// A file read line by line through the platform seam, each line with its own
// line end (LF or CR LF, or none for an unterminated last line), so that a
// copy is byte for byte.
#pragma once

#include <string>

#include "platform.h"

namespace flux_split {

class LineStream {
public:
    explicit LineStream(flux::platform::FileHandle file) : file_(file) {}
    // The next line into `line`; false at the end. `failed()` tells a read
    // failure from the end.
    bool next(std::string& line);
    bool failed() const { return failed_; }

private:
    flux::platform::FileHandle file_;
    std::string buffer_;
    std::size_t at_ = 0;
    bool ended_ = false, failed_ = false;
};

}  // namespace flux_split
