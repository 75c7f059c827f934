// A whole file written so that an old one is never left half overwritten:
// the text goes under a temporary name first (made new: a stale file or a
// link planted there is removed, never written through), which then takes
// the final name.
//   replace_whole_file("index.html", "index.html.partial", page) -> "" once done
//   on a full disk -> "/run/index.html.partial: No space left on device", the
//   temporary file gone and any old index.html as it was
#pragma once

#include <string>

namespace flux {

// "" on success, else the reason, naming the file with its full path.
std::string replace_whole_file(const std::string& name, const std::string& temporary, const std::string& text);

}  // namespace flux
