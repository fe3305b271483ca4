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
    // The lock, or nothing when another program holds it. A directory that cannot be opened
    // is not locked (nothing is held) and reported as held so the caller stops, since its files
    // cannot be worked on either.
    static std::optional<GameDirLock> try_acquire(const std::filesystem::path& dir);

    GameDirLock(GameDirLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    GameDirLock& operator=(GameDirLock&&) = delete;
    GameDirLock(const GameDirLock&) = delete;
    ~GameDirLock();

private:
    explicit GameDirLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace kv
