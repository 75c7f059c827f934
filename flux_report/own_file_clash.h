// The report's own files (its page and the temporary file written first)
// against the files of the run: were one of them a run file, the rename
// would put the page in its place and its data would be gone. Compared by
// identity with links resolved, as the programs' own alias check compares
// (file_aliases.h): a hard link or a symbolic link to results.dat is
// results.dat; an absent name is its full path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_aliases.h"

namespace flux_report {

struct OwnFileClash {
    const flux::RunFile* own;  // one of the report's files
    const flux::RunFile* run;  // the run's file it is
};

// The first own file, in order, that is one of the run's files, and which;
// nullopt when none is. Opens nothing. (`written` is not looked at.)
std::optional<OwnFileClash> find_own_file_clash(const std::vector<flux::RunFile>& own,
                                                const std::vector<flux::RunFile>& run);

// The line for standard error, naming both:
//   the report flux_report.html (/run/flux_report.html) is the results table
//   (record 32) "flux_report.html"; nothing written
std::string own_file_clash_text(const OwnFileClash& clash);

}  // namespace flux_report
