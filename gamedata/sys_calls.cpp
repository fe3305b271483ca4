#include "gamedata/sys_calls.h"

#include <algorithm>
#include <vector>

namespace kv {

void copy_past(const Sys& sys, const std::filesystem::path& from, std::uint64_t skip, int to_fd,
               const std::string& to) {
    const int opened = sys.try_open(from.c_str(), O_RDONLY, "cannot open");
    if (opened < 0) return;
    FdGuard fd{opened};
    std::vector<char> block(64 * 1024);
    while (std::size_t n = sys.read(fd.fd, block.data(), block.size(), from.string())) {
        std::size_t start = 0;
        if (skip > 0) {
            start = static_cast<std::size_t>(std::min<std::uint64_t>(skip, n));
            skip -= start;
        }
        if (start < n) sys.write_all(to_fd, block.data() + start, n - start, to);
    }
    sys.close(fd.release(), from.string());
}

void write_entry(const Sys& sys, int fd, std::string_view bytes, std::string_view path) {
    std::size_t written = 0;
    try {
        sys.write_all(fd, bytes.data(), bytes.size(), path, &written);
    } catch (...) {
        const long long size = written > 0 ? os::file_size(fd) : -1;
        if (size >= 0 && static_cast<unsigned long long>(size) >= written) {
            os::truncate_file(fd, size - static_cast<long long>(written));
        }
        throw;
    }
}

}  // namespace kv
