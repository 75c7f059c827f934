// Whole files open as descriptors: a file whose name is gone, or a memory
// file standing in for the console.
#pragma once

#include <string>

namespace test_support {

// The file's bytes from its start, whatever the descriptor's offset; empty
// when it cannot be read.
std::string read_descriptor(int fd);

}  // namespace test_support
