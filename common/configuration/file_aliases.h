// Refusing a run whose files name one another: an output that is also an
// input, the configuration, or another output would be cut to nothing when it
// is first written, destroying the data the run reads or writes elsewhere.
//
// Two names are one file when both lead to an existing plain file with the
// same device and inode (a hard link, "./raw.dat" for "raw.dat"), or when
// neither exists yet and both resolve to the same absolute path (the folder's
// links resolved):
//   cwd /run: "cumflux.out" and "./sub/../cumflux.out" -> "/run/cumflux.out"
//   cwd /run, here -> /run: "here/cumflux.out" -> "/run/cumflux.out"
// A name that cannot be opened at all (blank, in a missing folder) and a
// folder or device are left to the open, which fails or harms nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "run_files.h"

namespace flux {

// What a configured name leads to (platform::NameIdentity), for telling
// whether two names are one file. The name is trimmed of blanks as when it
// is opened; a stream (a device, a pipe) counts as other, never written over
// by a run. Opens nothing:
//   " raw.dat " -> as "raw.dat";  "   " -> other
platform::NameIdentity identify_file(std::string_view name);

struct RunFile {
    std::string description;  // e.g. "cleaned series (record 19)"
    std::string name;         // as configured, blanks not yet trimmed
    bool written = false;     // the run writes it
};

// Removes ".", "..", repeated and trailing slashes of an absolute path, by
// the text alone:  "/a/./b//c/" -> "/a/b/c"   "/a/b/../c" -> "/a/c"   "/.." -> "/"
std::string collapse_path(std::string_view absolute);

// True when both identities lead to the same file a run could write over.
bool same_file(const platform::NameIdentity& a, const platform::NameIdentity& b);

struct FileClash {
    std::size_t later, earlier;  // positions in the list, later > earlier
};
// The first pair, by the later position, of which at least one is written and
// both are the same file. Two inputs naming one file are no clash.
std::optional<FileClash> find_clash(const std::vector<platform::NameIdentity>& ids, const std::vector<bool>& written);

// Ends the run with the invalid-configuration failure (78) when a name holds
// a NUL byte, or when two files clash (as find_clash), naming both:
//   ... ConfigTAVRIN.Dat: cleaned series (record 19) "raw.dat" names the same
//   file as raw series (record 4) "raw.dat"
// Opens nothing; call it before any file is opened for writing. Returns what
// each name led to, for refuse_clashing_opened_files.
std::vector<platform::NameIdentity> refuse_clashing_files(const std::vector<RunFile>& files);

// A file of the run as opened: its handle, and whether the open made it.
struct OpenedRunFile {
    platform::FileHandle file = platform::NO_FILE;  // NO_FILE: not open (any longer)
    bool created = false;
};
OpenedRunFile opened_run_file(const InputFile* file);
OpenedRunFile opened_run_file(const OutputFile* file);

// The same refusal once the files are open, by the identities of the opened
// files, which no name can hide (a folder mounted twice, a file system that
// ignores case). Call it after the opens and before any byte is written.
// opened[i] is files[i] as opened; for one not open, its identity in
// `before` stands. On a clash, every file the opens made is removed first, so
// the folder is left as it was.
void refuse_clashing_opened_files(const std::vector<RunFile>& files, const std::vector<platform::NameIdentity>& before,
                                  const std::vector<OpenedRunFile>& opened);

}  // namespace flux
