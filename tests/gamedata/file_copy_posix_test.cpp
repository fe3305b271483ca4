// The snapshots' system calls on POSIX: a copy keeps a sparse file's holes and never waits on
// a FIFO; a removal never follows a link, wherever it meets one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/file_copy.h"
#include "gamedata/file_system.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr off_t kGiB = off_t{1} << 30;

// Writes `bytes` at `offset` of the file.
void write_at(const fs::path& path, off_t offset, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string read_at(const fs::path& path, off_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    bytes.resize(
        static_cast<std::size_t>(std::max<ssize_t>(::pread(fd, bytes.data(), size, offset), 0)));
    ::close(fd);
    return bytes;
}

struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A 2 GiB file of three runs of data, the rest holes, is copied as such: the same length and
// data, and no more blocks on the disk than the data needs (the holes written out would take
// 2 GiB).
TEST(FileCopy, ASparseFileKeepsItsHoles) {
    test::TempGameDir t;
    const fs::path from = t.path() / "TEST";
    const fs::path to = t.path() / "COPY";
    write_at(from, 0, "start\r\n");
    write_at(from, kGiB + 12345, std::string(100000, 'x'));
    write_at(from, 2 * kGiB - 6, "end\r\n");
    ASSERT_EQ(stat_of(from).st_size, 2 * kGiB - 1);

    ASSERT_TRUE(os::copy_file(from, to)) << std::strerror(errno);
    const struct stat copy = stat_of(to);
    EXPECT_EQ(copy.st_size, 2 * kGiB - 1);
    EXPECT_LT(copy.st_blocks * 512, 4 << 20) << "blocks: " << copy.st_blocks;
    EXPECT_EQ(read_at(to, 0, 8), std::string("start\r\n\0", 8));
    EXPECT_EQ(read_at(to, kGiB + 12344, 100002), '\0' + std::string(100000, 'x') + '\0');
    EXPECT_EQ(read_at(to, 2 * kGiB - 7, 10), std::string("\0end\r\n", 6));
    EXPECT_EQ(read_at(to, kGiB / 2, 4), std::string(4, '\0'));

    // A file of data throughout is copied whole.
    write_at(t.path() / "FULL", 0, std::string(3 << 20, 'y'));
    ASSERT_TRUE(os::copy_file(t.path() / "FULL", t.path() / "FULL.COPY"));
    EXPECT_EQ(read_at(t.path() / "FULL.COPY", 0, 4 << 20), std::string(3 << 20, 'y'));
}

// A FIFO (or anything but a file) at the name is refused at once: nobody writes to it, and a
// copy that waited for a writer would hold the run, and the game's lock, for ever.
TEST(FileCopy, AFifoIsRefusedNotWaitedOn) {
    test::TempGameDir t;
    const fs::path fifo = t.path() / "SAB.DAT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_FALSE(os::copy_file(fifo, t.path() / "COPY"));
    EXPECT_EQ(errno, os::kNotRegularFile);
    EXPECT_FALSE(fs::exists(t.path() / "COPY"));
    EXPECT_EQ(os::entry_kind(fifo), os::EntryKind::kOther);
}

// A tree holding links to a folder and to a file outside it, and a link given as the tree
// itself: every link goes as itself, what it leads to stays, byte for byte.
TEST(FileCopy, ARemovalNeverFollowsALink) {
    test::TempGameDir t;
    test::TempGameDir decoy;
    decoy.put("KEEP.TXT", "keep me\r\n");
    decoy.put("inner/DEEP.TXT", "and me\r\n");
    const auto decoy_files = decoy.all_files();
    const fs::path tree = t.path() / "x.gone";
    t.put("x.gone/KVUSER.DAT", "records");
    t.put("x.gone/BULLETIN/SCORES.ASC", "bulletin");
    fs::create_directory_symlink(decoy.path(), tree / "BULLETIN" / "ELSEWHERE");
    fs::create_directory_symlink(decoy.path() / "inner", tree / "INNER");
    fs::create_symlink(decoy.path() / "KEEP.TXT", tree / "TOP.ASC");
    fs::create_symlink(t.path() / "nowhere", tree / "DANGLING");
    EXPECT_EQ(os::entry_kind(tree / "INNER"), os::EntryKind::kLink);
    EXPECT_EQ(os::entry_kind(tree), os::EntryKind::kFolder);
    EXPECT_EQ(os::entry_kind(tree / "KVUSER.DAT"), os::EntryKind::kFile);
    EXPECT_EQ(os::entry_kind(tree / "NONE"), os::EntryKind::kNone);

    std::vector<std::string> asked;
    ASSERT_TRUE(os::remove_tree(tree, [&](const fs::path& path, bool) {
        asked.push_back(path.lexically_relative(t.path()).string());
        return true;
    })) << std::strerror(errno);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(asked.size(), 8u);  // six names inside, the BULLETIN folder and the tree
    EXPECT_EQ(asked.back(), "x.gone");
    EXPECT_EQ(decoy.all_files(), decoy_files);

    // A link given as the tree is removed as itself; a new folder is never made through one.
    const fs::path link = t.path() / "y.part";
    fs::create_directory_symlink(decoy.path(), link);
    EXPECT_FALSE(os::make_directory(link, true));
    EXPECT_EQ(errno, EEXIST);
    ASSERT_TRUE(os::remove_tree(link, [](const fs::path&, bool folder) { return !folder; }));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(decoy.all_files(), decoy_files);

    // Refused by `before`: stopped there, with its error.
    t.put("z.gone/A", "a");
    errno = 0;
    EXPECT_FALSE(os::remove_tree(t.path() / "z.gone", [](const fs::path&, bool) {
        errno = EIO;
        return false;
    }));
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(fs::exists(t.path() / "z.gone/A"));
    // Nothing there is no error.
    EXPECT_TRUE(os::remove_tree(t.path() / "none", [](const fs::path&, bool) { return false; }));
}

}  // namespace
}  // namespace kv
