// The text flux_check prints: the configuration's value records as the
// programs will read them, each finding with where it stands, then one
// closing line with the counts and the status. Texts are folded at 78
// columns, under their own indent. Example:
//   render_report({"record 33  sample rate (Hz)  64.0  ..."}, findings with one warning) ->
//     ConfigTAVRIN.Dat as scrubber and TAVRIN will read it:
//       record 33  sample rate (Hz)  64.0  ...
//
//     warning  raw.dat line 9001
//              "NaN" is not a number: scrubber stops reading here.
//
//     flux_check: 0 failures, 1 warning, 0 notes: status 1
#pragma once

#include <string>
#include <vector>

#include "findings.h"

namespace flux_check {

std::string render_report(const std::vector<std::string>& records, const Findings& findings);

// `text` folded at blanks into lines of at most `width` columns, each after
// `indent` blanks; a word longer than a line stands alone:
//   fold("one two three", 4, 10) -> "    one\n    two\n    three\n"
std::string fold(const std::string& text, std::size_t indent, std::size_t width);

}  // namespace flux_check
