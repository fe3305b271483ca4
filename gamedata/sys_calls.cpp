#include "gamedata/sys_calls.h"

namespace kv {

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
