// An advisory lock on the game directory, held by KVMAINT and KVCONFIG for their whole run so
// that two of them (a nightly event scheduled twice, or the maintenance run while the sysop has
// the configuration program open) never write the game's files at the same time. The playing
// program takes no such lock and is not affected.
#pragma once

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

    GameDirLock(GameDirLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    GameDirLock& operator=(GameDirLock&&) = delete;
    GameDirLock(const GameDirLock&) = delete;
    ~GameDirLock();

    // Whether the directory is locked against the other programs.
    bool held() const { return fd_ >= 0; }

  private:
    explicit GameDirLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace kv
