/*
 * Hands out a file's lines from one buffer: each call serves the text up to and including the next
 * LF after `at_`, and reads up to 1 MiB more only when no LF is held.
 */
#include "line_stream.h"

namespace flux_split {

namespace {
constexpr std::size_t READ_SIZE = 1 << 20;
}

bool LineStream::next(std::string& line) {
    for (;;) {
        const std::size_t end = buffer_.find('\n', at_);
        if (end != std::string::npos) {
            line.assign(buffer_, at_, end + 1 - at_);
            at_ = end + 1;
            return true;
        }
        // Once the file has ended or a read has failed, the unterminated tail is served once as a
        // last line; an empty tail gives false.
        if (ended_) {
            if (at_ >= buffer_.size()) return false;
            line.assign(buffer_, at_, std::string::npos);
            at_ = buffer_.size();
            return true;
        }
        buffer_.erase(0, at_);
        at_ = 0;
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + READ_SIZE);
        const std::ptrdiff_t n = flux::platform::read_file(file_, buffer_.data() + kept, READ_SIZE);
        buffer_.resize(kept + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n <= 0) {
            ended_ = true;
            failed_ = n < 0;
        }
    }
}

}  // namespace flux_split
