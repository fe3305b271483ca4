// Plain operations on files named by full paths, below the game directory's names: what the
// rollback journal does to the files it keeps, cuts and removes, and what the game directory
// builds its replacements on. Each operation flushes what it did (the file's data, or the
// directory for a name made or removed) before it returns, and reports a failure as a RunError
// with the game's error number. Every system call is counted against the fault plan and told
// to its observer (sys_calls.h), so a test can fail or kill any one of them.
//
// The chain of calls runs one way, down: a phase uses the game directory (game_dir.h), which
// uses the night's append buffers (append_buffers.h) and the journal (journal.h); they append
// and replace files through the file layer's two ways of writing one (file_writes.h); all of
// them use FileOps; FileOps uses the counted system calls (sys_calls.h), which use the
// platform's (file_system.h); the fault plan and the observer (file_faults.h) are below all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/file_faults.h"

namespace kv {

class FileOps {
  public:
    explicit FileOps(FaultPlan* faults = nullptr) : faults_(faults) {}

    // The fault plan every operation is counted against, if any.
    FaultPlan* faults() const { return faults_; }

    // The file's identity (a link followed), or nothing when there is no file.
    std::optional<FileId> file_id(const std::filesystem::path& path) const;
    // The whole file (its first `limit` bytes at most), or nothing when it does not exist.
    std::optional<std::vector<std::uint8_t>> read_all(
        const std::filesystem::path& path, std::size_t limit = static_cast<std::size_t>(-1)) const;
    // The file's last `limit` bytes (all of a shorter file), or nothing when it does not exist.
    std::optional<std::vector<std::uint8_t>> read_tail(const std::filesystem::path& path,
                                                       std::size_t limit) const;
    // A file held open for appends written one after another without a flush (each a write
    // of its own, cut back when it fails): open_appending gives its descriptor, close_appending
    // closes it.
    int open_appending(const std::filesystem::path& path) const;
    void append_to(int fd, const std::filesystem::path& path, std::string_view bytes) const;
    void close_appending(int fd, const std::filesystem::path& path) const;
    // Hands the file's bytes to `each` in blocks, from the start, until it returns false or
    // the file ends; false when there is no file.
    bool read_through(const std::filesystem::path& path,
                      const std::function<bool(std::string_view)>& each) const;
    // Appends `bytes` and flushes the file; a failed write is cut back, so the file ends as
    // before it.
    void append_flushed(const std::filesystem::path& path, std::string_view bytes) const;
    // Gives the file `path` the second name `copy` (a hard link, or a flushed copy where the
    // file system refuses links); an old file named `copy` is dropped first.
    void keep(const std::filesystem::path& path, const std::filesystem::path& copy) const;
    // Puts `copy` in the place of `path` (by rename, or by copying where `path` is on another
    // file system) and removes `copy`.
    void put_back(const std::filesystem::path& copy, const std::filesystem::path& path) const;
    // Where the file's final byte is a Ctrl-Z (DOS's end-of-file mark), its offset; nothing
    // when it ends with another byte, is empty or is not there.
    std::optional<std::uint64_t> end_mark_at(const std::filesystem::path& path) const;
    // Cuts the file to `length` bytes.
    void cut(const std::filesystem::path& path, std::uint64_t length) const;
    // Flushes the file's data to disk; a file that is not there, or a folder at its name, is
    // no error.
    void flush_file(const std::filesystem::path& path) const;
    // Flushes the directory's entries to disk.
    void flush_directory(const std::filesystem::path& dir) const;
    // Removes the name; a name that is not there is no error. The directory is flushed
    // unless `flush` is false.
    void remove(const std::filesystem::path& path, bool flush = true) const;
    // Copies the file `from` to a new file `to` (with its permissions) and flushes it.
    void copy_file(const std::filesystem::path& from, const std::filesystem::path& to) const;

    // The temporary file that a replacement of `path` writes before it takes the path's place.
    static std::filesystem::path temp_path_for(const std::filesystem::path& path);
    // Where `path` leads: absolute, with every link followed as far as the path exists.
    static std::filesystem::path real_location(const std::filesystem::path& path);

  private:
    FaultPlan* faults_;
};

}  // namespace kv
