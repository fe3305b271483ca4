// Snapshots' system calls on POSIX systems.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <cerrno>
#include <cstdio>
#include <vector>

#include "gamedata/file_copy.h"
#include "gamedata/file_system.h"

namespace kv::os {

namespace {

// Closes the descriptor and keeps errno as the call before left it.
void close_keeping_error(int fd) {
    const int e = errno;
    ::close(fd);
    errno = e;
}

// What copy_file_range cannot do here (another file system, an old kernel): the plain way.
bool copy_by_reading(int in, int out) {
    std::vector<char> block(1 << 20);
    for (;;) {
        const long long n = read_some(in, block.data(), block.size());
        if (n < 0) return false;
        if (n == 0) return true;
        for (long long done = 0; done < n;) {
            const long long w =
                write_some(out, block.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) return false;
            done += w;
        }
    }
}

bool copy_data(int in, int out) {
#if defined(__linux__)
    if (::ioctl(out, FICLONE, in) == 0) return true;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return false;
    }
    // Nothing was copied by copy_file_range when it refuses the pair outright.
    if (::lseek(in, 0, SEEK_SET) != 0 || ::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) != 0)
        return false;
#endif
    return copy_by_reading(in, out);
}

}  // namespace

bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        close_keeping_error(in);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        close_keeping_error(in);
        return false;
    }
    bool done = copy_data(in, out) && ::fchmod(out, st.st_mode & 07777) == 0;
    if (done) start_writeback(out);
    close_keeping_error(in);
    if (::close(out) != 0) done = false;
    return done;
}

bool make_directory(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    // A file in the folder's place: the path to what goes in it is not a folder.
    errno = ENOTDIR;
    return false;
}

bool remove_directory(const std::filesystem::path& path) {
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

bool rename_directory(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename() would put an empty folder `to` aside silently.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace kv::os
