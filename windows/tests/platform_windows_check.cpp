// Checks of the Windows platform seam (platform_windows.cpp), run under Wine:
// paths as Windows shows them, the open failures of the text layer's table,
// bytes written and read untranslated, the exit statuses and the command
// interpreter. Run in an empty scratch folder; prints one line per check and
// "N passed, N failed".
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

#include "failure_numbers.h"
#include "platform.h"

using namespace flux;
using namespace flux::platform;

namespace {

int g_passed = 0, g_failed = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "passed" : "FAILED", what.c_str());
    ++(ok ? g_passed : g_failed);
}

std::string current_folder() {
    char cwd[MAX_PATH + 1];
    const DWORD k = GetCurrentDirectoryA(sizeof cwd, cwd);
    return std::string(cwd, k);
}

// A drive letter that names no drive here.
char missing_drive() {
    for (char d = 'Q'; d <= 'Y'; ++d) {
        const char root[4] = {d, ':', '\\', '\0'};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return d;
    }
    return 0;
}

void check_failure(std::string_view name, int expected, const std::string& what) {
    const Opened o = open_for_reading(name);
    check(o.file == NO_FILE && o.failure == expected,
          what + ": failure " + std::to_string(o.failure) + ", expected " + std::to_string(expected));
    if (o.file != NO_FILE) close_file(o.file);
}

}  // namespace

int main() {
    const std::string here = current_folder();
    check(here.size() > 3 && here[1] == ':' && here[2] == '\\', "the working folder has a drive letter: " + here);

    // Full paths: drive letter and backslashes, whatever separator the name used.
    check(full_path("raw.dat") == here + "\\raw.dat", "full_path(raw.dat) = " + full_path("raw.dat"));
    check(full_path("data/raw.dat") == here + "\\data\\raw.dat", "full_path(data/raw.dat) = " + full_path("data/raw.dat"));
    check(full_path("data\\..\\raw.dat") == here + "\\raw.dat", "full_path(data\\..\\raw.dat) = " + full_path("data\\..\\raw.dat"));
    check(full_path("C:\\runs\\raw.dat") == "C:\\runs\\raw.dat", "full_path keeps C:\\runs\\raw.dat");
    check(full_path("") == here + "\\", "full_path of an empty name is the folder: " + full_path(""));

    // Open failures, numbered as the text layer's table says.
    check_failure("missing.dat", FAIL_NOT_FOUND, "a missing file");
    check_failure("no_folder\\raw.dat", FAIL_NOT_FOUND, "a file in a missing folder");
    check_failure("", FAIL_NOT_FOUND, "an empty name");
    check_failure("bad<name>.dat", FAIL_NAME, "a name with characters Windows refuses");
    check_failure(std::string(300, 'x') + ".dat", FAIL_NAME, "a name longer than Windows allows");
    if (const char d = missing_drive()) check_failure(std::string(1, d) + ":\\raw.dat", FAIL_NO_DEVICE, "a drive that does not exist");
    CreateDirectoryA("folder", nullptr);
    check_failure("folder", FAIL_PERMISSION, "a folder opened as a file");

    // Bytes go out and come back as written: no CR added, none dropped, no byte 26 stop.
    const char bytes[] = "a\r\nb\nc\x1a" "d\r\n";
    const std::size_t n = sizeof bytes - 1;
    Opened w = open_for_replacing("bytes.dat");
    check(w.file != NO_FILE && write_file(w.file, bytes, n) == n, "write_file writes every byte");
    check(file_position(w.file) == static_cast<std::int64_t>(n), "the position follows the bytes written");
    check(truncate_file(w.file, 3) && file_position(w.file) == static_cast<std::int64_t>(n),
          "truncate_file cuts the file and leaves the position");
    close_file(w.file);
    Opened again = open_uncut_for_writing("bytes.dat");
    check(again.file != NO_FILE && file_size(again.file) == 3, "open_uncut_for_writing keeps the contents");
    close_file(again.file);
    w = open_for_replacing("bytes.dat");
    write_file(w.file, bytes, n);
    close_file(w.file);
    Opened r = open_for_reading("bytes.dat");
    char back[64] = {};
    const std::ptrdiff_t got = read_file(r.file, back, sizeof back);
    check(got == static_cast<std::ptrdiff_t>(n) && std::string(back, n) == std::string(bytes, n),
          "read_file gives back the bytes untranslated");
    check(read_file(r.file, back, sizeof back) == 0, "read_file gives 0 at the end");
    const FileStatus st = file_status(r.file);
    check(st.known && st.regular && st.size == n, "file_status: a plain file of its size");
    Opened r2 = open_for_reading(here + "\\bytes.dat");
    const HandleIdentity a = file_identity(r.file), b = file_identity(r2.file);
    check(a.known && b.known && a.device == b.device && a.index == b.index, "two handles on one file, one identity");
    close_file(r.file);
    close_file(r2.file);

    // Names compared without opening: case does not matter on Windows.
    const NameIdentity existing = name_identity("BYTES.DAT");
    check(existing.kind == NameIdentity::Kind::regular && existing.device == a.device && existing.index == a.index,
          "name_identity(BYTES.DAT) is the file bytes.dat");
    const NameIdentity fresh = name_identity("New.out"), same = name_identity("folder\\..\\new.OUT");
    check(fresh.kind == NameIdentity::Kind::absent && same.kind == NameIdentity::Kind::absent && fresh.path == same.path,
          "New.out and folder\\..\\new.OUT are one new file: " + fresh.path);
    check(name_identity("no_folder\\new.out").kind == NameIdentity::Kind::other, "a new file in a missing folder: other");
    check(name_identity("folder").kind == NameIdentity::Kind::other, "a folder: other");

    // Statuses: 0xC0000000 plus the message number, in full.
    check(static_cast<unsigned>(process_status(29)) == 0xC000001Du, "process_status(29) = 0xC000001D");
    check(static_cast<unsigned>(process_status(200)) == 0xC00000C8u, "process_status(200) = 0xC00000C8");
    check(console_line_end() == "\r\n", "console lines end with CR LF");

    // The pause's command line goes to cmd.exe.
    check(run_command("if 1==1 exit 7") == 7, "run_command runs cmd.exe syntax: if 1==1 exit 7");
    run_command("echo made> made_by_cmd.txt");
    Opened m = open_for_reading("made_by_cmd.txt");
    check(m.file != NO_FILE, "run_command's redirection made a file in the working folder");
    if (m.file != NO_FILE) close_file(m.file);

    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
