// The game directory's lock on POSIX systems: flock on the directory itself.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "gamedata/dir_lock.h"

namespace kv {

std::optional<GameDirLock> GameDirLock::try_acquire(const std::filesystem::path& dir, Mode mode) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return GameDirLock(kNone);
    int rc;
    do {
        rc = ::flock(fd, (mode == Mode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        if (taken) return std::nullopt;
        return GameDirLock(kNone);
    }
    return GameDirLock(fd);
}

GameDirLock::~GameDirLock() {
    if (handle_ != kNone) ::close(static_cast<int>(handle_));  // closing releases the lock
}

}  // namespace kv
