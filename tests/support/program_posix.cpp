// Starting a program on POSIX systems: fork and exec.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "support/program.h"

namespace kv::test {

namespace fs = std::filesystem;

std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start) {
            fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
        start = end + 1;
    }
    return {};
}

std::string read_to_end(int fd) {
    std::string text;
    char block[4096];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
        text.append(block, static_cast<std::size_t>(n));
    }
    return text;
}

Outcome run_on_terminal(const std::string& program, const fs::path& dir, int cols, int rows,
                        bool err_apart) {
    Outcome run;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
    int err[2];
    if (::pipe(err) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TERM", "xterm", 1);
        if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 ||
            ::dup2(err_apart ? err[1] : slave, 2) < 0 || ::chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        const std::string name = fs::path(program).filename().string();
        char* argv[] = {const_cast<char*>(name.c_str()), nullptr};
        ::execv(program.c_str(), argv);
        _exit(127);
    }
    ::close(err[1]);
    ::close(slave);
    run.out = read_to_end(master);  // ends when the program's last hold of the terminal does
    run.err = read_to_end(err[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

Outcome run_program(const std::string& program, const fs::path& dir, const fs::path& logs,
                    const std::string& input, const std::vector<std::string>& args) {
    const fs::path in = logs / "stdin";
    const fs::path out = logs / "stdout";
    const fs::path err = logs / "stderr";
    write_file(in, input);
    pid_t pid = ::fork();
    if (pid == 0) {
        int i = ::open(in.c_str(), O_RDONLY);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0 || e < 0 || ::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
            ::chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        std::string name = fs::path(program).filename().string();
        std::vector<char*> argv{name.data()};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_text(out), file_text(err)};
}

int run_program_without_streams(const std::string& program, const fs::path& dir) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(127);
        for (int fd = 0; fd <= 2; ++fd) ::close(fd);
        std::string name = fs::path(program).filename().string();
        char* argv[] = {name.data(), nullptr};
        ::execv(program.c_str(), argv);
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kv::test
