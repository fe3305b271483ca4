// Snapshots' system calls on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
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
bool copy_by_reading(int in, int out, off_t at, off_t end) {
    std::vector<char> block(1 << 20);
    while (at < end) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<off_t>(end - at, static_cast<off_t>(block.size())));
        const long long n = read_at(in, block.data(), want, static_cast<std::uint64_t>(at));
        if (n < 0) return false;
        if (n == 0) return true;  // the file was cut meanwhile: the rest stays a hole
        for (long long done = 0; done < n;) {
            const ssize_t w = ::pwrite(out, block.data() + done, static_cast<std::size_t>(n - done),
                                       at + static_cast<off_t>(done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return false;
            done += w;
        }
        at += static_cast<off_t>(n);
    }
    return true;
}

// Bytes `at` to `end` of `in` to the same place in `out`.
bool copy_range(int in, int out, off_t at, off_t end) {
#if defined(__linux__)
    while (at < end) {
        loff_t from = at, to = at;
        const ssize_t n =
            ::copy_file_range(in, &from, out, &to, static_cast<std::size_t>(end - at), 0);
        if (n == 0) return true;
        if (n > 0) {
            at += n;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return false;
    }
#endif
    return copy_by_reading(in, out, at, end);
}

// A reflink where the file system has one (the copy shares the file's blocks until either is
// written); else the file's runs of data each copied to the same place of a file of its length,
// so that its holes stay holes: copy_file_range (and the plain reading and writing) would
// write a hole's zeros out in full. A system without SEEK_DATA has one run, the whole file.
bool copy_data(int in, int out, off_t size) {
#if defined(__linux__)
    if (::ioctl(out, FICLONE, in) == 0) return true;
#endif
    if (::ftruncate(out, size) != 0) return false;
    for (off_t at = 0; at < size;) {
        off_t data = at;
        off_t hole = size;
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
        data = ::lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) return true;  // a hole to the end
        if (data >= 0) hole = ::lseek(in, data, SEEK_HOLE);
        if (data < 0 || hole < 0) {
            if (errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
            data = at;  // the file system cannot tell: the rest as data
            hole = size;
        }
        hole = std::min(hole, size);
#endif
        if (!copy_range(in, out, data, hole)) return false;
        at = hole;
    }
    return true;
}

}  // namespace

bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Only a regular file is copied: a FIFO put at the name is opened at once and refused,
    // never waited on (file_system.h's open_file).
    const int in = open_file(from, O_RDONLY);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        close_keeping_error(in);
        return false;
    }
    // A new file where the name is free: whatever held it (a link planted there) is removed,
    // never written through.
    if (::unlink(to.c_str()) != 0 && errno != ENOENT) {
        close_keeping_error(in);
        return false;
    }
    const int out = ::open(to.c_str(), kCreateNewFlags | O_CLOEXEC, 0600);
    if (out < 0) {
        close_keeping_error(in);
        return false;
    }
    // The read, write and run bits: never setuid, setgid or sticky.
    bool done = copy_data(in, out, st.st_size) && ::fchmod(out, st.st_mode & 0777) == 0;
    if (done) start_writeback(out);
    close_keeping_error(in);
    if (::close(out) != 0) done = false;
    return done;
}

bool make_directory(const std::filesystem::path& path, bool must_be_new) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno != EEXIST || must_be_new) return false;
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

EntryKind entry_kind(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::kNone : EntryKind::kOther;
    if (S_ISREG(st.st_mode)) return EntryKind::kFile;
    if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
    if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
    return EntryKind::kOther;
}

namespace {

// A folder that is really one, never a link to one (O_NOFOLLOW), opened without waiting on
// anything; -1 with ENOTDIR or ELOOP for any other kind of name.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Removes everything in the folder open on `fd` (at `path`, for `before` and errors).
bool empty_folder(int fd, const std::filesystem::path& path, const BeforeRemoval& before) {
    std::vector<std::string> names;
    {
        const int listing = ::dup(fd);
        if (listing < 0) return false;
        DIR* folder = ::fdopendir(listing);
        if (folder == nullptr) {
            close_keeping_error(listing);
            return false;
        }
        errno = 0;
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        const int e = errno;
        ::closedir(folder);
        errno = e;
        if (e != 0) return false;
    }
    for (const std::string& name : names) {
        const std::filesystem::path entry = path / name;
        const int sub = ::openat(fd, name.c_str(), kFolderFlags);
        if (sub >= 0) {
            const bool emptied = empty_folder(sub, entry, before);
            close_keeping_error(sub);
            if (!emptied || !before(entry, true)) return false;
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return false;
        } else if (errno == ENOTDIR || errno == ELOOP) {
            // A file, or a link of any kind: the name goes, whatever it points to stays.
            if (!before(entry, false)) return false;
            if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) return false;
        } else if (errno != ENOENT) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool remove_tree(const std::filesystem::path& path, const BeforeRemoval& before) {
    const int fd = ::open(path.c_str(), kFolderFlags);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        if (errno != ENOTDIR && errno != ELOOP) return false;
        if (!before(path, false)) return false;
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    }
    const bool emptied = empty_folder(fd, path, before);
    close_keeping_error(fd);
    if (!emptied || !before(path, true)) return false;
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace kv::os
