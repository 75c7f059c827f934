// A temporary folder for one run of a program: <root>/run is the working
// folder the program sees; the captured console goes beside it, so the run
// folder holds only what the test and the program put there. Removed, with
// everything in it, when the RunFolder goes.
// Example: RunFolder f; f.write("ConfigTAVRIN.Dat", text);
//          ProgramRun r = run_program(TAVRIN_PATH, f); f.read("results.dat");
#pragma once

#include <string>

namespace test_support {

// A new, empty folder under the system's temporary folder; its real full path.
std::string make_temp_folder();
// Removes path and everything below it, giving back permissions a test took
// away; links are removed, never followed.
void remove_tree(const std::string& path);

class RunFolder {
public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::string& root() const { return root_; }  // holds run/ and the captures
    const std::string& dir() const { return dir_; }    // the working folder, an absolute real path
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string write(const std::string& name, const std::string& text) const;  // returns its path
    std::string read(const std::string& name) const;  // empty when missing
    bool exists(const std::string& name) const;

private:
    std::string root_, dir_;
};

}  // namespace test_support
