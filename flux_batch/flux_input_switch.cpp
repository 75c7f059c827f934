/*
 * Rewrites the twenty-character name field of record 29 in a configuration's text, leaving every
 * other byte as it was.
 */
#include "flux_input_switch.h"

namespace flux_batch {

namespace {
constexpr int FLUX_INPUT_RECORD = 29;
constexpr std::size_t FIELD_START = 23;  // column 24, from 0
constexpr std::size_t FIELD_WIDTH = 20;
}  // namespace

std::optional<std::string> with_flux_input(const std::string& configuration_text, const std::string& series) {
    if (series.empty() || series.size() > FIELD_WIDTH) return std::nullopt;
    std::size_t start = 0;
    // Skips 28 line ends to reach record 29's first byte; fewer lines yield nullopt.
    for (int k = 1; k < FLUX_INPUT_RECORD; ++k) {
        start = configuration_text.find('\n', start);
        if (start == std::string::npos) return std::nullopt;
        ++start;
    }
    if (start >= configuration_text.size()) return std::nullopt;
    std::size_t end = configuration_text.find('\n', start);
    if (end == std::string::npos) end = configuration_text.size();
    // A CRLF end stays outside the edited line and is copied back with the rest.
    if (end > start && configuration_text[end - 1] == '\r') --end;
    std::string line = configuration_text.substr(start, end - start);
    // A short record is padded with blanks so the field exists; a 30-character line grows to 43
    // before columns 24-43 take the name and its blanks.
    if (line.size() < FIELD_START + FIELD_WIDTH) line.resize(FIELD_START + FIELD_WIDTH, ' ');
    line.replace(FIELD_START, FIELD_WIDTH, series + std::string(FIELD_WIDTH - series.size(), ' '));
    return configuration_text.substr(0, start) + line + configuration_text.substr(end);
}

}  // namespace flux_batch
