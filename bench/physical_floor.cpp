// physical_floor [--writeback-first] BEFORE AFTER DIR: the physical floor of a night. BEFORE is the
// game before the night, AFTER the directory the night left, DIR a fresh copy of BEFORE. In DIR it
// reads every file of the game once, then gives every file the night changed its final bytes with
// one write each: a file that the night only appended to (AFTER begins with BEFORE) gets the
// appended bytes at its end; any other changed file (replaced, emptied, new) is written whole
// to a temporary file that is renamed over it. Each file written is flushed once, and the
// directory once at the end; nothing else is done. DIR then equals AFTER.
//
// A folder the night made (its snapshot, KVBACKUP/NAME) is made, and each file in it that
// holds what a game file held before the night is that file's: a second name for it when the
// floor replaces the game's file (its old version then stays there alone), else the system's
// copy of it (gamedata/file_copy.h), made before any change; each is flushed, and so is each
// folder made and the folder holding it. Any other file in it is written whole.
//
// With --writeback-first every file is written (and its writing to the disk begun) before the
// first is flushed, as the night's commit does since it begins the writing of every appended
// file when it closes it: the file system then takes the files to the disk together.
//
// It is built from the night's result, not from its trace: it is what any night leaving those
// files must at least do. What the two directories hold is compared first; the timed part makes
// the system calls and nothing else, and its time is printed as
//   physical: wall 0.490 user 0.010 sys 0.400 files 62
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/file_copy.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void die(const char* what, const std::string& path) {
    std::fprintf(stderr, "physical_floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// A change the night made to one file: the bytes it appended, or its whole new self.
struct Change {
    std::string path;
    std::string temp;
    bool appended = false;
    std::string bytes;
};

// A file of a folder the night made that holds what the game's file `from` held before it.
struct Kept {
    std::string from;
    std::string to;
    bool linked = false;
};

// The game's file (relative to BEFORE) that a file the night made at `rel` holds, when it
// holds one: the same name under the folder's own (a snapshot's KVBACKUP/NAME/F is F).
std::string kept_from(const fs::path& before, const fs::path& rel, const std::string& now) {
    auto part = rel.begin();
    for (++part; part != rel.end(); ++part) {
        fs::path tail;
        for (auto p = part; p != rel.end(); ++p) tail /= *p;
        if (fs::is_regular_file(before / tail) && bytes_of(before / tail) == now)
            return tail.string();
    }
    return {};
}

void write_all(int fd, const std::string& bytes, const std::string& path) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0) die("cannot write", path);
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool writeback_first = argc == 5 && std::strcmp(argv[1], "--writeback-first") == 0;
    if (argc != 4 && !writeback_first) {
        std::fprintf(stderr, "usage: physical_floor [--writeback-first] BEFORE AFTER DIR\n");
        return 2;
    }
    const int first = writeback_first ? 2 : 1;
    const fs::path before = argv[first], after = argv[first + 1], dir = argv[first + 2];
    std::vector<std::string> reads;
    for (const auto& entry : fs::directory_iterator(dir)) {  // the game's files
        if (entry.is_regular_file()) reads.push_back(entry.path().string());
    }
    std::sort(reads.begin(), reads.end());
    std::vector<std::string> folders;  // made, parents first
    std::vector<std::string> synced_folders{dir.string()};
    for (const auto& entry : fs::recursive_directory_iterator(after)) {
        const fs::path rel = entry.path().lexically_relative(after);
        if (entry.is_directory() && !fs::exists(before / rel)) {
            folders.push_back((dir / rel).string());
            synced_folders.push_back((dir / rel).string());
            synced_folders.push_back((dir / rel.parent_path()).string());
        }
    }
    std::sort(folders.begin(), folders.end());
    std::sort(synced_folders.begin(), synced_folders.end());
    synced_folders.erase(std::unique(synced_folders.begin(), synced_folders.end()),
                         synced_folders.end());
    std::vector<Change> changes;
    std::vector<Kept> kept;
    for (const auto& entry : fs::recursive_directory_iterator(after)) {
        if (!entry.is_regular_file()) continue;
        const fs::path rel = entry.path().lexically_relative(after);
        const std::string now = bytes_of(entry.path());
        const bool existed = fs::exists(before / rel);
        if (!existed && !fs::exists(before / rel.parent_path())) {
            if (std::string from = kept_from(before, rel, now); !from.empty()) {
                kept.push_back({(dir / from).string(), (dir / rel).string()});
                continue;
            }
        }
        const std::string old = existed ? bytes_of(before / rel) : std::string();
        if (existed && now == old) continue;
        Change c;
        c.path = (dir / rel).string();
        c.temp = (dir / rel.parent_path() / ("." + rel.filename().string() + ".new")).string();
        c.appended = existed && now.size() > old.size() && now.compare(0, old.size(), old) == 0;
        c.bytes = c.appended ? now.substr(old.size()) : now;
        changes.push_back(std::move(c));
    }
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.path < b.path; });
    // A game file the floor replaces whole keeps its old version by a second name.
    for (Kept& k : kept) {
        k.linked = std::any_of(changes.begin(), changes.end(),
                               [&](const Change& c) { return !c.appended && c.path == k.from; });
    }
    std::vector<char> block(1 << 20);

    rusage start{};
    ::getrusage(RUSAGE_SELF, &start);
    const auto wall_start = std::chrono::steady_clock::now();
    for (const std::string& path : reads) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) die("cannot open", path);
        while (const ssize_t n = ::read(fd, block.data(), block.size())) {
            if (n < 0) die("cannot read", path);
        }
        ::close(fd);
    }
    for (const std::string& folder : folders) {
        if (::mkdir(folder.c_str(), 0777) != 0) die("cannot make", folder);
    }
    for (const Kept& k : kept) {
        if (k.linked ? ::link(k.from.c_str(), k.to.c_str()) != 0 : !kv::os::copy_file(k.from, k.to))
            die(k.linked ? "cannot link" : "cannot copy", k.to);
    }
    std::vector<int> open_files;
    for (const Change& c : changes) {
        const std::string& target = c.appended ? c.path : c.temp;
        const int fd =
            ::open(target.c_str(), O_WRONLY | O_CREAT | (c.appended ? O_APPEND : O_TRUNC), 0644);
        if (fd < 0) die("cannot open", target);
        write_all(fd, c.bytes, target);
        if (writeback_first) {
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            open_files.push_back(fd);
            continue;
        }
        if (::fsync(fd) != 0) die("cannot flush", target);
        ::close(fd);
        if (!c.appended && ::rename(c.temp.c_str(), c.path.c_str()) != 0) {
            die("cannot rename", c.temp);
        }
    }
    for (std::size_t i = 0; i < open_files.size(); ++i) {
        const Change& c = changes[i];
        if (::fsync(open_files[i]) != 0) die("cannot flush", c.path);
        ::close(open_files[i]);
        if (!c.appended && ::rename(c.temp.c_str(), c.path.c_str()) != 0) {
            die("cannot rename", c.temp);
        }
    }
    for (const Kept& k : kept) {
        const int fd = ::open(k.to.c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0) die("cannot flush", k.to);
        ::close(fd);
    }
    for (const std::string& folder : synced_folders) {
        const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (d < 0 || ::fsync(d) != 0) die("cannot flush", folder);
        ::close(d);
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
    rusage end{};
    ::getrusage(RUSAGE_SELF, &end);
    std::printf("physical: wall %.3f user %.3f sys %.3f files %zu\n", wall.count(),
                seconds(end.ru_utime) - seconds(start.ru_utime),
                seconds(end.ru_stime) - seconds(start.ru_stime), changes.size() + kept.size());
    return 0;
}
