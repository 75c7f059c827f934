// The processor's features as the Linux kernel lists them in /proc/cpuinfo,
// asked apart from the program's own probe.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace flux::test_data {

inline bool kernel_lists_flag(const std::string& flag) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string w;
        while (words >> w)
            if (w == flag) return true;
        return false;
    }
    return false;
}

}  // namespace flux::test_data
