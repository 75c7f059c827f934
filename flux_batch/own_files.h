// The batch's own files must never be a deployment's file: the summary and
// index (and their temporary names) in the working folder, and each folder's
// log. A deployment's files are those the chain reads or writes: the
// configuration, the names of records 4, 19, 29 and 32, and the fixed names
// of the programs' outputs. Compared by identity, links resolved
// (file_aliases.h). Example: a results table (record 32) named
// flux_batch_summary.csv in a folder that is the working folder -> refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace flux_batch {

inline constexpr const char* SUMMARY_FILE = "flux_batch_summary.csv";
inline constexpr const char* INDEX_FILE = "flux_batch_index.html";
inline constexpr const char* TEMPORARY_SUFFIX = ".partial";

// The file name of a record (4, 19, 29 or 32) at its columns, blanks
// trimmed; "" when the record or the name is missing.
std::string configured_name(const std::string& configuration_text, int record);

// The file names a deployment's configuration names (records 4, 19, 29 and
// 32, by their columns, blanks trimmed), empty ones left out.
std::vector<std::string> configured_names(const std::string& configuration_text);

// `name` as seen from the working folder when it is relative to `folder`.
std::string in_folder(const std::string& folder, const std::string& name);

// The first clash, as one line naming both files; nullopt when none.
// `configurations` holds each folder's configuration text ("" when unread).
std::optional<std::string> own_file_clash(const std::vector<std::string>& folders,
                                          const std::vector<std::string>& configurations);

}  // namespace flux_batch
