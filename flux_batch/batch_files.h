// Whole files through the platform seam, for the batch's few reads and writes.
#pragma once

#include <string>

namespace flux_batch {

// The file's bytes; empty when it cannot be read.
std::string read_whole_file(const std::string& name);

// Writes `text` under a temporary name (made new: a stale file or a link
// planted there is removed, never written through), then renames it to
// `name`, so an old file is never left half overwritten. On failure, the
// reason, naming the file; "" on success.
std::string replace_file(const std::string& name, const std::string& text);

}  // namespace flux_batch
