#include "support/temp_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kv::test {

namespace {
std::filesystem::path make_temp(const std::filesystem::path& parent) {
    std::string pattern = (parent / "kvtest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}
}  // namespace

TempGameDir::TempGameDir() : TempGameDir(std::filesystem::temp_directory_path()) {}

TempGameDir::TempGameDir(const std::filesystem::path& parent)
    : path_(make_temp(parent)), dir_(path_) {}

std::filesystem::path memory_temp_root() {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code ec;
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) {
        return shm;
    }
    return std::filesystem::temp_directory_path();
}

TempGameDir::~TempGameDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempGameDir::put(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path_ / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempGameDir::get(std::string_view name) const {
    std::ifstream in(path_ / std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempGameDir::has(std::string_view name) const {
    return std::filesystem::exists(path_ / std::string(name));
}

std::map<std::string, std::string> TempGameDir::files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        const std::string name = entry.path().filename().string();
        all[name] = get(name);
    }
    return all;
}

void TempGameDir::put_files(const std::map<std::string, std::string>& files) const {
    for (const auto& [name, bytes] : files) put(name, bytes);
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

std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (auto line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

}  // namespace kv::test
