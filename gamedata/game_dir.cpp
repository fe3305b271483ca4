#include "gamedata/game_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "gamedata/numbers.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

[[noreturn]] void fail(int errnum, const std::string& what, const std::string& path) {
    int code = err::kDeviceIo;
    switch (errnum) {
        case ENOENT:
            code = err::kFileNotFound;
            break;
        case ENOTDIR:
            code = err::kPathNotFound;
            break;
        case ENOSPC:
        case EDQUOT:
            code = err::kDiskFull;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            code = err::kPermissionDenied;
            break;
        case EISDIR:
        case EEXIST:
        case EBUSY:
            code = err::kPathFileAccess;
            break;
        default:
            break;
    }
    throw RunError(code, what + " " + path + ": " + std::strerror(errnum));
}

int open_or_fail(const fs::path& path, int flags, const char* what) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(errno, what, path.string());
    return fd;
}

void write_all(int fd, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            fail(e, "cannot write", path);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void close_or_fail(int fd, const std::string& path) {
    if (::close(fd) != 0 && errno != EINTR) fail(errno, "cannot close", path);
}

}  // namespace

GameDir::GameDir(fs::path root) : root_(std::move(root)) {}

fs::path GameDir::resolve(std::string_view name) const {
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    fs::path given(text);
    fs::path parent = given.has_parent_path() ? (given.is_absolute() ? given.parent_path()
                                                                     : root_ / given.parent_path())
                                              : root_;
    std::string leaf = given.filename().string();
    fs::path exact = parent / leaf;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (same_name(entry, leaf)) return it->path();
    }
    return exact;
}

bool GameDir::exists(std::string_view name) const {
    std::error_code ec;
    return fs::exists(resolve(name), ec);
}

std::optional<std::vector<std::uint8_t>> GameDir::read_bytes(std::string_view name) const {
    fs::path path = resolve(name);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(errno, "cannot open", path.string());
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            fail(e, "cannot read", path.string());
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), block, block + n);
    }
    ::close(fd);
    return bytes;
}

void GameDir::replace_keeping_tail(std::string_view name,
                                   std::span<const std::uint8_t> bytes) const {
    std::vector<std::uint8_t> whole(bytes.begin(), bytes.end());
    if (auto old = read_bytes(name); old && old->size() > whole.size()) {
        whole.insert(whole.end(), old->begin() + static_cast<std::ptrdiff_t>(bytes.size()),
                     old->end());
    }
    replace(name, whole);
}

void GameDir::replace(std::string_view name, std::span<const std::uint8_t> bytes) const {
    fs::path path = resolve(name);
    fs::path temp = path.parent_path() / ("." + path.filename().string() + ".new");
    const std::string shown = path.string();

    struct stat st {};
    bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) fail(EISDIR, "cannot replace", shown);
    int fd = open_or_fail(temp, O_WRONLY | O_CREAT | O_TRUNC, "cannot create");
    if (existed) ::fchmod(fd, st.st_mode & 07777);
    try {
        write_all(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size(), temp.string());
        if (::fsync(fd) != 0) {
            int e = errno;
            ::close(fd);
            fail(e, "cannot flush", temp.string());
        }
        close_or_fail(fd, temp.string());
        if (::rename(temp.c_str(), path.c_str()) != 0) fail(errno, "cannot replace", shown);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

void GameDir::append(std::string_view name, std::string_view bytes) const {
    fs::path path = resolve(name);
    int fd = open_or_fail(path, O_WRONLY | O_CREAT | O_APPEND, "cannot open");
    write_all(fd, bytes.data(), bytes.size(), path.string());
    close_or_fail(fd, path.string());
}

void GameDir::truncate(std::string_view name) const {
    fs::path path = resolve(name);
    close_or_fail(open_or_fail(path, O_WRONLY | O_CREAT | O_TRUNC, "cannot create"), path.string());
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr std::size_t kBlock = 64 * 1024;
}

TextWriter::TextWriter(const GameDir& dir, std::string_view name, Mode mode) {
    fs::path path = dir.resolve(name);
    path_ = path.string();
    int flags = O_WRONLY | O_CREAT | (mode == Mode::kAppend ? O_APPEND : O_TRUNC);
    fd_ = open_or_fail(path, flags, "cannot open");
    buffer_.reserve(kBlock);
}

TextWriter::~TextWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void TextWriter::write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBlock) flush();
}

void TextWriter::line(std::string_view text) {
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= kBlock) flush();
}

void TextWriter::flush() {
    if (fd_ < 0 || buffer_.empty()) return;
    int fd = fd_;
    try {
        write_all(fd, buffer_.data(), buffer_.size(), path_);
    } catch (...) {
        fd_ = -1;  // write_all closed it
        throw;
    }
    buffer_.clear();
}

void TextWriter::close() {
    if (fd_ < 0) return;
    flush();
    int fd = fd_;
    fd_ = -1;
    close_or_fail(fd, path_);
}

ByteSource::ByteSource(const GameDir& dir, std::string_view name) : buffer_(kBlock) {
    fs::path path = dir.resolve(name);
    path_ = path.string();
    fd_ = open_or_fail(path, O_RDONLY, "cannot open");
}

ByteSource::~ByteSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool ByteSource::fill() {
    if (fd_ < 0) return false;
    for (;;) {
        ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot read", path_);
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        return n > 0;
    }
}

}  // namespace kv
