#include "batch_files.h"

#include "own_files.h"
#include "platform.h"
#include "run_files.h"

namespace flux_batch {

namespace platform = flux::platform;

std::string read_whole_file(const std::string& name) {
    const platform::Opened opened = platform::open_for_reading(name);
    if (opened.file == platform::NO_FILE) return "";
    std::string text;
    char buffer[65536];
    std::ptrdiff_t n;
    while ((n = platform::read_file(opened.file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    platform::close_file(opened.file);
    return n < 0 ? std::string() : text;
}

std::string replace_file(const std::string& name, const std::string& text) {
    const std::string temporary = name + TEMPORARY_SUFFIX;
    auto fail = [](const std::string& which, int system_error) {
        return flux::full_path(which) + ": " + platform::system_error_text(system_error);
    };
    platform::remove_file(temporary);
    const platform::Opened opened = platform::create_new_file(temporary);
    if (opened.file == platform::NO_FILE) return fail(temporary, opened.system_error);
    if (platform::write_file(opened.file, text.data(), text.size()) != text.size()) {
        const int err = platform::last_system_error();
        platform::close_file(opened.file);
        platform::remove_file(temporary);
        return fail(temporary, err);
    }
    if (!platform::close_file(opened.file) || !platform::rename_file(temporary, name)) {
        const int err = platform::last_system_error();
        platform::remove_file(temporary);
        return fail(name, err);
    }
    return "";
}

}  // namespace flux_batch
