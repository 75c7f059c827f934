#include "run_folder.h"

#include <filesystem>
#include <stdexcept>

#include <stdlib.h>

#include "file_text.h"

namespace test_support {

namespace fs = std::filesystem;

RunFolder::RunFolder() {
    std::string templ = (fs::temp_directory_path() / "flux-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // Messages name files by their real full path.
    root_ = fs::canonical(templ).string();
    dir_ = root_ + "/run";
    fs::create_directory(dir_);
}

RunFolder::~RunFolder() {
    std::error_code ignored;
    // A test may have taken permissions away; give them back so the tree goes.
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

std::string RunFolder::write(const std::string& name, const std::string& text) const {
    write_file(path(name), text);
    return path(name);
}

std::string RunFolder::read(const std::string& name) const { return read_file(path(name)); }

bool RunFolder::exists(const std::string& name) const {
    std::error_code ignored;
    return fs::exists(path(name), ignored);
}

}  // namespace test_support
