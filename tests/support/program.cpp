#include "support/program.h"

#include <fstream>
#include <iterator>

namespace kv::test {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::map<std::string, FileState> snapshot(const TempGameDir& dir) {
    std::map<std::string, FileState> all;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        if (entry.is_directory()) continue;  // KVBACKUP's snapshots have tests of their own
        all[name] = {dir.get(name), fs::last_write_time(entry.path())};
    }
    return all;
}

}  // namespace kv::test
