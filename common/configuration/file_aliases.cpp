/*
 * Tells whether a run's configured files name one another and ends the run on a clash. Each name
 * becomes an identity: device and index for an existing plain file, or a path for a name that does
 * not yet exist. find_clash then compares every pair, and refuse passes the reason to fail_run
 * with the invalid-configuration code. refuse_clashing_files checks the names before any open.
 * refuse_clashing_opened_files repeats the check on the open handles, keeps the earlier identity
 * for any file that is not open, and first removes each file the opens created.
 */
#include "file_aliases.h"

#include "platform.h"
#include "run_configuration.h"

namespace flux {

platform::NameIdentity identify_file(std::string_view raw_name) {
    platform::NameIdentity id = platform::name_identity(trim_blanks(raw_name));
    if (id.kind == platform::NameIdentity::Kind::stream) id.kind = platform::NameIdentity::Kind::other;
    // Only an absent name is compared by its path; a regular identity is compared by device and
    // index.
    if (id.kind != platform::NameIdentity::Kind::absent) id.path.clear();
    return id;
}

// Splits the path at each '/'. Empty parts and "." are dropped, and ".." drops the last part kept.
// For "/a/b/../c" the parts run a, b, then back to a, then a, c, giving "/a/c".
std::string collapse_path(std::string_view absolute) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < absolute.size()) {
        std::size_t next = absolute.find('/', at);
        if (next == std::string_view::npos) next = absolute.size();
        const std::string_view part = absolute.substr(at, next - at);
        if (part == "..") {
            // A ".." with nothing kept is dropped, so the path stays at the root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    if (parts.empty()) return "/";
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

bool same_file(const platform::NameIdentity& a, const platform::NameIdentity& b) {
    using Kind = platform::NameIdentity::Kind;
    if (a.kind != b.kind) return false;
    // Kinds other than regular and absent never match, so no two of them count as the same file.
    if (a.kind == Kind::regular) return a.device == b.device && a.index == b.index;
    if (a.kind == Kind::absent) return collapse_path(a.path) == collapse_path(b.path);
    return false;
}

// Scans pairs with the later position rising and, within it, the earlier position rising. A raw
// input at 0 and a cleaned output naming the same file at 1 give {1, 0}. written must be indexed
// like ids.
std::optional<FileClash> find_clash(const std::vector<platform::NameIdentity>& ids, const std::vector<bool>& written) {
    for (std::size_t later = 1; later < ids.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier)
            if ((written[later] || written[earlier]) && same_file(ids[later], ids[earlier]))
                return FileClash{later, earlier};
    return std::nullopt;
}

namespace {

std::string trimmed(std::string_view s) { return std::string(trim_blanks(s)); }

[[noreturn]] void refuse(const std::string& reason) {
    fail_run(FAIL_INVALID_CONFIGURATION, "invalid configuration", CONFIGURATION_UNIT,
             full_path(CONFIGURATION_FILE_NAME) + ": " + reason);
}

[[noreturn]] void refuse_clash(const std::vector<RunFile>& files, const FileClash& clash) {
    const RunFile& a = files[clash.later];
    const RunFile& b = files[clash.earlier];
    refuse(a.description + " \"" + trimmed(a.name) + "\" names the same file as " + b.description + " \"" +
           trimmed(b.name) + "\"");
}

// What an open handle is, as identify_file tells it of a name.
platform::NameIdentity identify_opened(platform::FileHandle file) {
    platform::NameIdentity id;
    const platform::FileStatus status = platform::file_status(file);
    const platform::HandleIdentity found = platform::file_identity(file);
    // Only a known, regular handle with a known identity gets the regular kind; any other handle
    // keeps the default values of id.
    if (status.known && status.regular && found.known) {
        id.kind = platform::NameIdentity::Kind::regular;
        id.device = found.device;
        id.index = found.index;
    }
    return id;
}

}  // namespace

std::vector<platform::NameIdentity> refuse_clashing_files(const std::vector<RunFile>& files) {
    // The system would cut the name at the NUL and open another file.
    for (const RunFile& f : files)
        if (f.name.find('\0') != std::string::npos) refuse(f.description + " holds a NUL byte in its name");
    std::vector<platform::NameIdentity> ids;
    std::vector<bool> written;
    for (const RunFile& f : files) {
        ids.push_back(identify_file(f.name));
        written.push_back(f.written);
    }
    if (const auto clash = find_clash(ids, written)) refuse_clash(files, *clash);
    return ids;
}

OpenedRunFile opened_run_file(const InputFile* file) { return {input_handle(file), false}; }

OpenedRunFile opened_run_file(const OutputFile* file) { return {file_handle(file), created_by_open(file)}; }

void refuse_clashing_opened_files(const std::vector<RunFile>& files, const std::vector<platform::NameIdentity>& before,
                                  const std::vector<OpenedRunFile>& opened) {
    std::vector<platform::NameIdentity> ids;
    std::vector<bool> written;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // opened and before must both be indexed like files.
        ids.push_back(opened[i].file == platform::NO_FILE ? before[i] : identify_opened(opened[i].file));
        written.push_back(files[i].written);
    }
    const auto clash = find_clash(ids, written);
    if (!clash) return;
    // Only files the opens made are removed, so a file that existed before the run is kept.
    for (const OpenedRunFile& f : opened)
        if (f.created) platform::remove_open_file(f.file);
    refuse_clash(files, *clash);
}

}  // namespace flux
