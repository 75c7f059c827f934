// Starts a program in a folder and checks its full 32-bit exit status, which
// Wine's own status on the Linux side cuts to the low 8 bits.
//   exit_status_check FOLDER EXPECTED PROGRAM.exe
//   exit_status_check C:\run 0xC000001D C:\bin\TAVRIN.exe
// Prints one line, "passed"/"FAILED", and exits 0 when the status is EXPECTED.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: exit_status_check FOLDER EXPECTED PROGRAM.exe\n");
        return 2;
    }
    const unsigned long expected = std::strtoul(argv[2], nullptr, 0);
    std::string command = std::string("\"") + argv[3] + "\"";
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, argv[1], &start, &child)) {
        std::printf("FAILED: cannot start %s (error %lu)\n", argv[3], GetLastError());
        return 1;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    const bool ok = status == expected;
    std::printf("%s: %s in %s ended with 0x%08lX, expected 0x%08lX\n", ok ? "passed" : "FAILED", argv[3], argv[1],
                static_cast<unsigned long>(status), expected);
    return ok ? 0 : 1;
}
