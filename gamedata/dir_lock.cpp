#include "gamedata/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace kv {

std::optional<GameDirLock> GameDirLock::try_acquire(const std::filesystem::path& dir, Mode mode) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return GameDirLock(-1);
    int rc;
    do {
        rc = ::flock(fd, (mode == Mode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        if (taken) return std::nullopt;
        return GameDirLock(-1);
    }
    return GameDirLock(fd);
}

GameDirLock::~GameDirLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace kv
