// The test directory and the ordinary user on Windows.
#include <windows.h>

#include <random>
#include <stdexcept>

#include "support/temp_dir.h"

namespace kv::test {

std::filesystem::path make_temp(const std::filesystem::path& parent) {
    std::random_device seed;
    std::mt19937_64 pick(seed() ^ ::GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path = parent / ("kvtest-" + std::to_string(pick() % 1000000000));
        if (::CreateDirectoryW(path.c_str(), nullptr)) return path;
    }
    throw std::runtime_error("cannot create a test directory");
}

std::filesystem::path memory_temp_root() {
    return std::filesystem::temp_directory_path();
}

int as_ordinary_user(const TempGameDir&, const std::function<int()>& body) {
    return body();
}

}  // namespace kv::test
