/*
 * Reads every byte of an open descriptor with positioned reads from offset 0, so the descriptor's
 * own offset is never moved.
 */
#include "descriptor_text.h"

#include <unistd.h>

namespace test_support {

std::string read_descriptor(int fd) {
    std::string text;
    char block[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t k = ::pread(fd, block, sizeof block, at);
        // End of file or any read error ends the loop, keeping what was read so far.
        if (k <= 0) break;
        text.append(block, static_cast<std::size_t>(k));
        at += k;
    }
    return text;
}

}  // namespace test_support
