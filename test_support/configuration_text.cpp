#include "configuration_text.h"

#include <map>
#include <stdexcept>

namespace test_support {

const flux::ConfigurationRecord& configuration_record(const std::string& name) {
    const flux::ConfigurationRecord* r = flux::find_configuration_record(name);
    if (r == nullptr) throw std::invalid_argument("no configuration record holds " + name);
    return *r;
}

std::string configuration_text(const ConfigurationValues& values, int record_count) {
    std::map<int, std::string> lines;
    for (const auto& [name, value] : values) {
        const flux::ConfigurationRecord& r = configuration_record(name);
        std::string line = "record " + std::to_string(r.record);
        line.resize(static_cast<std::size_t>(r.column - 1), ' ');
        lines[r.record] = line + value;
    }
    std::string text;
    for (int k = 1; k <= record_count; ++k) {
        const auto it = lines.find(k);
        text += (it != lines.end() ? it->second : "free text " + std::to_string(k)) + "\r\n";
    }
    return text;
}

}  // namespace test_support
