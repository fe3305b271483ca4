// What the file layer's tests and measurements see of every file operation, at the bottom of
// the file layer: the fault plan that fails or kills one chosen operation, the observer told
// of each one that succeeds, and what tells one version of a file from another. The counted
// system calls (sys_calls.h) and the platform's own (file_system.h) use them; this includes
// nothing of the game's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kv {

// Is told of every file operation on a game file that succeeded, as it happened: for tests
// that follow the states a file passes through, and for recording the operations of a night.
// A look at a file (its length, its kind) changes nothing and is not told.
class FileOpObserver {
  public:
    virtual ~FileOpObserver() = default;
    virtual void opened(int fd, const std::filesystem::path& path, int flags) = 0;
    virtual void read(int fd, std::size_t asked, std::size_t got) = 0;
    virtual void wrote(int fd, std::string_view bytes) = 0;
    virtual void synced(int fd) = 0;
    virtual void closed(int fd) = 0;
    virtual void renamed(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // The journal's operations (gamedata/journal.h): a second name given to a file, a name
    // removed, a file cut to a length. Most observers need not follow them.
    virtual void linked(const std::filesystem::path& /*from*/,
                        const std::filesystem::path& /*to*/) {}
    virtual void removed(const std::filesystem::path& /*path*/) {}
    virtual void cut(const std::filesystem::path& /*path*/, std::uint64_t /*length*/) {}
    // The snapshot's operations (gamedata/snapshot.h): a file copied by the system, a folder
    // made (`must_be_new`: one already there is an error), an empty folder removed, a folder
    // renamed.
    virtual void copied(const std::filesystem::path& /*from*/,
                        const std::filesystem::path& /*to*/) {}
    virtual void made_directory(const std::filesystem::path& /*path*/, bool /*must_be_new*/) {}
    virtual void removed_directory(const std::filesystem::path& /*path*/) {}
    virtual void renamed_directory(const std::filesystem::path& /*from*/,
                                   const std::filesystem::path& /*to*/) {}
};

// Makes one chosen file operation fail, for testing what a failing disk leaves behind. Every
// open, read, write, flush, close, rename, link, unlink and truncation of a game file counts as
// one operation, and so does every look at a file's length (Sys::size_of) or at what holds a
// name before a replacement or a copy (Sys::inspect); the one numbered `fail_at` (counting
// from 1) fails with `errnum`. A failing write first writes half of its bytes, as a disk that
// fills up does. The one numbered `crash_at` is not made: the process is killed (SIGKILL) just
// before it, as a power cut would stop it, with no clean-up at all. An `observer` sees the
// operations that succeed.
struct FaultPlan {
    long fail_at = 0;   // 0: nothing fails
    int errnum = 5;     // EIO
    long crash_at = 0;  // 0: no crash
    long operations = 0;
    FileOpObserver* observer = nullptr;
};

// What tells one version of a file from another: a file replaced has another inode number, a
// file written in place another length or modification time.
struct FileId {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileId&) const = default;
};

}  // namespace kv
