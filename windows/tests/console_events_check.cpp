// Interrupts a running TAVRIN.exe with a console event and checks how it ends.
//   console_events_check PROGRAM.exe FOLDER EVENT SERIES INTERVALS
// FOLDER holds a ConfigTAVRIN.Dat whose input file is \\.\pipe\flux_feed.
// This program serves that pipe with the bytes of SERIES, then keeps it open,
// so the run waits for more input once it has written the rows of INTERVALS
// intervals to results.dat. The run has a console of its own; this program
// attaches to it and raises the event:
//   control-C      GenerateConsoleCtrlEvent(CTRL_C_EVENT) to the console
//   control-BREAK  GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT) to the console;
//                  where that is refused (Wine 8 refuses it), what the console
//                  itself does: a thread started in the run at kernel32's
//                  CtrlRoutine with the event
//   menu-CLOSE     CtrlRoutine with CTRL_CLOSE_EVENT, as the console does when
//                  its window is closed (no program can close it under Wine)
// The line printed for the event says which way it went.
// Checks: the full exit status is 0xC0000000 + 200, standard error holds the
// one failure line with CR LF. The files are compared afterwards by the
// calling script. Prints "passed"/"FAILED" lines; exits 0 when all passed.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file_text.h"

namespace {

int g_failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "passed" : "FAILED", what.c_str());
    if (!ok) ++g_failures;
}

int count_lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// This process shares the console with the run: it takes its own control-C.
BOOL WINAPI keep_running(DWORD) { return TRUE; }

// Starts a thread in the process at the console's own event routine.
bool deliver_as_the_console(HANDLE process, DWORD event) {
    auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CtrlRoutine")));
    if (routine == nullptr) return false;
    HANDLE t = CreateRemoteThread(process, nullptr, 0, routine, reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)),
                                  0, nullptr);
    if (t == nullptr) return false;
    CloseHandle(t);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: console_events_check PROGRAM.exe FOLDER EVENT SERIES INTERVALS\n");
        return 2;
    }
    const std::string program = argv[1], folder = argv[2], event = argv[3];
    const std::string series = test_support::read_file(argv[4]);
    const int intervals = std::atoi(argv[5]);

    HANDLE pipe = CreateNamedPipeA("\\\\.\\pipe\\flux_feed", PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   1 << 16, 1 << 16, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        check(false, "named pipe created");
        return 1;
    }

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::string err_path = folder + "\\stderr.txt";
    HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // The progress lines: kept beside the files for the calling script.
    HANDLE out = CreateFileA((folder + "\\console.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION child{};
    std::string command = "\"" + program + "\"";
    const DWORD flags = CREATE_NEW_CONSOLE;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, folder.c_str(), &start,
                        &child)) {
        check(false, "started " + program);
        return 1;
    }
    CloseHandle(err);
    CloseHandle(out);

    // Feed the series, then wait until the completed intervals are on disk.
    ConnectNamedPipe(pipe, nullptr);
    DWORD put = 0;
    WriteFile(pipe, series.data(), static_cast<DWORD>(series.size()), &put, nullptr);
    const std::string results = folder + "\\results.dat";
    bool ready = false;
    for (int waited = 0; waited < 600 && !ready; ++waited) {
        ready = count_lines(test_support::read_file(results)) >= intervals + 1;
        if (!ready) Sleep(50);
    }
    check(ready, "the run wrote " + std::to_string(intervals) + " interval rows and waits for input");
    Sleep(200);

    // Into the run's console, taking this program's own control-C.
    FreeConsole();
    AttachConsole(child.dwProcessId);
    SetConsoleCtrlHandler(keep_running, TRUE);
    std::string how;
    bool raised = false;
    if (event == "control-C") {
        raised = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
        how = "GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)";
    } else if (event == "control-BREAK") {
        raised = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0;
        how = "GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)";
        if (!raised) {
            raised = deliver_as_the_console(child.hProcess, CTRL_BREAK_EVENT);
            how = "CtrlRoutine(CTRL_BREAK_EVENT) in the run, as the console does (GenerateConsoleCtrlEvent refused)";
        }
    } else {
        raised = deliver_as_the_console(child.hProcess, CTRL_CLOSE_EVENT);
        how = "CtrlRoutine(CTRL_CLOSE_EVENT) in the run, as the console does";
    }
    check(raised, event + " raised by " + how);

    const bool ended = WaitForSingleObject(child.hProcess, 20000) == WAIT_OBJECT_0;
    check(ended, "the run ended after " + event);
    if (!ended) TerminateProcess(child.hProcess, 1);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(status));
    check(status == 0xC00000C8u, std::string("exit status ") + hex + ", expected 0xC00000C8");
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(pipe);

    const std::string expected = "TAVRIN: error (200): program aborting due to " + event + " event\r\n";
    const std::string got = test_support::read_file(err_path);
    check(got == expected, "standard error is \"" + expected.substr(0, expected.size() - 2) + "\" with CR LF" +
                               (got == expected ? "" : ", got \"" + got + "\""));
    DeleteFileA(err_path.c_str());
    return g_failures == 0 ? 0 : 1;
}
