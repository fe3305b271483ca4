// The system calls on game files behind the file layer (file_ops.cpp, file_writes.cpp,
// game_dir.cpp, append_buffers.cpp, snapshot.cpp), each counted against the fault plan
// (gamedata/file_faults.h) and told to its observer, with every failure reported as a RunError
// carrying the game's error number. Nothing outside the file layer includes this. What the
// file layer calls on the platform (file_system.h) directly is the clean-up after a failure
// (closing, removing a temporary file, cutting back a failed write), which reports nothing,
// the hints that cannot fail (os::start_writeback, os::copy_mode), and the rights looked up
// without trying them (os::may_read, os::may_make_in).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "gamedata/file_copy.h"
#include "gamedata/file_faults.h"
#include "gamedata/file_system.h"
#include "gamedata/numbers.h"

namespace kv {

// `error` is the system's own (os::last_error()).
[[noreturn]] inline void fail(int error, std::string_view what, std::string_view path) {
    throw RunError(os::game_error(error),
                   std::string(what) + " " + std::string(path) + ": " + os::error_text(error));
}

// A path as the text of an error message.
inline std::string text_of(const std::filesystem::path& path) {
    return path.string();
}
inline std::string_view text_of(const char* path) {
    return path;
}

// The system calls on game files, each counted against the fault plan.
class Sys {
  public:
    explicit Sys(FaultPlan* faults) : faults_(faults) {}

    // `path`: a std::filesystem::path, or a path put together as text.
    template <class Path>
    int open(const Path& path, int flags, const char* what) const {
        int fd = try_open(path, flags, what);
        if (fd < 0) {
            const int e = os::last_error();  // before the path's text is made
            fail(e, what, text_of(path));
        }
        return fd;
    }

    // The same, but a file that does not exist gives -1 in place of an error.
    template <class Path>
    int try_open(const Path& path, int flags, const char* what) const {
        if (injected()) {
            const int e = os::last_error();
            fail(e, what, text_of(path));
        }
        int fd = os::open_file(path, flags);
        if (fd < 0) {
            const int e = os::last_error();
            if (os::is_not_found(e)) return -1;
            fail(e, what, text_of(path));
        }
        if (observer()) observer()->opened(fd, std::filesystem::path(path), flags);
        return fd;
    }

    // A new file for writing under `path`, a temporary name: whatever holds the name already (a
    // file left by a run that was cut short, or a link planted there) is removed first, and the
    // file is made where the name is free, never through a link (os::kCreateNewFlags).
    template <class Path>
    int create_new(const Path& path, const char* what) const {
        if (injected()) {
            const int e = os::last_error();
            fail(e, what, text_of(path));
        }
        const std::filesystem::path name(path);
        if (os::remove_name(name)) {
            if (observer()) observer()->removed(name);
        } else if (const int e = os::last_error(); !os::is_not_found(e)) {
            fail(e, what, text_of(path));
        }
        const int fd = os::open_file(name, os::kCreateNewFlags);
        if (fd < 0) {
            const int e = os::last_error();
            fail(e, what, text_of(path));
        }
        if (observer()) observer()->opened(fd, name, os::kCreateNewFlags);
        return fd;
    }

    // Writes everything; on failure the descriptor stays open for the caller to clean up, and
    // `written` (when given) holds the bytes that reached the file.
    void write_all(int fd, const char* data, std::size_t size, std::string_view path,
                   std::size_t* written = nullptr) const {
        const char* start = data;
        const std::size_t total = size;
        if (written) *written = 0;
        if (injected()) {
            int e = os::last_error();
            if (size > 1) {
                long long n = os::write_some(fd, data, size / 2);
                if (written && n > 0) *written = static_cast<std::size_t>(n);
            }
            fail(e, "cannot write", path);
        }
        while (size > 0) {
            long long n = os::write_some(fd, data, size);
            if (n < 0) fail(os::last_error(), "cannot write", path);
            data += n;
            size -= static_cast<std::size_t>(n);
            if (written) *written += static_cast<std::size_t>(n);
        }
        if (observer()) observer()->wrote(fd, std::string_view(start, total));
    }

