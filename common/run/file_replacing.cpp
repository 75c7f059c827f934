/*
 * Writes text to a freshly created temporary file and renames it over the final name. It returns
 * "" on success, or the full path and the system's reason on failure. On every failure after the
 * create, the temporary is removed.
 */
#include "file_replacing.h"

#include "platform.h"
#include "run_files.h"

namespace flux {

std::string replace_whole_file(const std::string& name, const std::string& temporary, const std::string& text) {
    auto failure = [](const std::string& which, int system_error) {
        return full_path(which) + ": " + platform::system_error_text(system_error);
    };
    // The create requires that the name not exist, so any stale file there is removed first.
    platform::remove_file(temporary);
    const platform::Opened opened = platform::create_new_file(temporary);
    if (opened.file == platform::NO_FILE) return failure(temporary, opened.system_error);
    if (platform::write_file(opened.file, text.data(), text.size()) != text.size()) {
        const int err = platform::last_system_error();
        platform::close_file(opened.file);
        platform::remove_file(temporary);
        return failure(temporary, err);
    }
    // A failed close or rename is reported against the final name, using the error that the system
    // recorded last.
    if (!platform::close_file(opened.file) || !platform::rename_file(temporary, name)) {
        const int err = platform::last_system_error();
        platform::remove_file(temporary);
        return failure(name, err);
    }
    return "";
}

}  // namespace flux
