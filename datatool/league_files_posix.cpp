#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "datatool/league_files.h"

namespace kv {

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                             std::string& why) {
    // O_NOFOLLOW: a link is refused, not followed; O_NONBLOCK: a FIFO put there does not hang
    // the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
    } else {
        // In blocks, so that a small file costs a small buffer, up to the limit and a byte.
        std::string data;
        char block[65536];
        while (data.size() <= limit) {
            const std::size_t want = std::min(sizeof block, limit + 1 - data.size());
            const ssize_t n = ::read(fd, block, want);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                break;
            }
            if (n == 0) break;
            data.append(block, static_cast<std::size_t>(n));
        }
        if (why.empty()) bytes = std::move(data);
    }
    ::close(fd);
    return bytes;
}

void keep_to_owner(const std::filesystem::path& path, bool folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(path,
                    folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
}

}  // namespace kv