    std::size_t read(int fd, void* buffer, std::size_t size, std::string_view path) const {
        if (injected()) fail(os::last_error(), "cannot read", path);
        long long n = os::read_some(fd, buffer, size);
        if (n < 0) fail(os::last_error(), "cannot read", path);
        if (observer()) observer()->read(fd, size, static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n);
    }

    std::size_t read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset,
                        std::string_view path) const {
        if (injected()) fail(os::last_error(), "cannot read", path);
        long long n = os::read_at(fd, buffer, size, offset);
        if (n < 0) fail(os::last_error(), "cannot read", path);
        if (observer()) observer()->read(fd, size, static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n);
    }

    void fsync(int fd, std::string_view path) const {
        if (injected() || !os::sync_file(fd)) fail(os::last_error(), "cannot flush", path);
        if (observer()) observer()->synced(fd);
    }

    // Closes the descriptor in any case; a failure to close is reported.
    void close(int fd, std::string_view path) const {
        bool fault = injected();
        int e = os::last_error();
        if (!os::close_file(fd)) fail(os::last_error(), "cannot close", path);
        if (fault) fail(e, "cannot close", path);
        if (observer()) observer()->closed(fd);
    }

    void rename(const std::filesystem::path& from, const std::filesystem::path& to) const {
        if (!try_rename(from, to)) {
            const int e = os::last_error();
            fail(e, "cannot replace", to.string());
        }
    }

    // The same, but a failing rename gives false (with os::last_error()) in place of an error.
    // The folder is flushed after it unless `flush_directory` is false (the caller flushes it
    // once for many renames).
    bool try_rename(const std::filesystem::path& from, const std::filesystem::path& to,
                    bool flush_directory = true) const {
        if (injected() || !os::rename_replacing(from, to)) return false;
        if (observer()) observer()->renamed(from, to);
        if (flush_directory) sync_directory(to.parent_path());
        return true;
    }

    // A second name for a file; false (with os::last_error()) when the file system refuses it.
    bool try_link(const std::filesystem::path& from, const std::filesystem::path& to) const {
        if (injected() || !os::link_file(from, to)) return false;
        if (observer()) observer()->linked(from, to);
        return true;
    }

    // The system's copy of the file `from` as a new file `to` (gamedata/file_copy.h), not
    // flushed; and the folders of snapshots: made (one that is there is no error, unless it
    // must be new), removed
    // when empty, renamed to a name not taken. Each counts as one operation.
    void copy(const std::filesystem::path& from, const std::filesystem::path& to) const {
        if (injected() || !os::copy_file(from, to))
            fail(os::last_error(), "cannot copy", to.string());
        if (observer()) observer()->copied(from, to);
    }
    void make_directory(const std::filesystem::path& path, bool must_be_new = false) const {
        if (injected() || !os::make_directory(path, must_be_new))
            fail(os::last_error(), "cannot make", path.string());
        if (observer()) observer()->made_directory(path, must_be_new);
    }
    void remove_directory(const std::filesystem::path& path) const {
        if (injected() || !os::remove_directory(path))
            fail(os::last_error(), "cannot remove", path.string());
        if (observer()) observer()->removed_directory(path);
    }
    void rename_directory(const std::filesystem::path& from,
                          const std::filesystem::path& to) const {
        if (injected() || !os::rename_directory(from, to))
            fail(os::last_error(), "cannot rename", from.string());
        if (observer()) observer()->renamed_directory(from, to);
    }
    // Removes the folder and everything in it, a link met anywhere removed as itself and never
    // followed (os::remove_tree); each name removed counts as one operation. One that is not
    // there is no error.
    void remove_tree(const std::filesystem::path& path) const {
        std::filesystem::path at = path;
        const bool removed =
            os::remove_tree(path, [&](const std::filesystem::path& name, bool folder) {
                at = name;
                if (injected()) return false;
                if (observer()) {
                    if (folder)
                        observer()->removed_directory(name);
                    else
                        observer()->removed(name);
                }
                return true;
            });
        if (!removed) {
            const int e = os::last_error();
            fail(e, "cannot remove", at.string());
        }
    }
    // Removes a name; one that is not there is no error.
    void unlink(const std::filesystem::path& path) const {
        if (injected()) {
            const int e = os::last_error();
            fail(e, "cannot remove", path.string());
        }
        if (!os::remove_name(path)) {
            const int e = os::last_error();
            if (os::is_not_found(e)) return;
            fail(e, "cannot remove", path.string());
        }
        if (observer()) observer()->removed(path);
    }

