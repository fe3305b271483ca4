// night_floor DIR TRACE: performs in DIR exactly the file operations recorded in TRACE (see
// trace_format.h), the same opens, reads, writes with the same bytes, flushes, closes and
// renames, the snapshot's folder made, its copies (by the system, as the night makes them) and
// links, and nothing else. That is the least any night with those results can cost; the
// benchmark reports the night's time as a multiple of it.
//
// The trace is loaded and decoded first (paths put together, descriptors numbered), so that
// the timed loop does nothing but the system calls; the time printed is theirs alone, with the
// process's user and system time over the same span:
//   floor: wall 1.234 user 0.021 sys 1.150 operations 123456
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/trace_format.h"
#include "gamedata/file_copy.h"

namespace {

using namespace kv::bench;

struct Times {
    double user;
    double sys;
};

Times cpu_times() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto sec = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    };
    return {sec(usage.ru_utime), sec(usage.ru_stime)};
}

class TraceReader {
  public:
    explicit TraceReader(const char* name) {
        std::ifstream in(name, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool done() const { return pos_ >= bytes_.size(); }
    char kind() { return bytes_[pos_++]; }
    template <typename T>
    T number() {
        T v;
        std::memcpy(&v, bytes_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    std::string_view text() {
        auto size = static_cast<std::size_t>(number<std::uint64_t>());
        std::string_view s(bytes_.data() + pos_, size);
        pos_ += size;
        return s;
    }

  private:
    std::vector<char> bytes_;
    std::size_t pos_ = 0;
};

// One operation, ready to be made: `slot` numbers the descriptor (the night's own number; the
// floor's descriptor for it is kept in a table indexed by it), `path`/`path2` index `paths`,
// `data`/`size` are the bytes to write or the size to read.
struct Op {
    char kind;
    int flags;
    std::int32_t slot;
    std::size_t path;
    std::size_t path2;
    const char* data;
    std::size_t size;
};

[[noreturn]] void fail(const char* what, const char* path) {
    std::fprintf(stderr, "night_floor: %s %s: %s\n", what, path, std::strerror(errno));
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: night_floor DIR TRACE\n");
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/";
    TraceReader trace(argv[2]);
    std::vector<std::string> paths;
    std::vector<Op> ops;
    std::int32_t max_slot = 0;
    std::size_t max_read = 1;
    while (!trace.done()) {
        Op op{trace.kind(), 0, 0, 0, 0, nullptr, 0};
        switch (op.kind) {
            case kTraceOpen:
                op.slot = trace.number<std::int32_t>();
                op.flags = trace.number<std::int32_t>() | O_CLOEXEC;
                op.path = paths.size();
                paths.push_back(root + std::string(trace.text()));
                break;
            case kTraceRead:
                op.slot = trace.number<std::int32_t>();
                op.size = static_cast<std::size_t>(trace.number<std::uint64_t>());
                if (op.size > max_read) max_read = op.size;
                break;
            case kTraceWrite: {
                op.slot = trace.number<std::int32_t>();
                std::string_view bytes = trace.text();
                op.data = bytes.data();
                op.size = bytes.size();
                break;
            }
            case kTraceSync:
            case kTraceClose:
                op.slot = trace.number<std::int32_t>();
                break;
            case kTraceRename:
            case kTraceLink:
            case kTraceCopy:
            case kTraceRenameFolder:
                op.path = paths.size();
                paths.push_back(root + std::string(trace.text()));
                op.path2 = paths.size();
                paths.push_back(root + std::string(trace.text()));
                break;
            case kTraceMakeFolder:
                op.flags = trace.number<std::int32_t>();
                op.path = paths.size();
                paths.push_back(root + std::string(trace.text()));
                break;
            case kTraceUnlink:
            case kTraceRemoveFolder:
                op.path = paths.size();
                paths.push_back(root + std::string(trace.text()));
                break;
            case kTraceTruncate:
                op.size = static_cast<std::size_t>(trace.number<std::uint64_t>());
                op.path = paths.size();
                paths.push_back(root + std::string(trace.text()));
                break;
            default:
                std::fprintf(stderr, "night_floor: damaged trace\n");
                return 1;
        }
        if (op.slot < 0) {
            std::fprintf(stderr, "night_floor: damaged trace\n");
            return 1;
        }
        if (op.slot > max_slot) max_slot = op.slot;
        ops.push_back(op);
    }
    std::vector<int> fds(static_cast<std::size_t>(max_slot) + 1, -1);  // the night's -> ours
    std::vector<char> buffer(max_read);
    auto fd_of = [&](const Op& op) { return fds[static_cast<std::size_t>(op.slot)]; };

    const auto wall_start = std::chrono::steady_clock::now();
    const Times cpu_start = cpu_times();
    for (const Op& op : ops) {
        switch (op.kind) {
            case kTraceOpen: {
                int ours = ::open(paths[op.path].c_str(), op.flags, 0666);
                if (ours < 0) fail("cannot open", paths[op.path].c_str());
                fds[static_cast<std::size_t>(op.slot)] = ours;
                break;
            }
            case kTraceRead:
                if (::read(fd_of(op), buffer.data(), op.size) < 0) fail("cannot read", "");
                break;
            case kTraceWrite: {
                const char* data = op.data;
                std::size_t left = op.size;
                while (left > 0) {
                    ssize_t n = ::write(fd_of(op), data, left);
                    if (n < 0) fail("cannot write", "");
                    data += n;
                    left -= static_cast<std::size_t>(n);
                }
                break;
            }
            case kTraceSync:
                if (::fsync(fd_of(op)) != 0) fail("cannot flush", "");
                break;
            case kTraceClose:
                if (::close(fd_of(op)) != 0) fail("cannot close", "");
                break;
            case kTraceRename:
                if (::rename(paths[op.path].c_str(), paths[op.path2].c_str()) != 0) {
                    fail("cannot rename", paths[op.path2].c_str());
                }
                break;
            case kTraceLink:
                if (::link(paths[op.path].c_str(), paths[op.path2].c_str()) != 0) {
                    fail("cannot link", paths[op.path2].c_str());
                }
                break;
            case kTraceUnlink:
                if (::unlink(paths[op.path].c_str()) != 0)
                    fail("cannot unlink", paths[op.path].c_str());
                break;
            case kTraceTruncate:
                if (::truncate(paths[op.path].c_str(), static_cast<off_t>(op.size)) != 0) {
                    fail("cannot truncate", paths[op.path].c_str());
                }
                break;
            // The snapshot's calls are the night's own (gamedata/file_copy.h): the same
            // system calls, the copy made by the system.
            case kTraceCopy:
                if (!kv::os::copy_file(paths[op.path], paths[op.path2]))
                    fail("cannot copy", paths[op.path2].c_str());
                break;
            case kTraceMakeFolder:
                if (!kv::os::make_directory(paths[op.path], op.flags != 0))
                    fail("cannot make", paths[op.path].c_str());
                break;
            case kTraceRemoveFolder:
                if (!kv::os::remove_directory(paths[op.path]))
                    fail("cannot remove", paths[op.path].c_str());
                break;
            case kTraceRenameFolder:
                if (!kv::os::rename_directory(paths[op.path], paths[op.path2]))
                    fail("cannot rename", paths[op.path].c_str());
                break;
        }
    }
    const Times cpu_end = cpu_times();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
    std::printf("floor: wall %.3f user %.3f sys %.3f operations %zu\n", wall.count(),
                cpu_end.user - cpu_start.user, cpu_end.sys - cpu_start.sys, ops.size());
    return 0;
}
