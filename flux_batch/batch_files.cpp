/*
 * Reads whole files in 64 KiB chunks through the platform layer, and replaces a file by first
 * writing a sibling that carries the temporary suffix.
 */
#include "batch_files.h"

#include "file_replacing.h"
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
    // A read error (a negative count) throws away the bytes already gathered, so a partial read
    // looks the same as an unreadable file.
    return n < 0 ? std::string() : text;
}

std::string replace_file(const std::string& name, const std::string& text) {
    return flux::replace_whole_file(name, name + TEMPORARY_SUFFIX, text);
}

}  // namespace flux_batch