    void ftruncate(int fd, std::uint64_t length, const std::filesystem::path& path) const {
        if (injected() || !os::cut_file(fd, length)) {
            const int e = os::last_error();
            fail(e, "cannot cut", path.string());
        }
        if (observer()) observer()->cut(path, length);
    }

    // The length of the file open on `fd`.
    std::uint64_t size_of(int fd, std::string_view path) const {
        const long long size = injected() ? -1 : os::file_size(fd);
        if (size < 0) fail(os::last_error(), "cannot examine", path);
        return static_cast<std::uint64_t>(size);
    }

    // What holds the name before a replacement or a copy (os::inspect): nothing, with the
    // error for os::last_error(), when there is nothing or it cannot be examined (an injected
    // fault too); the caller tells the two apart.
    std::optional<os::Existing> inspect(const std::filesystem::path& path) const {
        if (injected()) return std::nullopt;
        return os::inspect(path);
    }

    // A file's identity, not counted: the journal and every append's look for an end mark
    // ask it of files that are not there as often as of those that are.
    std::optional<FileId> file_id(const std::filesystem::path& path) const {
        std::optional<FileId> id = os::file_id(path);
        if (!id) {
            const int e = os::last_error();
            if (os::is_missing(e)) return std::nullopt;
            fail(e, "cannot examine", path.string());
        }
        return id;
    }
    FileId id_of(int fd, const std::string& path) const {
        std::optional<FileId> id = os::file_id(fd);
        if (!id) fail(os::last_error(), "cannot examine", path);
        return *id;
    }

    // Flushes the directory's entries, so that a rename just made survives a power cut: until
    // then the file system may still hold the old name's entry on disk. A directory that cannot
    // be opened for reading, or a file system that cannot flush one, leaves the rename as it
    // stands; a failing disk is reported.
    void sync_directory(const std::filesystem::path& dir) const {
        const std::filesystem::path path = dir.empty() ? std::filesystem::path(".") : dir;
        if (injected()) {
            const int e = os::last_error();
            fail(e, "cannot flush", path.string());
        }
        int fd = os::open_directory(path);
        if (fd < 0) return;
        if (observer()) observer()->opened(fd, path, os::kDirectoryFlags);
        int e = 0;
        const bool synced = os::sync_directory(fd, e);
        if (synced && observer()) observer()->synced(fd);
        os::close_file(fd);
        if (observer()) observer()->closed(fd);
        if (!synced && e != 0) fail(e, "cannot flush", path.string());
    }

  private:
    FileOpObserver* observer() const { return faults_ ? faults_->observer : nullptr; }
    bool injected() const {
        if (faults_ == nullptr || (faults_->fail_at <= 0 && faults_->crash_at <= 0)) return false;
        ++faults_->operations;
        if (faults_->operations == faults_->crash_at) os::crash_now();
        if (faults_->operations != faults_->fail_at) return false;
        os::set_error_from_errno(faults_->errnum);
        return true;
    }
    FaultPlan* faults_;
};

// Closes a descriptor on the way out of a failed operation.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) os::close_file(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Writes an entry, or a block of whole entries, at the end of the file open on `fd`
// (O_APPEND); when the write fails, the part that reached the file is cut off again: the file
// ends with it, as every write went to the end.
void write_entry(const Sys& sys, int fd, std::string_view bytes, std::string_view path);

// Copies what the file `from` holds past its first `skip` bytes to the end of `to_fd`, in
// blocks. A file that is not there gives nothing.
void copy_past(const Sys& sys, const std::filesystem::path& from, std::uint64_t skip, int to_fd,
               const std::string& to);

}  // namespace kv
