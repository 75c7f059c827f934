#include "program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "file_text.h"

namespace test_support {

ProgramRun run_program(const std::string& program, const RunFolder& folder, const std::string& input) {
    const std::string in = folder.root() + "/stdin", out = folder.root() + "/stdout", err = folder.root() + "/stderr";
    write_file(in, input);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        const int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                            open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
        for (int k = 0; k < 3; ++k)
            if (fds[k] < 0 || dup2(fds[k], k) < 0) _exit(127);
        if (chdir(folder.dir().c_str()) != 0) _exit(127);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
    }
    ProgramRun r;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

}  // namespace test_support
