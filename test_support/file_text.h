// Whole files as byte strings.
#pragma once

#include <string>

namespace test_support {

// The bytes of the file; empty when it cannot be opened.
std::string read_file(const std::string& path);
// Creates or replaces the file with exactly these bytes; throws when it cannot.
void write_file(const std::string& path, const std::string& text);

}  // namespace test_support
