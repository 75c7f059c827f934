// Running the real flux_report binary in a temporary folder holding a copy
// of a small run's files.
#pragma once

#include <filesystem>
#include <string>

#include "file_text.h"
#include "program_run.h"
#include "run_folder.h"

namespace report_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) { return test_support::read_file(p.string()); }

inline void write_file(const fs::path& p, const std::string& content) { test_support::write_file(p.string(), content); }

inline std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A scratch folder: <root>/run is the working folder, output goes beside it.
struct RunFolder {
    test_support::RunFolder folder;
    fs::path root{folder.root()};
    fs::path run{folder.dir()};
    explicit RunFolder(const std::string& fixture) {
        if (!fixture.empty())
            for (const auto& e : fs::directory_iterator(fs::path(FLUX_REPORT_TEST_DATA) / fixture))
                fs::copy_file(e.path(), run / e.path().filename());
    }

    using Result = test_support::ProgramRun;
    Result run_report() const { return test_support::run_program(FLUX_REPORT_BINARY, folder); }
    std::string report() const { return read_file(run / "flux_report.html"); }
};

}  // namespace report_test
