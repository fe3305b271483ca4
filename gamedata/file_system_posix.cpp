// The file layer's system calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "gamedata/file_system.h"
#include "gamedata/numbers.h"

namespace kv::os {

const int kDirectoryFlags = O_RDONLY | O_DIRECTORY;
const int kCreateNewFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;

int last_error() {
    return errno;
}

void set_error_from_errno(int errnum) {
    errno = errnum;
}

bool is_not_found(int error) {
    return error == ENOENT;
}

bool is_missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

int is_a_directory_error() {
    return EISDIR;
}

int game_error(int error) {
    switch (error) {
        case ENOENT:
            return err::kFileNotFound;
        case ENOTDIR:
            return err::kPathNotFound;
        case ENOSPC:
        case EDQUOT:
            return err::kDiskFull;
        // A folder in a game file's place, or a name already taken, is refused as a file the
        // program may not write: 75 stands for a game in use alone.
        case EACCES:
        case EPERM:
        case EROFS:
        case kNotRegularFile:
        case EISDIR:
        case EEXIST:
        case EBUSY:
            return err::kPermissionDenied;
        default:
            return err::kDeviceIo;
    }
}

std::string error_text(int error) {
    if (error == kNotRegularFile) return "not a regular file";
    return std::strerror(error);
}

int open_file(const char* path, int flags) {
    // O_NONBLOCK: a FIFO is opened without waiting for a writer (or, to write, refused with
    // ENXIO without a reader); it changes nothing for a regular file.
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENXIO) errno = kNotRegularFile;
        return fd;
    }
    struct stat st {};
    const bool examined = ::fstat(fd, &st) == 0;
    if (!examined || !S_ISREG(st.st_mode)) {
        const int e = !examined ? errno : S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int open_file(const std::filesystem::path& path, int flags) {
    return open_file(path.c_str(), flags);
}

long long write_some(int fd, const char* data, std::size_t size) {
    for (;;) {
        ssize_t n = ::write(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

long long read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    for (;;) {
        ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

long long read_some(int fd, void* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool sync_file(int fd) {
    return ::fsync(fd) == 0;
}

void start_writeback(int fd) {
#if defined(__linux__)
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
#endif
}

bool close_file(int fd) {
    return ::close(fd) == 0 || errno == EINTR;
}

long long file_size(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return st.st_size;
}

void truncate_file(int fd, long long size) {
    [[maybe_unused]] int rc = ::ftruncate(fd, static_cast<off_t>(size));
}

void remove_file(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

void remove_file(const std::string& path) {
    ::unlink(path.c_str());
}

bool rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool link_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::link(from.c_str(), to.c_str()) == 0;
}

bool is_link_refused(int error) {
    return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP ||
           error == EOPNOTSUPP;
}

bool is_in_use(int) {
    return false;
}

bool is_cross_device(int error) {
    return error == EXDEV;
}

bool remove_name(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0;
}

bool cut_file(int fd, std::uint64_t length) {
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

namespace {
FileId id_from(const struct stat& st) {
    return FileId{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size),
                  static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
}  // namespace

std::optional<FileId> file_id(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return id_from(st);
}

std::optional<FileId> file_id(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return id_from(st);
}

void crash_now() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

int open_directory(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool sync_directory(int fd, int& error) {
    if (::fsync(fd) == 0) return true;
    error = errno;
    if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP) error = 0;
    return false;
}

std::optional<Existing> inspect(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    Existing old;
    old.directory = S_ISDIR(st.st_mode);
    old.mode = st.st_mode & 0777;
    if (!old.directory && !S_ISREG(st.st_mode)) {
        // A FIFO, a device or a socket (a link to /dev/zero): never renamed over.
        old.writable = false;
        old.error = kNotRegularFile;
    } else if (!old.directory && ::access(path.c_str(), W_OK) != 0) {
        old.writable = false;
        old.error = errno;
    }
    return old;
}

void copy_mode(int fd, unsigned mode) {
    ::fchmod(fd, static_cast<mode_t>(mode & 0777));
}

namespace {
bool may(const std::filesystem::path& path, int rights, int& error) {
    if (::access(path.c_str(), rights) == 0) return true;
    error = errno;
    return false;
}
}  // namespace

bool may_read(const std::filesystem::path& path, int& error) {
    return may(path, R_OK, error);
}

bool may_make_in(const std::filesystem::path& folder, int& error) {
    return may(folder, W_OK | X_OK, error);
}

}  // namespace kv::os
