// The wait for the game directory's lock, the same on every platform: the lock is tried again
// at short steps (flock cannot wait with a time limit, and the semaphore's exclusive holder
// takes its counts one at a time, all or none).
#include <algorithm>
#include <thread>

#include "gamedata/dir_lock.h"

namespace kv {

std::optional<GameDirLock> GameDirLock::acquire_within(const std::filesystem::path& dir, Mode mode,
                                                       std::chrono::milliseconds wait) {
    constexpr std::chrono::milliseconds kStep{50};
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto lock = try_acquire(dir, mode);
        if (lock) return lock;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return lock;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kStep, until - now));
    }
}

}  // namespace kv
