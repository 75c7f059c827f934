/*
 * Makes and removes temporary folders for tests. RunFolder owns a fresh folder with a run/
 * subfolder as the program's working folder; its files are named relative to run/, and the whole
 * tree is removed when the RunFolder is destroyed.
 */
#include "run_folder.h"

#include <filesystem>
#include <stdexcept>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_text.h"

namespace test_support {

namespace fs = std::filesystem;

std::string make_temp_folder() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder.
    std::string templ = (fs::temp_directory_path() / "flux-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // Messages name files by their real full path.
    return fs::canonical(templ).string();
}

void remove_tree(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link is unlinked itself and its target left
    // alone; a missing path is ignored.
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    // A test may have taken permissions away; give them back so the tree goes.
    ::chmod(path.c_str(), 0700);
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Skipping "." and ".." keeps the recursion inside the tree.
            if (name != "." && name != "..") remove_tree(path + "/" + name);
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

// root_ holds the captures; dir_, its run/ subfolder, is the program's working folder.
RunFolder::RunFolder() : root_(make_temp_folder()), dir_(root_ + "/run") { fs::create_directory(dir_); }

RunFolder::~RunFolder() { remove_tree(root_); }

std::string RunFolder::write(const std::string& name, const std::string& text) const {
    write_file(path(name), text);
    // Returns the full path, ready to pass to the program as an argument.
    return path(name);
}

std::string RunFolder::read(const std::string& name) const { return read_file(path(name)); }

bool RunFolder::exists(const std::string& name) const {
    // The error_code form never throws, so an unreachable path counts as absent.
    std::error_code ignored;
    return fs::exists(path(name), ignored);
}

}  // namespace test_support
