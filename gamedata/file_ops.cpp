#include "gamedata/file_ops.h"

#include <algorithm>
#include <system_error>

#include "gamedata/file_system.h"
#include "gamedata/sys_calls.h"

namespace kv {
namespace fs = std::filesystem;

fs::path FileOps::real_location(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(path, ec);
    return ec ? fs::absolute(path, ec).lexically_normal() : real;
}

fs::path FileOps::temp_path_for(const fs::path& path) {
    return path.parent_path() / ("." + path.filename().string() + ".new");
}

std::optional<FileId> FileOps::file_id(const fs::path& path) const {
    return Sys(faults_).file_id(path);
}

std::optional<std::vector<std::uint8_t>> FileOps::read_all(const fs::path& path,
                                                           std::size_t limit) const {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
    Sys sys(faults_);
    FdGuard fd{sys.open(path, O_RDONLY, "cannot open")};
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    while (bytes.size() < limit) {
        const std::size_t want = std::min(sizeof block, limit - bytes.size());
        const std::size_t n = sys.read(fd.fd, block, want, path.string());
        if (n == 0) break;
        bytes.insert(bytes.end(), block, block + n);
    }
    sys.close(fd.release(), path.string());
    return bytes;
}

std::optional<std::vector<std::uint8_t>> FileOps::read_tail(const fs::path& path,
                                                            std::size_t limit) const {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
    Sys sys(faults_);
    FdGuard fd{sys.open(path, O_RDONLY, "cannot open")};
    const std::uint64_t size = sys.size_of(fd.fd, path.string());
    const std::uint64_t from = size > limit ? size - limit : 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size - from));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n =
            sys.read_at(fd.fd, bytes.data() + got, bytes.size() - got, from + got, path.string());
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    sys.close(fd.release(), path.string());
    return bytes;
}

void FileOps::append_flushed(const fs::path& path, std::string_view bytes) const {
    Sys sys(faults_);
    FdGuard fd{sys.open(path, O_WRONLY | O_CREAT | O_APPEND, "cannot open")};
    write_entry(sys, fd.fd, bytes, path.string());
    sys.fsync(fd.fd, path.string());
    sys.close(fd.release(), path.string());
}

int FileOps::open_appending(const fs::path& path) const {
    return Sys(faults_).open(path, O_WRONLY | O_CREAT | O_APPEND, "cannot open");
}

void FileOps::append_to(int fd, const fs::path& path, std::string_view bytes) const {
    write_entry(Sys(faults_), fd, bytes, path.string());
}

void FileOps::close_appending(int fd, const fs::path& path) const {
    Sys(faults_).close(fd, path.string());
}

bool FileOps::read_through(const fs::path& path,
                           const std::function<bool(std::string_view)>& each) const {
    Sys sys(faults_);
    const int opened = sys.try_open(path.c_str(), O_RDONLY, "cannot open");
    if (opened < 0) return false;
    FdGuard fd{opened};
    std::vector<char> block(64 * 1024);
    while (std::size_t n = sys.read(fd.fd, block.data(), block.size(), path.string())) {
        if (!each(std::string_view(block.data(), n))) break;
    }
    sys.close(fd.release(), path.string());
    return true;
}

void FileOps::copy_file(const fs::path& from, const fs::path& to) const {
    Sys sys(faults_);
    FdGuard out{sys.create_new(to, "cannot create")};
    if (const std::optional<os::Existing> old = sys.inspect(from)) {
        os::copy_mode(out.fd, old->mode);
    } else if (const int e = os::last_error(); !os::is_missing(e)) {
        fail(e, "cannot examine", from.string());
    }
    copy_past(sys, from, 0, out.fd, to.string());
    sys.fsync(out.fd, to.string());
    sys.close(out.release(), to.string());
}

void FileOps::keep(const fs::path& path, const fs::path& copy) const {
    Sys sys(faults_);
    sys.unlink(copy);
    if (!sys.try_link(path, copy)) {
        const int e = os::last_error();
        if (!os::is_link_refused(e)) fail(e, "cannot keep", path.string());
        copy_file(path, copy);
    }
    sys.sync_directory(copy.parent_path());
}

void FileOps::put_back(const fs::path& copy, const fs::path& path) const {
    Sys sys(faults_);
    if (sys.try_rename(copy, path)) return;
    if (const int e = os::last_error(); !os::is_cross_device(e)) {
        fail(e, "cannot restore", path.string());
    }
    const fs::path temp = temp_path_for(path);
    copy_file(copy, temp);
    sys.rename(temp, path);
    remove(copy);
}

std::optional<std::uint64_t> FileOps::end_mark_at(const fs::path& path) const {
    // A file not there or empty (a new message file, most of the night's) costs no open.
    const std::optional<FileId> id = file_id(path);
    if (!id || id->size == 0) return std::nullopt;
    Sys sys(faults_);
    const int opened = sys.try_open(path.c_str(), O_RDONLY, "cannot open");
    if (opened < 0) return std::nullopt;
    FdGuard fd{opened};
    char last = 0;
    const bool marked =
        sys.read_at(fd.fd, &last, 1, id->size - 1, path.string()) == 1 && last == '\x1A';
    sys.close(fd.release(), path.string());
    if (!marked) return std::nullopt;
    return id->size - 1;
}

void FileOps::cut(const fs::path& path, std::uint64_t length) const {
    Sys sys(faults_);
    FdGuard fd{sys.open(path, O_WRONLY, "cannot open")};
    sys.ftruncate(fd.fd, length, path);
    sys.fsync(fd.fd, path.string());
    sys.close(fd.release(), path.string());
}

void FileOps::flush_file(const fs::path& path) const {
    Sys sys(faults_);
    int opened = -1;
    try {
        opened = sys.try_open(path.c_str(), O_RDONLY, "cannot open");
    } catch (const RunError&) {
        // A folder at the name holds nothing written (on Windows it cannot be opened so).
        if (const std::optional<os::Existing> there = sys.inspect(path); there && there->directory)
            return;
        throw;
    }
    if (opened < 0) return;
    FdGuard fd{opened};
    sys.fsync(fd.fd, path.string());
    sys.close(fd.release(), path.string());
}

void FileOps::flush_directory(const fs::path& dir) const {
    Sys(faults_).sync_directory(dir);
}

void FileOps::remove(const fs::path& path, bool flush) const {
    Sys sys(faults_);
    sys.unlink(path);
    if (flush) sys.sync_directory(path.parent_path());
}

}  // namespace kv
