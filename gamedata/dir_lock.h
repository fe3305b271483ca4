// An advisory lock on the game directory, held by KVMAINT and KVCONFIG for their whole run so
// that two of them (a nightly event scheduled twice, or the maintenance run while the sysop has
// the configuration program open) never write the game's files at the same time. The playing
// program takes no such lock and is not affected.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace kv {

class GameDirLock {
  public:
    // The lock, or nothing when another program holds it. Where no lock can be had at all (a
    // directory that cannot be opened for reading, a network file system without flock on
    // directories) the lock holds nothing and the program goes on as it would without one:
    // the game must not be reported in use, night after night, when it is not.
    //
    // A shared lock is for a program that only reads the game: any number of them may hold
    // it together, and none while a writer holds the lock.
    enum class Mode { kExclusive, kShared };
    static std::optional<GameDirLock> try_acquire(const std::filesystem::path& dir,
                                                  Mode mode = Mode::kExclusive);

    // The same, tried again while another program holds the lock until `wait` has passed
    // (dir_lock.cpp): for a program that a sysop starts right behind another, as in a pipe.
    static std::optional<GameDirLock> acquire_within(const std::filesystem::path& dir, Mode mode,
                                                     std::chrono::milliseconds wait);

    GameDirLock(GameDirLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
    GameDirLock& operator=(GameDirLock&&) = delete;
    GameDirLock(const GameDirLock&) = delete;
    ~GameDirLock();

    // Whether the directory is locked against the other programs.
    bool held() const { return handle_ != kNone; }

  private:
    // What holds the lock: a descriptor of the directory (dir_lock_posix.cpp), a named
    // semaphore's handle (dir_lock_windows.cpp).
    static constexpr std::intptr_t kNone = -1;
    explicit GameDirLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

}  // namespace kv
