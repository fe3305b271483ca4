// The test directory and the ordinary user on POSIX systems.
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace kv::test {

std::filesystem::path make_temp(const std::filesystem::path& parent) {
    std::string pattern = (parent / "kvtest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::filesystem::path memory_temp_root() {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code ec;
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) {
        return shm;
    }
    return std::filesystem::temp_directory_path();
}

int as_ordinary_user(const TempGameDir& dir, const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        ::chown(entry.path().c_str(), 65534, 65534);
    }
    ::chown(dir.path().c_str(), 65534, 65534);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(255);
        int status = body();
        _exit(status & 0xFF);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}

}  // namespace kv::test
