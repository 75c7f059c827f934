// A scratch folder per test; files are written there and read back.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

struct Scratch {
    std::string dir;
    Scratch() {
        char tmpl[] = "/tmp/common_test_XXXXXX";
        // mkdtemp replaces the six X characters in place with a unique suffix and creates the
        // folder, so each Scratch gets its own directory.
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { std::system(("rm -rf " + dir).c_str()); }
    // Copying is deleted, so only one object removes the folder.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string write(const std::string& name, const std::string& content) const {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};
